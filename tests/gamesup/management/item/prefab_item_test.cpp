/*
 * The tests drive a prefab item from descriptor bytes and map records through to placed nodes,
 * signs, lights, decals and traffic registration. A hand-made four-node layout is written to
 * descriptor bytes, served from the scene's folder and named by the prefab definitions, so that
 * most tests check numbers worked out from that one layout. Records are built field by field or
 * saved from a live item, then loaded into a fresh item with a context of a chosen map version.
 * Steps that depend on nodes come after attach_nodes or a load that fills the node slots. The
 * descriptor checks work on plain bytes without a world, and the last fixture repeats the main
 * path with the sample data.
 */
#include "gamesup/management/item/core_prefab_item.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "gamesup/segment/segment_build_job.h"
#include "gamesup/world/prefab_desc_file.h"
#include "render/debug_lines.h"
#include "road_fixture.h"
#include "support/fake_segment_builder.h"
#include "support/record_bytes.h"
#include "system/log.h"
#include "zlcore/units/unit_naming.h"
#include "zlcore/zlutils/ufs/mem_file.h"

namespace zarel {
namespace {


// A crossroads of four nodes 10 m around its centre, each facing out:
// node 0 south (+z), 1 east, 2 north, 3 west. Node 0 has one entry lane,
// node 1 four; one light at each.
prefab_file::contents_t crossroads()
{
    // Fields not set here keep the defaults of contents_t. Tests start from this layout and change
    // one thing, so altering a position, a count or a lane here shifts expected values in nearly
    // every test below.
    prefab_file::contents_t c;
    const float positions[4][3] = {{0, 0, 10}, {10, 0, 0}, {0, 0, -10}, {-10, 0, 0}};
    const float directions[4][3] = {{0, 0, 1}, {1, 0, 0}, {0, 0, -1}, {-1, 0, 0}};
    c.nodes.resize(4);
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k) {
            c.nodes[i].position[k] = positions[i][k];
            c.nodes[i].direction[k] = directions[i][k];
        }
    c.curves.resize(4);
    // Entry lanes name curves by index. Node 0 uses curve 0 alone, while node 1 uses curves 0 to
    // 3; the light tests rely on this difference, as a node with four lanes gets no light.
    c.nodes[0].entry_curves[0] = 0;
    for (int lane = 0; lane < 4; ++lane)
        c.nodes[1].entry_curves[lane] = lane;
    c.lights.resize(2);
    c.lights[0].node = 0;
    c.lights[0].position[0] = 3;
    c.lights[0].position[2] = 12;
    c.lights[1].node = 1;
    // Two signs, of which only "post" has a definition in the fixture. The second exercises the
    // missing definition path, so syncing the signs yields one sign and one logged error.
    c.signs.resize(2);
    c.signs[0].model = test::token_value("post");
    c.signs[0].position[0] = 2;
    c.signs[0].position[2] = 10;
    // No sign definition may carry this name, or the tests that expect a single sign would count
    // two.
    c.signs[1].model = test::token_value("gone");
    return c;
}

// The road fixture's map with prefab definitions: a crossroads, a normal
// prefab on the same layout, and a traffic light model with and one without
// a model.
class prefab_items : public test::road_fixture {
protected:
    void SetUp() override
    {
        // The base set-up has to run first, since the scene folder, the server and the log used
        // below belong to it.
        road_fixture::SetUp();
        const std::vector<uint8_t> layout = prefab_file::write(crossroads());
        // The descriptor goes into the folder before the definitions that name it are loaded. Both
        // definitions share it, so they differ in prefab type alone.
        scene_.folder.put("prefab/cross.ppd", std::string(layout.begin(), layout.end()));
        load_units("/def/world/prefab.kul",
                   "prefab_model : prefab.cross {\n model_desc: \"/model/post.zmd\"\n"
                   " prefab_desc: \"/prefab/cross.ppd\"\n prefab_type: crossroads\n}\n"
                   "prefab_model : prefab.plain {\n model_desc: \"/model/post.zmd\"\n"
                   " prefab_desc: \"/prefab/cross.ppd\"\n}\n",
                   server().prefab_models);
        // Later lookups by name and by index, such as index 1 for "plain" in the old records,
        // depend on both definitions being present in this order.
        ASSERT_EQ(server().prefab_models.count(), 2u);
        // The order matters: index 0 is the light that can be built and index 1 the one without a
        // model, which the light test picks through traffic_light_types.
        load_units("/def/world/tr_lights.kul",
                   "tr_lights_model : tr_lights.test {\n model_desc[]: \"/model/tr_lights/light_1.zmd\"\n}\n"
                   "tr_lights_model : tr_lights.empty {\n}\n",
                   server().tr_lights_models);
        // Tests that expect an empty log, or search it for a message, must see only what they
        // caused themselves.
        log.messages.clear();
    }

