#include "gamesup/management/item/cut_plane_item.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <initializer_list>
#include <iterator>
#include <vector>

#include "../map_bytes.h"
#include "../map_test_support.h"
#include "gamesup/camera/core_camera.h"
#include "render/debug_lines.h"
#include "system/log.h"
#include "zlcore/zlutils/ufs/mem_file.h"

namespace zarel {
namespace {

using test::map_bytes_t;
using test::no_link;

class cut_plane_item : public test::map_fixture {
protected:
    // A cut plane in the controller's item array along new nodes at the
    // points (metres), its bounds and partition made.
    cut_plane_item_u* plane_along(const std::vector<vec3_t>& points)
    {
        owner_ptr_ret_t<cut_plane_item_u> made = create_default_unit<cut_plane_item_u>();
        cut_plane_item_u* plane = controller->append_item(made);
        for (const vec3_t& point : points) {
            const uint32_t k = plane->nodes.count();
            plane->nodes.set_count(k + 1);
            plane->nodes[k].assign(add_node(point));
        }
        plane->update_bounds(true);
        return plane;
    }
    cut_plane_item_u* plane_at(uint32_t index) { return static_cast<cut_plane_item_u*>(controller->items.at(index)); }
    bool load(const test::record_bytes_t& bytes)
    {
        auto file = bytes.file();
        return controller->load_map(file.get(), nullptr);
    }
};

// The positions are chosen so that every value lies far from the 0.5
// tolerance but the two that test it: 1/256 m and 2/256 m off the first
// splitter's line give 0.39 and 0.78 in its units (its length is 100 m).
TEST_F(cut_plane_item, the_partition_and_the_side_of_points)
{
    struct probe_t {
        vec3_t point;
        int32_t side;
    };
    const struct {
        const char* what;
        std::vector<vec3_t> chain;
        size_t bsp_nodes;
        std::vector<probe_t> probes;
    } cases[] = {
        {"a straight plane",
         {{0, 0, 0}, {100, 0, 0}},
         3,
         {{{50, 0, 10}, 1}, {{50, 0, -10}, -1}, {{-10, 0, 5}, 0}, {{110, 0, 5}, 0}, {{50, 800, 10}, 1}}},
        // The second segment lies on the first one's line and is dropped.
        {"three nodes in a line", {{0, 0, 0}, {50, 0, 0}, {100, 0, 0}}, 3, {{{75, 0, 10}, 1}, {{75, 0, -10}, -1}}},
        // Nothing is split; the inner corner and the outside differ.
        {"an L shape", {{0, 0, 0}, {100, 0, 0}, {100, 0, 100}}, 5, {{{90, 0, 10}, 1}, {{110, 0, -10}, -1}}},
        {"an end within 0.5 of the splitter", {{0, 0, 0}, {100, 0, 0}, {200, 0, 1.0f / 256}}, 3, {}},
        {"an end beyond 0.5 of the splitter", {{0, 0, 0}, {100, 0, 0}, {200, 0, 2.0f / 256}}, 5, {}},
        // The last segment is cut in two where it crosses the first line:
        // root, the front part (splitter, a splitter with two leaves, a
        // leaf), the back part (a splitter with two leaves).
        {"a segment across the splitter", {{0, 0, 0}, {100, 0, 0}, {50, 0, 10}, {50, 0, -10}}, 9, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cut_plane_item_u* plane = plane_along(c.chain);
        EXPECT_EQ(plane->bsp.size(), c.bsp_nodes);
        for (const probe_t& probe : c.probes)
            EXPECT_EQ(plane->point_side(probe.point), probe.side)
                << probe.point.x << ", " << probe.point.y << ", " << probe.point.z;
    }
}

// Along a convex arc every splitter leaves all the other segments on one
// side, so the partition's work grows with the square of the chain: a long
// one is refused with a line of ours, and then has no side.
TEST_F(cut_plane_item, a_chain_too_complex_to_partition_has_no_side)
{
    // 3 radians of a circle; the segments bend far beyond the tolerance.
    const auto arc = [](uint32_t count, float radius) {
        std::vector<vec3_t> points;
        for (uint32_t i = 0; i < count; ++i) {
            const float angle = 3.0f * float(i) / float(count);
            points.push_back({radius * std::cos(angle), 0.0f, radius * std::sin(angle)});
        }
        return points;
    };
    // A splitter and a leaf for each segment, and the last leaf.
    cut_plane_item_u* fitting = plane_along(arc(1000, 10000.0f));
    EXPECT_EQ(fitting->bsp.size(), 2 * 999u + 1);
    EXPECT_FALSE(log.has_prefix("[map] The cut plane"));
    cut_plane_item_u* refused = plane_along(arc(3000, 100000.0f));
    EXPECT_FALSE(refused->is_built());
    EXPECT_EQ(refused->point_side({0, 0, 0}), 0);
    EXPECT_TRUE(log.has("[map] The cut plane of 3000 nodes is too complex to partition; it hides only items "
                        "without nodes.",
                        LOG_ERROR));
}

// The wall stands from y -500 to 500 whatever the nodes' height, and
// reaches 250 m to both sides of the chain at its ends.
TEST_F(cut_plane_item, bounds_span_the_wall_and_reach_beside_the_ends)
{
    for (float height : {0.0f, 800.0f}) {
        SCOPED_TRACE(height);
        const kdop_bounds_t& bounds = plane_along({{0, height, 0}, {100, height, 0}})->bounds;
        const float minima[3] = {0, -500, -250};
        const float maxima[3] = {100, 500, 250};
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_FLOAT_EQ(bounds.minima[axis], minima[axis]) << axis;
            EXPECT_FLOAT_EQ(bounds.maxima[axis], maxima[axis]) << axis;
        }
    }
}

// A chain of fewer than two nodes is never partitioned: it has no side, and
// its bounds are its nodes' wall.
TEST_F(cut_plane_item, a_chain_of_fewer_than_two_nodes_has_no_side)
{
    owner_ptr_t<core_camera_u> camera(create_default_unit<core_camera_u>());
    controller->set_active_camera(camera.get());
    for (const std::vector<vec3_t>& chain : {std::vector<vec3_t>{}, std::vector<vec3_t>{{3, 0, 4}}}) {
        SCOPED_TRACE(chain.size());
        cut_plane_item_u* plane = plane_along(chain);
        map_read_context_t context = read_context();
        plane->init_after_load(context);
        plane->prepare(false);
        plane->draw_editor(nullptr);
        EXPECT_FALSE(plane->is_built());
        EXPECT_EQ(plane->point_side({3, 0, 4}), 0);
        EXPECT_EQ(plane->camera_side, 0);
        EXPECT_EQ(lines_vertex_count(), 0u);
        if (!chain.empty()) {
            EXPECT_EQ(plane->bounds.minima[0], 3.0f);
            EXPECT_EQ(plane->bounds.maxima[2], 4.0f);
            EXPECT_EQ(plane->bounds.minima[1], -500.0f);
        }
    }
}

TEST_F(cut_plane_item, prepare_takes_the_side_of_the_camera)
{
    cut_plane_item_u* plane = plane_along({{0, 0, 0}, {100, 0, 0}});
    EXPECT_EQ(plane->camera_side, -1);
    owner_ptr_t<core_camera_u> camera(create_default_unit<core_camera_u>());
    controller->set_active_camera(camera.get());
    const struct {
        vec3_t at;
        int32_t side;
    } cases[] = {{{50, 3, 10}, 1}, {{50, 3, -10}, -1}, {{-10, 0, 5}, 0}};
    for (const auto& c : cases) {
        camera->world_position = c.at;
        plane->prepare(true);
        EXPECT_EQ(plane->camera_side, c.side) << c.at.x << ", " << c.at.z;
    }
}

// The controller's node indices in chain order after the header.
TEST_F(cut_plane_item, a_saved_plane_writes_its_node_indices)
{
    for (int i = 0; i < 10; ++i)
        add_node({float(i), 0, 0});
    owner_ptr_t<cut_plane_item_u> plane(create_default_unit<cut_plane_item_u>());
    for (uint32_t index : {4u, 5u, 9u}) {
        const uint32_t k = plane->nodes.count();
        plane->nodes.set_count(k + 1);
        plane->nodes[k].assign(controller->nodes.at(index));
    }
    plane->bounds = test::box_bounds({-1, -2, -3}, {4, 5, 6});
    plane->item_flags = 0x20;
    plane->set_stored_view_class(1);
    mem_file_t file;
    ASSERT_TRUE(plane->save(&file, map_write_context_t(*controller)));
    map_bytes_t expected;
    expected.item(KIT_cut_plane, {4, 5, 9}, {-1, -2, -3}, {4, 5, 6});
    EXPECT_EQ(test::file_bytes(file), expected.bytes);
}

// Three nodes, one cut plane over the given node indices.
map_bytes_t map_with_plane(std::initializer_list<uint32_t> indices)
{
    map_bytes_t map;
    map.header(609, 3, 1).item(KIT_cut_plane, indices);
    map.node(609, {0, 0, 0}, 0, no_link).node(609, {25600, 0, 0}, no_link, no_link);
    map.node(609, {25600, 0, 25600}, no_link, no_link).tail(609);
    return map;
}

// Negative indices name no node; an index outside the map's nodes or a
// count the file cannot hold fails the load, with no end of the program.
TEST_F(cut_plane_item, records_load_with_their_chains)
{
    map_bytes_t short_chain;
    short_chain.header(609, 0, 1);
    short_chain.u32(KIT_cut_plane).f32s({0, 0, 0, 0, 0, 1, 1, 1, 1, 1}).u32(0).u8(0);
    short_chain.u32(0x40000000).u32(no_link).u32(no_link);
    const struct {
        const char* what;
        map_bytes_t bytes;
        bool loads;
        std::vector<uint32_t> chain;
        const char* error;
    } cases[] = {
        {"no nodes", map_with_plane({}), true, {}, nullptr},
        {"one node", map_with_plane({1}), true, {1}, nullptr},
        {"a negative index", map_with_plane({0, no_link, 0xFFFFFFFE, 2}), true, {0, 2}, nullptr},
        {"several nodes", map_with_plane({0, 1, 2}), true, {0, 1, 2}, nullptr},
        {"an index outside the nodes", map_with_plane({0, 3}), false, {},
         "[map] Node index 3 outside the map's 3 nodes."},
        {"a count the file cannot hold", short_chain, false, {}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        controller->clear_map();
        log.messages.clear();
        ASSERT_EQ(load(c.bytes), c.loads);
        if (c.error) {
            EXPECT_TRUE(log.has(c.error, LOG_ERROR));
        }
        if (!c.loads)
            continue;
        cut_plane_item_u* plane = plane_at(0);
        ASSERT_EQ(plane->get_node_count(), c.chain.size());
        for (uint32_t i = 0; i < c.chain.size(); ++i)
            EXPECT_EQ(plane->get_node(i), controller->nodes.at(c.chain[i])) << i;
        EXPECT_EQ(plane->is_built(), c.chain.size() >= 2);
        EXPECT_NE(controller->tree(2).root(), nullptr);
    }
}

// A loaded plane saved and read again is the same record; its partition is
// made again after the load.
TEST_F(cut_plane_item, a_plane_read_back_from_its_own_save_is_unchanged)
{
    ASSERT_TRUE(load(map_with_plane({0, no_link, 1, 2})));
    mem_file_t first;
    ASSERT_TRUE(controller->save_map(&first));
    controller->clear_map();
    first.set_position(0);
    ASSERT_TRUE(controller->load_map(&first, nullptr));
    EXPECT_EQ(plane_at(0)->get_node_count(), 3u);
    EXPECT_EQ(plane_at(0)->point_side({90, 0, 10}), 1);
    mem_file_t second;
    ASSERT_TRUE(controller->save_map(&second));
    EXPECT_EQ(test::file_bytes(second), test::file_bytes(first));
}

// The editor's new plane: its start node and a node of its own 10 m along
// x, made there even where a node already stands, and kept inside the map's
// fixed-point range at its edge.
TEST_F(cut_plane_item, attaching_makes_the_second_node_beside_the_first)
{
    const struct {
        vec3_t start;
        int32_t second_x;
    } cases[] = {{{1000, 5, -20}, 1010 * 256}, {{8388607.0f, 5, -20}, INT32_MAX}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start.x);
        node_item_u* start = add_node(c.start);
        node_item_u* standing = add_node(c.start + vec3_t{10, 0, 0});
        const uint32_t nodes_before = controller->nodes.count();
        owner_ptr_ret_t<cut_plane_item_u> made = create_default_unit<cut_plane_item_u>();
        cut_plane_item_u* plane = controller->append_item(made);
        plane->attach_nodes(start, standing);
        ASSERT_EQ(plane->get_node_count(), 2u);
        ASSERT_EQ(controller->nodes.count(), nodes_before + 1);
        node_item_u* second = plane->get_node(1);
        EXPECT_EQ(plane->get_node(0), start);
        EXPECT_EQ(second, controller->nodes.at(nodes_before));
        EXPECT_EQ(second->node_index(), nodes_before);
        EXPECT_EQ(second->position[0], c.second_x);
        EXPECT_EQ(second->position[1], start->position[1]);
        EXPECT_EQ(second->position[2], start->position[2]);
        EXPECT_EQ(start->flags & 1, 1u);
        EXPECT_EQ(start->forward_item.get(), plane);
        EXPECT_EQ(second->forward_item.get(), plane);
        start->forward_item.reset();
        second->forward_item.reset();
    }
}

// The chain in one colour, a 1000 m line across each end in another, at
// the end node's height.
TEST_F(cut_plane_item, the_editor_draws_the_chain_and_its_ends)
{
    lines_draw();
    plane_along({{0, 2, 0}, {100, 2, 0}})->draw_editor(nullptr);
    const struct {
        vec3_t at;
        uint32_t colour;
    } expected[] = {
        {{0, 2, 0}, 0xff00efff},   {{100, 2, 0}, 0xff00efff},  {{0, 2, -500}, 0xffe0efff},
        {{0, 2, 500}, 0xffe0efff}, {{100, 2, 500}, 0xffe0efff}, {{100, 2, -500}, 0xffe0efff},
    };
    ASSERT_EQ(lines_vertex_count(), std::size(expected));
    for (uint32_t i = 0; i < std::size(expected); ++i) {
        const gfx_line_vertex_t v = lines_vertex(i);
        EXPECT_EQ((vec3_t{v.x, v.y, v.z}), expected[i].at) << i;
        EXPECT_EQ(v.color, expected[i].colour) << i;
    }
    lines_draw();
}

TEST_F(cut_plane_item, copies_take_flags_and_view_class_from_their_own_kind)
{
    owner_ptr_t<cut_plane_item_u> source(create_default_unit<cut_plane_item_u>());
    owner_ptr_t<cut_plane_item_u> copy(create_default_unit<cut_plane_item_u>());
    test::test_item_u* road = add_item({0, 0, 0}, {1, 1, 1});
    road->item_flags = 0x77;
    source->item_flags = 0x20;
    source->set_stored_view_class(3);
    source->set_item_index(12);
    copy->set_item_index(4);
    copy->copy_properties(road);
    EXPECT_EQ(copy->item_flags, 0u);
    copy->copy_properties(source.get());
    EXPECT_EQ(copy->item_flags, 0x20u);
    EXPECT_EQ(copy->stored_view_class(), 3u);
    EXPECT_EQ(copy->item_index(), 4u);
}

TEST_F(cut_plane_item, the_item_answers_as_a_cut_plane)
{
    owner_ptr_t<cut_plane_item_u> plane(create_default_unit<cut_plane_item_u>());
    EXPECT_EQ(plane->get_type(), KIT_cut_plane);
    EXPECT_STREQ(plane->get_type_name(), "Cut plane");
    EXPECT_EQ(plane->get_tree_index(), 2u);
    EXPECT_EQ(plane->get_segment(), nullptr);
    EXPECT_TRUE(plane->segment_ready());
    EXPECT_EQ(plane->edit_properties(true), -1);
    EXPECT_EQ(plane->edit_properties(false), 0);
    plane->nodes.set_count(1);
    node_item_u* node = add_node({1, 2, 3});
    plane->set_node(0, node);
    EXPECT_EQ(plane->get_node(0), node);
}

}  // namespace
}  // namespace zarel
