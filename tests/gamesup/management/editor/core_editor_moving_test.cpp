// Moving and turning the selection: groups of prefabs, grid steps, the
// quarter turn and the drop to the ground.
#include <gtest/gtest.h>

#include <array>

#include "editor_graph_fixture.h"
#include "zlcore/math/quat.h"

namespace zarel {
namespace {

using moving = test::editor_graph;
using cells_t = std::array<int32_t, 3>;

TEST(lerp_position, blends_to_a_sixteenth_of_a_metre_with_arithmetic_shifts)
{
    const int32_t a[3] = {-256, -1, 0};
    const int32_t b[3] = {256, 17, -33};
    const struct {
        int32_t w;
        cells_t expected;
    } cases[] = {
        {128, {0, 0, -24}},      // 8 x (b >> 4) + 8 x (a >> 4); -1 >> 4 is -1
        {0, {-256, -16, 0}},     // 16 x (a >> 4)
        {256, {256, 16, -48}},   // 16 x (b >> 4)
    };
    for (const auto& c : cases) {
        int32_t out[3];
        lerp_position(a, b, c.w, out);
        EXPECT_EQ((cells_t{out[0], out[1], out[2]}), c.expected) << c.w;
    }
}

// The grid shift moves each prefab group once: two nodes of one prefab
// selected move it by one step, a prefab sharing a node with another pulls
// that one along, a road's end moves alone, and 1 cm is 2 cells.
TEST_F(moving, a_shift_moves_each_prefab_group_once)
{
    node_item_u* p[3] = {node(0.0f, 0.0f), node(10.0f, 0.0f), node(0.0f, 10.0f)};
    node_item_u* q[2] = {node(20.0f, 0.0f), node(20.0f, 10.0f)};
    prefab_on({p[0], p[1], p[2]});
    prefab_on({p[1], q[0], q[1]});
    node_item_u* road_start = node(100.0f, 0.0f);
    node_item_u* road_end = node(110.0f, 0.0f);
    road_of(road_start, road_end, 10.0f);

    editor->select_node(p[0]);
    editor->select_node(p[2]);
    editor->select_node(road_end);
    editor->nudge_selection(1, -1);
    EXPECT_EQ(cells(p[0]), (cells_t{256, 0, -256}));
    EXPECT_EQ(cells(p[1]), (cells_t{2816, 0, -256}));
    EXPECT_EQ(cells(q[1]), (cells_t{5376, 0, 2304}));
    EXPECT_EQ(cells(road_end), (cells_t{28416, 0, -256}));
    EXPECT_EQ(cells(road_start), (cells_t{25600, 0, 0}));
    for (uint32_t i = 0; i < controller->nodes.count(); ++i)
        EXPECT_EQ(controller->nodes.at(i)->flags & 0x80000000u, 0u);

    editor->top_camera->grid_step = 0.01f;
    editor->clear_selection();
    editor->select_node(road_start);
    editor->nudge_selection(-1, 0);
    EXPECT_EQ(cells(road_start), (cells_t{25598, 0, 0}));
}

// Raising moves the group up by the step with the quick update and
// remembers the height; the release leaves the last node's height.
TEST_F(moving, raising_moves_the_group_and_keeps_the_new_height)
{
    node_item_u* a = node(0.0f, 0.0f, 1.0f);
    node_item_u* b = node(10.0f, 0.0f, 1.0f);
    prefab_on({a, b});
    editor->select_node(a);
    editor->select_node(b);
    editor->top_camera->grid_step = 0.5f;
    editor->raise_selection(true);
    EXPECT_EQ(a->position[1], 384);
    EXPECT_EQ(b->position[1], 384);
    EXPECT_FLOAT_EQ(editor->new_node_height, 1.5f);
    editor->raise_selection(false);
    editor->raise_selection(false);
    editor->finish_vertical_move();
    EXPECT_EQ(b->position[1], 128);
    EXPECT_FLOAT_EQ(editor->new_node_height, 0.5f);
}

// A chain of prefabs as long as a map's is walked without recursion.
TEST_F(moving, a_long_chain_of_prefabs_moves_as_one_group)
{
    constexpr int chain = 20000;
    node_item_u* previous = node(0.0f, 0.0f);
    for (int i = 1; i <= chain; ++i) {
        node_item_u* next = node(float(i), 0.0f);
        test::test_item_u* link = add_item({0, 0, 0}, {1, 1, 1}, KIT_prefab);
        link->item_nodes.set_count(2);
        link->item_nodes[0].assign(previous);
        link->item_nodes[1].assign(next);
        if (!previous->forward_item.get())
            previous->forward_item.assign(link);
        else
            previous->backward_item.assign(link);
        next->forward_item.assign(link);
        previous = next;
    }
    const int32_t up[3] = {0, 256, 0};
    editor->mark_move_group(controller->nodes.at(0));
    editor->move_marked_nodes(up);
    EXPECT_EQ(controller->nodes.at(chain)->position[1], 256);
    EXPECT_EQ(controller->nodes.at(chain / 2)->position[1], 256);
}

// The quarter turn about the selection's centre: two nodes at 0 and 100 m
// turn about (12800, 0, 0) and their direction with them; one node alone
// does not turn.
TEST_F(moving, a_quarter_turn_turns_the_nodes_about_the_selections_centre)
{
    node_item_u* a = node(0.0f, 0.0f);
    node_item_u* b = node(100.0f, 0.0f);
    a->direction = {1.0f, 0.0f, 0.0f};
    editor->select_node(a);
    EXPECT_FALSE(editor->rotate_selection_quarter());
    EXPECT_EQ(cells(a), (cells_t{0, 0, 0}));
    editor->select_node(b);
    EXPECT_TRUE(editor->rotate_selection_quarter());
    EXPECT_EQ(cells(a), (cells_t{12800, 0, -12800}));
    EXPECT_EQ(cells(b), (cells_t{12800, 0, 12800}));
    EXPECT_FLOAT_EQ(a->direction.x, 0.0f);
    EXPECT_FLOAT_EQ(a->direction.z, 1.0f);
    EXPECT_TRUE(editor->modified);
}

// Whole prefabs turn once each, their headings a quarter less (wrapping in
// 16 bits); a node two turned prefabs share turns once; a model turns its
// heading with its node.
TEST_F(moving, turned_prefabs_and_their_shared_node_turn_once)
{
    node_item_u* p[3] = {node(0.0f, 0.0f), node(10.0f, 0.0f), node(0.0f, 10.0f)};
    node_item_u* q[2] = {node(20.0f, 0.0f), node(20.0f, 10.0f)};
    core_prefab_item_u* first = prefab_on({p[0], p[1], p[2]});
    core_prefab_item_u* second = prefab_on({p[1], q[0], q[1]});
    node_item_u* at_model = node(10.0f, 20.0f);
    model_item_u* model = model_on(at_model);
    model->rotation.y = 45.0f;
    first->rotation_2 = -32700;
    second->rotation_2 = 30;
    std::vector<cells_t> before;
    for (uint32_t i = 0; i < controller->nodes.count(); ++i) {
        node_item_u* n = controller->nodes.at(i);
        before.push_back(cells(n));
        editor->select_node(n);
    }

    ASSERT_TRUE(editor->rotate_selection_quarter());
    EXPECT_EQ(first->rotation_2, int16_t(32746));
    EXPECT_EQ(second->rotation_2, -60);
    EXPECT_FLOAT_EQ(model->rotation.y, -45.0f);
    // The box runs from (0, 0) to (20, 20) m: the centre is (2560, 0, 2560).
    for (uint32_t i = 0; i < controller->nodes.count(); ++i) {
        const cells_t& was = before[i];
        const cells_t turned{2560 - (was[2] - 2560), was[1], 2560 + (was[0] - 2560)};
        EXPECT_EQ(cells(controller->nodes.at(i)), turned) << i;
        EXPECT_EQ(controller->nodes.at(i)->flags & 0x80000000u, 0u);
    }
}

// A turn step turns each selected node's item about its axis, the angle
// steps in heading, pitch, roll order; a node without an item is passed.
// The start placement turns by the editor data's speed about the vertical.
TEST_F(moving, turn_steps_turn_the_items_on_selected_nodes_and_the_start_turns_about_the_vertical)
{
    node_item_u* bare = node(0.0f, 0.0f);
    node_item_u* at_model = node(10.0f, 0.0f);
    model_item_u* model = model_on(at_model);
    model->rotation = {0.0f, 45.0f, 0.0f};
    editor->select_node(bare);
    editor->select_node(at_model);
    editor->turn_selected_items({0.0f, 1.0f, 0.0f}, false);
    editor->turn_selected_items({1.0f, 0.0f, 0.0f}, true);
    editor->finish_turn();
    EXPECT_FLOAT_EQ(model->rotation.x, 1.0f);
    EXPECT_FLOAT_EQ(model->rotation.y, 44.0f);
    EXPECT_FLOAT_EQ(model->rotation.z, 0.0f);
    EXPECT_EQ(cells(bare), (cells_t{0, 0, 0}));

    for (float direction : {1.0f, 1.0f, -1.0f})
        editor->turn_start_placement(direction);
    const vec3_t angles = quat_to_euler_degrees(controller->start_placement.orientation);
    EXPECT_NEAR(angles.x, 1.0f, 1e-3f);
    EXPECT_NEAR(angles.y, 0.0f, 1e-3f);
    EXPECT_EQ(controller->start_placement.position, (vec3_t{0.0f, 0.0f, 0.0f}));
}

// Without ground under them the nodes keep their heights, each miss named
// by its node's index.
TEST_F(moving, a_node_without_ground_keeps_its_height)
{
    node_item_u* a = node(0.0f, 0.0f, 3.0f);
    node_item_u* b = node(10.0f, 0.0f, 4.0f);
    editor->select_node(b);
    editor->select_node(a);
    log.messages.clear();
    editor->drop_selection_to_ground();
    EXPECT_EQ(a->position[1], 768);
    EXPECT_TRUE(log.has(" Ray test failed ! ( 1 )", LOG_ERROR));
    EXPECT_TRUE(log.has(" Ray test failed ! ( 0 )", LOG_ERROR));
}

}  // namespace
}  // namespace zarel
