#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "../management/item/prefab_traffic_fixture.h"
#include "gamesup/management/item/core_prefab_item.h"
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/traffic/core_traffic.h"
#include "gamesup/traffic/test_traffic.h"
#include "gamesup/world/prefab_curves.h"
#include "support/traffic_chains.h"
#include "system/log.h"

namespace zarel::test {

namespace {

constexpr uint32_t no_vehicle = core_traffic_u::none;

class traffic_network : public prefab_traffic_network {
public:
    void SetUp() override
    {
        prefab_traffic_network::SetUp();
        owner_ptr_ret_t<test_traffic_u> made = create_default_unit<test_traffic_u>();
        traffic.adopt(made);
        traffic->controller = controller;
        traffic->init(12);
        controller->traffic = traffic.get();
        // The drivers' tempers and speeds are drawn from it: seeded from the
        // clock, the traffic would run differently from run to run.
        mt_random_t::seed(*traffic->rng, 5);
    }
    void TearDown() override
    {
        controller->traffic = nullptr;
        traffic.reset();
        prefab_traffic_network::TearDown();
    }

    // Straight roads of one road id along +x from x, 100 m each, one per
    // look, each leading on to the next.
    std::vector<core_road_item_u*> stretch(float x, uint32_t road_id, const std::vector<road_look_u*>& with)
    {
        std::vector<core_road_item_u*> roads;
        node_item_u* from = add_node({x, 0, 0});
        for (road_look_u* each : with) {
            x += 100.0f;
            node_item_u* to = add_node({x, 0, 0});
            roads.push_back(road(from, to, each));
            roads.back()->chain_id = road_id;
            from = to;
        }
        return roads;
    }
    // The road of three 3-lane items followed by a 2-lane item, in the
    // network.
    std::vector<core_road_item_u*> narrowing_road()
    {
        road_look_u* three = look(0.0f, 3);
        std::vector<core_road_item_u*> roads = stretch(0.0f, 5, {three, three, three, look(0.0f, 2)});
        for (core_road_item_u* each : roads)
            traffic->add_road_item(each);
        return roads;
    }
    // A spawned vehicle linked to the road's lane and put there.
    core_traffic_vehicle_t& vehicle_on(core_road_item_u* on, int32_t lane, float distance, float speed = 0.0f)
    {
        const uint32_t index = traffic->spawn_vehicle(false);
        EXPECT_NE(index, no_vehicle);
        core_traffic_vehicle_t& vehicle = traffic->get_vehicle(index);
        traffic->link_vehicle_to_road(vehicle, on, lane, distance / on->length);
        put(vehicle, on, lane, distance);
        vehicle.speed = speed;
        return vehicle;
    }
    // The slots of a lane from its head to its tail.
    std::vector<uint32_t> lane_order(uint32_t road_id, int32_t lane)
    {
        std::vector<uint32_t> order;
        const core_traffic_u::chain_t* chain = traffic->road_lane(road_id, lane);
        for (uint32_t at = chain ? chain->head : no_vehicle; at != no_vehicle && order.size() < 16; at = traffic->get_vehicle(at).behind)
            order.push_back(at);
        return order;
    }
    void expect_chains_consistent() { EXPECT_EQ(traffic_chain_fault(*traffic.get()), ""); }

