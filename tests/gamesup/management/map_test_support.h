// What the map tests share: a unit system with a controller of their own
// (identity 7, a factory of real cut planes and of record items for every
// other kind that has a name), an item class whose kind, tree and nodes a
// test sets and whose calls it can count, and a clock the timed prepare
// reads.
#pragma once

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/item/kdop_item.h"
#include "gamesup/management/item/kdop_segment_item.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/management/map_record_context.h"
#include "support/open_draw_context.h"
#include "support/record_bytes.h"
#include "support/temp_folder.h"
#include "zlcore/units/unit_system.h"

namespace zarel::test {

// An item record's header after the kind code, as the item readers take it:
// the box (-1, -2, -3)..(4, 5, 6), then the flags and the stored view class.
inline record_bytes_t item_header_bytes(uint32_t flags, uint8_t view_class)
{
    record_bytes_t bytes;
    const kdop_bounds_t box = kdop_bounds_t::of_box({-1, -2, -3}, {4, 5, 6});
    for (float value : box.minima)
        bytes.f32(value);
    for (float value : box.maxima)
        bytes.f32(value);
    bytes.u32(flags).u8(view_class);
    return bytes;
}

class test_ctrl_u : public core_ctrl_u {
    ZL_UNIT_CLASS(test_ctrl_u, core_ctrl_u)

    uint64_t get_game_id() const override { return game_id; }
    uint32_t get_game_map_version() const override { return 0; }
    bool accept_game_map_version(uint32_t version) const override { return version == 0; }
    // A cut plane, a road when makes_roads is set, a record item of any
    // other kind; "Unsupported item type !" for a kind without a name.
    owner_ptr_ret_t<kdop_item_u> new_item(uint32_t kind) override;
    void switch_segment_materials(segment_t* segment) override { switched.push_back(segment); }
    // The game controllers' answers.
    bool effect_test_no_surface(uint32_t effect_flags) const override { return effect_flags & 0x10; }
    bool effect_test_model_no_surface(uint32_t effect_flags) const override { return effect_flags & 0x50010; }
    bool effect_test_pass(uint32_t effect_flags) const override { return effect_flags & 0x83000; }
    bool effect_test_secondary_projection(uint32_t effect_flags) const override
    {
        return (effect_flags & 0x700000) == 0x100000;
    }
    // The lists a test gives for packet sets 0 to 3; sets past 3 take the
    // list of set 0.
    const packet_array_t* get_segment_packets(uint32_t set) const override
    {
        return segment_packet_lists[set < 4 ? set : 0];
    }
    // The traffic hooks are recorded, true for a registration.
    void register_road(kdop_item_u* road) override { road_hooks.emplace_back(road, true); }
    void unregister_road(kdop_item_u* road) override { road_hooks.emplace_back(road, false); }
    core_traffic_u* get_traffic() const override { return traffic; }
    int64_t get_game_time_minutes() const override { return game_minutes; }
    float get_fog_density() const override { return fog_density; }
    vec3_t get_player_position() const override { return player_position; }

    static constexpr uint64_t game_id = 7;
    std::vector<segment_t*> switched;
    const packet_array_t* segment_packet_lists[4] = {nullptr, nullptr, nullptr, nullptr};
    bool makes_roads = false;
    bool makes_movers = false;
    // The class made for prefabs (kind 3) when set; a record item else.
    const unit_descriptor_t* prefab_class = nullptr;
    std::vector<std::pair<kdop_item_u*, bool>> road_hooks;
    core_traffic_u* traffic = nullptr;
    // The drive's clock and the truck, as a game controller gives them.
    int64_t game_minutes = 660;
    float fog_density = 0.0f;
    vec3_t player_position{0.0f, 0.0f, 0.0f};
};

// The fake clock of the timed prepare, in microseconds.
extern uint64_t fake_now_us;
uint64_t fake_clock();

class test_item_u : public kdop_item_u {
    ZL_UNIT_CLASS(test_item_u, kdop_item_u)

