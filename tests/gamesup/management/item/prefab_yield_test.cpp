#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "gamesup/management/item/node_item.h"
#include "gamesup/management/item/traffic_light_timer.h"
#include "prefab_traffic_fixture.h"
#include "zlcore/math/mt_random.h"

namespace zarel::test {
namespace {

// A three-node crossroads: node 0 the side road, 1 and 2 the main road.
prefab_file::contents_t three_way_crossroads()
{
    prefab_file::contents_t c = four_way_crossroads();
    c.nodes.resize(3);
    c.curves.clear();
    for (prefab_file::node_t& node : c.nodes)
        for (uint32_t lane = 0; lane < prefab_file::lanes_per_node; ++lane)
            node.entry_curves[lane] = node.exit_curves[lane] = prefab_file::no_curve;
    return c;
}

class prefab_yield : public prefab_traffic_network {
protected:
    // A vehicle of the slot driving `route` on the road towards the
    // prefab's map node, `distance` m before it.
    static void approach(counting_vehicle_t& vehicle, core_road_item_u* road, core_prefab_item_u* prefab,
                         uint32_t map_node, float distance)
    {
        node_item_u* node = prefab->get_node(map_node);
        vehicle.current_item.assign(road);
        vehicle.next_node.assign(node);
        vehicle.position = node->position_metres() + prefab->get_node_direction(node) * distance;
    }
    static void set_route(core_traffic_vehicle_t& vehicle, uint8_t curves, uint8_t lane_class, uint8_t entry,
                          uint8_t exit)
    {
        vehicle.route[0] = curves;
        vehicle.route[1] = lane_class;
        vehicle.route[2] = entry;
        vehicle.route[3] = exit;
    }
};

// Turn kinds, their exit nodes, the main road and the conflicting
// movements of three- and four-node crossroads, with and without the
// definition's node offset and left-hand traffic.
TEST_F(prefab_yield, node_numbers_give_turns_and_conflicts)
{
    core_prefab_item_u* four = place(model(four_way_crossroads(), prefab_crossroads), {0, 0, 0});
    core_prefab_item_u* shifted = place(model(four_way_crossroads(), prefab_crossroads, 1), {500, 0, 0});
    core_prefab_item_u* three = place(model(three_way_crossroads(), prefab_crossroads), {1000, 0, 0});
    const struct {
        core_prefab_item_u* prefab;
        uint32_t entry;
        uint32_t exit;
        uint8_t kind;
    } kinds[] = {
        {four, 0, 1, 1},  {four, 0, 3, 2},  {four, 0, 2, 4},  {four, 1, 0, 2},  {four, 3, 0, 1},
        {shifted, 0, 1, 1}, {shifted, 3, 1, 4}, {three, 0, 1, 1}, {three, 0, 2, 2}, {three, 1, 0, 2},
        {three, 1, 2, 4}, {three, 2, 0, 1},  {three, 2, 1, 4},
    };
    for (const auto& c : kinds) {
        SCOPED_TRACE(testing::Message() << c.prefab->get_node_count() << " nodes, " << c.entry << " to " << c.exit);
        EXPECT_EQ(c.prefab->turn_kind(c.entry, c.exit), c.kind);
        EXPECT_EQ(c.prefab->turn_exit_node(c.entry, c.kind), c.exit);
    }
    EXPECT_EQ(four->turn_exit_node(0, 3), 255);
    EXPECT_EQ(place(model(ring_roundabout(), prefab_normal), {2000, 0, 0})->turn_exit_node(0, 1), 1);
    EXPECT_EQ((std::vector<bool>{four->is_main_road_node(0), four->is_main_road_node(1), shifted->is_main_road_node(0),
                                 three->is_main_road_node(0), three->is_main_road_node(2)}),
              (std::vector<bool>{false, true, true, false, true}));

    auto movements = [](core_prefab_item_u* prefab, uint8_t entry, uint8_t exit) {
        const uint8_t route[4] = {1, 0, entry, exit};
        uint8_t out[6][2];
        std::vector<std::pair<int, int>> listed;
        for (uint32_t k = 0, n = prefab->conflicting_movements(route, out); k < n; ++k)
            listed.emplace_back(out[k][0], out[k][1]);
        return listed;
    };
    using pairs = std::vector<std::pair<int, int>>;
    EXPECT_EQ(movements(four, 0, 1), (pairs{{2, 0}, {2, 1}, {3, 0}, {3, 1}, {1, 2}, {1, 3}}));
    EXPECT_EQ(movements(four, 1, 3), (pairs{{3, 0}, {0, 3}, {0, 1}, {0, 2}, {2, 3}, {2, 0}}));
    EXPECT_EQ(movements(four, 0, 3), (pairs{{2, 3}, {1, 3}}));
    EXPECT_EQ(movements(three, 0, 1), (pairs{{2, 0}, {2, 1}, {1, 2}}));
    four->item_flags |= PREFAB_left_hand_traffic;
    EXPECT_EQ(movements(four, 0, 1), (pairs{{2, 1}, {3, 1}}));
    EXPECT_EQ(movements(four, 0, 0), pairs{});
}

// A vehicle that drives towards an approach another vehicle has reserved
// leaves the reservation alone; once the first has entered the prefab
// (byte 1 back to 255) it takes it, and waits while the first is on its
// first curves.
TEST_F(prefab_yield, the_reservation_is_held_until_the_first_vehicle_enters)
{
    core_prefab_item_u* prefab = place(model(four_way_crossroads(), prefab_crossroads), {0, 0, 0});
    core_road_item_u* arriving = road_at(prefab, 0, look(0.0f, 2), false);
    for (uint32_t k = 1; k < 4; ++k)
        road_at(prefab, k, look(0.0f, 2));
    const uint8_t* record = prefab->yield_table[0][0];

    // Both go straight on.
    scripted_random_t::values = {scripted_random_t::picking(1, 3), 0, scripted_random_t::picking(1, 3), 0};
    counting_vehicle_t first;
    first.slot_index = 5;
    first.speed = 6.0f;
    put(first, arriving, 1, 95.0f);
    EXPECT_EQ(record[1], 5);
    EXPECT_EQ(record[2], 4);
    counting_vehicle_t second;
    second.slot_index = 6;
    second.speed = 6.0f;
    put(second, arriving, 1, 90.0f);
    EXPECT_EQ(record[1], 5);
    EXPECT_FALSE(prefab->wait_test(second));

    arriving->ai_advance_vehicle(&first, 1.0f);
    ASSERT_EQ(first.current_item.get(), prefab);
    EXPECT_EQ(record[0], 0x10 | 4);
    EXPECT_EQ(record[1], 255);
    EXPECT_EQ(record[2], 0);

    arriving->ai_advance_vehicle(&second, 0.0f);
    EXPECT_EQ(record[1], 6);
    EXPECT_EQ(record[2], 4);
    EXPECT_TRUE(prefab->wait_test(second));

    // On its last curve the first clears its marks; gone, it releases
    // nothing of the second's.
    prefab->ai_advance_vehicle(&first, 3.5f);
    ASSERT_EQ(first.lane, crossroads_exit(2));
    prefab->ai_advance_vehicle(&first, 0.0f);
    EXPECT_EQ(record[0], 0);
    EXPECT_FALSE(prefab->wait_test(second));
    prefab->ai_release_vehicle(&first);
    EXPECT_EQ(record[1], 6);
}

// A vehicle watching light 2 goes while the phase is 1 or 2 and waits while
// it is 0 or 3; the plan on a crossroads with lights picks light 2 for a
// curve with flag 0x100.
TEST_F(prefab_yield, light_index_2_goes_in_phases_1_and_2)
{
    prefab_file::contents_t layout = four_way_crossroads();
    layout.curves[uint32_t(crossroads_entry(0))].flags |= 0x100;
    core_prefab_item_u* prefab =
        place(model(layout, prefab_crossroads), {0, 0, 0}, 0, PREFAB_traffic_lights);
    core_road_item_u* arriving = road_at(prefab, 0, look(0.0f, 2), false);
    road_at(prefab, 2, look(0.0f, 2));
    ASSERT_NE(controller->traffic_light_timer.get(), nullptr);

    scripted_random_t::values = {scripted_random_t::picking(1, 3)};
    counting_vehicle_t vehicle;
    vehicle.speed = 0.0f;
    put(vehicle, arriving, 1, 50.0f);
    EXPECT_EQ(vehicle.traffic_light_index, 2);
    EXPECT_EQ(vehicle.traffic_light.get(), controller->traffic_light_timer.get());
    std::fill(std::begin(vehicle.route), std::end(vehicle.route), uint8_t(0));
    for (uint32_t phase = 0; phase < 4; ++phase) {
        controller->traffic_light_timer->phase = phase;
        EXPECT_EQ(prefab->wait_test(vehicle), phase == 0 || phase == 3) << phase;
    }
}

// Right-hand traffic on a four-node crossroads whose nodes 0 and 2 are the
// side road, 1 and 3 the main road. The reserving vehicle at node 0 against
// reservations of other approaches (entry, turn kind, the movement's exit
// blocked).
TEST_F(prefab_yield, reserving_vehicles_yield_by_road_and_turn)
{
    core_prefab_item_u* prefab = place(model(four_way_crossroads(), prefab_crossroads), {0, 0, 0});
    const struct {
        const char* what;
        uint8_t entry;
        uint8_t exit;
        uint8_t other_entry;
        uint8_t other_kind;
        uint8_t blocked_node;
        bool waits;
    } cases[] = {
        {"side, turning left, opposite goes straight", 0, 1, 2, 4, 255, true},
        {"side, turning left, opposite goes straight to a blocked exit", 0, 1, 2, 4, 0, false},
        {"side, straight, opposite turns left", 0, 2, 2, 1, 255, false},
        {"side, straight, main road turns left", 0, 2, 1, 1, 255, true},
        {"side, turning right, main road goes straight", 0, 3, 1, 4, 255, true},
        {"main, straight, side road goes straight", 1, 3, 0, 4, 255, false},
        {"main, straight, opposite turns left", 1, 3, 3, 1, 255, false},
        {"main, turning left, opposite goes straight", 1, 2, 3, 4, 255, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (auto& by_class : prefab->yield_table)
            for (auto& record : by_class) {
                record[0] = record[2] = record[3] = 0;
                record[1] = 255;
            }
        counting_vehicle_t vehicle;
        vehicle.slot_index = 1;
        set_route(vehicle, 2, 0, c.entry, c.exit);
        prefab->yield_table[0][c.entry][1] = 1;
        prefab->yield_table[0][c.entry][2] = prefab->turn_kind(c.entry, c.exit);
        prefab->yield_table[0][c.other_entry][1] = 9;
        prefab->yield_table[0][c.other_entry][2] = c.other_kind;
        if (c.blocked_node != 255)
            prefab->yield_table[0][c.blocked_node][3] = 7;
        EXPECT_EQ(prefab->wait_test(vehicle), c.waits);
        // Only the reserving vehicle is held.
        vehicle.slot_index = 2;
        EXPECT_FALSE(prefab->wait_test(vehicle));
    }
}

// On a road the announcement starts within max(15, speed x 40 / vmax) m of
// the node: 15 m up to 15 / 40 of the top speed, 40 m at it.
TEST_F(prefab_yield, the_announcement_radius_grows_with_speed)
{
    core_prefab_item_u* prefab = place(model(four_way_crossroads(), prefab_crossroads), {0, 0, 0});
    core_road_item_u* arriving = road_at(prefab, 0, look(0.0f, 2), false);
    const float top = 41.666f;
    const struct {
        float speed;
        float distance;
        bool reserves;
    } cases[] = {{0.0f, 14.9f, true},        {0.0f, 15.1f, false},       {top * 15 / 40, 15.1f, false},
                 {top / 2, 19.9f, true},     {top / 2, 20.1f, false},    {top, 39.9f, true},
                 {top, 40.1f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.speed << " m/s at " << c.distance << " m");
        prefab->yield_table[0][0][1] = 255;
        counting_vehicle_t vehicle;
        vehicle.slot_index = 3;
        vehicle.speed = c.speed;
        set_route(vehicle, 2, 0, 0, 2);
        approach(vehicle, arriving, prefab, 0, c.distance);
        prefab->ai_announce_vehicle(&vehicle);
        EXPECT_EQ(prefab->yield_table[0][0][1], c.reserves ? 3 : 255);
    }
}

// Stopping marks the exit blocked: on the prefab the route's exit, on a
// road within 15 m of the prefab node behind the vehicle. The release of a
// standing vehicle clears its mark; the player's turn bit goes with its
// release wherever the player is by then.
TEST_F(prefab_yield, blocking_marks_and_releases)
{
    owner_ptr_t<test_traffic_u> system(create_default_unit<test_traffic_u>());
    system->size_table(10);
    controller->traffic = system.get();
    core_prefab_item_u* prefab = place(model(four_way_crossroads(), prefab_crossroads), {0, 0, 0});
    core_road_item_u* leaving = road_at(prefab, 2, look(0.0f, 3));

    counting_vehicle_t on_prefab;
    on_prefab.current_item.assign(prefab);
    set_route(on_prefab, 0x11, 1, 0, 2);
    prefab->ai_update_blocking(&on_prefab);
    EXPECT_EQ(prefab->yield_table[1][2][3], 7);
    on_prefab.speed = 3.0f;
    prefab->ai_update_blocking(&on_prefab);
    EXPECT_EQ(prefab->yield_table[1][2][3], 0);

    counting_vehicle_t on_road;
    on_road.current_item.assign(leaving);
    on_road.lane = 3;
    on_road.previous_node.assign(prefab->get_node(2));
    for (float distance : {15.1f, 14.9f}) {
        on_road.frame_start_position = prefab->get_node(2)->position_metres() + vec3_t{0, 0, -distance};
        leaving->ai_update_blocking(&on_road);
        EXPECT_EQ(prefab->yield_table[1][2][3], distance < 15.0f ? 7 : 0) << distance;
    }
    on_road.frame_start_position = prefab->get_node(2)->position_metres();
    leaving->ai_update_blocking(&on_road);
    ASSERT_EQ(prefab->yield_table[1][2][3], 7);
    leaving->ai_release_vehicle(&on_road);
    EXPECT_EQ(prefab->yield_table[1][2][3], 0);

    // The player marked its turn on the prefab, then left it.
    counting_vehicle_t player;
    player.slot_index = 9;
    player.current_item.assign(prefab);
    set_route(player, 1, 0, 0, 2);
    prefab->ai_announce_vehicle(&player);
    EXPECT_EQ(prefab->yield_table[0][0][0], 4);
    player.current_item.assign(leaving);
    prefab->ai_release_vehicle(&player);
    EXPECT_EQ(prefab->yield_table[0][0][0], 0);
    controller->traffic = nullptr;
}

// Vehicles of every lane class and turn on a roundabout, driven or released
// at random stages in random order (seeded): the counters hold while they
// are on the circle and are all 0 again once every vehicle is gone. A near
// turn changes no counter.
TEST_F(prefab_yield, roundabout_counters_return_to_zero)
{
    core_prefab_item_u* ring = place(model(ring_roundabout(3), prefab_roundabout), {0, 0, 0});
    core_road_item_u* roads[4];
    for (uint32_t k = 0; k < 4; ++k)
        roads[k] = road_at(ring, k, look(0.0f, 3), false);
    auto counters_clear = [ring] {
        for (const auto& by_class : ring->yield_table)
            for (const auto& record : by_class)
                if (record[1] || record[2])
                    return false;
        return true;
    };

    struct driven_t {
        counting_vehicle_t vehicle;
        uint32_t exit_node = 0;
        uint32_t exit_slot = 0;
    };
    // The traffic steers each vehicle: only its exit node is open and its
    // draws start at its exit slot.
    auto steer = [ring](const driven_t& v) {
        for (uint32_t k = 0; k < 4; ++k)
            ring->get_node(k)->flags = k == v.exit_node ? 0 : core_prefab_item_u::closed_node_flag;
        scripted_random_t::otherwise = scripted_random_t::picking(v.exit_slot, 3);
    };
    auto release = [](driven_t& v) {
        if (kdop_item_u* item = v.vehicle.current_item.get())
            item->ai_release_vehicle(&v.vehicle);
    };

    // A near turn alone: from node 0 to node 3.
    {
        driven_t near;
        near.exit_node = 3;
        near.vehicle.speed = 2.0f;
        steer(near);
        put(near.vehicle, roads[0], 1, 95.0f);
        EXPECT_EQ(near.vehicle.route[0], 2);
        for (int step = 0; step < 40 && near.vehicle.current_item.get() != roads[3]; ++step) {
            steer(near);
            kdop_item_u* item = near.vehicle.current_item.get();
            item->ai_advance_vehicle(&near.vehicle, 0.5f);
            EXPECT_TRUE(counters_clear()) << step;
        }
        EXPECT_EQ(near.vehicle.current_item.get(), roads[3]);
        EXPECT_EQ(near.vehicle.lane, -1);
    }

    mt_random_t random;
    mt_random_t::seed(random, 48);
    auto below = [&random](uint32_t n) { return mt_random_t::next(random) % n; };
    std::vector<std::unique_ptr<driven_t>> active;
    uint32_t slots = 0;
    uint32_t finished = 0;
    uint32_t released = 0;
    bool counted = false;
    for (int step = 0; step < 3000; ++step) {
        const uint32_t action = below(40);
        if (action < 4 && active.size() < 8) {
            auto v = std::make_unique<driven_t>();
            v->vehicle.slot_index = ++slots;
            v->vehicle.speed = 2.0f + float(below(12));
            v->exit_node = below(4);
            v->exit_slot = below(3);
            const uint32_t from = below(4);
            steer(*v);
            put(v->vehicle, roads[from], int32_t(1 + below(3)), 80.0f + float(below(20)));
            active.push_back(std::move(v));
            continue;
        }
        if (active.empty())
            continue;
        const uint32_t pick = below(uint32_t(active.size()));
        driven_t& v = *active[pick];
        if (action == 4) {
            release(v);
            active.erase(active.begin() + pick);
            ++released;
            continue;
        }
        steer(v);
        kdop_item_u* before = v.vehicle.current_item.get();
        before->ai_advance_vehicle(&v.vehicle, 0.05f * float(1 + below(10)));
        counted = counted || !counters_clear();
        kdop_item_u* now = v.vehicle.current_item.get();
        if (v.vehicle.remove || (now != ring && before == ring)) {
            EXPECT_FALSE(v.vehicle.remove);
            EXPECT_EQ(now, roads[v.exit_node]);
            EXPECT_EQ(v.vehicle.lane, -int32_t(v.exit_slot + 1));
            release(v);
            active.erase(active.begin() + pick);
            ++finished;
        }
    }
    for (auto& v : active)
        release(*v);
    EXPECT_TRUE(counted);
    EXPECT_GT(finished, 20u);
    EXPECT_GT(released, 20u);
    EXPECT_TRUE(counters_clear());
}

}  // namespace
}  // namespace zarel::test