    owner_ptr_t<test_traffic_u> traffic;
};

}  // namespace

// Whatever order the items arrive in, the group lists them from the last
// along the road to the first, and counts their lane metres.
TEST_F(traffic_network, a_roads_items_join_its_group_in_driving_order)
{
    road_look_u* three = look(0.0f, 3);
    const std::vector<core_road_item_u*> roads = stretch(0.0f, 5, {three, three, three, look(0.0f, 2)});
    const std::vector<std::vector<uint32_t>> orders = {{0, 1, 2, 3}, {2, 0, 3, 1}, {3, 2, 1, 0}};
    for (const std::vector<uint32_t>& order : orders) {
        for (uint32_t i : order)
            traffic->add_road_item(roads[i]);
        ASSERT_EQ(traffic->road_groups.size(), 1u);
        const core_traffic_u::road_group_t& group = traffic->road_groups[0];
        ASSERT_EQ(group.items.size(), 4u);
        for (uint32_t i = 0; i < 4; ++i)
            EXPECT_EQ(group.items[i].get(), roads[3 - i]);
        EXPECT_NEAR(group.total_lane_length, 3 * 300.0f + 2 * 100.0f, 1e-2f);
        EXPECT_EQ(group.vehicle_count, 0u);
        for (const core_traffic_u::chain_t& lane : group.lanes)
            EXPECT_EQ(lane.head, no_vehicle);
        for (core_road_item_u* each : roads)
            EXPECT_TRUE(traffic->remove_road_item(each));
        EXPECT_TRUE(traffic->road_groups.empty());
    }
}

// Roads without traffic stay out, and so do roads whose look has lanes the
// four-lane tables cannot hold, each with a line.
TEST_F(traffic_network, roads_the_lane_tables_cannot_hold_stay_out)
{
    core_road_item_u* quiet = stretch(0.0f, 1, {look(0.0f, 2)})[0];
    quiet->item_flags |= ROAD_no_traffic;
    traffic->add_road_item(quiet);
    EXPECT_TRUE(traffic->road_groups.empty());
    EXPECT_FALSE(traffic->remove_road_item(quiet));

    for (int32_t lanes : {5, -1}) {
        core_road_item_u* wide = stretch(1000.0f, 2, {look(0.0f, lanes)})[0];
        traffic->add_road_item(wide);
        EXPECT_TRUE(traffic->road_groups.empty()) << lanes;
        EXPECT_TRUE(log.has("[Traffic] The road look nameless has " + std::to_string(lanes) +
                                " AI lanes, more than the 0 to 4 traffic drives: its road has no traffic.",
                            LOG_ERROR));
    }
    for (int32_t lanes : {0, 4}) {
        traffic->add_road_item(stretch(2000.0f + 200.0f * float(lanes), 3 + uint32_t(lanes), {look(0.0f, lanes)})[0]);
        EXPECT_NE(traffic->find_road_group(3 + uint32_t(lanes)), nullptr) << lanes;
    }
}

// The first vehicle is head and tail; at the same t the newcomer goes
// behind; on other items the road's direction orders them; on lane 0 none
// is linked, while lanes -4 and 4 hold vehicles.
TEST_F(traffic_network, vehicles_link_in_driving_order)
{
    const std::vector<core_road_item_u*> roads = narrowing_road();
    core_traffic_vehicle_t& first = vehicle_on(roads[0], 1, 50.0f);
    EXPECT_EQ(lane_order(5, 1), std::vector<uint32_t>{first.slot_index});
    EXPECT_EQ(first.ahead, no_vehicle);
    EXPECT_EQ(first.behind, no_vehicle);
    core_traffic_vehicle_t& same_t = vehicle_on(roads[0], 1, 50.0f);
    EXPECT_EQ(lane_order(5, 1), (std::vector<uint32_t>{first.slot_index, same_t.slot_index}));

    // Forward: the vehicle on item 3 is ahead of one linked later on item 1.
    core_traffic_vehicle_t& on_third = vehicle_on(roads[2], 2, 10.0f);
    core_traffic_vehicle_t& on_first = vehicle_on(roads[0], 2, 90.0f);
    EXPECT_EQ(lane_order(5, 2), (std::vector<uint32_t>{on_third.slot_index, on_first.slot_index}));
    // Against the road's direction item 1 is farther along.
    core_traffic_vehicle_t& back_first = vehicle_on(roads[0], -1, 10.0f);
    core_traffic_vehicle_t& back_third = vehicle_on(roads[2], -1, 90.0f);
    EXPECT_EQ(lane_order(5, -1), (std::vector<uint32_t>{back_first.slot_index, back_third.slot_index}));
    core_traffic_vehicle_t& back_second = vehicle_on(roads[1], -1, 50.0f);
    EXPECT_EQ(lane_order(5, -1),
              (std::vector<uint32_t>{back_first.slot_index, back_second.slot_index, back_third.slot_index}));
    expect_chains_consistent();

    core_traffic_vehicle_t& middle = traffic->get_vehicle(traffic->spawn_vehicle(false));
    traffic->link_vehicle_to_road(middle, roads[0], 0, 0.5f);
    EXPECT_TRUE(middle.remove);
    EXPECT_EQ(traffic->road_groups[0].lanes[core_traffic_u::max_lane].head, no_vehicle);
    traffic->update(0.0f);
    for (int32_t edge : {-4, 4}) {
        core_traffic_vehicle_t& outer = traffic->get_vehicle(traffic->spawn_vehicle(false));
        traffic->link_vehicle_to_road(outer, roads[0], edge, 0.5f);
        EXPECT_FALSE(outer.remove);
        EXPECT_EQ(lane_order(5, edge), std::vector<uint32_t>{outer.slot_index});
    }
    expect_chains_consistent();
}

// Items of one road id that no walk joins cannot be ordered: a line, and
// the newcomer goes behind the tail. A ring of the road's id that does not
// hold the other item ends its walk where it began.
TEST_F(traffic_network, items_that_cannot_be_ordered_are_reported)
{
    const std::vector<core_road_item_u*> apart = stretch(0.0f, 7, {look(0.0f, 1)});
    const std::vector<core_road_item_u*> elsewhere = stretch(5000.0f, 7, {look(0.0f, 1)});
    traffic->add_road_item(apart[0]);
    traffic->add_road_item(elsewhere[0]);
    core_traffic_vehicle_t& here = vehicle_on(apart[0], 1, 10.0f);
    core_traffic_vehicle_t& there = vehicle_on(elsewhere[0], 1, 10.0f);
    EXPECT_EQ(lane_order(7, 1), (std::vector<uint32_t>{here.slot_index, there.slot_index}));
    EXPECT_TRUE(log.has("[Traffic] Malformed map - the item " + std::to_string(apart[0]->item_index()) +
                            " is unreachable from the item " + std::to_string(elsewhere[0]->item_index()),
                        LOG_ERROR));

    // Three roads around a ring, all of road id 9, and one more of id 9 off
    // it.
    node_item_u* a = add_node({0, 0, 2000});
    node_item_u* b = add_node({100, 0, 2000});
    node_item_u* c = add_node({50, 0, 2100});
    core_road_item_u* ring[3] = {road(a, b, look(0.0f, 1)), road(b, c, look(0.0f, 1)), road(c, a, look(0.0f, 1))};
    core_road_item_u* off = stretch(9000.0f, 9, {look(0.0f, 1)})[0];
    for (core_road_item_u* each : ring) {
        each->chain_id = 9;
        traffic->add_road_item(each);
    }
    traffic->add_road_item(off);
    EXPECT_EQ(traffic->find_road_group(9)->items.size(), 4u);
    EXPECT_FALSE(traffic->is_reachable(ring[0], off, true));
    EXPECT_FALSE(traffic->is_reachable(off, ring[1], false));
    EXPECT_TRUE(traffic->is_reachable(ring[0], ring[2], true));
    EXPECT_FALSE(traffic->is_reachable(ring[0], ring[2], false));
}

// The last item of a road takes the group with it and marks its vehicles;
// an item that goes before marks the vehicles on it alone.
TEST_F(traffic_network, removing_a_roads_items_marks_their_vehicles)
{
    const std::vector<core_road_item_u*> roads = narrowing_road();
    core_traffic_vehicle_t& on_first = vehicle_on(roads[0], 1, 10.0f);
    core_traffic_vehicle_t& on_last = vehicle_on(roads[3], -2, 10.0f);
    EXPECT_TRUE(traffic->remove_road_item(roads[0]));
    EXPECT_TRUE(on_first.remove);
    EXPECT_FALSE(on_last.remove);
    for (uint32_t i = 1; i < 4; ++i)
        EXPECT_TRUE(traffic->remove_road_item(roads[i]));
    EXPECT_TRUE(on_last.remove);
    EXPECT_EQ(traffic->find_road_group(5), nullptr);
    EXPECT_FALSE(traffic->remove_road_item(roads[1]));
    // The removal pass unlinks them from chains that are gone.
    traffic->update(0.0f);
    EXPECT_EQ(traffic->active_count, 0u);
    EXPECT_EQ(traffic->free_count, traffic->slot_count - 1);
}

// A lane past 4 is refused and changes nothing; a road without a group
// marks the vehicle; an append behind a tail switches the indicators off.
TEST_F(traffic_network, appending_to_a_lane)
{
    const std::vector<core_road_item_u*> roads = narrowing_road();
    core_traffic_vehicle_t& vehicle = traffic->get_vehicle(traffic->spawn_vehicle(false));
    EXPECT_FALSE(traffic->append_vehicle_to_lane(vehicle, roads[1], 5));
    EXPECT_EQ(vehicle.current_item.get(), nullptr);
    EXPECT_FALSE(vehicle.remove);

    core_road_item_u* outside = stretch(3000.0f, 77, {look(0.0f, 2)})[0];
    EXPECT_FALSE(traffic->append_vehicle_to_lane(vehicle, outside, 1));
    EXPECT_TRUE(vehicle.remove);

    core_traffic_vehicle_t& front = traffic->get_vehicle(traffic->spawn_vehicle(false));
    core_traffic_vehicle_t& back = traffic->get_vehicle(traffic->spawn_vehicle(false));
    back.indicators[0] = 1;
    EXPECT_TRUE(traffic->append_vehicle_to_lane(front, roads[0], 2));
    EXPECT_TRUE(traffic->append_vehicle_to_lane(back, roads[0], 2));
    EXPECT_EQ(lane_order(5, 2), (std::vector<uint32_t>{front.slot_index, back.slot_index}));
    EXPECT_EQ(back.indicators[0], 0);
    expect_chains_consistent();
}

// Vehicles drive along the road's items in their chain; a vehicle on lane 3
// handed to the 2-lane item is reported and removed at the next pass.
TEST_F(traffic_network, the_advance_drives_the_chains_over_the_items)
{
    const std::vector<core_road_item_u*> roads = narrowing_road();
    // Only these two: nothing spawns beside them.
    traffic->enabled = false;
    core_traffic_vehicle_t& ahead = vehicle_on(roads[0], 3, 60.0f, 20.0f);
    core_traffic_vehicle_t& behind = vehicle_on(roads[0], 3, 20.0f, 20.0f);
    // The advance is under test: each frame starts at 20 m/s whatever the
    // drive step made of the speeds in the frame before.
    auto at_twenty = [&]() { ahead.speed = behind.speed = 20.0f; };
    for (int frame = 0; frame < 10; ++frame) {
        at_twenty();
        traffic->update(0.5f);
        expect_chains_consistent();
    }
    // 100 m on: the front one is on item 2 at 60 m, the other at 20 m.
    EXPECT_EQ(ahead.current_item.get(), roads[1]);
    EXPECT_NEAR(ahead.distance, 60.0f, 1e-3f);
    EXPECT_EQ(behind.current_item.get(), roads[1]);
    EXPECT_EQ(lane_order(5, 3), (std::vector<uint32_t>{ahead.slot_index, behind.slot_index}));
    // 140 m to the end of item 3 for the front one, 180 m for the other.
    for (int frame = 0; frame < 19; ++frame) {
        at_twenty();
        traffic->update(0.5f);
    }
    EXPECT_TRUE(log.has("Inconsistent lanes - 3 on 2 road !", LOG_ERROR));
    EXPECT_EQ(traffic->active_count, 0u);
    EXPECT_TRUE(lane_order(5, 3).empty());
    expect_chains_consistent();
}

// A vehicle crosses the crossroads: into the entry curve's chain, on over
// the turn, and out onto the leaving road's lane; a vehicle that reaches
// the curve's end with another still recorded in front of it despawns that
// one.
TEST_F(traffic_network, a_vehicle_crosses_a_prefab_from_chain_to_chain)
{
    core_prefab_item_u* crossroads = place(model(four_way_crossroads(), prefab_crossroads), {0, 0, 0});
    core_road_item_u* arriving = road_at(crossroads, 1, look(0.0f, 2), false);
    arriving->chain_id = 1;
    for (uint32_t node : {0u, 2u, 3u}) {
        core_road_item_u* leaving = road_at(crossroads, node, look(0.0f, 2));
        leaving->chain_id = 10 + node;
        traffic->add_road_item(leaving);
    }
    traffic->add_road_item(arriving);
    traffic->add_prefab_item(crossroads);
    traffic->add_prefab_item(crossroads);
    ASSERT_EQ(traffic->prefab_entries.size(), 1u);
    EXPECT_EQ(traffic->prefab_entries[0].curves.size(), 20u);

    core_traffic_vehicle_t& vehicle = vehicle_on(arriving, 1, 90.0f, 10.0f);
    std::vector<const kdop_item_u*> items;
    for (int frame = 0; frame < 60 && !vehicle.remove; ++frame) {
        traffic->update(0.1f);
        expect_chains_consistent();
        if (items.empty() || items.back() != vehicle.current_item.get())
            items.push_back(vehicle.current_item.get());
    }
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[1], crossroads);
    const auto* left_on = dynamic_cast<const core_road_item_u*>(items[2]);
    ASSERT_NE(left_on, nullptr);
    EXPECT_EQ(lane_order(left_on->chain_id, vehicle.lane), std::vector<uint32_t>{vehicle.slot_index});
    EXPECT_EQ(traffic->prefab_entries[0].vehicle_count, 0u);