    kdop_item_type_t get_type() const override { return kind; }
    const char* get_type_name() const override { return kdop_item_type_name(kind); }
    uint32_t get_tree_index() const override { return tree; }
    uint32_t get_node_count() const override { return item_nodes.count(); }
    node_item_u* get_node(uint32_t index) const override { return item_nodes.at(index); }
    void attach_nodes(node_item_u* start, node_item_u* end) override;
    // Records the flag it was given and spends cost_us of the fake clock.
    void prepare(bool over_budget) override;
    void build_collision() override { ++collisions; }
    void leave_view() override { ++left_view; }
    void on_segment_shown(bool shown) override { shown_calls.push_back(shown); }
    segment_t* get_segment() const override { return segment; }
    // Counts, and takes the listed items off the controller's active list.
    void update() override;
    void draw(r_draw_context_t*) override { ++draws; }
    void init_after_load(map_read_context_t&) override { ++initialised; }

    kdop_item_type_t kind = KIT_road;
    uint32_t tree = 0;
    link_array_t<node_item_u> item_nodes;
    std::vector<bool> prepared;
    uint64_t cost_us = 0;
    int collisions = 0;
    int left_view = 0;
    std::vector<bool> shown_calls;
    segment_t* segment = nullptr;
    int updates = 0;
    std::vector<kdop_item_u*> removes_on_update;
    int initialised = 0;
    int draws = 0;
};

// A segment item whose kind and nodes a test sets and whose calls it can
// count.
class test_segment_item_u : public kdop_segment_item_u {
    ZL_UNIT_CLASS(test_segment_item_u, kdop_segment_item_u)

    kdop_item_type_t get_type() const override { return kind; }
    const char* get_type_name() const override { return kdop_item_type_name(kind); }
    uint32_t get_tree_index() const override { return 0; }
    uint32_t get_node_count() const override { return item_nodes.count(); }
    node_item_u* get_node(uint32_t index) const override { return item_nodes.at(index); }
    void attach_nodes(node_item_u* start, node_item_u* end) override;
    void leave_view() override { ++left_view; }
    void on_segment_shown(bool shown) override { shown_calls.push_back(shown); }
    void on_segment_ready() override { ++ready_calls; }

    kdop_item_type_t kind = KIT_road;
    link_array_t<node_item_u> item_nodes;
    int left_view = 0;
    std::vector<bool> shown_calls;
    int ready_calls = 0;
};

// A view at the origin looking down -z, 90 degrees wide, or orthographic.
class test_view_t : public open_draw_context_t {
public:
    bool is_perspective() const override { return perspective; }
    float get_half_width() const override { return half_width; }
    float get_half_height() const override { return half_height; }

    bool perspective = true;
    float half_width = 0.0f;
    float half_height = 0.0f;
};

// The test controller's factory makes these: a test item whose map record is
// its kind code, header, node count (at most 64) and node indices.
class record_item_u : public test_item_u {
    ZL_UNIT_CLASS(record_item_u, test_item_u)

    bool save(file_t* file, const map_write_context_t& context) override;
    bool load(file_t* file, map_read_context_t& context) override;
};

class map_fixture : public ::testing::Test {
public:
    void SetUp() override;
    void TearDown() override;

    // An item appended to the controller's array, its index set, its bounds
    // the box from lo to hi.
    test_item_u* add_item(const vec3_t& lo, const vec3_t& hi, kdop_item_type_t kind = KIT_road, uint32_t tree = 0);
    test_segment_item_u* add_segment_item(const vec3_t& lo, const vec3_t& hi);
    // An item of the class appended to the controller's array, its index
    // set, its bounds the box from lo to hi.
    template <typename item_t>
    item_t* append_item(const vec3_t& lo, const vec3_t& hi);
    // A node appended to the node array at a position in metres.
    node_item_u* add_node(const vec3_t& metres);
    // The context a record of a file of this version is read with, the
    // file's records being everything the controller holds after the bases.
    map_read_context_t read_context(uint32_t version = core_ctrl_u::map_version, uint32_t node_base = 0,
                                    uint32_t item_base = 0);

    unit_bank_t bank;
    unit_system_t* system = nullptr;
    test_ctrl_u* controller = nullptr;
    owner_ptr_t<test_ctrl_u> controller_owner;
    recording_handler_t log;
};

kdop_bounds_t box_bounds(const vec3_t& lo, const vec3_t& hi);

}  // namespace zarel::test
