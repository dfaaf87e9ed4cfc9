#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "gamesup/management/core_ctrl.h"
#include "road_network.h"

namespace zarel::test {
namespace {

using route_search = road_network;
using path_t = std::vector<node_item_u*>;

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

}  // namespace
}  // namespace zarel::test