    // The context a record of a file of this version is read with, the
    // file's records being everything the controller holds.
    map_read_context_t read_context(uint32_t version = core_ctrl_u::map_version) const
    {
        // The node and item ranges start at 0 and end at the controller's counts at the time of
        // the call, so nodes have to be added before the context is made. A node index in a record
        // is then an index into controller->nodes.
        return map_read_context_t(*controller, version, 0, controller->nodes.count(), 0, controller->items.count(),
                                  UINT64_MAX);
    }
    prefab_model_u* definition(const char* name) const
    {
        // The cast yields null for a missing unit as well as for one of another class, so a
        // mistyped name shows up as a null model.
        return dynamic_cast<prefab_model_u*>(find_unit_by_name((std::string("prefab.") + name).c_str()));
    }
    core_prefab_item_u* add_prefab(const char* model = "cross", uint16_t origin = 0)
    {
        // The item is handed to the controller, and the tests go on with the plain pointer it
        // returns. The prefab has its model and origin but no nodes; attach_nodes or a load must
        // supply them.
        owner_ptr_ret_t<core_prefab_item_u> made = create_default_unit<core_prefab_item_u>();
        core_prefab_item_u* prefab = controller->append_item(made);
        prefab->model.assign(definition(model));
        prefab->origin = origin;
        return prefab;
    }
    static void expect_at(const node_item_u* node, const vec3_t& metres)
    {
        // A fatal assertion in a helper leaves only the helper, so the calling test goes on after
        // a null node. The tolerance of 1 cm below allows for rounding in the stored positions.
        ASSERT_NE(node, nullptr);
        const vec3_t at = node->position_metres();
        EXPECT_NEAR(at.x, metres.x, 1e-2f);
        EXPECT_NEAR(at.y, metres.y, 1e-2f);
        EXPECT_NEAR(at.z, metres.z, 1e-2f);
    }
};

// Origin 2: descriptor node 2 on map node 0, 3 on 1, 0 on 2 and 1 on 3; the
// nodes face the descriptor's directions.
TEST_F(prefab_items, origin_two_turns_the_descriptor_nodes_round_the_map_nodes)
{
    core_prefab_item_u* prefab = add_prefab("cross", 2);
    node_item_u* start = add_node({100, 0, 100});
    // Only the first node is given; the prefab makes the others from the layout. Descriptor node 2
    // lies at (0, 0, -10), so putting it on (100, 0, 100) moves the centre to (100, 0, 110).
    // Descriptor node 3 at (-10, 0, 0) then lands on (90, 0, 110) as map node 1.
    prefab->attach_nodes(start, nullptr);
    EXPECT_EQ(prefab->get_node_count(), 4u);
    EXPECT_EQ(prefab->get_node(0), start);
    // The descriptor's node 2 (0, 0, -10) lies on map node 0.
    expect_at(prefab->get_node(1), {90, 0, 110});
    expect_at(prefab->get_node(2), {100, 0, 120});
    expect_at(prefab->get_node(3), {110, 0, 110});
    EXPECT_EQ(prefab->get_node(1)->direction, (vec3_t{-1, 0, 0}));
    EXPECT_EQ(start->direction, (vec3_t{0, 0, -1}));
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(prefab->get_node(i)->forward_item.get(), prefab) << i;
        EXPECT_EQ(prefab->descriptor_node(i), (i + 2) % 4) << i;
    }
    EXPECT_EQ(prefab->get_node_direction(prefab->get_node(3)), (vec3_t{1, 0, 0}));
    // A node that does not belong to the prefab still gets a defined direction instead of failing.
    EXPECT_EQ(prefab->get_node_direction(add_node({0, 0, 0})), (vec3_t{-1, 0, 0}));

    // A turn of 90 degrees moves the other nodes round node 0.
    prefab->rotate({90.4f, 0, 0}, nullptr);
    // Rotations are kept in whole degrees, so 90.4 is stored as 90 and the nodes turn by the
    // stored angle.
    EXPECT_EQ(prefab->rotation_1, 90);
    // Map node 2 stood 20 m from node 0 along z. After a quarter turn those 20 m lie along x; the
    // absolute value leaves the sense of the turn open.
    const vec3_t moved = prefab->get_node(2)->position_metres() - start->position_metres();
    EXPECT_NEAR(std::fabs(moved.x), 20.0f, 1e-2f);
    EXPECT_NEAR(moved.z, 0.0f, 1e-2f);
}

// A node whose forward slot a live item holds takes the prefab behind it,
// facing the other way.
TEST_F(prefab_items, a_taken_forward_slot_gets_the_prefab_behind_it)
{
    // The road starts exactly where the prefab will want a node. With origin 0 on (100, 0, 100)
    // the centre is (100, 0, 90), and descriptor node 1 at (10, 0, 0) falls on (110, 0, 90). The
    // existing node is then reused instead of a second one being made at the same place.
    core_road_item_u* road = add_road({110, 0, 90}, {200, 0, 90});
    node_item_u* taken = road->start_node();
    core_prefab_item_u* prefab = add_prefab();
    prefab->attach_nodes(add_node({100, 0, 100}), nullptr);
    ASSERT_EQ(prefab->get_node(1), taken);
    EXPECT_EQ(taken->forward_item.get(), road);
    EXPECT_EQ(taken->backward_item.get(), prefab);
    // Descriptor node 1 faces (1, 0, 0). As the prefab sits in the backward slot, the node keeps
    // the road's forward sense and the direction is reversed.
    EXPECT_EQ(taken->direction, (vec3_t{-1, 0, 0}));
    // The next node was free, so it takes the prefab in its forward slot and keeps the
    // descriptor's own direction.
    EXPECT_EQ(prefab->get_node(2)->forward_item.get(), prefab);
    EXPECT_EQ(prefab->get_node(2)->direction, (vec3_t{0, 0, -1}));
}

test::record_bytes_t prefab_header_bytes()
{
    // The hand-made records of every version below begin with these bytes; each test appends the
    // prefab's own fields in the order its version stores them.
    return test::item_header_bytes(0x80000, 1);
}

