// The linkage rules, joining, splitting and the repairing check, on small
// graphs built in memory.
#include <gtest/gtest.h>

#include <cmath>

#include "editor_graph_fixture.h"

namespace zarel {
namespace {

using linkage = test::editor_graph;

// A new item needs more than 2.5 m: exactly 2.5 m (640 cells) is refused, a
// cell more is taken. A node that already ends a road ends no other.
TEST_F(linkage, an_item_ends_only_beyond_the_minimum_length_and_never_at_a_road_end)
{
    node_item_u* start = node(0.0f, 0.0f);
    editor->chain_node.assign(start);
    const struct {
        int32_t cells_z;
        bool accepted;
    } cases[] = {{640, false}, {641, true}, {-641, true}, {0, false}};
    for (const auto& c : cases) {
        node_item_u* end = node(0.0f, 0.0f);
        end->position[2] = c.cells_z;
        EXPECT_EQ(editor->can_end_at_node(end), c.accepted) << c.cells_z;
    }

    node_item_u* a = node(10.0f, 0.0f);
    node_item_u* b = node(20.0f, 0.0f);
    road_of(a, b, 10.0f);
    log.messages.clear();
    EXPECT_FALSE(editor->can_end_at_node(b));
    EXPECT_TRUE(log.has_prefix("item cannot end at this node."));
    editor->chain_node.reset();
    EXPECT_FALSE(editor->can_end_at_node(node(50.0f, 0.0f)));
}

// A node full on both sides says so in its own words, even when no item
// starts there; a node some item starts at refuses with the other text.
TEST_F(linkage, an_item_begins_only_at_a_node_with_room)
{
    node_item_u* a = node(0.0f, 0.0f);
    node_item_u* b = node(10.0f, 0.0f);
    node_item_u* c = node(20.0f, 0.0f);
    road_of(a, b, 10.0f);
    road_of(b, c, 10.0f);
    b->flags = 0;
    EXPECT_FALSE(editor->can_begin_at_node(nullptr));
    log.messages.clear();
    EXPECT_FALSE(editor->can_begin_at_node(b));
    EXPECT_TRUE(log.has_prefix("item cannot begins at this node."));
    log.messages.clear();
    EXPECT_FALSE(editor->can_begin_at_node(a));
    EXPECT_TRUE(log.has_prefix("item cannot begin at this node."));
    EXPECT_TRUE(editor->can_begin_at_node(c));
}

// The join table: two start nodes never, two road ends never, a start node
// dropped onto a road's end goes into it, the end node taking its road.
TEST_F(linkage, a_start_node_joins_a_road_end_and_two_starts_or_two_ends_never_join)
{
    node_item_u* a = node(0.0f, 0.0f);
    node_item_u* b = node(10.0f, 0.0f);
    node_item_u* c = node(10.0f, 0.1f);
    node_item_u* d = node(20.0f, 0.0f);
    core_road_item_u* first = road_of(a, b, 10.0f);
    core_road_item_u* second = road_of(c, d, 10.0f);
    node_item_u* e = node(30.0f, 0.0f);
    node_item_u* f = node(40.0f, 0.0f);
    road_of(e, f, 10.0f);

    EXPECT_FALSE(editor->try_join_nodes(c, a));  // two starts
    EXPECT_FALSE(editor->try_join_nodes(b, d));  // two road ends
    EXPECT_FALSE(editor->try_join_nodes(b, f));
    EXPECT_EQ(controller->nodes.count(), 6u);

    EXPECT_EQ(editor->find_coincident_node(c), b);
    EXPECT_TRUE(editor->try_join_nodes(c, b));
    EXPECT_EQ(controller->nodes.count(), 5u);
    EXPECT_EQ(second->start_node(), b);
    EXPECT_EQ(b->forward_item.get(), second);
    EXPECT_EQ(b->backward_item.get(), first);
    EXPECT_TRUE(b->flags & 1);
    EXPECT_EQ(boxes_shown(), 0u);
}

// A road's end dragged onto its own start: the two nodes stay apart.
TEST_F(linkage, snapping_a_road_end_onto_its_own_start_changes_nothing)
{
    node_item_u* a = node(0.0f, 0.0f);
    node_item_u* b = node(10.0f, 0.0f);
    core_road_item_u* only = road_of(a, b, 10.0f);
    b->position[0] = a->position[0];
    editor->snap_node(b);
    EXPECT_EQ(controller->nodes.count(), 2u);
    EXPECT_EQ(only->start_node(), a);
    EXPECT_EQ(only->end_node(), b);
}

// A join that meets a broken link shows its warning and stops with the map
// as it was: the source node stays, with its links.
TEST_F(linkage, a_join_over_a_broken_link_warns_and_leaves_the_map_alone)
{
    node_item_u* a = node(0.0f, 0.0f);
    node_item_u* b = node(10.0f, 0.0f);
    core_road_item_u* only = road_of(a, b, 10.0f);
    node_item_u* free_node = node(10.0f, 0.0f);
    EXPECT_FALSE(editor->join_nodes(b, free_node));
    ASSERT_EQ(boxes_shown(), 1u);
    EXPECT_EQ(boxes.boxes[0].caption, "Editor");
    EXPECT_EQ(boxes.boxes[0].text,
              "[core_editor_u::join_nodes()] Error detected, expect a crash (target_node->backward_item == NULL)");
    EXPECT_EQ(controller->nodes.count(), 3u);
    EXPECT_EQ(only->end_node(), b);
    EXPECT_EQ(b->backward_item.get(), only);
    EXPECT_EQ(free_node->forward_item.get(), nullptr);
}

// A node shared by two roads: the backward road gets a node of its own at
// the same place, appended.
TEST_F(linkage, disconnecting_gives_the_backward_item_a_node_of_its_own)
{
    node_item_u* a = node(0.0f, 0.0f);
    node_item_u* b = node(10.0f, 0.0f);
    node_item_u* c = node(20.0f, 0.0f);
    core_road_item_u* first = road_of(a, b, 10.0f);
    core_road_item_u* second = road_of(b, c, 10.0f);
    editor->disconnect_node(b);
    ASSERT_EQ(controller->nodes.count(), 4u);
    node_item_u* split = controller->nodes.at(3);
    EXPECT_EQ(first->end_node(), split);
    EXPECT_EQ(split->backward_item.get(), first);
    EXPECT_EQ(cells(split), cells(b));
    EXPECT_EQ(b->backward_item.get(), nullptr);
    EXPECT_EQ(b->forward_item.get(), second);
    editor->disconnect_node(b);
    EXPECT_EQ(controller->nodes.count(), 4u);
}

// Pass 1: a road of exactly 2.5 m stays, shorter ones go with their
// message, and the road that moves into a deleted one's index is still
// examined; a selected start node leaves the selection with the dialog.
TEST_F(linkage, the_check_deletes_short_roads_and_examines_the_next_one)
{
    const float lengths[] = {2.5f, 2.0f, 1.0f, NAN, 3.0f};
    std::vector<core_road_item_u*> roads;
    for (int i = 0; i < 5; ++i)
        roads.push_back(road_of(node(20.0f * i, 0.0f), node(20.0f * i + 10.0f, 0.0f), lengths[i]));
    editor->select_node(roads[1]->start_node());
    editor->open_dialog(std::make_unique<editor_dialog_t>(100));
    log.messages.clear();
    editor->check_linkage();
    ASSERT_EQ(controller->items.count(), 3u);
    EXPECT_EQ(controller->items.at(0), roads[0]);
    EXPECT_EQ(controller->items.at(1), roads[3]);
    EXPECT_EQ(controller->items.at(2), roads[4]);
    EXPECT_EQ(logged("Road item # 1 is too small and will be deleted ..."), 2u);
    EXPECT_TRUE(editor->selection.empty());
    EXPECT_EQ(editor->dialog(), nullptr);
    // The deleted roads' nodes went in pass 3, and the rest are numbered
    // again.
    EXPECT_EQ(controller->nodes.count(), 6u);
    EXPECT_EQ(logged("Node 2 was orphaned and removed."), 4u);
    for (uint32_t m = 0; m < controller->nodes.count(); ++m)
        EXPECT_EQ(controller->nodes.at(m)->node_index(), m);
}

// Pass 2 deletes an item whose node does not link back through the item
// deletion: no list of the controller keeps it.
TEST_F(linkage, an_item_whose_node_does_not_link_back_leaves_every_list)
{
    node_item_u* a = node(0.0f, 0.0f);
    node_item_u* b = node(10.0f, 0.0f);
    core_road_item_u* broken = road_of(a, b, 10.0f);
    controller->add_active(broken);
    controller->add_visible(broken);
    b->backward_item.reset();
    log.messages.clear();
    editor->check_linkage();
    EXPECT_TRUE(log.has_prefix("Item 0 has inconsistent linkage"));
    EXPECT_EQ(controller->items.count(), 0u);
    EXPECT_EQ(controller->active_items.first(), nullptr);
    EXPECT_EQ(controller->visible_items.first(), nullptr);
    EXPECT_EQ(controller->nodes.count(), 0u);
}

// Pass 3: node 0 removed, the node that moves into index 0 is examined too;
// a node whose only item does not list it goes; with a second, consistent
// link it stays and the box is shown once.
TEST_F(linkage, the_node_pass_removes_orphans_and_wrongly_linked_nodes)
{
    node_item_u* orphan_0 = node(0.0f, 0.0f);
    node_item_u* orphan_1 = node(1.0f, 0.0f);
    (void)orphan_0;
    (void)orphan_1;
    node_item_u* a = node(10.0f, 0.0f);
    node_item_u* b = node(20.0f, 0.0f);
    core_road_item_u* listed = road_of(a, b, 10.0f);
    node_item_u* wrong = node(30.0f, 0.0f);
    wrong->backward_item.assign(listed);
    node_item_u* twice = node(40.0f, 0.0f);
    node_item_u* beyond = node(50.0f, 0.0f);
    road_of(twice, beyond, 10.0f);
    twice->backward_item.assign(listed);

    log.messages.clear();
    editor->check_linkage();
    EXPECT_EQ(logged("Node 0 was orphaned and removed."), 2u);
    EXPECT_TRUE(log.has_prefix("Node 2 was icorrectly connected and removed."));
    ASSERT_EQ(controller->nodes.count(), 4u);
    EXPECT_EQ(controller->nodes.at(2), twice);
    ASSERT_EQ(boxes_shown(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "node (2) <--> item linkage inconsistency !");
}

// A two-lane road between a one-lane and a three-lane road: one line and
// one box for each side. The neighbours are terrain strips, which are not
// examined themselves but are compared with.
TEST_F(linkage, a_road_between_roads_of_other_lane_counts_is_reported_on_both_sides)
{
    node_item_u* n[4] = {node(0.0f, 0.0f), node(10.0f, 0.0f), node(20.0f, 0.0f), node(30.0f, 0.0f)};
    core_road_item_u* previous = road_of(n[0], n[1], 10.0f, look(0.0f, 1));
    road_of(n[1], n[2], 10.0f);
    core_road_item_u* next = road_of(n[2], n[3], 10.0f, look(0.0f, 3));
    previous->item_flags |= ROAD_terrain_only;
    next->item_flags |= ROAD_terrain_only;
    log.messages.clear();
    editor->check_road_lanes();
    EXPECT_TRUE(log.has_prefix("Bad road item (1)!!! Burn it!! it has 2 lanes, but the prev item has 1!"));
    EXPECT_TRUE(log.has_prefix("Bad road item (1)!!! Burn it!! it has 2 lanes, but the next item has 3!"));
    ASSERT_EQ(boxes_shown(), 2u);
    EXPECT_EQ(boxes.boxes[1].text, "Wrong road look connection lane count doesn't match !");
    EXPECT_EQ(controller->items.count(), 3u);
}

}  // namespace
}  // namespace zarel
