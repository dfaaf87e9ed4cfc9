#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "gamesup/management/core_ctrl.h"
#include "road_network.h"

namespace zarel::test {
namespace {

using route_search = road_network;
using path_t = std::vector<node_item_u*>;

constexpr float no_way = 3.37e38f;

// The price of the step from one node to another through one item, as a
// map's items are driven: a road its length, or no way against a one-way
// road; a prefab the way in to the mean of its nodes and out again.
float step_through(const kdop_item_u* item, const node_item_u* from, const node_item_u* to)
{
    if (const auto* road = dynamic_cast<const core_road_item_u*>(item)) {
        const bool against = road->look.get() && road->look->one_way && road->get_node(0) != from;
        return against ? no_way : road->length;
    }
    vec3_t mean{0.0f, 0.0f, 0.0f};
    float count = 0.0f;
    for (uint32_t i = 0; i < item->get_node_count(); ++i)
        if (const node_item_u* node = item->get_node(i)) {
            mean += node->position_metres();
            count += 1.0f;
        }
    mean = mean * (1.0f / count);
    return vec3_t::length(mean - from->position_metres()) + vec3_t::length(mean - to->position_metres());
}

// Plain Dijkstra over every node of the map, each node's neighbours being
// the other nodes of its backward and forward items, each step priced by
// the item it goes through; sums capped at no way. Unreached nodes are
// left out.
std::map<const node_item_u*, float> shortest_from(const node_item_u* start)
{
    std::map<const node_item_u*, float> found;
    std::map<const node_item_u*, float> best{{start, 0.0f}};
    while (!best.empty()) {
        auto nearest = best.begin();
        for (auto at = best.begin(); at != best.end(); ++at)
            if (at->second < nearest->second)
                nearest = at;
        const auto [node, distance] = *nearest;
        best.erase(nearest);
        found[node] = distance;
        for (const kdop_item_u* item : {node->backward_item.get(), node->forward_item.get()}) {
            if (!item)
                continue;
            for (uint32_t i = 0; i < item->get_node_count(); ++i) {
                const node_item_u* next = item->get_node(i);
                if (!next || next == node || found.count(next))
                    continue;
                const float through = std::min(distance + step_through(item, node, next), no_way);
                if (!best.count(next) || through < best[next])
                    best[next] = through;
            }
        }
    }
    return found;
}

TEST_F(route_search, a_route_to_the_start_is_the_start)
{
    node_item_u* a = add_node({0, 0, 0});
    road(a, add_node({100, 0, 0}), look(0.0f, 1));
    path_t path{nullptr, nullptr};
    EXPECT_EQ(controller->find_route(a, a, path), 0.0f);
    EXPECT_EQ(path, path_t{a});
}

// Around a square of 100 m sides (roads a-y, y-d, d-x, x-a): the two ways
// to the far corner cost the same, and the one whose last node entered the
// open list first wins: x, the start's backward neighbour, is listed before
// y. With the side y-d longer, the way through x wins by its cost alone.
TEST_F(route_search, the_cheapest_route_wins_and_equal_ones_go_by_their_order)
{
    road_look_u* two_way = look(0.0f, 1);
    node_item_u* a = add_node({0, 0, 0});
    node_item_u* y = add_node({100, 0, 0});
    node_item_u* d = add_node({100, 0, 100});
    node_item_u* x = add_node({0, 0, 100});
    road(a, y, two_way);
    core_road_item_u* y_d = road(y, d, two_way);
    road(d, x, two_way);
    road(x, a, two_way);
    path_t path;
    EXPECT_EQ(controller->find_route(a, d, path), 200.0f);
    EXPECT_EQ(path, (path_t{d, x, a}));

    y_d->length = 150.0f;
    EXPECT_EQ(controller->find_route(d, a, path), 200.0f);
    EXPECT_EQ(path, (path_t{a, x, d}));
    y_d->length = 50.0f;
    EXPECT_EQ(controller->find_route(d, a, path), 150.0f);
    EXPECT_EQ(path, (path_t{a, y, d}));
}

// A one-way road taken against its direction costs 3.37e38: a goal only
// that way is still found at that cost, and any other way wins over it.
TEST_F(route_search, a_one_way_road_against_its_direction_is_the_last_resort)
{
    node_item_u* a = add_node({0, 0, 0});
    node_item_u* b = add_node({100, 0, 0});
    road(b, a, look(0.0f, 2, true));
    path_t path;
    EXPECT_EQ(controller->find_route(a, b, path), 3.37e38f);
    EXPECT_EQ(path, (path_t{b, a}));
    EXPECT_EQ(controller->find_route(b, a, path), 100.0f);

    // A detour through c of two-way roads.
    node_item_u* c = add_node({50, 0, 400});
    road(a, c, look(0.0f, 1));
    road(c, b, look(0.0f, 1));
    const float detour = 2.0f * std::sqrt(50.0f * 50.0f + 400.0f * 400.0f);
    EXPECT_NEAR(controller->find_route(a, b, path), detour, 1e-2f);
    EXPECT_EQ(path, (path_t{b, c, a}));
}

// No start or goal: -1 and the path as it was. A goal no item leads to:
// -1 and an empty path.
TEST_F(route_search, no_route_answers_minus_one)
{
    node_item_u* a = add_node({0, 0, 0});
    node_item_u* b = add_node({100, 0, 0});
    road(a, b, look(0.0f, 1));
    node_item_u* lonely = add_node({500, 0, 0});
    path_t path{a};
    EXPECT_EQ(controller->find_route(nullptr, b, path), -1.0f);
    EXPECT_EQ(controller->find_route(a, nullptr, path), -1.0f);
    EXPECT_EQ(path, path_t{a});
    EXPECT_EQ(controller->find_route(a, lonely, path), -1.0f);
    EXPECT_TRUE(path.empty());
}

// Across a prefab the way goes through the mean of its nodes; a road ends
// at one of them.
TEST_F(route_search, a_prefab_is_crossed_through_the_mean_of_its_nodes)
{
    node_item_u* start = add_node({-100, 0, 0});
    node_item_u* west = add_node({0, 0, 0});
    road(start, west, look(0.0f, 1));
    core_prefab_item_u* crossing = prefab(west);
    node_item_u* east = add_node({30, 0, 0});
    node_item_u* north = add_node({15, 0, -30});
    crossing->set_node(1, east);
    crossing->set_node(2, north);
    east->backward_item.assign(crossing);
    north->backward_item.assign(crossing);
    // The mean is (15, 0, -10).
    EXPECT_NEAR(edge_length(west, east), 2.0f * std::sqrt(15.0f * 15.0f + 10.0f * 10.0f), 1e-4f);
    EXPECT_NEAR(edge_length(west, north), std::sqrt(15.0f * 15.0f + 10.0f * 10.0f) + 20.0f, 1e-4f);
    EXPECT_EQ(edge_length(west, west), 0.0f);
    EXPECT_FLOAT_EQ(straight_distance(start, north), std::sqrt(115.0f * 115.0f + 30.0f * 30.0f));
    path_t path;
    EXPECT_NEAR(controller->find_route(start, north, path), 100.0f + std::sqrt(325.0f) + 20.0f, 1e-3f);
    EXPECT_EQ(path, (path_t{north, west, start}));
}

// Networks whose nodes list their items as a map links them, each node
// taking the items that reach it in order (backward, then forward), and
// every route between their nodes compared with the reference.
class route_networks : public road_network {
protected:
    void SetUp() override
    {
        road_network::SetUp();
        two_way = look(0.0f, 1);
        one_way = look(0.0f, 1, true);
    }