// A prefab's record reads back what was saved: 49 + 8 + 8 + 4 + 4n + 10
// bytes, then 34 a node, the assignments and the signs.
TEST_F(prefab_items, a_record_reads_back_what_was_saved)
{
    core_prefab_item_u* prefab = add_prefab("cross", 1);
    prefab->attach_nodes(add_node({0, 0, 0}), nullptr);
    prefab->look = token_t{test::token_value("default")};
    // The values from here on are chosen to show a wrong width, sign or slot: negative rotations
    // and a negative material must keep their sign, 0x10008 needs more than 16 bits, and slots 2
    // and 3 differ from the untouched ones.
    prefab->traffic_light_types = 0x1001;
    prefab->rotation_1 = 90;
    prefab->rotation_2 = -5;
    prefab->rotation_3 = 7;
    prefab->terrain_flags[2] = 0x10008;
    prefab->terrain_material[2] = -3;
    prefab->profile_coefficient[2] = 0.5f;
    prefab->vegetation_a[2].assign(server().vegetation_sets.at(0));
    prefab->vegetation_b[2].assign(server().vegetation_sets.at(1));
    prefab->terrain_profile[3].assign(server().terrain_profiles.at(1));
    core_prefab_item_u::vegetation_assignment_t slot;
    // Only the first set of the assignment is given, so the second has to come back null and not
    // as some default set.
    slot.name = token_t{test::token_value("verge")};
    slot.first.assign(server().vegetation_sets.at(2));
    prefab->vegetation.push_back(std::move(slot));
    // The descriptor lists two signs, but "gone" has no definition. It is logged and skipped,
    // which leaves one sign to save.
    prefab->sync_descriptor_signs(true);
    ASSERT_EQ(prefab->signs.count(), 1u);
    EXPECT_TRUE(log.has("Sign 'gone' is missing", LOG_ERROR));

    mem_file_t file;
    ASSERT_TRUE(prefab->save(&file, map_write_context_t(*controller)));
    const std::vector<uint8_t> bytes = test::file_bytes(file);
    // One node takes 4 + 2 + 4 + 3 * 8 = 34 bytes, one assignment three tokens, or 24, and the one
    // sign 108; the two lone fours are the counts before them. The sum is 371.
    EXPECT_EQ(bytes.size(), 49u + 8 + 8 + 4 + 16 + 10 + 4 * 34 + 4 + 24 + 4 + 108);

    owner_ptr_t<core_prefab_item_u> read(create_default_unit<core_prefab_item_u>());
    test::record_bytes_t record;
    // The first four saved bytes are not part of what load is given, so the copy starts behind
    // them. They are counted in the 49 above.
    record.bytes.assign(bytes.begin() + 4, bytes.end());
    auto in = record.file();
    map_read_context_t context = read_context();
    ASSERT_TRUE(read->load(in.get(), context));
    EXPECT_EQ(read->model.get(), definition("cross"));
    EXPECT_EQ(read->look.value, test::token_value("default"));
    // The record stores node indices, which load turns back into pointers through the same
    // controller. Both prefabs therefore point at the same nodes.
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(read->get_node(i), prefab->get_node(i)) << i;
    EXPECT_EQ(read->traffic_light_types, 0x1001);
    EXPECT_EQ(read->origin, 1);
    EXPECT_EQ(read->rotation_1, 90);
    EXPECT_EQ(read->rotation_2, -5);
    EXPECT_EQ(read->rotation_3, 7);
    EXPECT_EQ(read->terrain_flags[2], 0x10008u);
    EXPECT_EQ(read->terrain_material[2], -3);
    EXPECT_EQ(read->profile_coefficient[2], 0.5f);
    EXPECT_EQ(read->vegetation_a[2].get(), server().vegetation_sets.at(0));
    EXPECT_EQ(read->vegetation_b[2].get(), server().vegetation_sets.at(1));
    EXPECT_EQ(read->terrain_profile[3].get(), server().terrain_profiles.at(1));
    ASSERT_EQ(read->vegetation.size(), 1u);
    EXPECT_EQ(read->vegetation[0].first.get(), server().vegetation_sets.at(2));
    EXPECT_EQ(read->vegetation[0].second.get(), nullptr);
    ASSERT_EQ(read->signs.count(), 1u);
    EXPECT_EQ(read->signs.at(0)->definition.get(), prefab->signs.at(0)->definition.get());
    // A sign's position is kept relative to descriptor node 0, whatever the origin: (2, 0, 10) in
    // the descriptor less the node's (0, 0, 10) gives (2, 0, 0).
    EXPECT_EQ(core_prefab_item_u::sign_relative_position(*read->signs.at(0)), (vec3_t{2, 0, 0}));
}

