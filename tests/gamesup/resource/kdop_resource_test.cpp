/*
 * Builds small k-DOP trees, serialises them, puts the bytes under a path in a model world and
 * requests them back as kdop_u resources. The loaded block is then read through the static
 * accessors of kdop_u, and its size, node offsets, bounds and entries are compared with values
 * worked out by hand. The fixture keeps each successfully loaded item referenced until the test
 * ends, so the block under inspection stays owned. Further cases move a loaded block by
 * defragmentation and feed in cut or overly nested files, which must give null and a logged
 * reason.
 */
#include "gamesup/resource/kdop_resource.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gamesup/resource/kdop_tree_file.h"
#include "support/model_world.h"

namespace zarel {
namespace {

constexpr int error_level = 3;

// Copies as many floats as each list holds, so a list must not be longer than the node's array; an
// empty one leaves the node's initial bounds. The leaf flag is not set here because a new node
// already counts as a leaf.
kdop_tree_source_t leaf(std::initializer_list<float> min, std::initializer_list<float> max,
                        std::vector<uint32_t> entries)
{
    kdop_tree_source_t node;
    std::copy(min.begin(), min.end(), node.min);
    std::copy(max.begin(), max.end(), node.max);
    node.entries = std::move(entries);
    return node;
}

// The order of the arguments matters: the first subtree is written first and is found as child 1
// after loading, the second as child 0.
kdop_tree_source_t inner(kdop_tree_source_t first, kdop_tree_source_t second)
{
    kdop_tree_source_t node;
    node.leaf = false;
    node.children = {std::move(first), std::move(second)};
    return node;
}

// A failed write is recorded without stopping the test, so the bytes come back whatever the
// outcome.
std::vector<uint8_t> tree_bytes(const kdop_tree_source_t& root)
{
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(write_kdop_tree(root, bytes, error)) << error;
    return bytes;
}

class kdop_resource : public testing::Test {
protected:
    // Holds one reference on the loaded item, or answers null.
    kdop_u* load(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        world_.put(name, bytes);
        resource_request_t request;
        request.mode = 7;
        request.name = name.c_str();
        c_item_t* item = world_.manager().get_resource(request);
        if (!item)
            return nullptr;
        // Recorded before the type check, so the reference is given back even when that
        // expectation fails.
        held_.push_back(item);
        EXPECT_EQ(item->unit->get_descriptor(), &kdop_u::descriptor);
        return static_cast<kdop_u*>(item->unit);
    }
    void TearDown() override
    {
        // Runs before the fixture's members are destroyed, while the world that made the items
        // still exists.
        for (c_item_t* item : held_)
            item->release_reference();
    }

