/*
 * Checks chunk_space_t, which hands out blocks from a stretch of memory and grows it when no free
 * block is large enough. layout turns the block list into offset, size and free flag, so
 * splitting, merging and compaction can be compared as whole pictures. Block pointers stay usable
 * across a growth while the bytes behind them may move, so the tests fetch the data through
 * block_data again afterwards.
 */
#include "zlcore/collections/hash/chunk_space.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace zarel {
namespace {

using block_t = chunk_space_t::block_t;

struct layout_t {
    size_t offset;
    size_t size;
    bool free;
    bool operator==(const layout_t&) const = default;
};

// Offsets count from the data of the first block in the list. Without blocks start stays null and
// the loop does not run.
std::vector<layout_t> layout(const chunk_space_t& space)
{
    std::vector<layout_t> out;
    const char* start = space.blocks().head() ? chunk_space_t::block_data(space.blocks().head()) : nullptr;
    for (block_t* b = space.blocks().head(); b; b = b->next)
        out.push_back({size_t(chunk_space_t::block_data(b) - start), chunk_space_t::block_size(b), chunk_space_t::block_free(b)});
    return out;
}

// n is the caller's length, because block sizes are rounded up: hello fills 5 bytes of an 8-byte
// block.
std::string text(const block_t* b, size_t n) { return std::string(chunk_space_t::block_data(b), n); }

TEST(chunk_space, sizes_round_up_to_four_and_split_the_first_fit)
{
    chunk_space_t space(30);
    EXPECT_EQ(space.size(), 32u);
    EXPECT_EQ(space.free_bytes(), 32u);
    block_t* a = space.alloc_copy("hello", 5);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(chunk_space_t::block_size(a), 8u);
    EXPECT_EQ(text(a, 5), "hello");
    EXPECT_EQ(space.free_bytes(), 24u);
    EXPECT_EQ(layout(space), (std::vector<layout_t>{{0, 8, false}, {8, 24, true}}));
    EXPECT_EQ(space.used_head(), a);
}

TEST(chunk_space, freeing_between_free_neighbours_merges_all_three)
{
    chunk_space_t space(64);
    block_t* a = space.alloc(8);
    block_t* b = space.alloc(8);
    block_t* c = space.alloc(8);
    block_t* d = space.alloc(8);
    space.free(a);
    space.free(c);
    // c lies between the used blocks b and d, so nothing merges yet: 8 free, 8 used, 8 free, 8
    // used and 32 free make five blocks.
    EXPECT_EQ(space.blocks().count(), 5u);
    space.free(b);
    EXPECT_EQ(layout(space), (std::vector<layout_t>{{0, 24, true}, {24, 8, false}, {32, 32, true}}));
    EXPECT_EQ(space.free_bytes(), 56u);
    space.free(d);
    EXPECT_EQ(layout(space), (std::vector<layout_t>{{0, 64, true}}));
    EXPECT_EQ(space.free_bytes(), 64u);
    EXPECT_EQ(space.used_head(), nullptr);
}

TEST(chunk_space, growth_compacts_used_blocks_in_used_list_order)
{
    chunk_space_t space(32);
    block_t* a = space.alloc_copy("AAAA", 4);
    block_t* b = space.alloc_copy("BBBBBBBB", 8);
    block_t* c = space.alloc_copy("CCCC", 4);
    space.free(b);
    ASSERT_EQ(space.free_bytes(), 24u);
    // 24 bytes free, but no single block of 20: grow to 1.25 * (8 + 20) = 35 -> 36.
    block_t* d = space.alloc(20);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(space.size(), 36u);
    // The used list runs newest first, so c now lies before a. The used blocks take 4 + 4 + 20
    // bytes and leave 8 of the 36.
    EXPECT_EQ(layout(space), (std::vector<layout_t>{{0, 4, false}, {4, 4, false}, {8, 20, false}, {28, 8, true}}));
    EXPECT_EQ(space.blocks().head(), c);
    EXPECT_EQ(text(c, 4), "CCCC");
    EXPECT_EQ(text(a, 4), "AAAA");
    EXPECT_EQ(space.free_bytes(), 8u);
}

TEST(chunk_space, copy_from_its_own_block_across_a_growth)
{
    chunk_space_t space(8);
    block_t* a = space.alloc_copy("abcdefgh", 8);
    ASSERT_EQ(space.free_bytes(), 0u);
    // Points into memory that the growth replaces, so alloc_copy has to read the bytes before that
    // memory goes. The new size is 1.25 * (8 + 8) = 20.
    const char* old_bytes = chunk_space_t::block_data(a);
    block_t* b = space.alloc_copy(old_bytes, 8);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(space.size(), 20u);
    EXPECT_EQ(text(a, 8), "abcdefgh");
    EXPECT_EQ(text(b, 8), "abcdefgh");
}

TEST(chunk_space, refused_growth_keeps_everything)
{
    chunk_space_t space;
    EXPECT_EQ(space.size(), 0u);
    block_t* a = space.alloc_copy("key", 3);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(space.size(), 8u);  // 1.25 * 4 = 5 -> 8
    size_t size = space.size();
    EXPECT_EQ(space.alloc(SIZE_MAX / 2), nullptr);
    EXPECT_FALSE(space.grow(0));
    EXPECT_EQ(space.size(), size);
    EXPECT_EQ(text(a, 3), "key");
    // Still the 4-byte used block and the 4 free bytes behind it.
    EXPECT_EQ(space.blocks().count(), 2u);
}

}  // namespace
}  // namespace zarel