// Version 601: no vegetation B, the profile from bits 8-15 of the flags, no
// assignments. Before 600: the model and look by index, a look past the
// model's looks is look 0, vegetation by an s16 index.
TEST_F(prefab_items, older_records_read_their_own_forms)
{
    // Two nodes are added so that indices 0 and 1 in the records below are in range.
    add_node({0, 0, 0});
    add_node({10, 0, 0});
    test::record_bytes_t v601 = prefab_header_bytes();
    v601.u64(test::token_value("plain")).u64(test::token_value("default")).u32(2).u32(0).u32(1);
    v601.u16(0x21).u16(0).u16(0).u16(0).u16(0);
    // A node takes 18 bytes in this form: flags, material, coefficient and one vegetation token.
    // Bits 8-15 of 0x0102 hold 1, which picks terrain profile 1; the second node's 0x0005 holds 0
    // there and gets profile 0.
    v601.u32(0x0102).u16(1).f32(2.0f).u64(test::token_value("trees"));
    v601.u32(0x0005).u16(0).f32(1.0f).u64(0);
    // This is the sign count. No assignment count precedes it, so a reader that expected one would
    // run past the end of the record.
    v601.u32(0);
    {
        owner_ptr_t<core_prefab_item_u> read(create_default_unit<core_prefab_item_u>());
        auto in = v601.file();
        map_read_context_t context = read_context(601);
        ASSERT_TRUE(read->load(in.get(), context));
        EXPECT_EQ(read->model.get(), definition("plain"));
        EXPECT_EQ(read->vegetation_a[0].get(), server().vegetation_sets.at(1));
        EXPECT_EQ(read->vegetation_b[0].get(), nullptr);
        EXPECT_EQ(read->terrain_profile[0].get(), server().terrain_profiles.at(1));
        EXPECT_EQ(read->terrain_profile[1].get(), server().terrain_profiles.at(0));
        EXPECT_EQ(read->get_node(1), controller->nodes.at(1));
        EXPECT_EQ(read->get_node(2), nullptr);
        EXPECT_TRUE(read->vegetation.empty());
        EXPECT_TRUE(log.messages.empty());
    }

    // 603: the profile by token, no assignments; 606: assignments of one
    // set, still no vegetation B.
    for (uint32_t version : {603u, 606u}) {
        test::record_bytes_t record = prefab_header_bytes();
        record.u64(test::token_value("cross")).u64(0).u32(1).u32(1);
        record.u16(0).u16(0).u16(0).u16(0).u16(0);
        record.u32(0x0105).u16(0).f32(1.0f).u64(test::token_value("grass")).u64(test::token_value("flat"));
        // The assignment block exists from version 604 on. An assignment here is a name and one
        // set, two tokens against the three of the current form.
        if (version >= 604)
            record.u32(1).u64(test::token_value("verge")).u64(test::token_value("bushes"));
        record.u32(0);
        owner_ptr_t<core_prefab_item_u> read(create_default_unit<core_prefab_item_u>());
        auto in = record.file();
        map_read_context_t context = read_context(version);
        ASSERT_TRUE(read->load(in.get(), context)) << version;
        EXPECT_EQ(read->vegetation_a[0].get(), server().vegetation_sets.at(2)) << version;
        EXPECT_EQ(read->terrain_profile[0].get(), server().terrain_profiles.at(1)) << version;
        ASSERT_EQ(read->vegetation.size(), version >= 604 ? 1u : 0u) << version;
        if (version >= 604) {
            EXPECT_EQ(read->vegetation[0].first.get(), server().vegetation_sets.at(0));
            EXPECT_EQ(read->vegetation[0].second.get(), nullptr);
        }
        // A load can succeed and still read too little, which would shift everything after this
        // record in a real map. Comparing the position with the size catches a field missed or
        // read twice.
        EXPECT_EQ(in->get_position(), in->get_size()) << "every byte of " << version;
    }

    const struct {
        uint32_t model;
        uint32_t look;
        // Null stands for a load without an error line. Index 1 is "plain"; look 7 is past its
        // looks; model 9 does not exist among the two, so even look 0 is wrong there. All three
        // loads succeed, as a bad index is logged and does not reject the record.
        const char* line;
    } cases[] = {{1, 0, nullptr}, {1, 7, "Wrong prefab look index!"}, {9, 0, "Wrong prefab look index!"}};
    for (const auto& c : cases) {
        log.messages.clear();
        test::record_bytes_t v599 = prefab_header_bytes();
        v599.u32(c.model).u32(c.look).u32(1).u32(0);
        v599.u16(0).u16(0).u16(0).u16(0).u16(0);
        // Here the vegetation is a 16-bit index and not a token, and 2 picks the third set.
        v599.u32(0x0000).u16(0).f32(1.0f).u16(2);
        v599.u32(0);
        owner_ptr_t<core_prefab_item_u> read(create_default_unit<core_prefab_item_u>());
        auto in = v599.file();
        map_read_context_t context = read_context(599);
        ASSERT_TRUE(read->load(in.get(), context)) << c.look;
        EXPECT_EQ(read->vegetation_a[0].get(), server().vegetation_sets.at(2));
        if (c.line)
            EXPECT_TRUE(log.has(c.line, LOG_ERROR)) << c.look;
        else
            EXPECT_EQ(read->model.get(), definition("plain"));
    }
    // The log is cleared at the top of each pass, so what remains here comes from the last case,
    // model 9.
    EXPECT_TRUE(log.has_prefix("The prefab definition 9 of the map is not defined (2 are)"));
}

// More than four node indices, or one outside the file's nodes, fail the
// load; the top bit leaves a slot empty.
TEST_F(prefab_items, node_indices_from_the_file_are_checked)
{
    // With a single node in the file, index 0 is the one valid index and index 1 is the first
    // outside.
    add_node({0, 0, 0});
    const struct {
        std::vector<uint32_t> indices;
        bool loads;
    } cases[] = {{{0, 0x80000000}, true}, {{0, 1}, false}, {{0, 0, 0, 0, 0}, false}};
    for (const auto& c : cases) {
        test::record_bytes_t record = prefab_header_bytes();
        record.u64(0).u64(0).u32(uint32_t(c.indices.size()));
        for (uint32_t index : c.indices)
            record.u32(index);
        record.u16(0).u16(0).u16(0).u16(0).u16(0);
        // One block of 34 bytes for each index keeps the record complete, so a refusal comes from
        // the index or the count and not from missing data.
        for (size_t i = 0; i < c.indices.size(); ++i)
            record.u32(0).u16(0).f32(1.0f).u64(0).u64(0).u64(0);
        record.u32(0).u32(0);
        owner_ptr_t<core_prefab_item_u> read(create_default_unit<core_prefab_item_u>());
        auto in = record.file();
        map_read_context_t context = read_context();
        EXPECT_EQ(read->load(in.get(), context), c.loads) << c.indices.size();
    }
    EXPECT_TRUE(log.has_prefix("[map] Node index 1 outside the map's 1 nodes."));
    EXPECT_TRUE(log.has("[prefab] A prefab record names 5 nodes; a prefab has at most 4.", LOG_ERROR));
}

// A record may name fewer nodes than its layout has: the slots past the
// record stay empty, and whatever walks the layout's nodes (routes, the
// placement, turning, the directions) passes them by.
TEST_F(prefab_items, a_record_of_fewer_nodes_than_its_layout_leaves_the_rest_empty)
{
    node_item_u* first = add_node({0, 0, 0});
    // With origin 3 the first node carries descriptor node 3 at (-10, 0, 0) and the second
    // descriptor node 0 at (0, 0, 10). Their distance is (10, 0, 10), so both nodes already stand
    // where the layout wants them.
    node_item_u* second = add_node({10, 0, 10});
    test::record_bytes_t record = prefab_header_bytes();
    record.u64(test::token_value("cross")).u64(0).u32(2).u32(0).u32(1);
    record.u16(0).u16(3).u16(0).u16(0).u16(0);
    for (int i = 0; i < 2; ++i)
        record.u32(0).u16(0).f32(1.0f).u64(0).u64(0).u64(0);
    record.u32(0).u32(0);
    owner_ptr_ret_t<core_prefab_item_u> made = create_default_unit<core_prefab_item_u>();
    core_prefab_item_u* read = controller->append_item(made);
    auto in = record.file();
    map_read_context_t context = read_context();
    ASSERT_TRUE(read->load(in.get(), context));
    ASSERT_EQ(read->model.get(), definition("cross"));
    // The test links both nodes to the prefab itself, so that a route search starting at a node
    // can reach the item.
    first->forward_item.assign(read);
    second->forward_item.assign(read);
    read->init_after_load(context);

    // The count comes from the layout and not from the record's 2, so code that loops up to it has
    // to expect null nodes.
    ASSERT_EQ(read->get_node_count(), 4u);
    const node_item_u* expected[4] = {first, second, nullptr, nullptr};
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(read->get_node(i), expected[i]) << i;
    std::vector<node_item_u*> path;
    EXPECT_TRUE(std::isfinite(controller->find_route(first, second, path)));
    // These three calls walk the layout's four nodes with two of them empty. Getting through
    // without a crash is what is tested; the finite direction below also rules out a division by a
    // missing neighbour.
    read->update_placement();
    read->snap_nodes();
    read->rotate({90, 0, 0}, nullptr);
    const vec3_t direction = read->get_node_direction(second);
    EXPECT_TRUE(std::isfinite(direction.x) && std::isfinite(direction.y) && std::isfinite(direction.z));
}

