/*
 * Checks the model item: how it picks its definition and look, turns, grows its bounds for a
 * shadow, publishes parameters to hookups, draws them and survives saving and loading. The fixture
 * loads three definitions into the controller's resource server, and add_model makes an item that
 * takes its defaults from there, so the definitions must be loaded first. For hookups the order
 * matters too: the template cache is sized, the template fetched, the hookups created under the
 * item's placement node, and only then is the item drawn.
 */
#include "gamesup/management/item/model_item.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "gamesup/hookup/flares.h"
#include "gamesup/hookup/hookup_node.h"
#include "gamesup/management/core_resource_server.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/management/map_record_context.h"
#include "roadside_fixture.h"
#include "support/record_bytes.h"
#include "system/log.h"
#include "zlcore/units/unit_system.h"
#include "zlcore/zlutils/ufs/mem_file.h"

namespace zarel {
namespace {

// Three model definitions: a post (distance type 2) with a street lamp 2 m
// up and a locator naming no hookup, one without a model, and a post that
// casts a shadow of (0, 10, 0).
class model_items : public test::roadside_fixture {
protected:
    void SetUp() override
    {
        roadside_fixture::SetUp();
        put_roadside_model("post", {"default", "winter"}, {"default"}, 1,
                           {{"lamp", "hookup.flare.street_lamp"}, {"gone", "hookup.flare.none"}});
        // The order of this text fixes the indices the tests use: def(0) is the post, def(1) has
        // no model and def(2) has the shadow.
        load_units("/def/world/model.kul",
                   "model_def : model.post {\n model_desc: \"/model/post.zmd\"\n distance_type: 2\n}\n"
                   "model_def : model.bare {\n}\n"
                   "model_def : model.shade {\n model_desc: \"/model/post.zmd\"\n shadow_size: (0, 10, 0)\n}\n",
                   server().model_defs);
        ASSERT_EQ(server().model_defs.count(), 3u);
        // Messages from loading are dropped, so a test that expects an empty log sees only its
        // own.
        log.messages.clear();
    }
    core_resource_server_u& server() const { return *controller->resource_server.get(); }
    model_def_u* def(uint32_t i) const { return server().model_defs.at(i); }

