#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gamesup/management/item/node_item.h"
#include "gamesup/world/prefab_curves.h"
#include "prefab_traffic_fixture.h"
#include "support/model_world.h"
#include "support/temp_folder.h"
#include "system/log.h"

namespace zarel::test {
namespace {

class prefab_traffic : public prefab_traffic_network {};

// Two curves of no length, each following the other.
prefab_file::contents_t zero_length_loop()
{
    prefab_file::contents_t loop;
    loop.nodes.resize(1);
    loop.curves = {straight_curve({0, 0, 0}, {0, 0, 0}, 0, 0), straight_curve({0, 0, 0}, {0, 0, 0}, 0, 0)};
    loop.curves[0].next[0] = 1;
    loop.curves[0].next_count = 1;
    loop.curves[1].next[0] = 0;
    loop.curves[1].next_count = 1;
    return loop;
}

// The entry curve is the lane's slot at the descriptor node the vehicle
// drives to, whatever map node carries it; the exit goes onto lane k + 1
// of a road that begins at the exit node and -(k + 1) of one that ends
// there, and nowhere for a one-way road against it or an unbuilt road.
TEST_F(prefab_traffic, lanes_enter_and_leave_by_their_node_slots)
{
    prefab_file::contents_t layout = four_way_crossroads();
    // Node 2 gives its exit in slot 1 as well.
    layout.nodes[2].exit_curves[0] = -1;
    layout.nodes[2].exit_curves[1] = crossroads_exit(2);
    for (uint16_t origin : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "origin " << origin);
        core_prefab_item_u* prefab =
            place(model(layout, prefab_crossroads), {origin * 500.0f, 0.0f, 0.0f}, origin);
        counting_vehicle_t vehicle;
        for (uint32_t map_node = 0; map_node < 4; ++map_node) {
            const uint32_t d = (map_node + origin) % 4;
            EXPECT_EQ(prefab->node_index_of(prefab->get_node(map_node)), int32_t(d));
            vehicle.next_node.assign(prefab->get_node(map_node));
            vehicle.lane = map_node % 2 ? -1 : 1;
            EXPECT_EQ(prefab->entry_curve(vehicle), crossroads_entry(d));
            vehicle.lane = 2;
            EXPECT_EQ(prefab->entry_curve(vehicle), -1);
        }
        vehicle.next_node.assign(add_node({-300, 0, -300}));
        vehicle.lane = 1;
        EXPECT_EQ(prefab->entry_curve(vehicle), -1);
        EXPECT_EQ(prefab->node_index_of(vehicle.next_node.get()), -1);

        // The map nodes of descriptor nodes 1, 2 and 3.
        auto map_node_of = [origin](uint32_t d) { return (d + 4 - origin) % 4; };
        core_road_item_u* begins = road_at(prefab, map_node_of(1), look(0.0f, 2));
        core_road_item_u* ends = road_at(prefab, map_node_of(2), look(0.0f, 2), false);
        core_road_item_u* one_way = road_at(prefab, map_node_of(3), look(0.0f, 2, true), false);
        core_prefab_item_u::lane_exit_t exit;
        ASSERT_TRUE(prefab->exit_of(crossroads_exit(1), exit));
        EXPECT_EQ(exit.item, begins);
        EXPECT_EQ(exit.lane, 1);
        ASSERT_TRUE(prefab->exit_of(crossroads_exit(2), exit));
        EXPECT_EQ(exit.item, ends);
        EXPECT_EQ(exit.lane, -2);
        EXPECT_FALSE(prefab->exit_of(crossroads_exit(3), exit));
        EXPECT_FALSE(prefab->exit_of(crossroads_exit(0), exit));
        EXPECT_FALSE(prefab->exit_of(crossroads_entry(1), exit));
        one_way->look.assign(look(0.0f, 2));
        EXPECT_TRUE(prefab->exit_of(crossroads_exit(3), exit));
        one_way->segment = nullptr;
        EXPECT_FALSE(prefab->exit_of(crossroads_exit(3), exit));
    }
}

// Two following curves, the first ending only at a node with flag 0x8:
// the second, whatever the random start. Both ending at such nodes: the
// warning, and the curve at the random start (four advances over two
// slots come back to it). Avoided curves are taken only when wanted.
TEST_F(prefab_traffic, the_next_curve_is_a_random_acceptable_one)
{
    prefab_file::contents_t layout = four_way_crossroads();
    // From node 0: the turns to nodes 1 and 2 only.
    prefab_file::curve_t& entry = layout.curves[uint32_t(crossroads_entry(0))];
    entry.next_count = 2;
    core_prefab_item_u* prefab = place(model(layout, prefab_crossroads), {0, 0, 0});
    const int32_t to_1 = crossroads_turn(0, 1);
    const int32_t to_2 = crossroads_turn(0, 2);

    const struct {
        uint32_t closed;
        int32_t random15;
        int32_t chosen;
        bool warned;
    } cases[] = {
        {0, 0, to_1, false},      {0, 32767, to_2, false},     {1u << 1, 0, to_2, false},
        {1u << 1, 32767, to_2, false}, {(1u << 1) | (1u << 2), 0, to_1, true},
        {(1u << 1) | (1u << 2), 32767, to_2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "closed " << c.closed << ", random " << c.random15);
        for (uint32_t d = 0; d < 4; ++d)
            prefab->get_node(d)->flags = (c.closed & (1u << d)) ? core_prefab_item_u::closed_node_flag : 0;
        log.messages.clear();
        scripted_random_t::values = {c.random15};
        EXPECT_EQ(prefab->choose_next_curve(crossroads_entry(0), false), c.chosen);
        EXPECT_EQ(log.has("No suitable curve found...", LOG_WARNING), c.warned);
        EXPECT_TRUE(scripted_random_t::values.empty());
    }
    // No following curve: -1, and nothing drawn.
    scripted_random_t::values = {5};
    EXPECT_EQ(prefab->choose_next_curve(crossroads_exit(0), false), -1);
    EXPECT_EQ(scripted_random_t::values.size(), 1u);

    for (uint32_t d = 0; d < 4; ++d)
        prefab->get_node(d)->flags = 0;
    layout.curves[uint32_t(to_1)].flags |= prefab_curves::flag_avoided;
    core_prefab_item_u* avoiding = place(model(layout, prefab_crossroads), {500, 0, 0});
    scripted_random_t::values = {0, 0};
    EXPECT_EQ(avoiding->choose_next_curve(crossroads_entry(0), false), to_2);
    EXPECT_EQ(avoiding->choose_next_curve(crossroads_entry(0), true), to_1);
}

// The curves ahead as far as 150 m from the vehicle: a following curve
// that ends 160 m away is listed, but not the road it leads to; a loop of
// curves that never gets farther ends at the list's bound.
TEST_F(prefab_traffic, items_ahead_reach_150_m)
{
    prefab_file::contents_t layout;
    layout.nodes.resize(3);
    const float positions[3][3] = {{0, 0, 0}, {0, 0, -100}, {0, 0, -160}};
    for (uint32_t k = 0; k < 3; ++k)
        for (int a = 0; a < 3; ++a)
            layout.nodes[k].position[a] = positions[k][a];
    layout.curves = {straight_curve({0, 0, 0}, {0, 0, -10}, 0, end_bit(1) | end_bit(2)),
                     straight_curve({0, 0, -10}, {0, 0, -100}, 0, end_bit(1)),
                     straight_curve({0, 0, -10}, {0, 0, -160}, 0, end_bit(2))};
    layout.curves[0].next[0] = 1;
    layout.curves[0].next[1] = 2;
    layout.curves[0].next_count = 2;
    layout.nodes[1].exit_curves[0] = 1;
    layout.nodes[2].exit_curves[0] = 2;
    core_prefab_item_u* prefab = place(model(layout, prefab_normal), {0, 0, 0});
    core_road_item_u* near_road = road_at(prefab, 1, look(0.0f, 1));
    road_at(prefab, 2, look(0.0f, 1));

    counting_vehicle_t vehicle;
    vehicle.current_item.assign(prefab);
    vehicle.lane = 0;
    prefab->ai_update_next_curves(&vehicle);
    const std::vector<driveable_item_t>& ahead = vehicle.items_ahead[0];
    ASSERT_EQ(ahead.size(), 3u);
    EXPECT_EQ(ahead[0].item.get(), prefab);
    EXPECT_EQ(ahead[0].value, 1);
    EXPECT_EQ(ahead[1].item.get(), near_road);
    EXPECT_EQ(ahead[1].value, 1);
    EXPECT_EQ(ahead[2].item.get(), prefab);
    EXPECT_EQ(ahead[2].value, 2);

    // A vehicle still on the road lists the curves but no road beyond.
    vehicle.items_ahead[0].clear();
    vehicle.current_item.assign(near_road);
    prefab->collect_items_ahead(vehicle, 0);
    EXPECT_EQ(vehicle.items_ahead[0].size(), 2u);

    core_prefab_item_u* looped = place(model(zero_length_loop(), prefab_normal), {1000, 0, 0});
    counting_vehicle_t round;
    round.position = {1000, 0, 0};
    looped->collect_items_ahead(round, 0);
    EXPECT_EQ(round.items_ahead[0].size(), core_prefab_item_u::max_items_ahead);
}

// From the road onto the entry curve, curve by curve through the
// crossroads, and out onto the road at the exit node: lane k + 1 of a road
// that begins there, -(k + 1) of one that ends there. The route counts its
// curves down, slow curves cap the speed, the turn sets the indicators.
TEST_F(prefab_traffic, a_vehicle_drives_through_the_crossroads_onto_the_exit_lane)
{
    core_prefab_item_u* prefab = place(model(four_way_crossroads(), prefab_crossroads), {0, 0, 0});
    core_road_item_u* arriving = road_at(prefab, 0, look(0.0f, 2), false);
    core_road_item_u* leaving_begins = road_at(prefab, 1, look(0.0f, 2));
    core_road_item_u* leaving_ends = road_at(prefab, 3, look(0.0f, 2), false);
    road_at(prefab, 2, look(0.0f, 2));

    const struct {
        uint32_t pick;
        core_road_item_u* exit_road;
        int32_t exit_lane;
        uint8_t indicators[2];
    } cases[] = {{0, leaving_begins, 1, {1, 0}}, {2, leaving_ends, -1, {0, 1}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "pick " << c.pick);
        // The plan's choice and the walk's second step.
        scripted_random_t::values = {scripted_random_t::picking(c.pick, 3)};
        counting_vehicle_t vehicle;
        vehicle.speed = 10.0f;
        put(vehicle, arriving, 1, 90.0f);
        ASSERT_EQ(vehicle.next_curve, crossroads_turn(0, c.pick + 1));
        EXPECT_EQ(vehicle.route[0], 2);
        EXPECT_EQ(vehicle.route[1], 0);
        EXPECT_EQ(vehicle.route[2], 0);
        EXPECT_EQ(vehicle.route[3], c.pick + 1);
        EXPECT_EQ(vehicle.indicators[0], c.indicators[0]);
        EXPECT_EQ(vehicle.indicators[1], c.indicators[1]);

        // 10 m to the node, then 1 m into the entry curve.
        arriving->ai_advance_vehicle(&vehicle, 1.1f);
        ASSERT_EQ(vehicle.current_item.get(), prefab);
        EXPECT_EQ(vehicle.lane, crossroads_entry(0));
        EXPECT_NEAR(vehicle.distance, 1.0f, 1e-3f);
        EXPECT_EQ(vehicle.previous_node.get(), prefab->get_node(0));
        EXPECT_EQ(vehicle.next_node.get(), prefab->get_node(c.pick + 1));

        // Past the entry curve (4 m): on the turn, one curve driven.
        prefab->ai_advance_vehicle(&vehicle, 0.4f);
        EXPECT_EQ(vehicle.lane, crossroads_turn(0, c.pick + 1));
        EXPECT_EQ(vehicle.route[0], 0x11);
        EXPECT_EQ(vehicle.speed_cap, c.pick == 1 ? 0.0f : 15.0f);
        EXPECT_EQ(vehicle.speed_flags & core_traffic_vehicle_t::speed_capped,
                  c.pick == 1 ? 0u : core_traffic_vehicle_t::speed_capped);

        // On through the turn and the exit curve, out onto the road.
        prefab->ai_advance_vehicle(&vehicle, 3.0f);
        ASSERT_EQ(vehicle.current_item.get(), c.exit_road);
        EXPECT_EQ(vehicle.lane, c.exit_lane);
        EXPECT_EQ(vehicle.route[0], 0);
        EXPECT_EQ(vehicle.speed_flags & core_traffic_vehicle_t::speed_capped, 0u);
        EXPECT_FALSE(vehicle.remove);
        EXPECT_GT(vehicle.distance, 0.0f);
        EXPECT_EQ(vehicle.previous_node.get(), prefab->get_node(c.pick + 1));
    }
}

// A stop curve holds the vehicle 3 s once finished; an exit onto a missing
// road, a curve the descriptor does not have, and a loop of curves of no
// length all end the route.
TEST_F(prefab_traffic, where_the_curves_end_so_does_the_route)
{
    prefab_file::contents_t layout = four_way_crossroads();
    layout.curves[uint32_t(crossroads_entry(0))].flags |= prefab_curves::flag_stop;
    core_prefab_item_u* prefab = place(model(layout, prefab_normal), {0, 0, 0});
    counting_vehicle_t vehicle;
    vehicle.current_item.assign(prefab);
    vehicle.next_node.assign(prefab->get_node(0));
    vehicle.lane = crossroads_entry(0);
    vehicle.next_curve = crossroads_turn(0, 2);
    vehicle.speed = 10.0f;
    prefab->ai_precache_vehicle(&vehicle);
    prefab->ai_advance_vehicle(&vehicle, 0.5f);
    EXPECT_EQ(vehicle.stop_timer, 3.0f);
    EXPECT_EQ(vehicle.lane, crossroads_turn(0, 2));
    // No road at node 2.
    prefab->ai_advance_vehicle(&vehicle, 5.0f);
    EXPECT_TRUE(vehicle.remove);
    EXPECT_EQ(vehicle.lane, crossroads_exit(2));

    counting_vehicle_t lost;
    lost.lane = 99;
    prefab->ai_precache_vehicle(&lost);
    EXPECT_TRUE(lost.remove);

    core_prefab_item_u* looped = place(model(zero_length_loop(), prefab_normal), {1000, 0, 0});
    counting_vehicle_t round;
    round.current_item.assign(looped);
    round.speed = 5.0f;
    looped->ai_precache_vehicle(&round);
    looped->ai_advance_vehicle(&round, 1.0f);
    EXPECT_TRUE(round.remove);
    EXPECT_EQ(round.handover_depth, 0u);

    // A plan whose walk never leaves the prefab stops past the fifteen
    // curves its count can hold, without a route.
    prefab_file::contents_t endless = zero_length_loop();
    endless.nodes[0].entry_curves[0] = 0;
    core_prefab_item_u* circling = place(model(endless, prefab_crossroads), {2000, 0, 0});
    counting_vehicle_t planned;
    planned.next_node.assign(circling->get_node(0));
    planned.lane = 1;
    circling->plan_route(planned);
    EXPECT_EQ(planned.route[0] | planned.route[1] | planned.route[2] | planned.route[3], 0);
    EXPECT_EQ(planned.next_curve, 1);
}

// The player's route on a crossroads comes from its indicators; a changed
// plan releases the old one first. On a roundabout the player has none.
TEST_F(prefab_traffic, the_players_route_follows_its_indicators)
{
    owner_ptr_t<test_traffic_u> system(create_default_unit<test_traffic_u>());
    system->size_table(4);
    controller->traffic = system.get();
    core_prefab_item_u* prefab = place(model(four_way_crossroads(), prefab_crossroads), {0, 0, 0});
    core_road_item_u* arriving = road_at(prefab, 1, look(0.0f, 2), false);

    counting_vehicle_t player;
    player.slot_index = 3;
    player.speed = 5.0f;
    const struct {
        uint8_t first;
        uint8_t second;
        uint8_t exit;
    } cases[] = {{1, 0, 2}, {0, 1, 0}, {0, 0, 3}, {1, 1, 2}};
    for (const auto& c : cases) {
        player.indicators[0] = c.first;
        player.indicators[1] = c.second;
        put(player, arriving, 1, 95.0f);
        EXPECT_EQ(player.route[0], 1);
        EXPECT_EQ(player.route[1], 0);
        EXPECT_EQ(player.route[2], 1);
        EXPECT_EQ(player.route[3], c.exit);
        EXPECT_EQ(player.speed_recomputed, 0);
    }
    // The last plan reserved the approach; a new plan lets it go first.
    EXPECT_EQ(prefab->yield_table[0][1][1], 3);
    player.indicators[0] = player.indicators[1] = 0;
    arriving->ai_precache_vehicle(&player);
    EXPECT_EQ(player.route[3], 3);
    EXPECT_EQ(prefab->yield_table[0][1][1], 255);

    core_prefab_item_u* roundabout = place(model(ring_roundabout(), prefab_roundabout), {500, 0, 0});
    core_road_item_u* to_ring = road_at(roundabout, 0, look(0.0f, 2), false);
    put(player, to_ring, 1, 50.0f);
    EXPECT_EQ(player.route[0] | player.route[1] | player.route[2] | player.route[3], 0);
    controller->traffic = nullptr;
}

// Two crossing curves whose chords cross with f < 0 in the order (i, j)
// are found in the order (j, i). On a special prefab the curve before a
// crossing waits while a vehicle is on the crossing curve it crosses.
TEST_F(prefab_traffic, crossing_curves_hold_each_other_back)
{
    const vec3_t a{0, 0, 10}, b{0, 0, -10}, c{-10, 0, 0}, d{10, 0, 0};
    EXPECT_NE(prefab_curves::chords_cross(a, b, c, d), prefab_curves::chords_cross(c, d, a, b));
    EXPECT_FALSE(prefab_curves::chords_cross(a, b, a + vec3_t{1, 0, 0}, b + vec3_t{1, 0, 0}));
    EXPECT_FALSE(prefab_curves::chords_cross(a, {0, 0, 5}, c, d));

    // Per node: an approach (curve 3k), the crossing to the opposite node
    // (3k + 1, flag 0x200) and the exit at the opposite node (3k + 2).
    prefab_file::contents_t layout = four_way_crossroads();
    layout.curves.clear();
    for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t across = (k + 2) % 4;
        const vec3_t node{layout.nodes[k].position[0], 0, layout.nodes[k].position[2]};
        const vec3_t other{layout.nodes[across].position[0], 0, layout.nodes[across].position[2]};
        // The lanes keep to the right of their direction.
        const vec3_t right = vec3_t::cross(other - node, {0, 1, 0}) * (2.0f / 24.0f);
        layout.curves.push_back(straight_curve(node + right, node * 0.5f + right, 0, end_bit(across)));
        layout.curves.push_back(
            straight_curve(node * 0.5f + right, other * 0.5f + right, prefab_curves::flag_crossing, end_bit(across)));
        layout.curves.push_back(straight_curve(other * 0.5f + right, other + right, 0, end_bit(across)));
        layout.nodes[k].entry_curves[0] = int32_t(3 * k);
        layout.nodes[across].exit_curves[0] = int32_t(3 * k + 2);
    }
    for (uint32_t k = 0; k < 4; ++k) {
        layout.curves[3 * k].next[0] = int32_t(3 * k + 1);
        layout.curves[3 * k].next_count = 1;
        layout.curves[3 * k + 1].previous[0] = int32_t(3 * k);
        layout.curves[3 * k + 1].previous_count = 1;
        layout.curves[3 * k + 1].next[0] = int32_t(3 * k + 2);
        layout.curves[3 * k + 1].next_count = 1;
    }
    core_prefab_item_u* prefab = place(model(layout, prefab_special), {0, 0, 0});
    ASSERT_EQ(prefab->intersections.size(), 4u);
    // Keyed by the approaches: each partner crosses from a side road.
    for (const auto& [key, entry] : prefab->intersections) {
        EXPECT_EQ(key % 3, 0);
        EXPECT_EQ(entry.partner_key, entry.partner - 1);
        EXPECT_EQ((key / 3) % 2, 1 - (entry.partner_key / 3) % 2);
        EXPECT_EQ(entry.occupied, 0);
    }

