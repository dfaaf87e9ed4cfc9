#include "gamesup/management/kdop_tree.h"

#include <gtest/gtest.h>

#include <vector>

#include "gamesup/management/kdop_visitors.h"
#include "map_test_support.h"

namespace zarel::test {
namespace {

class kdop_tree : public map_fixture {
public:
    // Every box of every view class takes in the whole test world.
    void see_everything()
    {
        for (uint32_t c = 0; c < 3; ++c)
            controller->visibility_boxes[c] = box_bounds({-1000, -1000, -1000}, {1000, 1000, 1000});
    }
};

// Lists the indices of the items the walk meets, in order.
class listing_visitor_t : public kdop_visitor_t {
public:
    using kdop_visitor_t::kdop_visitor_t;
    void visit(kdop_item_u* item) override { met.push_back(item->item_index()); }
    std::vector<uint32_t> met;
};

std::vector<uint32_t> walk_all(core_ctrl_u& controller, uint32_t tree, const vec3_t* from = nullptr,
                               const vec3_t* along = nullptr)
{
    const kdop_bounds_t everything = box_bounds({-1e6f, -1e6f, -1e6f}, {1e6f, 1e6f, 1e6f});
    listing_visitor_t visitor(controller, everything);
    if (from)
        visitor.set_near_first(*from, *along);
    walk(visitor, controller.tree(tree).root());
    return visitor.met;
}

TEST_F(kdop_tree, items_go_to_the_tree_of_their_index_and_no_cut_planes_leave_tree_2_empty)
{
    add_item({0, 0, 0}, {10, 1, 10}, KIT_road, 0);
    add_item({20, 0, 0}, {30, 1, 10}, KIT_city, 1);
    add_item({40, 0, 0}, {50, 1, 10}, KIT_road, 0);
    controller->rebuild_kdop_trees();
    EXPECT_EQ(walk_all(*controller, 0), (std::vector<uint32_t>{0, 2}));
    EXPECT_EQ(walk_all(*controller, 1), (std::vector<uint32_t>{1}));
    EXPECT_EQ(controller->tree(2).root(), nullptr);
    EXPECT_EQ(controller->tree(3).root(), nullptr);

    see_everything();
    cut_plane_visitor_t cut_planes(*controller);
    walk(cut_planes, controller->tree(2).root());
    EXPECT_TRUE(controller->cut_planes.empty());

    // A rebuild after the array changed starts from scratch.
    controller->items.remove(uint32_t(0));
    controller->items.at(0)->set_item_index(0);
    controller->items.at(1)->set_item_index(1);
    controller->rebuild_kdop_trees();
    EXPECT_EQ(walk_all(*controller, 0), (std::vector<uint32_t>{1}));
}

TEST_F(kdop_tree, coincident_centres_split_by_halving_first_item_first)
{
    add_item({-5, -5, -5}, {5, 5, 5});
    add_item({-2, -2, -2}, {2, 2, 2});
    controller->rebuild_kdop_trees();
    const kdop_bounds_t* root = controller->tree(0).root();
    ASSERT_NE(root, nullptr);
    ASSERT_FALSE(box_tree_is_leaf(*root));
    EXPECT_EQ(box_tree_leaf_id(*box_tree_first_child(*root), 0), 0u);
    EXPECT_EQ(box_tree_leaf_id(*box_tree_second_child(*root), 0), 1u);
}

// Items within a metre on every axis are one leaf, in array order; the leaf
// is exactly the union of the items' own 10-DOPs, diagonals included.
TEST_F(kdop_tree, items_closer_than_a_metre_share_a_leaf_bounded_by_their_own_volumes)
{
    test_item_u* a = add_item({0, 0, 0}, {0.2f, 0.2f, 0.2f});
    test_item_u* b = add_item({0.5f, 0.5f, 0.5f}, {0.7f, 0.7f, 0.7f});
    test_item_u* c = add_item({0, 0, 0}, {0, 0, 0});
    // A volume that is no box: a segment across the diagonal.
    kdop_bounds_t::reset(c->bounds);
    kdop_bounds_t::add_point(c->bounds, {0.9f, 0, 0});
    kdop_bounds_t::add_point(c->bounds, {0, 0, 0.9f});
    add_item({100, 0, 0}, {101, 1, 1});
    controller->rebuild_kdop_trees();

    const kdop_bounds_t* root = controller->tree(0).root();
    ASSERT_FALSE(box_tree_is_leaf(*root));
    const kdop_bounds_t* shared = box_tree_first_child(*root);
    ASSERT_TRUE(box_tree_is_leaf(*shared));
    ASSERT_EQ(box_tree_leaf_count(*shared), 3u);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(box_tree_leaf_id(*shared, i), i);
    kdop_bounds_t expected;
    for (const kdop_item_u* item : {static_cast<kdop_item_u*>(a), static_cast<kdop_item_u*>(b),
                                    static_cast<kdop_item_u*>(c)})
        kdop_bounds_t::add_bounds(expected, item->bounds);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(shared->minima[i], expected.minima[i]) << i;
        EXPECT_EQ(shared->maxima[i], expected.maxima[i]) << i;
    }
    // The root's volume is the union of its children's on all five axes.
    EXPECT_EQ(root->maxima[0], 101.0f);
    EXPECT_EQ(root->minima[4], expected.minima[4]);
}

TEST_F(kdop_tree, a_query_touching_a_face_visits_the_node)
{
    add_item({0, 0, 0}, {1, 1, 1});
    add_item({50, 0, 0}, {51, 1, 1});
    controller->rebuild_kdop_trees();
    const struct {
        const char* name;
        kdop_bounds_t query;
        std::vector<uint32_t> met;
    } cases[] = {
        {"shares the face x = 1", box_bounds({1, 0, 0}, {2, 1, 1}), {0}},
        {"a hair away", box_bounds({1.001f, 0, 0}, {2, 1, 1}), {}},
        {"touches the far item", box_bounds({40, 1, 0}, {50, 2, 1}), {1}},
    };
    for (const auto& c : cases) {
        listing_visitor_t visitor(*controller, c.query);
        walk(visitor, controller->tree(0).root());
        EXPECT_EQ(visitor.met, c.met) << c.name;
    }
}

// Equal projected distances send the walk into the second child first.
TEST_F(kdop_tree, near_first_order_with_ties_to_the_second_child)
{
    add_item({-6, 0, 0}, {-4, 1, 1});
    add_item({4, 0, 0}, {6, 1, 1});
    controller->rebuild_kdop_trees();
    const vec3_t origin{0, 0, 0};
    const struct {
        vec3_t along;
        std::vector<uint32_t> met;
    } cases[] = {
        {{1, 0, 0}, {0, 1}},
        {{-1, 0, 0}, {1, 0}},
        {{0, 0, -1}, {1, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(walk_all(*controller, 0, &origin, &c.along), c.met) << c.along.x << " " << c.along.z;
    EXPECT_EQ(walk_all(*controller, 0), (std::vector<uint32_t>{0, 1}));
}

// Near-first from the camera, each prepare taking 8 ms of the 20 ms budget:
// the nearest items are prepared with time left, the rest see the budget
// spent. An item outside the box of its own view class is passed over.
TEST_F(kdop_tree, segment_prepare_spends_the_budget_nearest_first)
{
    see_everything();
    std::vector<test_item_u*> items;
    for (int i = 4; i >= 0; --i) {
        const float z = -10.0f * float(i + 1);
        items.push_back(add_item({-1, 0, z - 1}, {1, 1, z + 1}));
        items.back()->cost_us = 8000;
    }
    // Stored class 2 is view class 1, whose box lies elsewhere.
    test_item_u* narrow = add_item({-1, 0, -3}, {1, 1, -2});
    narrow->set_stored_view_class(2);
    controller->visibility_boxes[1] = box_bounds({100, 100, 100}, {101, 101, 101});
    controller->rebuild_kdop_trees();

    for (int frame = 0; frame < 2; ++frame) {
        controller->pre_update();
        segment_prepare_visitor_t visitor(*controller, {0, 0, 0}, {0, 0, -1});
        walk(visitor, controller->tree(0).root());
        EXPECT_NEAR(controller->prepare_spent_ms, 40.0f, 1e-3f);
    }
    // items[4] is the nearest; the flags of both frames in order.
    const std::vector<bool> expected[5] = {{true, true}, {true, true}, {false, false}, {false, false},
                                           {false, false}};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(items[4 - i]->prepared, expected[4 - i]) << i;
    EXPECT_TRUE(narrow->prepared.empty());
}

TEST_F(kdop_tree, visibility_takes_the_class_box_cut_planes_and_the_visible_list)
{
    see_everything();
    controller->visibility_boxes[0] = box_bounds({-10, -10, -10}, {10, 10, 10});
    test_item_u* near = add_item({0, 0, 0}, {1, 1, 1}, KIT_sound, 1);
    test_item_u* far = add_item({50, 0, 0}, {51, 1, 1}, KIT_sound, 1);
    test_item_u* city = add_item({60, 0, 0}, {61, 1, 1}, KIT_city, 1);
    test_item_u* placed = add_item({2, 0, 0}, {3, 1, 1}, KIT_sound, 1);
    node_item_u* node = add_node({2, 0, 0});
    placed->attach_nodes(node, node);
    controller->rebuild_kdop_trees();

    for (int pass = 0; pass < 2; ++pass) {
        visibility_visitor_t visitor(*controller);
        walk(visitor, controller->tree(1).root());
    }
    EXPECT_EQ(controller->visible_items.count(), 3u);
    EXPECT_TRUE(near->runtime_flags & IRF_visible);
    EXPECT_FALSE(far->runtime_flags & IRF_visible);  // stored class 0: the class-0 box
    EXPECT_TRUE(city->runtime_flags & IRF_visible);  // cities: the class-2 box
    EXPECT_EQ(near->prepared.size(), 2u);

    // A live cut plane hides the item without nodes; the culled bit says so,
    // and cities are not asked.
    test_item_u* plane = add_item({0, 0, 0}, {1, 1, 1}, KIT_cut_plane, 2);
    controller->cut_planes.push_back(link_ptr_t<kdop_item_u>(plane));
    visibility_visitor_t visitor(*controller);
    walk(visitor, controller->tree(1).root());
    EXPECT_TRUE(near->runtime_flags & IRF_culled);
    EXPECT_EQ(near->prepared.size(), 2u);
    EXPECT_FALSE(placed->runtime_flags & IRF_culled);
    EXPECT_EQ(placed->prepared.size(), 3u);
    EXPECT_EQ(city->prepared.size(), 3u);
}

TEST_F(kdop_tree, cut_planes_cube_view_and_collision_visitors)
{
    see_everything();
    test_item_u* road = add_item({0, 0, 0}, {1, 1, 1}, KIT_road, 0);
    test_item_u* model = add_item({2, 0, 0}, {3, 1, 1}, KIT_model, 0);
    test_item_u* plane = add_item({0, 0, 0}, {5, 5, 5}, KIT_cut_plane, 2);
    controller->rebuild_kdop_trees();

    cut_plane_visitor_t cut_planes(*controller);
    walk(cut_planes, controller->tree(2).root());
    ASSERT_EQ(controller->cut_planes.count(), 1u);
    EXPECT_EQ(controller->cut_planes.first()->element.get(), plane);
    EXPECT_EQ(plane->prepared, std::vector<bool>{false});

    const kdop_bounds_t around = box_bounds({0, 0, 0}, {2, 1, 1});
    road_collision_visitor_t roads(*controller, around);
    walk(roads, controller->tree(0).root());
    EXPECT_EQ(road->collisions, 1);
    EXPECT_EQ(model->collisions, 0);
    collision_visitor_t all(*controller, around);
    walk(all, controller->tree(0).root());
    EXPECT_EQ(model->collisions, 1);

    const kdop_bounds_t cube = box_bounds({2.5f, 0, 0}, {4, 1, 1});
    cube_view_visitor_t cube_view(*controller, cube);
    walk(cube_view, controller->tree(0).root());
    EXPECT_EQ(model->prepared, std::vector<bool>{false});
    EXPECT_TRUE(road->prepared.empty());
    EXPECT_EQ(controller->visible_items.count(), 1u);
}

struct fake_texture_t {
    void project_onto_segment(segment_t* segment) { projected.push_back(segment); }
    std::vector<segment_t*> projected;
};

owner_ptr_ret_t<kdop_item_u> copy_as_model(kdop_item_u* source)
{
    owner_ptr_ret_t<test_item_u> copy = create_default_unit<test_item_u>();
    copy.get()->kind = KIT_model;
    copy.get()->bounds = source->bounds;
    return owner_ptr_ret_t<kdop_item_u>(static_cast<kdop_item_u*>(copy.take()));
}

TEST_F(kdop_tree, projected_textures_and_neighbour_copies)
{
    test_item_u* ready = add_item({0, 0, 0}, {1, 1, 1}, KIT_road, 0);
    test_item_u* building = add_item({0, 0, 0}, {4, 1, 1}, KIT_buildings, 0);
    test_item_u* model = add_item({3, 0, 0}, {4, 1, 1}, KIT_model, 0);
    segment_t ready_segment;
    segment_t unready_segment;
    ready_segment.flags = SEGF_ready;
    ready->segment = &ready_segment;
    model->segment = &unready_segment;
    controller->rebuild_kdop_trees();

    fake_texture_t texture;
    const kdop_bounds_t decal = box_bounds({0, 0, 0}, {5, 1, 1});
    projected_texture_visitor_t<fake_texture_t> projecting(*controller, decal, texture);
    walk(projecting, controller->tree(0).root());
    EXPECT_EQ(texture.projected, std::vector<segment_t*>{&ready_segment});

    // A neighbourhood takes copies of the items overlapping its item's
    // bounds widened by its reach: the road has no maker, the building item
    // itself is not copied, the far model only comes within a reach of 2.
    add_item({5.5f, 0, 0}, {6, 1, 1}, KIT_model, 0);
    controller->rebuild_kdop_trees();
    set_neighbour_copy_maker(KIT_model, copy_as_model);
    set_neighbour_copy_maker(KIT_buildings, copy_as_model);
    segment_neighbourhood_t around(*building, 0.0f);
    segment_neighbourhood_t wider(*building, 2.0f);
    set_neighbour_copy_maker(KIT_model, nullptr);
    set_neighbour_copy_maker(KIT_buildings, nullptr);
    ASSERT_EQ(around.neighbours.count(), 1u);
    EXPECT_EQ(around.neighbours.at(0)->bounds.minima[0], 3.0f);
    EXPECT_NE(around.neighbours.at(0), model);
    EXPECT_EQ(around.item, building);
    ASSERT_EQ(wider.neighbours.count(), 2u);
    EXPECT_FLOAT_EQ(wider.bounds.maxima[0], 6.0f);
    EXPECT_FLOAT_EQ(wider.bounds.minima[4], building->bounds.minima[4] - 2.0f);
}

// Nodes of roads (not terrain only) and prefabs whose first node continues
// an item backward; a node counts only when strictly closer than the best.
TEST_F(kdop_tree, nearest_node_of_connected_roads_and_prefabs)
{
    test_item_u* previous = add_item({-100, 0, -100}, {-99, 1, -99});
    const auto connected = [&](const vec3_t& a, const vec3_t& b, kdop_item_type_t kind) {
        node_item_u* start = add_node(a);
        node_item_u* end = add_node(b);
        start->backward_item.assign(previous);
        test_item_u* item = add_item({std::min(a.x, b.x), 0, std::min(a.z, b.z)},
                                     {std::max(a.x, b.x), 1, std::max(a.z, b.z)}, kind);
        item->attach_nodes(start, end);
        return item;
    };
    test_item_u* road = connected({0, 0, 0}, {10, 0, 0}, KIT_road);
    test_item_u* prefab = connected({12, 0, 0}, {20, 0, 0}, KIT_prefab);
    // A third node on the second one's spot: equally near, it never wins.
    node_item_u* twin = add_node({20, 0, 0});
    prefab->item_nodes.set_count(3);
    prefab->item_nodes[2].assign(twin);
    test_item_u* terrain = connected({9, 0, 1}, {9, 0, 30}, KIT_road);
    terrain->item_flags = 0x10000;
    test_item_u* loose = connected({11, 0, 0}, {11, 0, 30}, KIT_road);
    loose->get_node(0)->backward_item.reset();
    connected({10.5f, 0, 0}, {10.5f, 0, 5}, KIT_model);
    controller->rebuild_kdop_trees();

    const struct {
        vec3_t point;
        float radius;
        node_item_u* nearest;
    } cases[] = {
        {{10.9f, 0, 0}, 5, road->get_node(1)},
        {{11.2f, 0, 0}, 5, prefab->get_node(0)},
        {{19, 0, 0}, 5, prefab->get_node(1)},
        // The terrain road's node lies on the point; the road's nearest
        // node is beyond the radius's box.
        {{9, 0, 1}, 0.5f, nullptr},
        {{50, 0, 0}, 5, nullptr},
    };
    for (const auto& c : cases) {
        const int32_t point[3] = {metres_to_fixed(c.point.x), metres_to_fixed(c.point.y), metres_to_fixed(c.point.z)};
        EXPECT_EQ(controller->find_nearest_node(point, c.radius), c.nearest) << c.point.x;
    }
}

// A tree as deep as it has items (each split peels off the item farthest
// along x) outgrows the walk's own stack; the walk still meets every item
// once, in order.
TEST_F(kdop_tree, a_walk_through_a_tree_deeper_than_its_stack)
{
    constexpr uint32_t count = 300;
    box_tree_builder_t builder;
    builder.split_chooser = [](const box_tree_entry_t* entries, uint32_t n, const aabox_t&, void*, float& value,
                               int& axis) {
        axis = 0;
        value = entries[n - 1].centre.x - 0.5f;
        return true;
    };
    std::vector<uint32_t> expected;
    for (uint32_t i = 0; i < count; ++i) {
        add_item({float(i), 0, 0}, {float(i) + 0.5f, 1, 1});
        builder.add({i, {float(i) + 0.25f, 0.5f, 0.5f}, {float(i), 0, 0}, {float(i) + 0.5f, 1, 1}});
        expected.push_back(i);
    }
    box_tree_t tree;
    ASSERT_TRUE(builder.build(tree));
    const kdop_bounds_t everything = box_bounds({-1e6f, -1e6f, -1e6f}, {1e6f, 1e6f, 1e6f});
    listing_visitor_t visitor(*controller, everything);
    walk(visitor, tree.root());
    EXPECT_EQ(visitor.met, expected);
}

using kdop_tree_death = map_fixture;

TEST_F(kdop_tree_death, a_leaf_index_outside_the_item_array_ends_the_program)
{
    add_item({0, 0, 0}, {1, 1, 1});
    add_item({5, 0, 0}, {6, 1, 1});
    controller->rebuild_kdop_trees();
    controller->items.set_count(1);
    EXPECT_DEATH(walk_all(*controller, 0), "Index outside array boundaries.");
}

}  // namespace
}  // namespace zarel::test