// Crossroads start with byte 1 of every yield record at 255, other types at
// 0; a normal prefab with lights is warned about.
TEST_F(prefab_items, init_after_load_clears_the_yield_table_by_type)
{
    core_prefab_item_u* cross = add_prefab("cross");
    core_prefab_item_u* plain = add_prefab("plain");
    plain->item_flags = PREFAB_traffic_lights;
    // Stale values are planted so that the zeros below prove a real overwrite. Record [2][5] is
    // the last one the loop visits.
    cross->yield_table[2][5][0] = 9;
    plain->yield_table[1][1][1] = 9;
    map_read_context_t context = read_context();
    cross->init_after_load(context);
    plain->init_after_load(context);
    for (uint32_t c = 0; c < 3; ++c)
        for (uint32_t n = 0; n < 6; ++n) {
            EXPECT_EQ(cross->yield_table[c][n][0], 0);
            EXPECT_EQ(cross->yield_table[c][n][1], 255);
            EXPECT_EQ(plain->yield_table[c][n][1], 0);
        }
    EXPECT_TRUE(log.has("Prefab 'prefab.plain' has traffic lights but prefab_type is set to 'normal'. Traffic AI "
                        "won't work there.",
                        LOG_WARNING));
}

// Lights stand only with the flag, never at a node of four entry lanes;
// a type beyond the list or a model without a description is skipped.
TEST_F(prefab_items, lights_stand_at_nodes_of_up_to_three_entry_lanes)
{
    core_prefab_item_u* prefab = add_prefab();
    prefab->attach_nodes(add_node({0, 0, 0}), nullptr);
    // The flag is still clear, so nodes and a usable light definition are not enough to get a
    // light.
    prefab->place_signs_and_lights();
    EXPECT_EQ(prefab->traffic_lights.count(), 0u);

    prefab->item_flags = PREFAB_traffic_lights;
    prefab->place_signs_and_lights();
    ASSERT_EQ(prefab->traffic_lights.count(), 1u) << "node 1 has four entry lanes";
    EXPECT_EQ(prefab->traffic_lights.at(0)->definition_index, 0);
    // Leaving out node 1 for its four lanes is a normal outcome and must not be logged.
    EXPECT_TRUE(log.messages.empty());

    // The low bits select the definition for the light at node 0. Type 1 is the definition without
    // a model, and 7 is past the list of two; both end in the same error.
    for (uint16_t types : {uint16_t(0x0001), uint16_t(0x0007)}) {
        log.messages.clear();
        prefab->traffic_light_types = types;
        prefab->place_signs_and_lights();
        // The earlier light is gone too, so placing again rebuilds the list and does not add to
        // it.
        EXPECT_EQ(prefab->traffic_lights.count(), 0u) << types;
        EXPECT_TRUE(log.has("Wrong traffic lights type!", LOG_ERROR)) << types;
    }
    prefab->leave_view();
    EXPECT_EQ(prefab->traffic_lights.count(), 0u);
}

TEST_F(prefab_items, copies_take_a_prefabs_settings_and_new_signs)
{
    core_prefab_item_u* source = add_prefab("plain", 3);
    source->attach_nodes(add_node({0, 0, 0}), nullptr);
    source->rotation_2 = 45;
    source->traffic_light_types = 0x11;
    source->item_flags = PREFAB_left_hand_traffic;
    source->sync_descriptor_signs(true);
    core_prefab_item_u* copy = add_prefab("cross");
    // The target starts as "cross" with origin 0, so each value below that matches the source must
    // come from the copy.
    copy->copy_properties(source);
    EXPECT_EQ(copy->model.get(), definition("plain"));
    EXPECT_EQ(copy->origin, 3);
    EXPECT_EQ(copy->rotation_2, 45);
    EXPECT_EQ(copy->traffic_light_types, 0x11);
    EXPECT_EQ(copy->item_flags, uint32_t(PREFAB_left_hand_traffic));
    ASSERT_EQ(copy->signs.count(), 1u);
    // Each prefab owns its signs. Sharing the pointer would let an edit or removal on one prefab
    // reach the other.
    EXPECT_NE(copy->signs.at(0), source->signs.at(0));
    // Nodes belong to a place on the map and are not settings, so the copy has none until
    // attach_nodes is called.
    EXPECT_EQ(copy->get_node(0), nullptr);

    core_road_item_u* road = add_road({0, 0, 0}, {10, 0, 0});
    core_prefab_item_u* untouched = add_prefab("cross");
    // A source of another item class has no prefab settings to give, and the target stays as it
    // was.
    untouched->copy_properties(road);
    EXPECT_EQ(untouched->model.get(), definition("cross"));

    // Removing the descriptor's signs takes the present one away.
    source->sync_descriptor_signs(false);
    EXPECT_EQ(source->signs.count(), 0u);
}