    counting_vehicle_t first;
    first.current_item.assign(prefab);
    first.lane = 0;
    first.speed = 10.0f;
    prefab->ai_precache_vehicle(&first);
    prefab->ai_advance_vehicle(&first, 0.7f);
    ASSERT_EQ(first.lane, 1);
    EXPECT_EQ(prefab->intersections.at(0).occupied, 1);

    const int32_t waiting_key = prefab->intersections.at(0).partner_key;
    counting_vehicle_t second;
    second.current_item.assign(prefab);
    second.lane = waiting_key;
    second.speed = 1.0f;
    prefab->ai_precache_vehicle(&second);
    prefab->ai_advance_vehicle(&second, 0.1f);
    EXPECT_EQ(second.must_wait, 1);

    // Off the crossing curve: the way is free again.
    prefab->ai_advance_vehicle(&first, 1.5f);
    EXPECT_EQ(first.lane, 2);
    EXPECT_EQ(prefab->intersections.at(0).occupied, 0);
    prefab->ai_advance_vehicle(&second, 0.1f);
    EXPECT_EQ(second.must_wait, 0);
}

std::vector<uint8_t> bytes_at_path(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The sample prefabs our model tool makes of data/models, with roads on
// their nodes. On the four-way crossroads each lane towards node 0 has its
// own way of three curves (lane 1 turns right to node 3, lane 2 goes on to
// node 2, lane 3 turns left to node 1) and leaves on lane 1 of the road
// that begins there, its marks in the yield table gone with it. The roundabout takes a vehicle from node 0 to each exit, two curves
// more for each node farther round, its counters 0 again afterwards. The
// level crossing pairs each crossing curve with the two that cross it,
// keyed by their approaches.
TEST_F(prefab_traffic, the_sample_prefabs_carry_traffic)
{
    temp_folder_t folder;
    ASSERT_TRUE(make_model_fixtures(folder.path()));
    std::vector<uint8_t> bytes = bytes_at_path(folder / "prefab/cross4.ppd");
    ASSERT_FALSE(bytes.empty());
    core_prefab_item_u* prefab = place(model_of_bytes(std::move(bytes), prefab_crossroads), {0, 0, 0});
    road_look_u* three_lanes = look(0.0f, 3);
    core_road_item_u* roads[4] = {road_at(prefab, 0, three_lanes, false), road_at(prefab, 1, three_lanes),
                                  road_at(prefab, 2, three_lanes), road_at(prefab, 3, three_lanes)};
    for (int32_t lane = 1; lane <= 3; ++lane) {
        SCOPED_TRACE(testing::Message() << "lane " << lane);
        counting_vehicle_t vehicle;
        vehicle.speed = 10.0f;
        put(vehicle, roads[0], lane, 95.0f);
        EXPECT_EQ(vehicle.route[0], 2);
        EXPECT_EQ(vehicle.route[3], 4 - lane);
        roads[0]->ai_advance_vehicle(&vehicle, 0.55f);
        ASSERT_EQ(vehicle.current_item.get(), prefab);
        EXPECT_EQ(vehicle.lane, lane - 1);
        prefab->ai_advance_vehicle(&vehicle, 3.0f);
        EXPECT_EQ(vehicle.current_item.get(), roads[4 - lane]);
        EXPECT_EQ(vehicle.lane, 1);
        EXPECT_FALSE(vehicle.remove);
        // Gone from the crossroads, the vehicle left no mark or reservation.
        for (const auto& by_class : prefab->yield_table)
            for (const auto& record : by_class) {
                EXPECT_EQ(record[0], 0);
                EXPECT_EQ(record[1], 255);
            }
    }

    core_prefab_item_u* ring =
        place(model_of_bytes(bytes_at_path(folder / "prefab/roundabout.ppd"), prefab_roundabout), {0, 0, 500});
    core_road_item_u* ring_roads[4];
    for (uint32_t k = 0; k < 4; ++k)
        ring_roads[k] = road_at(ring, k, look(0.0f, 2), false);
    for (uint32_t exit = 0; exit < 4; ++exit) {
        SCOPED_TRACE(testing::Message() << "to node " << exit);
        // Only the exit node is open to the random choice.
        for (uint32_t k = 0; k < 4; ++k)
            ring->get_node(k)->flags = k == exit ? 0 : core_prefab_item_u::closed_node_flag;
        counting_vehicle_t vehicle;
        vehicle.speed = 5.0f;
        put(vehicle, ring_roads[0], 1, 95.0f);
        EXPECT_EQ(vehicle.route[0], 2 + 2 * ((3 - exit) % 4));
        bool left_the_ring = false;
        for (int step = 0; step < 100 && !left_the_ring; ++step) {
            kdop_item_u* before = vehicle.current_item.get();
            before->ai_advance_vehicle(&vehicle, 0.5f);
            left_the_ring = before == ring && vehicle.current_item.get() != ring;
        }
        EXPECT_EQ(vehicle.current_item.get(), ring_roads[exit]);
        EXPECT_EQ(vehicle.lane, -1);
        EXPECT_FALSE(vehicle.remove);
    }
    for (const auto& by_class : ring->yield_table)
        for (const auto& record : by_class)
            EXPECT_EQ(record[1] | record[2], 0);
    EXPECT_FALSE(log.has("No suitable curve found...", LOG_WARNING));

    core_prefab_item_u* crossing =
        place(model_of_bytes(bytes_at_path(folder / "prefab/crossing.ppd"), prefab_special), {500, 0, 0});
    ASSERT_EQ(crossing->intersections.size(), 4u);
    for (const auto& [key, entry] : crossing->intersections) {
        EXPECT_EQ(key % 3, 0);
        EXPECT_EQ(entry.partner, entry.partner_key + 1);
        EXPECT_EQ((key / 3) % 2, 1 - (entry.partner_key / 3) % 2);
    }
}

}  // namespace
}  // namespace zarel::test
