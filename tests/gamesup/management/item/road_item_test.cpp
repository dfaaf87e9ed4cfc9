#include "gamesup/management/item/core_road_item.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "../map_bytes.h"
#include "gamesup/management/item/cut_plane_bsp.h"
#include "gamesup/management/kdop_visitors.h"
#include "gamesup/management/map_record_context.h"
#include "gamesup/segment/segment_neighbourhood.h"
#include "model/model_object.h"
#include "road_fixture.h"
#include "support/record_bytes.h"
#include "zlcore/math/quat.h"
#include "zlcore/units/unit_naming.h"
#include "zlcore/units/unit_system.h"
#include "ufs/binary_stream.h"
#include "zlcore/zlutils/ufs/mem_file.h"

namespace zarel::test {
namespace {

constexpr uint16_t none16 = 0xFFFF;

uint64_t token(const char* text) { return model_token(text).value; }

void expect_near(const vec3_t& actual, const vec3_t& expected, float tolerance = 1e-3f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// A side of a record as the file holds it: definitions as tokens from
// version 600 on, as s16 indices (the low bits, 0xFFFF none) before.
struct side_bytes_t {
    uint64_t railing = 0;
    int16_t railing_offset = 0;
    uint64_t model = 0;
    int16_t model_offset = 0;
    int16_t model_distance = 4000;
    uint16_t shader = 0;
    uint16_t quads = 8;
    uint64_t profile = 0;
    float coefficient = 1.0f;
    uint64_t vegetation[3] = {0, 0, 0};
    uint16_t sidewalk = none16;
    int32_t height = 0;
};

// A road record after its kind code and header, in the form of a version.
struct road_bytes_t {
    uint64_t look = 0;
    uint32_t material = 0;
    uint32_t nodes[2] = {0, 1};
    side_bytes_t sides[2];
    uint16_t center_material = 0;
    float length = 100.0f;
    uint32_t chain = 0xFFFFFFFF;
    uint64_t center_vegetation = 0;
    // Sign definitions (token or index) with their side offsets.
    std::vector<std::pair<uint64_t, float>> signs;
    // Stamps: material, definition (token or index), row, column.
    std::vector<std::array<uint64_t, 4>> stamps;

    void write(record_bytes_t& out, uint32_t version) const
    {
        const bool indexed = version < 600;
        const auto reference = [&](uint64_t value) {
            if (indexed)
                out.u16(uint16_t(value));
            else
                out.u64(value);
        };
        if (indexed)
            out.u32(uint32_t(look)).u32(material);
        else
            reference(look), out.u16(uint16_t(material));
        out.u32(nodes[0]).u32(nodes[1]);
        for (const side_bytes_t& side : sides) {
            reference(side.railing);
            out.u16(uint16_t(side.railing_offset));
            reference(side.model);
            out.u16(uint16_t(side.model_offset)).u16(uint16_t(side.model_distance)).u16(side.shader).u16(side.quads);
            reference(side.profile);
            out.f32(side.coefficient);
            for (uint32_t i = 0; i < (version < 603 ? 2u : 3u); ++i)
                reference(side.vegetation[i]);
            out.u16(side.sidewalk).i32(side.height);
        }
        out.u16(center_material).f32(length).u32(chain);
        reference(center_vegetation);
        out.u32(uint32_t(signs.size()));
        for (const auto& [definition, offset] : signs) {
            if (indexed)
                out.u32(uint32_t(definition));
            else
                out.u64(definition);
            out.f32s({offset, 0.5f, 0.0f}).u32(0).f32s({0.0f, 0.0f, 0.0f});
            for (int label = 0; label < 9; ++label)
                out.u64(0);
        }
        out.u32(uint32_t(stamps.size()));
        for (const auto& stamp : stamps) {
            if (indexed)
                out.u32(uint32_t(stamp[0])).u32(uint32_t(stamp[1])).u32(uint32_t(stamp[2])).u32(uint32_t(stamp[3]));
            else
                out.u16(uint16_t(stamp[0])).u64(stamp[1]).u16(uint16_t(stamp[2])).u16(uint16_t(stamp[3]));
        }
    }
};

class roads : public road_fixture {
protected:
    map_read_context_t read_context(uint32_t version) const
    {
        return map_read_context_t(*controller, version, 0, controller->nodes.count(), 0, controller->items.count(),
                                  cut_plane_bsp_work_limit);
    }
    // The road read from the bytes as the record of a file of the version,
    // whose nodes are the controller's; null when the load failed.
    core_road_item_u* read_road(const record_bytes_t& record, uint32_t version)
    {
        owner_ptr_ret_t<core_road_item_u> made = create_default_unit<core_road_item_u>();
        core_road_item_u* road = controller->append_item(made);
        map_read_context_t context = read_context(version);
        record_bytes_t header;
        header.f32s({0, 0, 0, 0, 0, 1, 1, 1, 1, 1}).u32(0x8000).u8(2);
        record_bytes_t whole;
        whole.bytes = header.bytes;
        whole.bytes.insert(whole.bytes.end(), record.bytes.begin(), record.bytes.end());
        auto in = whole.file();
        return road->load(in.get(), context) ? road : nullptr;
    }
    // A map file of version 609 holding the road record between two nodes.
    static map_bytes_t map_of_one_road(const record_bytes_t& record)
    {
        map_bytes_t map;
        map.header(609, 2, 1);
        map.u32(KIT_road).f32s({0, 0, 0, 0, 0, 1, 1, 1, 1, 1}).u32(0).u8(1);
        map.bytes.insert(map.bytes.end(), record.bytes.begin(), record.bytes.end());
        map.node(609, {0, 0, 0}, no_link, 0).node(609, {0, 0, -25600}, 0, no_link).tail(609);
        return map;
    }
    static std::vector<uint8_t> saved(core_road_item_u& road, const core_ctrl_u& owner)
    {
        mem_file_t out;
        EXPECT_TRUE(road.save(&out, map_write_context_t(owner)));
        return file_bytes(out);
    }
    // Nodes a record's indices name.
    void two_nodes() const
    {
        add_node({0, 0, 0});
        add_node({0, 0, -100});
    }
    // A straight road of 100 m along -z (its right is +x).
    core_road_item_u* straight_road(const std::string& look_name = "two_lanes") const
    {
        core_road_item_u* road = add_road({0, 0, 0}, {0, 0, -100}, look_name);
        road->length = 100.0f;
        return road;
    }
    sign_item_u* add_sign(core_road_item_u& road, const char* definition, float offset) const
    {
        owner_ptr_ret_t<sign_item_u> made = controller->create_sign_item();
        sign_item_u* sign = made.get();
        sign->definition.assign(dynamic_cast<sign_model_u*>(find_unit_by_name(definition)));
        sign->side_offset = offset;
        sign->position_coefficient = 0.25f;
        const uint32_t n = road.signs.count();
        road.signs.set_count(n + 1);
        road.signs[n].adopt(made);
        return sign;
    }
    static std::vector<float> coefficients(const core_road_item_u& road)
    {
        std::vector<float> out;
        for (uint32_t i = 0; i < road.roadside_models.count(); ++i)
            out.push_back(road.roadside_models.at(i)->position_coefficient);
        return out;
    }
};

// A road made by the factory starts with the server's first look and
// terrain profile and the side defaults; a road definition without looks
// leaves it without one, with a line, rather than reading past the list.
TEST_F(roads, a_new_road_starts_with_the_first_definitions_and_the_side_defaults)
{
    owner_ptr_t<core_road_item_u> road(create_default_unit<core_road_item_u>());
    road->take_default_definitions(&server());
    EXPECT_EQ(road->look.get(), road_look("two_lanes"));
    EXPECT_EQ(road->get_type(), KIT_road);
    EXPECT_STREQ(road->get_type_name(), "Road");
    EXPECT_EQ(road->get_tree_index(), 0u);
    EXPECT_EQ(road->get_node_count(), 2u);
    EXPECT_EQ(road->chain_id, 0xFFFFFFFFu);
    EXPECT_EQ(road->road_material, 0);
    for (const road_side_t* side : {&road->right, &road->left}) {
        EXPECT_EQ(side->model_distance, 4000);
        EXPECT_EQ(side->quad_count, 8);
        EXPECT_EQ(side->profile_coefficient, 1.0f);
        EXPECT_EQ(side->sidewalk, 0xFFFF);
        EXPECT_EQ(side->terrain_profile.get(), server().terrain_profiles.at(0));
    }

    owner_ptr_t<road_def_u> lookless(create_default_unit<road_def_u>());
    std::swap(server().road, lookless);
    owner_ptr_t<core_road_item_u> bare(create_default_unit<core_road_item_u>());
    bare->take_default_definitions(&server());
    std::swap(server().road, lookless);
    EXPECT_EQ(bare->look.get(), nullptr);
    EXPECT_TRUE(log.has("[road] The road definition has no look: new roads have none and build nothing.", LOG_ERROR));
}

// 100 m at 40 m: 50, 10 and 90 m; shifted by half a spacing 30 and 70 m.
// A left side stands at the negated offset and its own height. A spacing
// that is not positive (from the map) places none instead of looping.
TEST_F(roads, roadside_models_stand_from_the_middle_outwards)
{
    const struct {
        bool left;
        int16_t distance;
        uint32_t flags;
        std::vector<float> expected;
        bool refused;
    } cases[] = {
        {false, 4000, 0, {0.5f, 0.1f, 0.9f}, false},
        {false, 4000, ROAD_right_models_shifted, {0.3f, 0.7f}, false},
        {true, 4000, ROAD_left_models_shifted, {0.3f, 0.7f}, false},
        {true, 6000, 0, {0.5f}, false},
        {false, 4000, ROAD_left_models_shifted, {0.5f, 0.1f, 0.9f}, false},
        {false, 0, 0, {}, true},
        {true, -4000, 0, {}, true},
        {false, 1, 0, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.left ? "left " : "right ") << c.distance << " flags " << c.flags);
        core_road_item_u* road = straight_road();
        road->item_flags = c.flags;
        road_side_t& side = c.left ? road->left : road->right;
        side.model.assign(server().sign_models.at(1));
        side.model_distance = c.distance;
        side.model_offset = 300;
        road->left.road_height_offset = 50;
        road->right.road_height_offset = -20;
        log.messages.clear();
        road->place_signs();
        const std::vector<float> placed = coefficients(*road);
        ASSERT_EQ(placed.size(), c.expected.size());
        for (size_t i = 0; i < placed.size(); ++i) {
            EXPECT_NEAR(placed[i], c.expected[i], 1e-6f) << i;
            const sign_item_u& model = *road->roadside_models.at(uint32_t(i));
            EXPECT_EQ(model.side_offset, c.left ? -3.0f : 3.0f);
            EXPECT_FLOAT_EQ(model.height, c.left ? 0.5f : -0.2f);
            ASSERT_NE(model.model.get(), nullptr);
            // Placed like a user sign: beside the curve at its share of it.
            expect_near(model.model->node.update_world()->world_placement.position,
                        {c.left ? -3.0f : 3.0f, c.left ? 0.5f : -0.2f, -100.0f * c.expected[i]});
        }
        EXPECT_EQ(log.has_prefix("[road] Road"), c.refused);
    }
}

// The record of version 609: the fixed part of 225 bytes (the sign count
// last), 108 bytes a sign, the stamp count and 14 bytes a stamp. Read back
// it gives the same road and the same bytes.
TEST_F(roads, a_record_of_609_keeps_every_field_with_its_signs_and_stamps)
{
    core_road_item_u* road = straight_road("one_way");
    road->road_material = 1;
    road->right.railing.assign(server().railings.at(0));
    road->right.railing_offset = -40;
    road->right.model.assign(server().sign_models.at(0));
    road->right.model_offset = 250;
    road->right.model_distance = 3000;
    road->right.terrain_shader = 3;
    road->right.quad_count = 6;
    road->right.terrain_profile.assign(server().terrain_profiles.at(1));
    road->right.profile_coefficient = 0.5f;
    for (uint32_t i = 0; i < 3; ++i)
        road->right.vegetation[i].assign(server().vegetation_sets.at(i));
    road->right.sidewalk = 2;
    road->right.road_height_offset = -70000;
    road->left.railing.assign(server().railings.at(1));
    road->left.vegetation[2].assign(server().vegetation_sets.at(0));
    road->center_material = 4;
    road->center_vegetation.assign(server().vegetation_sets.at(2));
    road->chain_id = 100007;
    road->item_flags = ROAD_cracks | ROAD_left_hand_traffic;
    add_sign(*road, "sign.post", 4.0f);
    add_sign(*road, "sign.lamp", -4.0f);
    owner_ptr_ret_t<stamp_item_u> stamp = create_default_unit<stamp_item_u>();
    stamp.get()->stamp.assign(server().stamps.at(0));
    stamp.get()->material = 2;
    stamp.get()->row = 7;
    stamp.get()->column = -3;
    road->stamps.set_count(1);
    road->stamps[0].adopt(stamp);

    const std::vector<uint8_t> bytes = saved(*road, *controller);
    ASSERT_EQ(bytes.size(), 225u + 2 * 108 + 4 + 14);
    EXPECT_EQ(decode_u32(bytes.data()), uint32_t(KIT_road));
    EXPECT_EQ(decode_u32(bytes.data() + 49), uint32_t(token("one_way")));
    EXPECT_EQ(decode_u32(bytes.data() + 59), 0u);
    EXPECT_EQ(decode_u32(bytes.data() + 63), 1u);
    EXPECT_EQ(decode_u32(bytes.data() + 67), uint32_t(token("guard")));
    EXPECT_EQ(decode_u32(bytes.data() + 135), uint32_t(token("tunnel")));
    EXPECT_EQ(decode_u32(bytes.data() + 209), 100007u);
    EXPECT_EQ(decode_u32(bytes.data() + 213), uint32_t(token("grass")));
    EXPECT_EQ(decode_u32(bytes.data() + 221), 2u);
    EXPECT_EQ(decode_u32(bytes.data() + 225 + 216), 1u);

    record_bytes_t record;
    record.bytes.assign(bytes.begin() + 4 + kdop_item_u::header_size, bytes.end());
    core_road_item_u* copy = read_road(record, 609);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->look.get(), road_look("one_way"));
    EXPECT_EQ(copy->road_material, 1);
    EXPECT_EQ(copy->start_node(), road->start_node());
    EXPECT_EQ(copy->end_node(), road->end_node());
    EXPECT_EQ(copy->right.railing.get(), server().railings.at(0));
    EXPECT_EQ(copy->right.railing_offset, -40);
    EXPECT_EQ(copy->right.model.get(), server().sign_models.at(0));
    EXPECT_EQ(copy->right.terrain_profile.get(), server().terrain_profiles.at(1));
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(copy->right.vegetation[i].get(), server().vegetation_sets.at(i)) << i;
    EXPECT_EQ(copy->right.road_height_offset, -70000);
    EXPECT_EQ(copy->left.vegetation[2].get(), server().vegetation_sets.at(0));
    EXPECT_EQ(copy->center_vegetation.get(), server().vegetation_sets.at(2));
    EXPECT_EQ(copy->length, 100.0f);
    ASSERT_EQ(copy->signs.count(), 2u);
    EXPECT_EQ(copy->signs.at(1)->definition.get(), server().sign_models.at(1));
    EXPECT_EQ(copy->signs.at(1)->controller(), controller);
    ASSERT_EQ(copy->stamps.count(), 1u);
    EXPECT_EQ(copy->stamps.at(0)->column, -3);
    EXPECT_EQ(copy->stamps.at(0)->stamp.get(), server().stamps.at(0));
    std::vector<uint8_t> again = saved(*copy, *controller);
    // The copy's header is the one read_road wrote.
    std::copy(bytes.begin() + 4, bytes.begin() + 49, again.begin() + 4);
    EXPECT_EQ(again, bytes);
}

// Version 602 reads two vegetation sets a side (the third stays empty);
// before 600 every definition is an index into the server's lists, the look
// and the material u32. Indices outside their lists leave the links empty
// with a line instead of reading past them.
TEST_F(roads, older_records_read_their_own_forms)
{
    two_nodes();
    const struct {
        uint32_t version;
        bool indexed;
    } cases[] = {{602, false}, {599, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        const auto ref = [&](const char* name, uint64_t index) { return c.indexed ? index : token(name); };
        road_bytes_t in;
        in.look = ref("one_way", 1);
        in.material = c.indexed ? 0x30005 : 5;
        in.sides[0].railing = ref("tunnel", 1);
        in.sides[0].model = ref("lamp", 1);
        in.sides[0].profile = ref("flat", 1);
        in.sides[0].vegetation[0] = ref("bushes", 0);
        in.sides[0].vegetation[1] = ref("grass", 2);
        in.sides[1].railing = ref("nothing", 7);
        in.sides[1].vegetation[1] = c.indexed ? none16 : 0;
        in.center_vegetation = ref("trees", 1);
        in.signs = {{ref("post", 0), 2.0f}, {ref("lamp", 1), -2.0f}};
        in.stamps = {{0xFFFF, ref("ruts", 0), 3, 1}};
        record_bytes_t record;
        in.write(record, c.version);
        log.messages.clear();
        core_road_item_u* road = read_road(record, c.version);
        ASSERT_NE(road, nullptr);
        EXPECT_EQ(road->look.get(), road_look("one_way"));
        EXPECT_EQ(road->road_material, 5);
        EXPECT_EQ(road->right.railing.get(), server().railings.at(1));
        EXPECT_EQ(road->right.model.get(), server().sign_models.at(1));
        EXPECT_EQ(road->right.terrain_profile.get(), server().terrain_profiles.at(1));
        EXPECT_EQ(road->right.vegetation[0].get(), server().vegetation_sets.at(0));
        EXPECT_EQ(road->right.vegetation[1].get(), server().vegetation_sets.at(2));
        EXPECT_EQ(road->right.vegetation[2].get(), nullptr);
        EXPECT_EQ(road->left.railing.get(), nullptr);
        EXPECT_EQ(road->center_vegetation.get(), server().vegetation_sets.at(1));
        ASSERT_EQ(road->signs.count(), 2u);
        EXPECT_EQ(road->signs.at(1)->definition.get(), server().sign_models.at(1));
        ASSERT_EQ(road->stamps.count(), 1u);
        EXPECT_EQ(road->stamps.at(0)->stamp.get(), server().stamps.at(0));
        EXPECT_EQ(road->stamps.at(0)->material, -1);
        if (c.indexed)
            EXPECT_TRUE(log.has("The railing definition 7 of the map is not defined (2 are); it is left out.",
                                LOG_ERROR));
        else
            EXPECT_TRUE(log.has("Unable to find unit: railing.nothing", LOG_ERROR));
    }

    // An old look index past the look list: no look, a line.
    road_bytes_t in;
    in.look = 2;
    record_bytes_t record;
    in.write(record, 507);
    core_road_item_u* road = read_road(record, 507);
    ASSERT_NE(road, nullptr);
    EXPECT_EQ(road->look.get(), nullptr);
    EXPECT_TRUE(log.has("The road look definition 2 of the map is not defined (2 are); it is left out.", LOG_ERROR));
}

// A node index with the top bit names no node; one outside the file's nodes
// fails the record, and the whole map's load gives back what it made.
TEST_F(roads, node_indices_outside_the_map_fail_the_load)
{
    two_nodes();
    road_bytes_t in;
    in.nodes[0] = 0x80000000;
    record_bytes_t record;
    in.write(record, 609);
    core_road_item_u* road = read_road(record, 609);
    ASSERT_NE(road, nullptr);
    EXPECT_EQ(road->start_node(), nullptr);
    EXPECT_EQ(road->end_node(), controller->nodes.at(1));

    in.nodes[1] = 2;
    record_bytes_t outside;
    in.write(outside, 609);
    EXPECT_EQ(read_road(outside, 609), nullptr);
    EXPECT_TRUE(log.has("[map] Node index 2 outside the map's 2 nodes.", LOG_ERROR));

    controller->items.clear();
    controller->nodes.clear();
    const map_bytes_t map = map_of_one_road(outside);
    auto file = map.file();
    EXPECT_FALSE(controller->load_map(file.get(), nullptr));
    EXPECT_EQ(controller->items.count(), 0u);
    EXPECT_EQ(controller->nodes.count(), 0u);
}

// A length that is no road's (not a number, infinite, negative) refuses the
// map whole: the controller keeps the map it held, to the byte. Zero is a
// length.
TEST_F(roads, a_map_with_a_road_of_no_length_is_refused_and_the_held_map_stays)
{
    straight_road();
    mem_file_t held;
    ASSERT_TRUE(controller->save_map(&held));
    const std::vector<uint8_t> held_bytes = file_bytes(held);
    const struct {
        float length;
        const char* line;
    } cases[] = {
        {std::numeric_limits<float>::quiet_NaN(),
         "[map] The road 1 has the length nan m, which no road has: the map is refused."},
        {std::numeric_limits<float>::infinity(),
         "[map] The road 1 has the length inf m, which no road has: the map is refused."},
        {-1.0f, "[map] The road 1 has the length -1 m, which no road has: the map is refused."},
        {0.0f, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        road_bytes_t in;
        in.length = c.length;
        record_bytes_t record;
        in.write(record, 609);
        const map_bytes_t map = map_of_one_road(record);
        auto file = map.file();
        log.messages.clear();
        if (!c.line) {
            ASSERT_TRUE(controller->load_map(file.get(), nullptr));
            EXPECT_EQ(controller->items.count(), 2u);
            continue;
        }
        EXPECT_FALSE(controller->load_map(file.get(), nullptr));
        EXPECT_TRUE(log.has(c.line, LOG_ERROR));
        mem_file_t after;
        ASSERT_TRUE(controller->save_map(&after));
        EXPECT_EQ(file_bytes(after), held_bytes);
    }
}

// Two roads in a row, one with a sign, saved as a map and read back: the
// same bytes, the nodes linking both roads.
TEST_F(roads, a_map_of_roads_reads_back_to_its_bytes)
{
    core_road_item_u* first = straight_road();
    add_sign(*first, "sign.post", 3.0f);
    owner_ptr_ret_t<core_road_item_u> made = create_default_unit<core_road_item_u>();
    core_road_item_u* second = controller->append_item(made);
    second->look.assign(road_look("one_way"));
    second->attach_nodes(first->end_node(), add_node({50, 0, -150}));
    mem_file_t out;
    ASSERT_TRUE(controller->save_map(&out));
    const std::vector<uint8_t> bytes = file_bytes(out);

    controller->clear_map();
    out.set_position(0);
    ASSERT_TRUE(controller->load_map(&out, nullptr));
    ASSERT_EQ(controller->items.count(), 2u);
    const auto* read_second = dynamic_cast<const core_road_item_u*>(controller->items.at(1));
    ASSERT_NE(read_second, nullptr);
    EXPECT_EQ(read_second->previous_road(), controller->items.at(0));
    EXPECT_EQ(read_second->look.get(), road_look("one_way"));
    mem_file_t again;
    ASSERT_TRUE(controller->save_map(&again));
    EXPECT_EQ(file_bytes(again), bytes);
}

// Element index + 1 of the definition's list, -1 the fallback; an index
// past the list is the fallback with a line.
TEST_F(roads, the_road_material_is_the_entry_after_its_index)
{
    const struct {
        int16_t index;
        uint32_t entry;
        bool logged;
    } cases[] = {{-1, 0, false}, {0, 1, false}, {1, 2, false}, {2, 0, true}, {-2, 0, true}, {32767, 0, true}};
    core_road_item_u* road = straight_road();
    for (const auto& c : cases) {
        log.messages.clear();
        road->road_material = c.index;
        const resource_tie_t<material_u> material = road->get_road_material(&server());
        EXPECT_EQ(material.get(), server().road->road_material[c.entry].get()) << c.index;
        EXPECT_EQ(log.has_prefix("Road material"), c.logged) << c.index;
    }
    EXPECT_EQ(road->get_road_material(nullptr).get(), nullptr);
}

TEST_F(roads, the_tunnel_type_is_the_left_railings_before_the_right)
{
    railing_model_u* guard = server().railings.at(0);
    railing_model_u* tunnel = server().railings.at(1);
    const struct {
        railing_model_u* left;
        railing_model_u* right;
        uint32_t type;
    } cases[] = {{tunnel, guard, 2}, {guard, tunnel, 2}, {nullptr, tunnel, 2}, {guard, nullptr, 0},
                 {nullptr, nullptr, 0}};
    core_road_item_u* road = straight_road();
    for (const auto& c : cases) {
        road->left.railing.assign(c.left);
        road->right.railing.assign(c.right);
        EXPECT_EQ(road->get_tunnel_type(), c.type);
    }
}

// The bisection converges on the start node within 2^-25; a point beside
// the middle of the road finds the middle.
TEST_F(roads, the_nearest_parameter_converges_on_the_curve)
{
    core_road_item_u* road = straight_road();
    vec3_t point, tangent;
    const float t = road->nearest_parameter({0, 0, 0}, point, tangent);
    EXPECT_LE(t, std::ldexp(1.0f, -25));
    expect_near(point, {0, 0, 0});
    EXPECT_NEAR(road->nearest_parameter({7, 0, -30}, point, tangent), 0.3f, 1e-5f);
    expect_near(point, {0, 0, -30});
    expect_near(tangent, {0, 0, -1});
    // The point and tangent are exactly the curve's at the parameter found.
    const float found = road->nearest_parameter({7, 0, -30}, point, tangent);
    vec3_t on_curve, along;
    road->point_and_tangent(found, on_curve, along);
    EXPECT_EQ(point.x, on_curve.x);
    EXPECT_EQ(point.y, on_curve.y);
    EXPECT_EQ(point.z, on_curve.z);
    EXPECT_EQ(tangent.x, along.x);
    EXPECT_EQ(tangent.y, along.y);
    EXPECT_EQ(tangent.z, along.z);
}

// Beside the road's edge of each side at its height: the right side faces
// along the road, the left side the other way.
TEST_F(roads, roadside_placement_stands_at_the_edge_of_each_side)
{
    core_road_item_u* road = straight_road();
    road->right.road_height_offset = 30;
    road->left.road_height_offset = -60;
    const placement_t right = road->roadside_placement(0.5f, false);
    expect_near(right.position, {7.0f, 0.3f, -50.0f});
    expect_near(quat_forward_vector(right.orientation), {0, 0, -1});
    const placement_t left = road->roadside_placement(0.5f, true);
    expect_near(left.position, {-7.0f, -0.6f, -50.0f});
    expect_near(quat_forward_vector(left.orientation), {0, 0, 1});
    road->look.reset();
    expect_near(road->roadside_placement(0.5f, true).position, {0, 0, -50});
}

// The road's segment becomes ready: the road joins the traffic (a terrain
// strip never does). When its segment goes, wherever from, the road leaves
// the traffic and lets its signs and roadside models go; a road whose
// segment never became ready was never registered and is not unregistered.
TEST_F(roads, a_ready_segment_registers_the_road_and_its_release_unregisters_it)
{
    core_road_item_u* road = straight_road();
    core_road_item_u* strip = add_road({20, 0, 0}, {20, 0, -100});
    strip->item_flags = ROAD_terrain_only;
    core_road_item_u* unready = add_road({40, 0, 0}, {40, 0, -100});
    unready->prepare(false);
    prepare_until_ready({road, strip});
    ASSERT_TRUE(road->segment_ready());
    ASSERT_TRUE(strip->segment_ready());
    ASSERT_FALSE(unready->segment_ready());
    using hook_t = std::pair<kdop_item_u*, bool>;
    EXPECT_EQ(controller->road_hooks, (std::vector<hook_t>{{road, true}}));

    road->right.model.assign(server().sign_models.at(1));
    add_sign(*road, "sign.post", 3.0f);
    road->place_signs();
    ASSERT_EQ(road->roadside_models.count(), 3u);
    ASSERT_NE(road->signs.at(0)->model.get(), nullptr);
    // Drawn once the second pass is done: the sign and the three models.
    road->draw(&view);
    EXPECT_EQ(view.added().size(), 4u);
    road->segment->flags &= ~SEGF_second_pass_done;
    road->draw(&view);
    EXPECT_EQ(view.added().size(), 4u);
    for (core_road_item_u* item : {road, strip, unready})
        controller->free_segment(item->segment);
    EXPECT_EQ(controller->road_hooks, (std::vector<hook_t>{{road, true}, {road, false}}));
    EXPECT_EQ(road->roadside_models.count(), 0u);
    EXPECT_EQ(road->signs.at(0)->model.get(), nullptr);
    EXPECT_EQ(road->segment, nullptr);
    EXPECT_FALSE(road->runtime_flags & IRF_active);
}

// "No collision": the collision request takes no segment at all.
TEST_F(roads, a_road_without_collision_takes_no_segment)
{
    core_road_item_u* road = straight_road();
    road->item_flags = ROAD_no_collision;
    road->build_collision();
    EXPECT_EQ(road->segment, nullptr);
    EXPECT_EQ(controller->segment_count, 0u);
    road->item_flags = 0;
    road->build_collision();
    ASSERT_NE(road->segment, nullptr);
    EXPECT_TRUE(road->segment->flags & SEGF_collision);
}

// Everything but the chain, the nodes and the index; stamps and signs are
// new units with the other's values, made by the road's controller; a
// terrain strip takes no signs. A clone is the same copy.
TEST_F(roads, copying_takes_the_properties_and_new_signs_and_stamps)
{
    core_road_item_u* source = straight_road("one_way");
    source->road_material = -1;
    source->right.model.assign(server().sign_models.at(0));
    source->left.vegetation[1].assign(server().vegetation_sets.at(1));
    source->left.road_height_offset = 12;
    source->center_material = 9;
    source->chain_id = 100001;
    source->item_flags = ROAD_city;
    source->set_stored_view_class(2);
    add_sign(*source, "sign.lamp", 2.0f);
    owner_ptr_ret_t<stamp_item_u> stamp = create_default_unit<stamp_item_u>();
    stamp.get()->row = 4;
    source->stamps.set_count(1);
    source->stamps[0].adopt(stamp);

    core_road_item_u* target = add_road({10, 0, 0}, {10, 0, -10});
    target->copy_properties(source);
    EXPECT_EQ(target->look.get(), source->look.get());
    EXPECT_EQ(target->road_material, -1);
    EXPECT_EQ(target->right.model.get(), server().sign_models.at(0));
    EXPECT_EQ(target->left.vegetation[1].get(), server().vegetation_sets.at(1));
    EXPECT_EQ(target->left.road_height_offset, 12);
    EXPECT_EQ(target->center_material, 9);
    EXPECT_EQ(target->length, 100.0f);
    EXPECT_EQ(target->item_flags, uint32_t(ROAD_city));
    EXPECT_EQ(target->stored_view_class(), 2u);
    EXPECT_EQ(target->chain_id, 0xFFFFFFFFu);
    EXPECT_NE(target->start_node(), source->start_node());
    ASSERT_EQ(target->stamps.count(), 1u);
    EXPECT_NE(target->stamps.at(0), source->stamps.at(0));
    EXPECT_EQ(target->stamps.at(0)->row, 4);
    ASSERT_EQ(target->signs.count(), 1u);
    EXPECT_NE(target->signs.at(0), source->signs.at(0));
    EXPECT_EQ(target->signs.at(0)->definition.get(), server().sign_models.at(1));
    EXPECT_EQ(target->signs.at(0)->controller(), controller);

    source->item_flags = ROAD_terrain_only;
    target->copy_properties(source);
    EXPECT_EQ(target->signs.count(), 0u);
    EXPECT_EQ(target->stamps.count(), 1u);

    owner_ptr_t<core_road_item_u> clone(static_cast<core_road_item_u*>(source->clone()));
    EXPECT_EQ(clone->look.get(), source->look.get());
    EXPECT_EQ(clone->start_node(), nullptr);
    EXPECT_EQ(clone->stamps.count(), 1u);
}

// With the preload switch the road prepares its railings and builds its
// signs and roadside models once, then lets them go; without it nothing.
TEST_F(roads, init_after_load_preloads_only_when_asked)
{
    core_road_item_u* road = straight_road();
    road->right.railing.assign(server().railings.at(0));
    road->right.model.assign(server().sign_models.at(1));
    add_sign(*road, "sign.post", 3.0f);
    map_read_context_t context = read_context(609);
    road->init_after_load(context);
    EXPECT_EQ(server().railings.at(0)->model.get(), nullptr);
    EXPECT_TRUE(controller->packet_indices.empty());

    controller->preload_resources = 1;
    road->init_after_load(context);
    EXPECT_NE(server().railings.at(0)->model.get(), nullptr);
    // The user sign and three roadside models were built, and let go.
    EXPECT_EQ(controller->packet_indices.size(), 4u);
    EXPECT_EQ(road->roadside_models.count(), 0u);
    EXPECT_EQ(road->signs.at(0)->model.get(), nullptr);
}

// An edit with a segment keeps the segment, emptied, and asks for a full or
// quick rebuild with bounds from it; without one a scratch build gives the
// bounds.
TEST_F(roads, an_edit_empties_the_segment_or_measures_a_scratch_build)
{
    core_road_item_u* road = straight_road();
    prepare_until_ready({road});
    segment_t* held = road->segment;
    ASSERT_TRUE(road->segment_ready());
    for (bool full : {true, false}) {
        road->update_bounds(full);
        EXPECT_EQ(road->segment, held);
        EXPECT_EQ(held->owner.get(), road);
        EXPECT_EQ(held->flags, 0u);
        EXPECT_EQ(road->runtime_flags & IRF_segment_rebuild_mask,
                  uint32_t((full ? IRF_rebuild_full : IRF_rebuild_quick) | IRF_bounds_from_segment));
        EXPECT_NEAR(road->length, 100.0f, 0.01f);
    }
    road->prepare(false);
    EXPECT_TRUE(road->segment_ready());

    core_road_item_u* other = add_road({100, 0, 0}, {100, 0, -40});
    log.messages.clear();
    other->update_bounds(true);
    EXPECT_EQ(other->segment, nullptr);
    // The scratch build's geometry, widened by 0.5 m: the centre offset,
    // the 6 m halves and the 1 m side strips on either side of x = 100.
    EXPECT_FALSE(log.has("Empty item: " + std::to_string(other->item_index()), LOG_ERROR));
    EXPECT_NEAR(other->bounds.minima[0], 91.5f, 1e-3f);
    EXPECT_NEAR(other->bounds.maxima[0], 108.5f, 1e-3f);
    EXPECT_NEAR(other->bounds.maxima[2], 0.5f, 1e-3f);
}

// The segment build's sign steps run over the user signs, then the
// roadside models: each gets its two decals, projected and attached.
TEST_F(roads, the_sign_decals_of_a_build_cover_signs_and_roadside_models)
{
    core_road_item_u* road = straight_road();
    road->right.model.assign(server().sign_models.at(0));
    road->right.model_distance = 6000;
    road->right.model_offset = 300;
    add_sign(*road, "sign.post", -3.0f);
    road->place_signs();
    ASSERT_EQ(road->roadside_models.count(), 1u);
    road->create_sign_decals();
    road->build_sign_decals(segment);
    road->attach_sign_decals();
    ASSERT_EQ(decals.projections.size(), 4u);
    // The user sign's light pool first, on its side of the road.
    EXPECT_LT(decals.projections[0].centre.x, 0.0f);
    EXPECT_GT(decals.projections[2].centre.x, 0.0f);
    for (const sign_item_u* sign : {road->signs.at(0), road->roadside_models.at(0)}) {
        ASSERT_NE(sign->light_pool, nullptr);
        EXPECT_TRUE(sign->light_pool->attached);
        EXPECT_TRUE(sign->shadow->attached);
    }
}

// A segment build looks at copies of the roads around it: without signs
// or stamps, on the same nodes, without collision, boundary or cracks. A
// road in a tunnel is not copied.
TEST_F(roads, neighbourhoods_hold_copies_of_the_roads_around)
{
    core_road_item_u* own = straight_road();
    core_road_item_u* beside = add_road({5, 0, 0}, {5, 0, -100}, "one_way");
    beside->item_flags = ROAD_cracks | ROAD_city;
    add_sign(*beside, "sign.post", 2.0f);
    beside->stamps.set_count(1);
    beside->stamps[0].move_assign(create_default_unit<stamp_item_u>());
    core_road_item_u* tunnel = add_road({-5, 0, 0}, {-5, 0, -100});
    tunnel->left.railing.assign(server().railings.at(1));
    controller->rebuild_kdop_trees();

    segment_neighbourhood_t neighbourhood(*own, 0.0f);
    ASSERT_EQ(neighbourhood.neighbours.count(), 1u);
    const auto* copy = dynamic_cast<const core_road_item_u*>(neighbourhood.neighbours.at(0));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, beside);
    EXPECT_EQ(copy->start_node(), beside->start_node());
    EXPECT_EQ(copy->end_node(), beside->end_node());
    EXPECT_EQ(copy->look.get(), beside->look.get());
    EXPECT_EQ(copy->item_flags, uint32_t(ROAD_city | ROAD_no_collision | ROAD_no_boundary));
    EXPECT_EQ(copy->signs.count(), 0u);
    EXPECT_EQ(copy->stamps.count(), 0u);
    EXPECT_EQ(copy->controller(), nullptr);
}

}  // namespace
}  // namespace zarel::test