    // Two on one entry curve, the front one recorded there still when the
    // other leaves the curve.
    core_traffic_vehicle_t& stale = traffic->get_vehicle(traffic->spawn_vehicle(false));
    core_traffic_vehicle_t& leaving = traffic->get_vehicle(traffic->spawn_vehicle(false));
    const int32_t entry = crossroads_entry(1);
    ASSERT_TRUE(traffic->link_vehicle_to_item(stale, entry, crossroads));
    ASSERT_TRUE(traffic->link_vehicle_to_item(leaving, entry, crossroads));
    traffic->unlink_vehicle_from_item(leaving);
    EXPECT_EQ(traffic->prefab_curve(crossroads, entry)->head, no_vehicle);
    EXPECT_EQ(traffic->active_count, 2u);
    EXPECT_EQ(leaving.current_item.get(), nullptr);
    EXPECT_TRUE(traffic->remove_prefab_item(crossroads));
    EXPECT_FALSE(traffic->remove_prefab_item(crossroads));
}

namespace {

// Two loops of one lane each way on a lit crossroads: loop 1 leaves the
// south node and comes back into the west one, loop 2 leaves the north node
// and comes back into the east one, so every way out of the crossroads
// leads back into it.
class traffic_crossroads_loops : public traffic_network {
public:
    void SetUp() override
    {
        traffic_network::SetUp();
        prefab_file::contents_t lit = four_way_crossroads();
        // West and east go on the second light phase.
        for (uint32_t node : {1u, 3u})
            lit.curves[uint32_t(crossroads_entry(node))].flags |= prefab_curves::flag_light_phase_2;
        // Node 0 (south) 12 m out: the crossroads centred on the origin.
        crossroads = place(model(lit, prefab_crossroads), {0, 0, 12}, 0, PREFAB_traffic_lights);
        road_look_u* one = look(0.0f, 1);
        loops[0] = loop(0, {{0, 0, 112}, {-112, 0, 112}, {-112, 0, 0}}, 1, one, 1);
        loops[1] = loop(2, {{0, 0, -112}, {112, 0, -112}, {112, 0, 0}}, 3, one, 2);
        traffic->add_prefab_item(crossroads);
    }

