/*
 * Exercises a tree of placements in which each node caches its world placement and recomputes it
 * on demand. Changing a local placement does not touch the caches: the changer calls invalidate(),
 * which marks the node and its descendants with a validity below 1, and update_world() later
 * refreshes a node after its ancestors. Relinking a node marks its subtree as well. The tests read
 * world values through a helper that updates first, and look at the cached fields directly when
 * they want to see what has not been recomputed.
 */
#include "zlcore/math/placement_node.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "math_expect.h"
#include "zlcore/math/quat.h"

namespace zarel {
namespace {

using testing::expect_quat_near;
using testing::expect_vec3_near;

const quat_t quarter_turn_about_y = quat_from_axis_angle({0, 1, 0}, std::numbers::pi_v<float> / 2);

// Reads the way a user of the tree must: refresh if marked, then use the cache. The result refers
// to the node's own cache, so a later update of that node changes what the caller sees.
const placement_t& world_of(placement_node_t& node)
{
    if (node.validity < 1)
        node.update_world();
    return node.world_placement;
}

// root -> a -> b, and c a second child of the root.
struct hierarchy : ::testing::Test {
    placement_node_t root, a, b, c;
    void SetUp() override
    {
        a.set_parent(&root);
        b.set_parent(&a);
        c.set_parent(&root);
        // With no rotations the world positions are plain sums: a is at (1, 2, 0), b at (1, 2, 3)
        // and c at (1, 0, 0).
        root.local_placement.position = {1, 0, 0};
        a.local_placement.position = {0, 2, 0};
        b.local_placement.position = {0, 0, 3};
        root.invalidate();  // a changed local placement is announced by its changer
        // Reading b also refreshes the root and a, but c is on another branch and needs its own
        // read. Each test then starts with four valid nodes.
        world_of(b);
        world_of(c);
    }
};

TEST(placement_node, starts_as_a_valid_identity_root)
{
    placement_node_t n;
    EXPECT_EQ(n.validity, 1);
    EXPECT_EQ(n.parent, nullptr);
    EXPECT_EQ(n.first_child, nullptr);
    EXPECT_EQ(n.next_sibling, nullptr);
    expect_vec3_near(n.world_placement.position, {0, 0, 0});
    expect_quat_near(n.world_placement.orientation, {1, 0, 0, 0});
    // Indices 0, 5, 10 and 15 are the diagonal, so this is the identity matrix.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(n.matrix[i], i % 5 == 0 ? 1.0f : 0.0f);
}

TEST(placement_node, child_follows_a_turned_and_moved_parent)
{
    placement_node_t parent, child;
    child.set_parent(&parent);
    parent.local_placement = {{10, 0, 0}, quarter_turn_about_y};
    parent.invalidate();
    // No invalidate() is needed after this change because the child is still marked from being
    // linked and has not been read since. The parent's quarter turn takes (0, 0, -1) to (-1, 0,
    // 0), and adding (10, 0, 0) gives (9, 0, 0).
    child.local_placement.position = {0, 0, -1};
    expect_vec3_near(world_of(child).position, {9, 0, 0});
    expect_quat_near(world_of(child).orientation, quarter_turn_about_y);
}

TEST_F(hierarchy, moving_the_root_updates_descendants_only_when_read)
{
    expect_vec3_near(b.world_placement.position, {1, 2, 3});
    root.local_placement.position = {5, 0, 0};
    root.invalidate();
    EXPECT_LT(a.validity, 1);
    EXPECT_LT(b.validity, 1);
    EXPECT_LT(c.validity, 1);
    // Nothing recomputed yet: the caches still hold the old placements.
    expect_vec3_near(a.world_placement.position, {1, 2, 0});

    b.update_world();  // brings the root and a up to date first
    EXPECT_EQ(root.validity, 1);
    EXPECT_EQ(a.validity, 1);
    expect_vec3_near(a.world_placement.position, {5, 2, 0});
    expect_vec3_near(b.world_placement.position, {5, 2, 3});
    // c was not read: still invalid and still the old cache.
    EXPECT_LT(c.validity, 1);
    expect_vec3_near(c.world_placement.position, {1, 0, 0});
    expect_vec3_near(world_of(c).position, {5, 0, 0});
}

TEST_F(hierarchy, invalidating_an_invalid_node_leaves_its_subtree_alone)
{
    a.validity = 0;  // breaks the invariant on purpose: b is still valid
    // The walk stops at a node that is already marked, relying on the rule that nothing below an
    // invalid node is valid. Setting validity by hand broke that rule, so b keeps its 1.
    a.invalidate();
    EXPECT_EQ(b.validity, 1);
    // The operations that change the hierarchy mark the whole subtree anyway.
    a.set_parent(&root);
    EXPECT_LT(b.validity, 1);
}

TEST_F(hierarchy, set_parent_to_the_present_parent_only_marks)
{
    ASSERT_EQ(root.first_child, &c);  // newest first
    ASSERT_EQ(c.next_sibling, &a);
    // A real relink would put a at the head of the root's list. Here the order c, a must survive,
    // and the sibling c must not be marked.
    a.set_parent(&root);
    EXPECT_EQ(root.first_child, &c);
    EXPECT_EQ(c.next_sibling, &a);
    EXPECT_EQ(a.next_sibling, nullptr);
    EXPECT_LT(a.validity, 1);
    EXPECT_LT(b.validity, 1);
    EXPECT_EQ(c.validity, 1);
}

TEST_F(hierarchy, moving_a_node_unlinks_it_from_the_old_parent)
{
    // b keeps its local (0, 0, 3) and now adds it to c's (1, 0, 0), which gives (1, 0, 3).
    b.set_parent(&c);
    EXPECT_EQ(a.first_child, nullptr);
    EXPECT_EQ(c.first_child, &b);
    EXPECT_EQ(b.parent, &c);
    expect_vec3_near(world_of(b).position, {1, 0, 3});

    // a is the last child, after c, so unlinking it has to clear c's next_sibling while the root's
    // first_child stays.
    a.unlink_from_parent();
    EXPECT_EQ(root.first_child, &c);
    EXPECT_EQ(c.next_sibling, nullptr);
    EXPECT_EQ(a.parent, nullptr);
    // A null parent turns b into a root, so its world position is its local one.
    b.set_parent(nullptr);
    EXPECT_EQ(c.first_child, nullptr);
    expect_vec3_near(world_of(b).position, {0, 0, 3});
}

TEST(placement_node, detach_makes_the_children_roots)
{
    placement_node_t top, middle, first, second;
    middle.set_parent(&top);
    first.set_parent(&middle);
    second.set_parent(&middle);
    top.local_placement.position = {100, 0, 0};
    first.local_placement.position = {1, 0, 0};
    second.local_placement = {{0, 2, 0}, quarter_turn_about_y};
    // Both children are made valid first, so the marks checked after detach() can only come from
    // detach() itself.
    world_of(first);
    world_of(second);

    middle.detach();
    EXPECT_EQ(top.first_child, nullptr);
    EXPECT_EQ(middle.parent, nullptr);
    EXPECT_EQ(middle.first_child, nullptr);
    for (placement_node_t* child : {&first, &second}) {
        EXPECT_EQ(child->parent, nullptr);
        EXPECT_EQ(child->next_sibling, nullptr);
        EXPECT_LT(child->validity, 1);
        const placement_t& world = world_of(*child);
        expect_vec3_near(world.position, child->local_placement.position);
        expect_quat_near(world.orientation, child->local_placement.orientation);
    }
}

TEST(placement_node, set_world_placement_under_a_moved_parent_reproduces_it)
{
    placement_node_t parent, child, grandchild;
    child.set_parent(&parent);
    grandchild.set_parent(&child);
    parent.local_placement = {{3, -1, 7}, quat_from_axis_angle(vec3_t{1, 2, 0.5f}, 0.7f)};
    parent.invalidate();
    grandchild.local_placement.position = {0, 1, 0};

    const placement_t wanted{{-4, 5, 2}, quat_from_axis_angle(vec3_t{0, 1, 1}, -1.1f)};
    // The wanted world placement is converted to a local one relative to the parent, which is why
    // the parent must be current first. The child is only marked, and its world cache is rebuilt
    // from the new local placement at the next read.
    child.set_world_placement(wanted);
    EXPECT_EQ(parent.validity, 1);  // brought up to date to compute the local placement
    EXPECT_LT(child.validity, 1);
    EXPECT_LT(grandchild.validity, 1);
    const placement_t& world = world_of(child);
    expect_vec3_near(world.position, wanted.position, 1e-4f);
    expect_quat_near(world.orientation, wanted.orientation, 1e-5f);
    // The grandchild sits one unit up in the child's frame, so its offset must turn with the
    // wanted orientation before the position is added.
    expect_vec3_near(world_of(grandchild).position,
                     wanted.position + quat_rotate_vector(wanted.orientation, {0, 1, 0}), 1e-4f);

    placement_node_t root;
    // With no parent there is nothing to convert against, so the local position equals the wanted
    // world position.
    root.set_world_placement(wanted);
    expect_vec3_near(root.local_placement.position, wanted.position);
}

}  // namespace
}  // namespace zarel
