// The road network of the traffic tests with prefabs that have descriptors:
// prefab definitions made from descriptors written in the test, prefabs put
// on nodes with roads on their nodes, a scripted random sequence for the
// prefabs' curve choices, and traffic vehicles that count the calls the
// items make into them.
//
// The descriptors number their nodes south, west, north, east (+z, -x, -z,
// +x), so that from any node kind 1 (the next node) is the left turn and
// kind 2 (the previous node) the right turn, as the yield rules count them.
#pragma once

#include <deque>
#include <vector>

#include "../road_network.h"
#include "gamesup/management/item/core_prefab_item.h"
#include "gamesup/world/model_defs.h"
#include "gamesup/world/prefab_desc_file.h"

namespace zarel::test {

// A descriptor whose bytes the test gives.
class test_prefab_desc_u : public prefab_desc_u {
    ZL_UNIT_CLASS(test_prefab_desc_u, prefab_desc_u)

    // The bytes when they pass the descriptor check, as the real one.
    const uint8_t* get_data() override;
    bool is_ready() override { return true; }

    std::vector<uint8_t> bytes;
};

class counting_vehicle_t : public core_traffic_vehicle_t {
public:
    void update_cruise_speed() override { ++speed_recomputed; }
    void resume() override { ++resumed; }

    int speed_recomputed = 0;
    int resumed = 0;
};

// The scripted sequence the prefabs draw from: its values in order, then
// `otherwise`.
struct scripted_random_t {
    static int32_t next();
    static int32_t otherwise;
    // The value that makes a choice among `count` start at `index`.
    static int32_t picking(uint32_t index, uint32_t count) { return int32_t((index * 32768 + 32767) / count); }
    static std::deque<int32_t> values;
};

// A straight curve record from a to b (prefab metres).
prefab_file::curve_t straight_curve(const vec3_t& a, const vec3_t& b, uint32_t flags, uint32_t end_node_mask);
// The mask bit of a descriptor node.
constexpr uint32_t end_bit(uint32_t node) { return 2u << node; }

// A four-node crossroads, nodes 12 m out: per node an entry curve (node 0
// -> curve 0 + 5k), turn curves to the three other nodes in the order
// next, straight, previous (curves 1 to 3 + 5k; the next-node turn with
// flag 0x10, the previous-node turn with 0x8, both slow), and an exit curve
// (4 + 5k) in exit slot 0. Every vehicle drives three curves.
prefab_file::contents_t four_way_crossroads();
int32_t crossroads_entry(uint32_t node);
int32_t crossroads_turn(uint32_t from, uint32_t to);
int32_t crossroads_exit(uint32_t node);

// A four-node roundabout, nodes 14 m out, driven anticlockwise from above:
// per node an entry curve onto the ring (curve k), followed by one chain of
// ring curves for each exit node (the previous node, straight on, the next
// node, back to the same node), whose pieces run from where an entry joins
// the ring to where the next exit leaves it and on to the next join; each
// chain ends where its exit leaves, followed by that node's exit curves
// (one per exit lane, the entry curve taking as many lanes). The nearest
// exit is three curves from the road, straight on five, the far exit seven.
prefab_file::contents_t ring_roundabout(uint32_t exit_lanes = 1);

class prefab_traffic_network : public road_network {
public:
    void SetUp() override;
    void TearDown() override;

    // A definition of the descriptor and type.
    prefab_model_u* model(const prefab_file::contents_t& contents, prefab_type_t type, int32_t base_node_offset = 0);
    prefab_model_u* model_of_bytes(std::vector<uint8_t> bytes, prefab_type_t type, int32_t base_node_offset = 0);
    // A built prefab (with a segment) of the definition whose map node 0 is
    // a new node at `at`, its placement set, its table made ready, drawing
    // from the scripted sequence.
    core_prefab_item_u* place(prefab_model_u* definition, const vec3_t& at, uint16_t origin = 0, uint32_t flags = 0);
    // A built road of `length` m at the prefab's map node, straight out
    // along the node's direction: beginning at the node, or ending there.
    core_road_item_u* road_at(core_prefab_item_u* prefab, uint32_t map_node, road_look_u* with, bool begins = true,
                              float length = 100.0f);
    // The vehicle on a road's lane at a distance, as the traffic puts a new
    // vehicle there.
    static void put(core_traffic_vehicle_t& vehicle, core_road_item_u* on, int32_t lane, float distance);

    owner_array_t<prefab_model_u> models;

private:
    bool installed_ties_ = false;
};

}  // namespace zarel::test