    // Roads of one road id from the prefab's map node out over the corners
    // and back into its other node.
    std::vector<core_road_item_u*> loop(uint32_t from, const std::vector<vec3_t>& corners, uint32_t to,
                                        road_look_u* with, uint32_t road_id)
    {
        std::vector<node_item_u*> nodes = {crossroads->get_node(from)};
        for (const vec3_t& corner : corners)
            nodes.push_back(add_node(corner));
        nodes.push_back(crossroads->get_node(to));
        std::vector<core_road_item_u*> roads;
        for (size_t i = 0; i + 1 < nodes.size(); ++i) {
            roads.push_back(road(nodes[i], nodes[i + 1], with));
            roads.back()->segment = controller->alloc_segment();
            roads.back()->chain_id = road_id;
            traffic->add_road_item(roads.back());
        }
        return roads;
    }

    core_prefab_item_u* crossroads = nullptr;
    std::vector<core_road_item_u*> loops[2];
};

}  // namespace

// Vehicles go round both loops through the lit crossroads for two and a
// half minutes, turning every way: after every frame each vehicle is in the
// one chain of its item and lane, none is lost, and each crosses again and
// again, onto both loops.
TEST_F(traffic_crossroads_loops, vehicles_cross_again_and_again_each_in_one_chain)
{
    // Turns drawn over the three ways out.
    for (int32_t k = 0; k < 4000; ++k)
        scripted_random_t::values.push_back(int32_t((uint32_t(k) * 7919u + 13u) % 32768u));
    std::vector<uint32_t> slots;
    for (int loop_index = 0; loop_index < 2; ++loop_index)
        for (int32_t lane : {1, -1})
            for (float at : {20.0f, 70.0f})
                slots.push_back(vehicle_on(loops[loop_index][1], lane, at, 15.0f).slot_index);
    // The traffic's start (no car storage, no colours) has said its piece.
    log.messages.clear();
    std::map<uint32_t, int> crossings;
    std::set<uint32_t> roads_joined;
    std::map<uint32_t, bool> was_on_prefab;
    for (int frame = 0; frame < 1500; ++frame) {
        controller->traffic_light_timer->update(0.1f);
        traffic->update(0.1f);
        ASSERT_EQ(traffic_chain_fault(*traffic.get()), "") << "frame " << frame;
        ASSERT_EQ(traffic_membership_fault(*traffic.get()), "") << "frame " << frame;
        for (uint32_t slot : slots) {
            const kdop_item_u* item = traffic->get_vehicle(slot).current_item.get();
            const bool on_prefab = item == crossroads;
            if (was_on_prefab[slot] && !on_prefab && item) {
                ++crossings[slot];
                roads_joined.insert(static_cast<const core_road_item_u*>(item)->chain_id);
            }
            was_on_prefab[slot] = on_prefab;
        }
    }
    EXPECT_EQ(traffic->active_count, slots.size());
    for (uint32_t slot : slots)
        EXPECT_GE(crossings[slot], 2) << "vehicle " << slot;
    EXPECT_EQ(roads_joined, (std::set<uint32_t>{1, 2}));
    for (const auto& [text, level] : log.messages)
        EXPECT_NE(level, LOG_ERROR) << text;
}

// The vehicles behind one that leaves the road for the crossroads move on
// in the same frame: the walk along the lane does not end with the one that
// left it.
TEST_F(traffic_crossroads_loops, the_vehicles_behind_one_entering_the_crossroads_move_on)
{
    core_road_item_u* last = loops[0].back();
    core_traffic_vehicle_t& front = vehicle_on(last, 1, last->length - 0.5f, 15.0f);
    core_traffic_vehicle_t& second = vehicle_on(last, 1, last->length - 30.0f, 15.0f);
    core_traffic_vehicle_t& third = vehicle_on(last, 1, last->length - 60.0f, 15.0f);
    const float second_at = second.distance;
    const float third_at = third.distance;
    traffic->update(0.1f);
    EXPECT_EQ(front.current_item.get(), crossroads);
    EXPECT_NEAR(second.distance - second_at, 1.5f, 1e-3f);
    EXPECT_NEAR(third.distance - third_at, 1.5f, 1e-3f);
    EXPECT_EQ(lane_order(1, 1), (std::vector<uint32_t>{second.slot_index, third.slot_index}));
}

}  // namespace zarel::test