    node_item_u* node(float x, float z)
    {
        node_item_u* made = add_node({x, 0.0f, z});
        nodes.push_back(made);
        return made;
    }
    core_road_item_u* join(node_item_u* from, node_item_u* to, float length, bool one_way_only = false)
    {
        owner_ptr_ret_t<core_road_item_u> made = create_default_unit<core_road_item_u>();
        core_road_item_u* added = controller->append_item(made);
        added->look.assign(one_way_only ? one_way : two_way);
        added->set_node(0, from);
        added->set_node(1, to);
        added->length = length;
        take(from, added);
        take(to, added);
        return added;
    }
    core_prefab_item_u* crossing(std::initializer_list<node_item_u*> at)
    {
        owner_ptr_ret_t<core_prefab_item_u> made = create_default_unit<core_prefab_item_u>();
        core_prefab_item_u* added = controller->append_item(made);
        uint32_t slot = 0;
        for (node_item_u* joined : at) {
            added->set_node(slot++, joined);
            take(joined, added);
        }
        return added;
    }
    static bool has_room(const node_item_u* at) { return !at->forward_item.get(); }
    static void take(node_item_u* at, kdop_item_u* item)
    {
        if (!at->backward_item.get())
            at->backward_item.assign(item);
        else
            at->forward_item.assign(item);
    }

