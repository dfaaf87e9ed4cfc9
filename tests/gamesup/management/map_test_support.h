// What the map tests share: a unit system with a controller of their own
// (the game's identity and no item factory), an item class whose kind, tree
// and nodes a test sets and whose calls it can count, and a clock the timed
// prepare reads.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/item/kdop_item.h"
#include "gamesup/management/item/node_item.h"
#include "support/temp_folder.h"
#include "zlcore/units/unit_system.h"

namespace zarel::test {

class test_ctrl_u : public core_ctrl_u {
    ZL_UNIT_CLASS(test_ctrl_u, core_ctrl_u)

    uint64_t get_game_id() const override { return 7; }
    uint32_t get_game_map_version() const override { return 0; }
    bool accept_game_map_version(uint32_t version) const override { return version == 0; }
    owner_ptr_ret_t<kdop_item_u> new_item(uint32_t) override { return owner_ptr_ret_t<kdop_item_u>(); }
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

    kdop_item_type_t kind = KIT_road;
    uint32_t tree = 0;
    link_array_t<node_item_u> item_nodes;
    std::vector<bool> prepared;
    uint64_t cost_us = 0;
    int collisions = 0;
    int left_view = 0;
    std::vector<bool> shown_calls;
    segment_t* segment = nullptr;
};

class map_fixture : public ::testing::Test {
public:
    void SetUp() override;
    void TearDown() override;

    // An item appended to the controller's array, its index set, its bounds
    // the box from lo to hi.
    test_item_u* add_item(const vec3_t& lo, const vec3_t& hi, kdop_item_type_t kind = KIT_road, uint32_t tree = 0);
    // A node appended to the node array at a position in metres.
    node_item_u* add_node(const vec3_t& metres);

    unit_bank_t bank;
    unit_system_t* system = nullptr;
    test_ctrl_u* controller = nullptr;
    owner_ptr_t<test_ctrl_u> controller_owner;
    recording_handler_t log;
};

kdop_bounds_t box_bounds(const vec3_t& lo, const vec3_t& hi);

}  // namespace zarel::test