    model_item_u* add_model(const vec3_t& at)
    {
        owner_ptr_ret_t<model_item_u> made = create_default_unit<model_item_u>();
        // The controller takes over the item here; the pointer returned to the test does not own
        // it.
        model_item_u* item = controller->append_item(made);
        item->take_default_definitions(&server());
        // Nodes stand at fixed-point positions, 256 units to the metre: 1000 m becomes 256000.
        const int32_t fixed[3] = {metres_to_fixed(at.x), metres_to_fixed(at.y), metres_to_fixed(at.z)};
        item->attach_nodes(controller->append_node(fixed), nullptr);
        return item;
    }
};

test::record_bytes_t model_header_bytes()
{
    // Starts at the header, without the four bytes that save writes before it, because read
    // expects a record from the header on.
    return test::item_header_bytes(1, 0);
}

TEST_F(model_items, a_new_item_takes_the_first_definition_and_answers_its_kind)
{
    model_item_u* item = add_model({1, 2, 3});
    EXPECT_EQ(item->definition.get(), def(0));
    EXPECT_EQ(item->look, def(0)->model_desc->get_look_name(0));
    EXPECT_EQ(item->get_type(), KIT_model);
    EXPECT_STREQ(item->get_type_name(), "Model");
    EXPECT_EQ(item->get_tree_index(), 0u);
    ASSERT_NE(item->get_node(0), nullptr);
    EXPECT_EQ(item->get_node(0)->forward_item.get(), item);
    EXPECT_EQ(item->get_node(0)->flags & 1u, 1u);
    EXPECT_TRUE(log.messages.empty());
}

TEST_F(model_items, the_view_class_is_the_stored_byte_less_one_or_the_definitions)
{
    model_item_u* item = add_model({0, 0, 0});
    const struct {
        uint32_t stored;
        // Stored 0 falls back to the definition's distance type, 2, whereas the base item reads 0
        // as class 0. Stored 3 also gives 2, but by way of 3 - 1.
        uint32_t expected;
    } cases[] = {{0, 2}, {1, 0}, {3, 2}};
    for (const auto& c : cases) {
        item->set_stored_view_class(c.stored);
        EXPECT_EQ(item->get_view_class(), c.expected) << c.stored;
    }
}

TEST_F(model_items, rotate_adds_the_heading_about_y_and_turns_its_own_node)
{
    model_item_u* item = add_model({0, 0, 0});
    // The first component of the argument is added to rotation.y, and further down the second is
    // added to rotation.x, so the order differs from that of the stored rotation.
    item->rotate({90, 0, 0}, item->node.get());
    EXPECT_FLOAT_EQ(item->rotation.x, 0.0f);
    EXPECT_FLOAT_EQ(item->rotation.y, 90.0f);
    EXPECT_FLOAT_EQ(item->rotation.z, 0.0f);
    const vec3_t turned = item->node->direction;
    // Only the axis is checked, not the side: after a quarter turn the direction lies along x,
    // with either sign.
    EXPECT_NEAR(std::fabs(turned.x), 1.0f, 1e-5f);
    EXPECT_NEAR(turned.z, 0.0f, 1e-5f);
    item->rotate({0, 10, 0}, nullptr);
    EXPECT_FLOAT_EQ(item->rotation.x, 10.0f);
    EXPECT_EQ(item->node->direction.x, turned.x) << "another node's turn leaves this one";
}

TEST_F(model_items, step_definition_wraps_skips_definitions_without_a_model_and_stops_after_a_round)
{
    model_item_u* item = add_model({0, 0, 0});
    item->step_definition(false);
    EXPECT_EQ(item->definition.get(), def(2)) << "backwards from the first: the last";
    item->step_definition(true);
    EXPECT_EQ(item->definition.get(), def(0));
    item->step_definition(true);
    EXPECT_EQ(item->definition.get(), def(2)) << "the definition without a model is skipped";
    // No definition with a model at all: one round, then it stops.
    item->definition.assign(def(1));
    server().model_defs.at(0)->model_desc.reset();
    server().model_defs.at(2)->model_desc.reset();
    // With no model left to find, the search has to give up after one round; without that limit
    // this call would not return. The check after it asks only that some definition is still set.
    item->step_definition(true);
    EXPECT_NE(item->definition.get(), nullptr);
}

TEST_F(model_items, bounds_grow_to_hold_the_shadow)
{
    // The growth is the shadow's length less the half diagonal, and never negative: 10 - 4 = 6,
    // while 10 - 12 gives 0 because the box already reaches past the shadow.
    for (const auto& [half_diagonal, growth] : {std::pair{4.0f, 6.0f}, std::pair{12.0f, 0.0f}}) {
        model_item_u* item = add_model({0, 0, 0});
        item->definition.assign(def(2));
        ASSERT_TRUE(def(2)->has_shadow);
        // A cube with half side h has a half diagonal of h times the root of 3, so 4 gives an h of
        // about 2.31.
        const float h = half_diagonal / std::sqrt(3.0f);
        item->bounds = kdop_bounds_t::of_box({-h, -h, -h}, {h, h, h});
        const kdop_bounds_t before = item->bounds;
        map_read_context_t context = read_context(core_ctrl_u::map_version);
        item->init_after_load(context);
        for (int axis = 0; axis < 5; ++axis) {
            EXPECT_NEAR(item->bounds.minima[axis], before.minima[axis] - growth, 1e-4f) << half_diagonal;
            EXPECT_NEAR(item->bounds.maxima[axis], before.maxima[axis] + growth, 1e-4f) << half_diagonal;
        }
    }
}

TEST_F(model_items, the_left_hand_flag_gives_parked_cars_the_item)
{
    model_item_u* item = add_model({0, 0, 0});
    for (uint32_t flags : {0u, model_item_u::left_hand_traffic_flag}) {
        item->item_flags = flags;
        hookup_map_t map;
        item->set_hookup_parameters(map);
        bool present = false;
        // The separate flag tells a parameter that was not published from one published as null,
        // since the value is null in both cases.
        void* value = find_published(map, &core_parked_car_u::descriptor, &present);
        EXPECT_EQ(present, flags != 0);
        EXPECT_EQ(value, flags ? static_cast<void*>(item) : nullptr);
        EXPECT_EQ(find_published(map, &flare_blink_u::descriptor), static_cast<void*>(item));
        // Published values travel as untyped pointers, so the address must be that of the
        // hookup_controller_t base, which can differ from the controller's own.
        EXPECT_EQ(find_hookup_controller(map), static_cast<hookup_controller_t*>(controller));
    }
}

// The locators' hookups hang under the item's own placement node, their
// positions scaled; one whose hookup is missing is logged and skipped.
// Drawing places the item's node relative to the view's origin, where the
// light sprites measure the camera from too: far from the map's origin the
// lamp is lit only because of that. A second map made
// after the item's (a drive beside the menu's map) gets none of its lamps.
TEST_F(model_items, hookups_hang_under_the_item_scaled_and_draw_where_it_stands)
{
    owner_ptr_t<test::test_ctrl_u> newer(create_default_unit<test::test_ctrl_u>());
    model_item_u* item = add_model({1000, 0, 500});
    item->scale = {1, 3, 1};
    item->update_placement();
    // The server's load sizes the template cache; these definitions were
    // read on their own.
    ASSERT_TRUE(def(0)->templates.set_count(def(0)->model_desc->get_look_count()));
    model_template_u* shape = server().get_model_def_template(item->look, def(0));
    ASSERT_NE(shape, nullptr);
    // The second round shows that hookups are replaced, not added to: the count stays 1, for the
    // lamp alone, and the missing hookup is logged again.
    for (int round = 0; round < 2; ++round) {
        log.messages.clear();
        item->create_hookups(shape, item->scale);
        EXPECT_TRUE(log.has("Cannot find hookup.flare.none hookup template!", LOG_ERROR));
        ASSERT_EQ(item->hookups.count(), 1u) << "made afresh each time";
    }
    placement_node_t* lamp = item->hookups.at(0)->get_placement_node();
    ASSERT_NE(lamp, nullptr);
    EXPECT_EQ(lamp->parent, &item->placement_node);
    EXPECT_EQ(lamp->local_placement.position.y, 6.0f) << "2 m scaled by 3";
    // Before any drawing the placement is in map coordinates.
    vec3_t at = hookup_world_placement(*lamp).position;
    EXPECT_NEAR(at.x, 1000.0f, 1e-3f);
    EXPECT_NEAR(at.y, 6.0f, 1e-3f);
    EXPECT_NEAR(at.z, 500.0f, 1e-3f);

    set_night(true);
    controller->light_sprites.clear();
    // The camera stands at the view's origin, as the game's does.
    view.view_origin[0] = 996 * 256;
    view.view_origin[2] = 490 * 256;
    view.camera_position = {996.0f, 0.0f, 490.0f};
    view.camera.position = view.camera_position;
    item->draw(&view);
    at = hookup_world_placement(*lamp).position;
    // After the draw the same call answers relative to the view's origin: 1000 - 996 = 4 and 500 -
    // 490 = 10. The height stays 6, as the origin's y is left alone.
    EXPECT_NEAR(at.x, 4.0f, 1e-3f);
    EXPECT_NEAR(at.y, 6.0f, 1e-3f);
    EXPECT_NEAR(at.z, 10.0f, 1e-3f);
    EXPECT_EQ(controller->light_sprites.queued().size(), 1u);
    EXPECT_TRUE(newer->light_sprites.queued().empty());
}

TEST_F(model_items, the_record_reads_back_and_older_records_read_their_index_form)
{
    model_item_u* item = add_model({4, 0, 8});
    item->look = def(0)->model_desc->get_look_name(1);
    item->rotation = {1, 2, 3};
    item->scale = {2, 3, 4};
    item->item_flags = model_item_u::left_hand_traffic_flag;
    mem_file_t file;
    ASSERT_TRUE(item->save(&file, map_write_context_t(*controller)));
    test::record_bytes_t written;
    written.bytes = test::file_bytes(file);
    // After the four leading bytes and the header come definition and look with 8 bytes each, the
    // node index with 4, and rotation and scale as six floats.
    ASSERT_EQ(written.bytes.size(), 4u + kdop_item_u::header_size + 8 + 8 + 4 + 24);
    written.bytes.erase(written.bytes.begin(), written.bytes.begin() + 4);
    owner_ptr_t<model_item_u> back;
    ASSERT_TRUE(read(written, core_ctrl_u::map_version, back));
    EXPECT_EQ(back->definition.get(), def(0));
    EXPECT_EQ(back->look, item->look);
    // The node is stored as an index and looked up among the controller's nodes, so the copy
    // shares the node of the original.
    EXPECT_EQ(back->node.get(), item->node.get());
    EXPECT_EQ(back->rotation.z, 3.0f);
    EXPECT_EQ(back->scale.y, 3.0f);
    EXPECT_EQ(back->item_flags, item->item_flags);

    // Before 600: definition and look by index; a look past the model's
    // looks is look 0, an index past the list no definition.
    const struct {
        uint32_t definition;
        uint32_t look;
        model_def_u* expected;
        uint32_t expected_look;
        const char* line;
    } cases[] = {{0, 1, def(0), 1, nullptr}, {0, 7, def(0), 0, "Wrong model look index!"}, {9, 0, nullptr, 0, nullptr}};
    // Index 9 is past the three definitions, yet the read still succeeds: the item comes back
    // without a definition, its rotation intact.
    for (const auto& c : cases) {
        log.messages.clear();
        test::record_bytes_t old = model_header_bytes();
        old.u32(c.definition).u32(c.look).u32(0);
        for (float value : {0.0f, 45.0f, 0.0f, 1.0f, 1.0f, 1.0f})
            old.f32(value);
        ASSERT_TRUE(read(old, 508, back)) << c.definition << " " << c.look;
        EXPECT_EQ(back->definition.get(), c.expected);
        if (c.expected) {
            EXPECT_EQ(back->look, c.expected->model_desc->get_look_name(c.expected_look));
        } else {
            EXPECT_FALSE(log.messages.empty()) << "the missing definition is logged";
        }
        if (c.line) {
            EXPECT_TRUE(log.has(c.line, LOG_ERROR));
        }
        EXPECT_EQ(back->rotation.y, 45.0f);
    }
    // A node index outside the file's nodes ends the record.
    test::record_bytes_t outside = model_header_bytes();
    // The map has a single node, so index 5 is outside. The six floats still follow, which leaves
    // the index, not a short record, as the reason for the failure.
    outside.u64(0).u64(0).u32(5);
    for (int i = 0; i < 6; ++i)
        outside.f32(1.0f);
    EXPECT_FALSE(read(outside, core_ctrl_u::map_version, back));
}

}  // namespace
}  // namespace zarel