// A second pass that calls the prefab's steps as the prefab builder's will:
// lay out the signs and lights and make their decals; the signs-and-lights
// job (kind 7) projects them; attach them; the prefab's own finish.
class prefab_second_pass_t : public test::fake_segment_builder_t {
public:
    bool build_second_pass(segment_t& on, kdop_item_u* item) override
    {
        // The cast is not checked, so this builder may be used only on a segment whose item is a
        // prefab.
        auto* prefab = dynamic_cast<core_prefab_item_u*>(item);
        // One call does one step, and the member counts them across calls. A builder therefore
        // serves a single pass; a second pass would need a new one or step set back to 0.
        switch (step++) {
        case 0:
            prefab->place_signs_and_lights();
            prefab->create_sign_decals();
            on.submit_job(std::make_unique<segment_build_job_t>(on, segment_build_job_t::prefab_signs));
            return true;
        case 1:
            // The job has to run before the decals are attached, because attaching uses the
            // projections it makes.
            run_job(on);
            prefab->attach_sign_decals();
            return true;
        default:
            prefab->create_hookups();
            // The caller loops until this flag is set, so leaving it out would keep the loop going
            // for good.
            on.flags |= SEGF_second_pass_done;
            return true;
        }
    }

    // Which step of build_second_pass runs next; values from 2 on lead to the finishing step.
    int step = 0;
};

TEST_F(prefab_items, the_second_pass_lays_out_signs_and_lights_and_projects_their_decals)
{
    core_prefab_item_u* prefab = add_prefab();
    prefab->attach_nodes(add_node({0, 0, 0}), nullptr);
    prefab->sync_descriptor_signs(true);
    prefab->item_flags = PREFAB_traffic_lights;
    ASSERT_EQ(prefab->signs.count(), 1u);
    prefab_second_pass_t builder;
    segment_t* own = controller->alloc_segment();
    ASSERT_NE(own, nullptr);
    // Segment and prefab have to know each other before the pass. The visual flag is set by hand
    // to stand for the first pass, which this test does not run.
    own->owner.assign(prefab);
    prefab->segment = own;
    own->flags |= SEGF_visual_done;
    while (!(own->flags & SEGF_second_pass_done))
        ASSERT_TRUE(own->build_second_pass(prefab));
    // One sign makes two projections, its light pool and its shadow. The sign without a definition
    // adds none.
    ASSERT_EQ(decals.projections.size(), 2u);
    // The sign stands 2 m east of descriptor node 0, on map node 0.
    EXPECT_NEAR(decals.projections[0].centre.x, 2.0f, 3.0f);
    const sign_item_u* sign = prefab->signs.at(0);
    ASSERT_NE(sign->light_pool, nullptr);
    EXPECT_TRUE(sign->light_pool->attached);
    EXPECT_TRUE(sign->shadow->attached);
    EXPECT_EQ(prefab->traffic_lights.count(), 1u);
    prefab->leave_view();
    EXPECT_EQ(prefab->traffic_lights.count(), 0u);
}

// Without any prefab model a new prefab keeps none (logged), has no nodes
// to place and draws no curves; with one, the editor sees each curve.
TEST_F(prefab_items, a_prefab_without_a_model_builds_nothing)
{
    core_prefab_item_u* lost = add_prefab();
    // add_prefab gave it "cross"; taking defaults without a server removes the model again, and
    // the calls below must cope with that.
    lost->take_default_definitions(nullptr);
    EXPECT_EQ(lost->model.get(), nullptr);
    EXPECT_TRUE(log.has("[prefab] The resource server has no prefab model: new prefabs have none and build nothing.",
                        LOG_ERROR));
    node_item_u* start = add_node({0, 0, 0});
    lost->attach_nodes(start, nullptr);
    // The start node is kept as the only one. Without a layout there is nothing to derive the
    // other nodes from, so the controller's count stays at 1.
    EXPECT_EQ(lost->get_node_count(), 1u);
    EXPECT_EQ(controller->nodes.count(), 1u);
    // The vertex counts below need a line buffer with nothing left over from earlier drawing.
    lines_draw();
    lost->draw_editor(nullptr);
    EXPECT_EQ(lines_vertex_count(), 0u);

    core_prefab_item_u* prefab = add_prefab();
    prefab->take_default_definitions(&server());
    EXPECT_EQ(prefab->model.get(), definition("cross"));
    EXPECT_EQ(prefab->terrain_profile[3].get(), server().terrain_profiles.at(0));
    prefab->attach_nodes(add_node({50, 0, 0}), nullptr);
    prefab->draw_editor(nullptr);
    // Four curves are drawn in 8 straight pieces of two vertices, 64 in all.
    EXPECT_EQ(lines_vertex_count(), 4u * 8 * 2);
    lines_draw();
}

// The editor's sign placement: a world point kept relative to the node
// that carries descriptor node 0 comes back as the built sign's position,
// whatever the origin and the turn.
TEST_F(prefab_items, a_sign_placed_by_the_editor_stands_where_it_was_put)
{
    // Origin 1 puts descriptor node 0 on map node 3, since (3 + 1) % 4 is 0. Together with the
    // turn, this makes a sign kept relative to map node 0, or left unturned, miss the point.
    core_prefab_item_u* prefab = add_prefab("cross", 1);
    prefab->rotation_1 = 90;
    prefab->attach_nodes(add_node({100, 0, 100}), nullptr);
    prefab->sync_descriptor_signs(true);
    ASSERT_EQ(prefab->signs.count(), 1u);
    sign_item_u& sign = *prefab->signs.at(0);
    const vec3_t point{104, 1, 97};
    prefab->sign_position_from_world(sign, point);
    // sign_position_from_world only stores the relative position; place_sign builds the model from
    // it. Going there and back must return the same point to within 1 mm.
    prefab->place_sign(sign);
    ASSERT_NE(sign.model.get(), nullptr);
    // The world placement is derived data, so it is updated before it is read.
    const vec3_t built = sign.model->node.update_world()->world_placement.position;
    EXPECT_NEAR(built.x, point.x, 1e-3f);
    EXPECT_NEAR(built.y, point.y, 1e-3f);
    EXPECT_NEAR(built.z, point.z, 1e-3f);
}

