/*
 * Checks list_dyn_t and allocator_dynamic_t, which both take memory in chunks that double in size.
 * The list tests read contents by walking from first through next, and cover insertion, erasure,
 * copying and reuse of chunks after clear. A derived list that refuses nodes shows that a failed
 * insertion returns null and leaves the elements alone. The allocator tests count chunks directly,
 * and a first chunk that cannot be had ends the process.
 */
#include "zlcore/collections/allocators/allocator_dynamic.h"
#include "zlcore/collections/lists/list_dyn.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace zarel {
namespace {

// The walk ends when next returns null after the last node, so the sentinel does not show up as an
// element.
template <typename T>
std::vector<T> items(const list_dyn_t<T>& list)
{
    std::vector<T> out;
    for (auto* n = list.first(); n; n = list.next(n))
        out.push_back(n->element);
    return out;
}

TEST(list_dyn, links_through_the_sentinel)
{
    list_dyn_t<std::string> list;
    EXPECT_EQ(list.first(), nullptr);
    auto* b = list.push_back("b");
    auto* d = list.push_back("d");
    list.insert_before(b, "a");
    list.insert_before(d, "c");
    // A null position stands for the end of the list.
    list.insert_before(nullptr, "e");
    EXPECT_EQ(items(list), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(list.count(), 5u);

    // erase returns the node before the erased one, or null when the first node goes.
    auto* before = list.erase(d);
    EXPECT_EQ(before->element, "c");
    EXPECT_EQ(list.erase(list.first()), nullptr);
    EXPECT_EQ(items(list), (std::vector<std::string>{"b", "c", "e"}));
    EXPECT_EQ(list.last()->element, "e");
    EXPECT_EQ(list.prev(list.last())->element, "c");

    list_dyn_t<std::string> copy(list);
    list.clear();
    EXPECT_EQ(list.count(), 0u);
    EXPECT_EQ(list.first(), nullptr);
    EXPECT_EQ(items(copy), (std::vector<std::string>{"b", "c", "e"}));
}

TEST(list_dyn, nodes_come_in_doubling_chunks)
{
    list_dyn_t<int> list;
    EXPECT_EQ(list.chunk_count(), 0u);
    // The first chunk holds 16 nodes, and the count reported for the next one is already doubled
    // to 32.
    for (int i = 0; i < 16; ++i)
        list.push_back(i);
    EXPECT_EQ(list.chunk_count(), 1u);
    EXPECT_EQ(list.next_chunk_count(), 32u);
    list.push_back(16);
    EXPECT_EQ(list.chunk_count(), 2u);
    EXPECT_EQ(list.next_chunk_count(), 64u);

    // Clearing keeps the chunks: 16 + 32 nodes before a third is needed.
    list.clear();
    for (int i = 0; i < 48; ++i)
        list.push_back(i);
    EXPECT_EQ(list.chunk_count(), 2u);
    list.push_back(48);
    EXPECT_EQ(list.chunk_count(), 3u);
}

// A list whose allocator runs dry after a few nodes.
class scarce_list_t : public list_dyn_t<int> {
public:
    // Nodes still granted. Once this reaches 0 alloc_node returns null, and it keeps doing so
    // while the counter runs on below 0.
    int left = 2;

protected:
    node_t* alloc_node() override { return left-- > 0 ? list_dyn_t<int>::alloc_node() : nullptr; }
};

TEST(list_dyn, node_shortage_returns_null_and_keeps_the_list)
{
    scarce_list_t list;
    EXPECT_NE(list.push_back(1), nullptr);
    EXPECT_NE(list.insert_before(nullptr, 2), nullptr);
    EXPECT_EQ(list.push_back(3), nullptr);
    EXPECT_EQ(list.insert_before(list.first(), 0), nullptr);
    EXPECT_EQ(list.count(), 2u);
    EXPECT_EQ(items<int>(list), (std::vector<int>{1, 2}));
}

TEST(allocator_dynamic, chunks_double_from_seven_or_the_given_count)
{
    struct chunk_case {
        size_t count;
        size_t chunks_at_start;
        size_t blocks_in_first_chunk;
    };
    // A count of 0 puts off the first chunk until the first alloc and gives it 7 blocks; any other
    // count is allocated at once in that size. Starting from 5, the following chunks hold 10 and
    // 20.
    const chunk_case cases[] = {{0, 0, 7}, {5, 1, 5}, {1, 1, 1}};
    for (const chunk_case& c : cases) {
        allocator_dynamic_t<24> allocator(c.count);
        EXPECT_EQ(allocator.chunk_count(), c.chunks_at_start) << c.count;
        // A set drops repeated addresses, so its final size proves that no block was handed out
        // twice.
        std::set<void*> blocks;
        for (size_t i = 0; i < c.blocks_in_first_chunk; ++i)
            blocks.insert(allocator.alloc());
        EXPECT_EQ(allocator.chunk_count(), 1u) << c.count;
        EXPECT_EQ(allocator.next_chunk_count(), 2 * c.blocks_in_first_chunk);
        void* extra = allocator.alloc();
        blocks.insert(extra);
        EXPECT_EQ(allocator.chunk_count(), 2u) << c.count;
        EXPECT_EQ(allocator.next_chunk_count(), 4 * c.blocks_in_first_chunk);
        EXPECT_EQ(blocks.size(), c.blocks_in_first_chunk + 1);
        // The block freed last has to be the next one handed out.
        allocator.free(extra);
        EXPECT_EQ(allocator.alloc(), extra);
    }
}

TEST(allocator_dynamic_death, impossible_first_chunk_is_fatal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // SIZE_MAX / 16 blocks of 64 bytes come to nearly four times SIZE_MAX, more than size_t can
    // express, so the constructor has to fail.
    EXPECT_DEATH(allocator_dynamic_t<64> allocator(SIZE_MAX / 16),
                 "collections/allocators/allocators_dynamic\\([0-9]+\\): .*Failed to allocate memory for allocator_dynamic_t\\.");
}

}  // namespace
}  // namespace zarel