    // The first route that differs from the reference, "" when none does;
    // counts the routes compared.
    std::string first_difference(const std::vector<std::pair<node_item_u*, node_item_u*>>& pairs)
    {
        for (const auto& [start, goal] : pairs) {
            const std::map<const node_item_u*, float> reference = shortest_from(start);
            path_t path;
            const float got = controller->find_route(start, goal, path);
            ++compared;
            const std::string which = "from node " + std::to_string(start->serial) + " to " +
                                      std::to_string(goal->serial) + ": ";
            const auto expected = reference.find(goal);
            if (expected == reference.end()) {
                if (got != -1.0f)
                    return which + "found " + std::to_string(got) + " where no route is";
                ++unreachable;
                continue;
            }
            const float tolerance = 1e-4f * std::max(1.0f, expected->second);
            if (!(std::fabs(got - expected->second) <= tolerance))
                return which + std::to_string(got) + " against " + std::to_string(expected->second);
            // The path is a way of that length from the start to the goal,
            // each step at its cheapest.
            if (path.empty() || path.front() != goal || path.back() != start)
                return which + "the path does not join them";
            float along = 0.0f;
            for (size_t i = path.size() - 1; i > 0; --i)
                along = std::min(along + edge_length(path[i], path[i - 1]), no_way);
            if (!(std::fabs(along - got) <= tolerance))
                return which + "the path measures " + std::to_string(along) + ", not " + std::to_string(got);
        }
        return std::string();
    }
    std::vector<std::pair<node_item_u*, node_item_u*>> every_pair() const
    {
        std::vector<std::pair<node_item_u*, node_item_u*>> pairs;
        for (node_item_u* start : nodes)
            for (node_item_u* goal : nodes)
                pairs.emplace_back(start, goal);
        return pairs;
    }