// A ready segment registers the prefab with the traffic; leaving the view
// unregisters it once.
TEST_F(prefab_items, a_ready_segment_registers_the_prefab_until_it_leaves_the_view)
{
    core_prefab_item_u* prefab = add_prefab();
    prefab->attach_nodes(add_node({0, 0, 0}), nullptr);
    prefab->on_segment_ready();
    // Ready may be reported more than once for the same prefab. Both calls in each pair must be
    // harmless, and the flag is what tells a repeat from the first.
    prefab->on_segment_ready();
    EXPECT_NE(prefab->runtime_flags & IRF_registered, 0u);
    prefab->leave_view();
    prefab->leave_view();
    EXPECT_EQ(prefab->runtime_flags & IRF_registered, 0u);
}

// The descriptor's own check: the file is refused before any table is read.
TEST(prefab_descriptor, broken_descriptors_are_refused_with_their_fault)
{
    // Starts from the valid layout, applies one change and writes the bytes. The writer has to
    // accept broken contents, as refusing them is the job of check.
    const auto with = [](auto change) {
        prefab_file::contents_t c = crossroads();
        change(c);
        return prefab_file::write(c);
    };
    std::vector<uint8_t> short_tables = prefab_file::write(crossroads());
    // One missing byte is enough, and it is the traffic light table that the check reports.
    short_tables.resize(short_tables.size() - 1);
    // With spawn points the descriptor takes the second form: the header
    // grows by the spawn point count and table.
    const std::vector<uint8_t> with_spawns = with([](prefab_file::contents_t& c) {
        c.spawn_points.resize(2);
        c.spawn_points[1].position[2] = -12.5f;
        c.spawn_points[1].type = 3;
    });
    std::vector<uint8_t> short_spawns = with_spawns;
    // With spawn points the same cut is reported against the spawn point table instead.
    short_spawns.resize(short_spawns.size() - 1);
    std::vector<uint8_t> moved_table = prefab_file::write(crossroads());
    // Bytes 32 to 35 hold the curve table's offset, low byte first. Setting the top byte to 0x7F
    // makes it larger than two thousand million, far past the end, yet still positive as a signed
    // number.
    moved_table[32] = 0xFF;
    moved_table[35] = 0x7F;
    const struct {
        std::vector<uint8_t> bytes;
        // A row without an error text must pass the check. The others pin the exact message, so
        // rewording a message in the check means changing it here.
        const char* error;
    } cases[] = {
        {prefab_file::write(crossroads()), ""},
        {std::vector<uint8_t>(43, 0), "shorter than its header"},
        {short_tables, "the traffic light table reaches past the end of the file"},
        {moved_table, "the curve table reaches past the end of the file"},
        {with([](prefab_file::contents_t& c) { c.nodes.resize(5); }), "more than four nodes"},
        {with([](prefab_file::contents_t& c) { c.nodes[2].exit_curves[7] = 4; }),
         "node 2 names a curve outside the curve table"},
        {with([](prefab_file::contents_t& c) { c.curves[1].next_count = 5; }),
         "curve 1 links a curve outside the curve table or more than four"},
        {with([](prefab_file::contents_t& c) {
             // The count has to be raised as well, so that the link at index 0 is in use and -1 is
             // judged as a curve index. Valid indices are 0 to 3.
             c.curves[3].previous_count = 1;
             c.curves[3].previous[0] = -1;
         }),
         "curve 3 links a curve outside the curve table or more than four"},
        {with([](prefab_file::contents_t& c) { c.lights[1].node = 4; }),
         "traffic light 1 stands at a node outside the node table"},
        {with_spawns, ""},
        {short_spawns, "the spawn point table reaches past the end of the file"},
        {with([](prefab_file::contents_t& c) {
             c.spawn_points.resize(2);
             c.spawn_points[1].orientation[2] = std::numeric_limits<float>::infinity();
         }),
         "spawn point 1 holds a number that is not finite"},
        {with([](prefab_file::contents_t& c) {
             c.spawn_points.resize(1);
             c.spawn_points[0].position[0] = std::numeric_limits<float>::quiet_NaN();
         }),
         "spawn point 0 holds a number that is not finite"},
        {std::vector<uint8_t>(with_spawns.begin(), with_spawns.begin() + 48), "shorter than its header"},
    };
    for (const auto& c : cases) {
        std::string error;
        // The address of the bytes and their length are all that check gets, so any table offset
        // has to be tested against that length before it is followed.
        EXPECT_EQ(prefab_file::check(c.bytes.data(), c.bytes.size(), error), *c.error == 0) << c.error;
        EXPECT_EQ(error, c.error);
    }
    // From here on the readers are used directly on the bytes. They take no length and return
    // values, so they are for data that check has accepted.
    const std::vector<uint8_t> good = prefab_file::write(crossroads());
    const prefab_file::curve_t curve = prefab_file::curve(good.data(), 2);
    EXPECT_EQ(curve.next_count, 0u);
    EXPECT_EQ(prefab_file::node(good.data(), 1).entry_curves[3], 3);
    EXPECT_EQ(prefab_file::light(good.data(), 0).position[2], 12.0f);
    EXPECT_EQ(prefab_file::sign(good.data(), 0).model, test::token_value("post"));
    EXPECT_EQ(prefab_file::spawn_count(good.data()), 0u);
    EXPECT_EQ(good[0], prefab_file::format_version) << "no spawn points: the first form, bytes as before";
    ASSERT_EQ(prefab_file::spawn_count(with_spawns.data()), 2u);
    EXPECT_EQ(prefab_file::spawn_point(with_spawns.data(), 1).position[2], -12.5f);
    EXPECT_EQ(prefab_file::spawn_point(with_spawns.data(), 1).type, 3u);
    // Spawn point 0 was left untouched, so this is the default orientation coming back through the
    // file.
    EXPECT_EQ(prefab_file::spawn_point(with_spawns.data(), 0).orientation[0], 1.0f);
    // The longer header moves the tables behind it. Reading a curve and a light again shows that
    // they are found through their offsets and not at fixed places.
    EXPECT_EQ(prefab_file::curve(with_spawns.data(), 2).next_count, 0u);
    EXPECT_EQ(prefab_file::light(with_spawns.data(), 0).position[2], 12.0f);
}

}  // namespace
}  // namespace zarel