    test::model_world_t world_{2u << 20};
    std::vector<c_item_t*> held_;
};

// One leaf: one block of the record, the padded count and the entries; an
// empty leaf still keeps its count. The file's z axis is turned over.
TEST_F(kdop_resource, a_single_leaf_is_one_block)
{
    for (const std::vector<uint32_t>& entries : {std::vector<uint32_t>{}, std::vector<uint32_t>{5, 6, 0xFFFFFFFFu}}) {
        // The entry count gives each of the two trees its own path: leaf0 and leaf3.
        const std::string name = "/tree/leaf" + std::to_string(entries.size()) + ".btr";
        kdop_u* tree = load(name, tree_bytes(leaf({0, 0, 1}, {2, 3, 5}, entries)));
        ASSERT_NE(tree, nullptr);
        EXPECT_EQ(tree->get_item()->data_size, kdop_leaf_size(uint32_t(entries.size())));
        // No entries give 60 bytes, three give 60 + 12 = 72.
        EXPECT_EQ(kdop_leaf_size(uint32_t(entries.size())), 60u + 4 * entries.size());
        const void* root = tree->get_root();
        ASSERT_NE(root, nullptr);
        EXPECT_TRUE(kdop_u::is_leaf(root));
        EXPECT_EQ(kdop_u::child(root, 1), nullptr);
        ASSERT_EQ(kdop_u::leaf_count(root), entries.size());
        for (uint32_t i = 0; i < entries.size(); ++i)
            EXPECT_EQ(kdop_u::leaf_entry(root, i), entries[i]);
        // Corners (0, 0, 1) and (2, 3, 5): z from -5 to -1.
        const kdop_bounds_t box = kdop_u::node_bounds(root);
        // Axes 3 and 4 match half of x + z and half of x - z over the turned box: (0 - 5) / 2 =
        // -2.5 up to (2 - 1) / 2 = 0.5, and (0 + 1) / 2 = 0.5 up to (2 + 5) / 2 = 3.5.
        const float minima[5] = {0, 0, -5, -2.5f, 0.5f};
        const float maxima[5] = {2, 3, -1, 0.5f, 3.5f};
        for (int axis = 0; axis < 5; ++axis) {
            EXPECT_FLOAT_EQ(box.minima[axis], minima[axis]) << axis;
            EXPECT_FLOAT_EQ(box.maxima[axis], maxima[axis]) << axis;
        }
    }
}

// Nodes in pre-order, each 4-aligned after the one before; the first
// subtree of the file becomes child 1; an inner box is its children's union.
TEST_F(kdop_resource, inner_nodes_join_their_children)
{
    ASSERT_TRUE(world_.make_fixtures());
    kdop_u* tree = load("/sample.btr", world_.read("/model/test/sample.btr"));
    ASSERT_NE(tree, nullptr);
    const auto* block = static_cast<const uint8_t*>(tree->get_root());
    ASSERT_NE(block, nullptr);
    // inner, leaf (7, 8), inner, empty leaf, leaf (9)
    const uint32_t leaf_a = kdop_inner_size, inner_b = leaf_a + kdop_leaf_size(2);
    const uint32_t leaf_c = inner_b + kdop_inner_size, leaf_d = leaf_c + kdop_leaf_size(0);
    // The three leaves take 68, 60 and 64 bytes, so the block is 192 bytes plus two inner records.
    EXPECT_EQ(tree->get_item()->data_size, leaf_d + kdop_leaf_size(1));
    EXPECT_EQ(kdop_u::child(block, 1), block + leaf_a);
    EXPECT_EQ(kdop_u::child(block, 0), block + inner_b);
    EXPECT_EQ(kdop_u::child(block + inner_b, 1), block + leaf_c);
    EXPECT_EQ(kdop_u::child(block + inner_b, 0), block + leaf_d);
    EXPECT_EQ(kdop_u::leaf_count(block + leaf_c), 0u);
    EXPECT_EQ(kdop_u::leaf_entry(block + leaf_d, 0), 9u);
    EXPECT_EQ(kdop_u::leaf_entry(block + leaf_a, 1), 8u);

    const kdop_bounds_t root = kdop_u::node_bounds(block);
    const kdop_bounds_t right = kdop_u::node_bounds(block + inner_b);
    EXPECT_FLOAT_EQ(right.minima[0], -1);
    EXPECT_FLOAT_EQ(right.maxima[0], 5);
    EXPECT_FLOAT_EQ(right.minima[2], -1);
    EXPECT_FLOAT_EQ(right.maxima[2], 1);
    EXPECT_FLOAT_EQ(root.minima[0], -1);
    EXPECT_FLOAT_EQ(root.maxima[1], 3);
    // The right subtree reaches down only to -1 on this axis, so -5 has to come from leaf_a; the
    // -1 on axis 0 matches the right subtree instead.
    EXPECT_FLOAT_EQ(root.minima[2], -5);
    EXPECT_FLOAT_EQ(root.maxima[4], 3.5f);
}

// Compaction slides the block down: every child pointer follows it.
TEST_F(kdop_resource, a_moved_tree_points_into_its_new_block)
{
    ASSERT_TRUE(world_.make_fixtures());
    // Has to be loaded before the tree: flushing it later opens the gap that lets compaction move
    // the tree.
    world_.put("/blocker.bin", std::vector<uint8_t>(4096, 1));
    resource_request_t request;
    request.mode = 3;
    request.name = "/blocker.bin";
    ASSERT_NE(world_.manager().get_resource(request), nullptr);
    kdop_u* tree = load("/sample.btr", world_.read("/model/test/sample.btr"));
    ASSERT_NE(tree, nullptr);
    const void* old_block = tree->get_root();
    world_.manager().flush(&plain_u::descriptor);
    world_.manager().defragment(defragment_all);
    // The root is fetched again because the block may have moved; the old address serves for
    // comparison only.
    const auto* block = static_cast<const uint8_t*>(tree->get_root());
    // Without a real move the pointer checks below would prove nothing.
    ASSERT_NE(block, old_block);
    const uint8_t* end = block + tree->get_item()->data_size;
    std::vector<const void*> open = {block};
    uint32_t inner_nodes = 0;
    while (!open.empty()) {
        const void* node = open.back();
        open.pop_back();
        if (kdop_u::is_leaf(node))
            continue;
        ++inner_nodes;
        for (uint32_t which : {0u, 1u}) {
            const auto* child = static_cast<const uint8_t*>(kdop_u::child(node, which));
            // Pre-order puts a child after its parent, so each step goes to a higher address.
            // Together with the end bound this catches stray pointers and makes the walk finish.
            ASSERT_GT(child, node);
            ASSERT_LT(child, end);
            open.push_back(child);
        }
    }
    EXPECT_EQ(inner_nodes, 2u);
    // A pointer inside the block could still name the wrong node, so an entry is read through it
    // too.
    EXPECT_EQ(kdop_u::leaf_entry(kdop_u::child(block, 1), 0), 7u);
}

// Every prefix of a good file runs out before its tree ends; a file nested
// deeper than the cap is refused, one at the cap loads.
TEST_F(kdop_resource, truncated_and_too_deep_files_are_refused)
{
    const std::vector<uint8_t> good =
        tree_bytes(inner(leaf({0, 0, 0}, {1, 1, 1}, {1, 2}), inner(leaf({}, {}, {}), leaf({}, {}, {3}))));
    // Stops one byte short of the full file, whose last leaf holds an entry, so even the longest
    // cut loses data.
    for (size_t length = 0; length < good.size(); ++length) {
        const std::string name = "/cut/" + std::to_string(length) + ".btr";
        test::recording_handler_t log;
        EXPECT_EQ(load(name, std::vector<uint8_t>(good.begin(), good.begin() + length)), nullptr) << length;
        // For an empty file only the null answer is required, not this message.
        if (length) {
            EXPECT_TRUE(log.has("[model] k-DOP tree '" + name + "' is malformed: the tree runs past the end of the file.",
                                error_level))
                << length;
        }
    }
    // Bytes after a complete tree do not make the file malformed.
    std::vector<uint8_t> tail = good;
    tail.push_back(0x55);
    EXPECT_NE(load("/tail.btr", tail), nullptr);

    // A byte of 1 stands for an inner node, followed directly by its two subtrees. Depth 2 gives
    // 1, 1 and three leaves: the lower inner node takes the first two leaves and the root takes
    // the third.
    auto chain = [](uint32_t depth) {
        std::vector<uint8_t> bytes(depth, 1);
        const std::vector<uint8_t> one_leaf = tree_bytes(leaf({}, {}, {}));
        for (uint32_t i = 0; i <= depth; ++i)
            bytes.insert(bytes.end(), one_leaf.begin(), one_leaf.end());
        return bytes;
    };
    kdop_u* deepest = load("/deep/at_cap.btr", chain(kdop_max_depth));
    ASSERT_NE(deepest, nullptr);
    // A chain of n inner nodes closes with n + 1 empty leaves, which confirms that the whole chain
    // was loaded.
    EXPECT_EQ(deepest->get_item()->data_size, kdop_max_depth * kdop_inner_size + (kdop_max_depth + 1) * kdop_leaf_size(0));
    test::recording_handler_t log;
    EXPECT_EQ(load("/deep/past_cap.btr", chain(kdop_max_depth + 1)), nullptr);
    EXPECT_TRUE(log.has("[model] k-DOP tree '/deep/past_cap.btr' is malformed: the tree is nested too deeply.",
                        error_level));
}

}  // namespace
}  // namespace zarel