    road_look_u* two_way = nullptr;
    road_look_u* one_way = nullptr;
    std::vector<node_item_u*> nodes;
    int compared = 0;
    int unreachable = 0;
};

// Small networks where two items join the same pair of nodes, side by side
// in one map (so routes between them are unreachable): each step is priced
// by the item it goes through, the cheaper where both join the pair.
TEST_F(route_networks, small_networks_where_items_share_a_pair_match_a_plain_dijkstra)
{
    // A crossing whose east and north arms a 500 m road joins again, two
    // way and one way either way; the road comes first in both nodes' lists.
    for (int way = 0; way < 3; ++way) {
        const float x = float(way) * 1000.0f;
        node_item_u* approach = node(x - 100.0f, 0.0f);
        node_item_u* west = node(x, 0.0f);
        node_item_u* east = node(x + 20.0f, 0.0f);
        node_item_u* north = node(x + 10.0f, -10.0f);
        join(approach, west, 100.0f);
        if (way == 2)
            join(north, east, 500.0f, true);
        else
            join(east, north, 500.0f, way == 1);
        crossing({west, east, north});
    }
    // A ring road of six stretches, one of them one way.
    std::vector<node_item_u*> ring;
    for (int i = 0; i < 6; ++i)
        ring.push_back(node(5000.0f + 100.0f * std::cos(float(i)), 100.0f * std::sin(float(i))));
    for (int i = 0; i < 6; ++i)
        join(ring[size_t(i)], ring[size_t((i + 1) % 6)], 120.0f, i == 2);
    // Two crossings joined twice, a long and a short way.
    node_item_u* a0 = node(8000.0f, 0.0f);
    node_item_u* a1 = node(8020.0f, 0.0f);
    node_item_u* a2 = node(8010.0f, 10.0f);
    node_item_u* b0 = node(8300.0f, 0.0f);
    node_item_u* b1 = node(8280.0f, 0.0f);
    node_item_u* b2 = node(8290.0f, 10.0f);
    join(a1, b1, 900.0f);
    join(a2, b2, 280.0f);
    crossing({a0, a1, a2});
    crossing({b0, b1, b2});
    // Two roads between the same two nodes, the shorter one way.
    node_item_u* p = node(9000.0f, 0.0f);
    node_item_u* q = node(9100.0f, 0.0f);
    join(p, q, 300.0f);
    join(p, q, 100.0f, true);

    EXPECT_EQ(first_difference(every_pair()), "");
    EXPECT_EQ(compared, int(nodes.size() * nodes.size()));
    EXPECT_GT(unreachable, 0);
    // The crossing's own step beside its loop road, through the mean of its
    // nodes (10, -10/3): 20/3 m from north, sqrt(10² + (10/3)²) m to east;
    // and the shorter of two roads only where it may be taken.
    EXPECT_NEAR(edge_length(nodes[3], nodes[2]), 20.0f / 3.0f + std::sqrt(100.0f + 100.0f / 9.0f), 1e-3f);
    EXPECT_EQ(edge_length(p, q), 100.0f);
    EXPECT_EQ(edge_length(q, p), 300.0f);
}

// A seeded random network of roads (a quarter one way, some doubled) and
// crossings of three nodes, a few hundred pairs of its nodes asked.
TEST_F(route_networks, a_random_network_matches_a_plain_dijkstra)
{
    std::mt19937 random(78);
    std::uniform_real_distribution<float> across(0.0f, 2000.0f);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int i = 0; i < 48; ++i)
        node(std::round(across(random)), std::round(across(random)));
    std::uniform_int_distribution<size_t> pick(0, nodes.size() - 1);
    const auto free_node = [&] {
        for (int tries = 0; tries < 64; ++tries)
            if (node_item_u* candidate = nodes[pick(random)]; has_room(candidate))
                return candidate;
        return static_cast<node_item_u*>(nullptr);
    };
    for (int item = 0; item < 60; ++item) {
        if (unit(random) < 0.25f) {
            node_item_u* a = free_node();
            node_item_u* b = free_node();
            node_item_u* c = free_node();
            if (a && b && c && a != b && b != c && a != c)
                crossing({a, b, c});
            continue;
        }
        node_item_u* from = free_node();
        node_item_u* to = free_node();
        if (!from || !to || from == to)
            continue;
        const bool both_empty = !from->backward_item.get() && !to->backward_item.get();
        // Never shorter than the straight line, which the search aims by.
        const float straight = straight_distance(from, to);
        join(from, to, straight * (1.0f + 0.5f * unit(random)), unit(random) < 0.25f);
        if (both_empty && unit(random) < 0.3f) {
            const bool back = unit(random) < 0.5f;
            join(back ? to : from, back ? from : to, straight * (1.0f + unit(random)), unit(random) < 0.5f);
        }
    }
    std::vector<std::pair<node_item_u*, node_item_u*>> pairs;
    for (int i = 0; i < 300; ++i)
        pairs.emplace_back(nodes[pick(random)], nodes[pick(random)]);
    EXPECT_EQ(first_difference(pairs), "");
    EXPECT_EQ(compared, 300);
    EXPECT_GT(unreachable, 0);
    EXPECT_LT(unreachable, 300);
}

}  // namespace
}  // namespace zarel::test