namespace zarel::test {
namespace {

// The sample world's prefabs of data/base with the models and descriptors
// our model tool makes of data/models.
class prefab_sample_data : public roadside_fixture {
protected:
    void SetUp() override
    {
        roadside_fixture::SetUp();
        // The definitions, the hookup markers and the materials they use all have to be in the
        // scene before the tests load them.
        put_base_files({"def/world/prefab.kul", "def/world/sign.kul", "def/world/tr_lights.kul",
                        "unit/hookup/areas.kul", "material/sign/light_pool.mat", "material/sign/shadow.mat",
                        "material/tr_lights/glow.mat"});
    }
};

TEST_F(prefab_sample_data, the_prefabs_of_our_data_place_their_nodes_signs_lights_and_areas)
{
    core_resource_server_u& server = *controller->resource_server.get();
    ASSERT_TRUE(load_filtered_unit_array("/def/world/prefab.kul", server.prefab_models));
    ASSERT_TRUE(load_filtered_unit_array("/def/world/sign.kul", server.sign_models));
    ASSERT_TRUE(load_filtered_unit_array("/def/world/tr_lights.kul", server.tr_lights_models));
    // The markers are never used by name below, but must stay alive for the whole test, as
    // create_hookups needs them to build the areas.
    owner_array_t<model_hookup_u> markers;
    ASSERT_TRUE(load_filtered_unit_array("/unit/hookup/areas.kul", markers));
    ASSERT_EQ(server.prefab_models.count(), 7u) << "with the sample map's crossroads and its alteration last";
    const uint32_t node_counts[4] = {3, 4, 4, 4};
    const prefab_type_t types[4] = {prefab_crossroads, prefab_crossroads, prefab_roundabout, prefab_special};
    for (uint32_t i = 0; i < 4; ++i) {
        prefab_model_u* model = server.prefab_models.at(i);
        ASSERT_NE(model->prefab_desc.get(), nullptr) << i;
        const uint8_t* data = model->prefab_desc->get_data();
        ASSERT_NE(data, nullptr) << i;
        EXPECT_EQ(prefab_file::node_count(data), node_counts[i]) << i;
        EXPECT_EQ(model->prefab_type, types[i]) << i;
        // What the server's load sizes for every prefab.
        model->templates.set_count(model->model_desc->get_look_count());
    }

    owner_ptr_ret_t<core_prefab_item_u> made = create_default_unit<core_prefab_item_u>();
    core_prefab_item_u* prefab = controller->append_item(made);
    prefab->take_default_definitions(&server);
    EXPECT_EQ(prefab->model.get(), server.prefab_models.at(0));
    // The stored look may carry the token's flag bit besides its value, so the bit is masked out
    // before comparing.
    EXPECT_EQ(prefab->look.value & ~token_t::flag_bit, test::token_value("default"));
    // Stepping wraps round the list of seven: 0 to 1, back to 0, back again to 6, then forward to
    // 0 and 1. The rest of the test therefore works on definition 1, which has four nodes.
    prefab->step_definition(true);
    EXPECT_EQ(prefab->model.get(), server.prefab_models.at(1));
    prefab->step_definition(false);
    prefab->step_definition(false);
    EXPECT_EQ(prefab->model.get(), server.prefab_models.at(server.prefab_models.count() - 1));
    prefab->step_definition(true);
    prefab->step_definition(true);
    const int32_t start[3] = {0, 0, 0};
    prefab->attach_nodes(controller->append_node(start), nullptr);
    EXPECT_EQ(prefab->get_node_count(), 4u);
    EXPECT_EQ(controller->nodes.count(), 4u);

    // The flag and the signs have to be in place before the layout call, which builds models for
    // the existing signs and adds lights only if the flag is set.
    prefab->item_flags |= PREFAB_traffic_lights;
    prefab->sync_descriptor_signs(true);
    prefab->place_signs_and_lights();
    EXPECT_EQ(prefab->signs.count(), 2u);
    EXPECT_NE(prefab->signs.at(0)->model.get(), nullptr);
    EXPECT_EQ(prefab->traffic_lights.count(), 4u);

    prefab->create_hookups();
    EXPECT_EQ(controller->shadow_areas.count(), 1u);
    EXPECT_EQ(controller->no_weather_areas.count(), 1u);
    EXPECT_EQ(prefab->model_hookups.count(), 1u) << "the street lamp";
    // The markers stand at the prefab's centre, 12 m north of node 0.
    EXPECT_TRUE(controller->is_in_no_weather_area({0, -1, -12}));
    // The area holds the centre but ends less than 7 m to the east of it.
    EXPECT_FALSE(controller->is_in_no_weather_area({7, -1, -12}));
    EXPECT_EQ(controller->shadow_value_at({14, -1, -12}), 0.3f);
    // The shadow area's eastern edge lies between 14 m and 16 m. Inside it the value is 0.3,
    // outside it is the full 1.0.
    EXPECT_EQ(controller->shadow_value_at({16, -1, -12}), 1.0f);
    // Nothing in the sample data may be logged up to this point, so any message fails the test
    // with its own text.
    for (const auto& line : log.messages)
        ADD_FAILURE() << line.first;

    // An edit takes the hookups and areas away; the segments' builders are
    // still stand-ins, so the scratch build finds the item empty.
    prefab->update_bounds(true);
    EXPECT_EQ(prefab->model_hookups.count(), 0u);
    EXPECT_EQ(controller->shadow_areas.count(), 0u);
    EXPECT_EQ(controller->no_weather_areas.count(), 0u);
    EXPECT_EQ(prefab->traffic_lights.count(), 0u);
}

}  // namespace
}  // namespace zarel::test
