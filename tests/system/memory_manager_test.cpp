/*
 * Tests a heap that hands out blocks from memory pools given to it, each block being a header
 * followed by its data. The tests read those headers directly: they walk the chain of blocks from
 * the start of a pool and compare sizes, links and owners with what allocation, freeing and
 * compaction should leave. Blocks owned by an item can be moved by compaction, which then has to
 * update the item's data address. A pool can be removed only once its blocks are free, so tests
 * release what they allocate before giving the memory back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "memory_test_support.h"
#include "support/temp_folder.h"
#include "system/memory_manager.h"

namespace zarel {
namespace {

using block_t = memory_manager_t::mem_block_t;
constexpr size_t header = memory_manager_t::header_size;

// Steps back from a data address to the header directly in front of it. Valid only for addresses
// the manager handed out.
block_t* header_of(void* data) { return reinterpret_cast<block_t*>(static_cast<uint8_t*>(data) - header); }

// A bare manager over a pool of its own; owners are plain items that only
// carry their data address and size.
class heap_test : public testing::Test {
protected:
    // Adds room for one header, so the untouched pool reads as a single free block of exactly
    // data_bytes. Sizes are kept to multiples of 16 to suit the aligned allocation.
    void make_pool(size_t data_bytes)
    {
        size_ = data_bytes + header;
        memory_ = std::aligned_alloc(16, size_);
        ASSERT_TRUE(manager_.add_pool(memory_, size_));
    }
    // The pool leaves the manager before its memory is freed. Removal is refused while blocks are
    // in use, so a test has to free its own blocks first. Tests that never call make_pool leave
    // memory_ null and skip this.
    void TearDown() override
    {
        if (memory_) {
            manager_.remove_pool(memory_, size_);
            std::free(memory_);
        }
    }
    void* give(c_item_t& item, uint32_t size)
    {
        return manager_.alloc_item_data(&item, size);
    }
    // Follows the next links from the header at the start of pool 0, giving used and free blocks
    // in address order. A pool must have been added first.
    std::vector<block_t*> blocks()
    {
        std::vector<block_t*> out;
        for (auto* b = static_cast<block_t*>(manager_.pool(0).memory); b; b = b->next)
            out.push_back(b);
        return out;
    }
    // Asks for both the result and the success message. The recorder lives only for this call, so
    // an earlier message cannot satisfy the check.
    bool check()
    {
        test::recording_handler_t log;
        return manager_.check_integrity() && log.has("[mem] integrity check passed!", 0);
    }

    memory_manager_t manager_;
    void* memory_ = nullptr;
    size_t size_ = 0;
};

TEST_F(heap_test, requests_round_up_to_whole_granules)
{
    make_pool(4096);
    EXPECT_EQ(manager_.largest_free(), 4096u);
    EXPECT_TRUE(check());
    struct {
        size_t request;
        // Data size the block must report: a request of 0 still takes one granule of 16, and 17
        // takes two.
        uint64_t taken;
    } const cases[] = {{0, 16}, {1, 16}, {9, 16}, {16, 16}, {17, 32}, {100, 112}};
    for (const auto& c : cases) {
        void* data = manager_.alloc_mem(c.request, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % 16, 0u);
        EXPECT_EQ(header_of(data)->data_size(), c.taken) << c.request;
        EXPECT_TRUE(header_of(data)->used());
        manager_.free_mem(data);
    }
    // Each block was freed before the next request, so the pool must have merged back into one.
    EXPECT_EQ(blocks().size(), 1u);
    EXPECT_TRUE(check());
}

// A free block of 80 data bytes: a split needs room for a header and the
// least data block after the request.
TEST_F(heap_test, owned_blocks_split_from_the_bottom_ownerless_from_the_top)
{
    // The sizes imply a header of 32 bytes. A request of 16 leaves 80 - 16 = 64, a header and 32
    // data bytes. A request of 33 rounds up to 48 and leaves 32, only enough for a header, so the
    // whole block of 80 is handed out.
    struct {
        size_t request;
        bool owned;
        std::vector<uint64_t> sizes;  // data sizes of the blocks, address order
        int used_index;
    } const cases[] = {
        {16, true, {16, 32}, 0},
        {16, false, {32, 16}, 1},
        {40, true, {80}, 0},
        {40, false, {80}, 0},
        {32, true, {32, 16}, 0},
        {33, true, {80}, 0},
    };
    for (const auto& c : cases) {
        memory_manager_t manager;
        // The vector's storage need not start on a 16-byte boundary; the 16 spare bytes leave room
        // to move the start up by as much as 15.
        std::vector<uint8_t> storage(80 + header + 16);
        auto* at = reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(storage.data()) + 15) & ~uintptr_t(15));
        ASSERT_TRUE(manager.add_pool(at, 80 + header));
        c_item_t owner;
        void* data = manager.alloc_mem(c.request, c.owned ? &owner : nullptr);
        std::vector<uint64_t> sizes;
        // Stays -1 if no block is in use, which matches no expected index.
        int used = -1;
        int i = 0;
        for (auto* b = static_cast<block_t*>(at); b; b = b->next, ++i) {
            sizes.push_back(b->data_size());
            if (b->used())
                used = i;
        }
        EXPECT_EQ(sizes, c.sizes) << c.request << (c.owned ? " owned" : " ownerless");
        EXPECT_EQ(used, c.used_index) << c.request;
        // The link in the header names the owner and is null for an ownerless block.
        EXPECT_EQ(header_of(data)->link, c.owned ? static_cast<void*>(&owner) : nullptr);
        test::recording_handler_t log;
        EXPECT_TRUE(manager.check_integrity());
        manager.free_mem(data);
        EXPECT_TRUE(manager.remove_pool(at, 80 + header));
    }
}

TEST_F(heap_test, freeing_merges_with_free_neighbours)
{
    make_pool(1024);
    // Blocks a b c d e; free patterns are applied in order and must end in a
    // single block every time.
    struct {
        // Indexes into the five blocks, in freeing order. With {1, 3, 2} the first two are
        // isolated by used neighbours, and freeing 2 then has to join both sides at once.
        std::vector<int> order;
    } const cases[] = {{{1, 3, 2}}, {{0, 2, 1}}, {{4, 3, 2, 1, 0}}, {{0, 1, 2, 3, 4}}, {{2, 0, 4, 1, 3}}};
    for (const auto& c : cases) {
        std::vector<void*> data;
        // Ownerless blocks come from the top, so block 0 has the highest address and block 4
        // borders the remaining free space.
        for (int i = 0; i < 5; ++i)
            data.push_back(manager_.alloc_mem(64, nullptr));
        for (int index : c.order)
            manager_.free_mem(data[size_t(index)]);
        // Frees whatever the pattern left out, so that the pool can become one block again.
        for (size_t i = 0; i < data.size(); ++i)
            if (std::find(c.order.begin(), c.order.end(), int(i)) == c.order.end())
                manager_.free_mem(data[i]);
        EXPECT_EQ(blocks().size(), 1u);
        EXPECT_EQ(manager_.largest_free(), 1024u);
        EXPECT_TRUE(check());
    }
}

// The best fit is the smallest free size that holds the request; blocks of
// one size share an index entry, and the entry's chain gives its blocks first.
TEST_F(heap_test, best_fit_takes_the_smallest_block_that_fits)
{
    make_pool(8192);
    std::vector<void*> keep;
    std::vector<void*> holes;
    for (size_t size : {64, 256, 128, 128, 512, 96}) {
        // The small block allocated after each hole stays in use and keeps neighbouring holes from
        // merging when they are freed.
        holes.push_back(manager_.alloc_mem(size, nullptr));
        keep.push_back(manager_.alloc_mem(16, nullptr));
    }
    for (void* hole : holes)
        manager_.free_mem(hole);
    struct {
        size_t request;
        // For 100, rounded up to 112, both holes of 128 are the best fit. Hole 2 is freed first
        // and becomes the index entry, hole 3 joins its chain and is therefore given out first,
        // leaving hole 2 for the request of 128.
        size_t hole;  // index into holes
    } const cases[] = {{100, 3}, {128, 2}, {65, 5}, {16, 0}, {200, 1}};
    for (const auto& c : cases) {
        void* data = manager_.alloc_mem(c.request, nullptr);
        // Ownerless blocks take the top of the hole they split.
        uint8_t* hole = static_cast<uint8_t*>(holes[c.hole]);
        EXPECT_GE(static_cast<uint8_t*>(data), hole) << c.request;
        EXPECT_LT(static_cast<uint8_t*>(data), hole + 512) << c.request;
        keep.push_back(data);
    }
    EXPECT_TRUE(check());
    for (void* data : keep)
        manager_.free_mem(data);
    EXPECT_EQ(blocks().size(), 1u);
}

// A long random run checked against a scan of the blocks: every owned
// allocation starts at a free block of the smallest size that holds it.
TEST_F(heap_test, best_fit_holds_through_a_random_run)
{
    make_pool(1u << 20);
    // Sized once and never resized, because the manager keeps the addresses of these items in its
    // block headers.
    std::vector<c_item_t> owners(64);
    // A fixed seed makes the run identical every time, so the step number in a failure can be
    // reproduced.
    uint32_t state = 12345;
    auto next = [&] {
        state = state * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods, so they are dropped before
        // the remainders are taken.
        return state >> 8;
    };
    for (int step = 0; step < 4000; ++step) {
        c_item_t& owner = owners[next() % owners.size()];
        // An item that already holds data is freed instead, so the run mixes allocations with
        // frees and never allocates twice for one item.
        if (owner.data) {
            manager_.free_item_data(&owner);
            continue;
        }
        // Three draws in four ask for 16 to 2015 bytes, the rest for up to 40015, so small and
        // large blocks mix.
        const uint32_t size = next() % 4 ? 16 + next() % 2000 : 16 + next() % 40000;
        const uint64_t wanted = (size + 15) & ~15u;
        uint64_t best = UINT64_MAX;
        // Collects each free block of the best size, since the choice among equal sizes is left to
        // the manager.
        std::vector<uint8_t*> starts;
        for (block_t* b : blocks())
            if (!b->used() && b->data_size() >= wanted && b->data_size() <= best) {
                // A smaller fit makes the earlier candidates obsolete, while an equal one is added
                // to them. For 100 bytes, free blocks of 512, 128 and 128 end with the two of 128.
                if (b->data_size() < best)
                    starts.clear();
                best = b->data_size();
                starts.push_back(b->data());
            }
        if (best == UINT64_MAX)
            continue;  // would need compaction; not this test's concern
        void* data = manager_.alloc_item_data(&owner, size);
        // Owned blocks are cut from the bottom, so the returned address must equal the data start
        // of one of the candidates.
        EXPECT_NE(std::find(starts.begin(), starts.end(), static_cast<uint8_t*>(data)), starts.end())
            << "step " << step << ": " << size << " bytes, best fit " << best;
        if (step % 500 == 0) {
            EXPECT_TRUE(check()) << step;
        }
    }
    for (c_item_t& owner : owners)
        if (owner.data)
            manager_.free_item_data(&owner);
    EXPECT_EQ(blocks().size(), 1u);
    EXPECT_TRUE(check());
}

// Patterns of blocks: letters are items (upper case pinned by a fix count),
// dots are blocks freed before the compaction. The data of every item must
// survive, pinned items must stay where they are, and the pool must read
// sound afterwards.
TEST_F(heap_test, defragmentation_moves_live_data_intact)
{
    struct {
        const char* pattern;
        std::vector<uint32_t> sizes;  // one per character
        // Without a pinned item the free space must end as one block. A pinned item can leave a
        // second free block.
        size_t free_blocks_after;
    } const cases[] = {
        {"a.b.c.d", {48, 16, 32, 64, 100, 16, 40}, 1},
        {"..abc..", {16, 32, 40, 40, 40, 64, 16}, 1},
        {"a..B..c", {32, 48, 16, 32, 64, 16, 80}, 2},
        {".a.b.c.d.e.f", {96, 16, 80, 16, 64, 16, 48, 16, 32, 16, 16, 16}, 1},
        {"a.bc.dE.f.", {16, 256, 16, 16, 128, 16, 16, 64, 16, 16}, 2},
        {"abc", {16, 32, 48}, 1},
        // Moves past a pinned block go into the smallest remembered hole.
        {".Bcd", {64, 16, 32, 16}, 1},
        {".Bc", {128, 16, 32}, 2},
    };
    for (const auto& c : cases) {
        memory_manager_t manager;
        const size_t pool = 4096;
        void* memory = std::aligned_alloc(16, pool);
        ASSERT_TRUE(manager.add_pool(memory, pool));
        std::string pattern = c.pattern;
        // Full size from the start, because block headers point at these items and a growing
        // vector would move them.
        std::vector<c_item_t> items(pattern.size());
        std::vector<std::string> names;
        for (size_t i = 0; i < pattern.size(); ++i) {
            // The name seeds the contents of the item, and the added character differs for each
            // position, so data that ended up with the wrong item is noticed.
            names.push_back(std::string(c.pattern) + char('0' + i));
            // All blocks are allocated before any is freed. Owned blocks come from the bottom, so
            // they lie in the order of the letters and no request can refill a hole.
            void* data = manager.alloc_item_data(&items[i], c.sizes[i]);
            test::fill_pattern(names[i], data, c.sizes[i]);
        }
        for (size_t i = 0; i < pattern.size(); ++i) {
            if (pattern[i] == '.')
                manager.free_item_data(&items[i]);
            else if (std::isupper(static_cast<unsigned char>(pattern[i])))
                items[i].fix_count = 1;
        }
        // Addresses before the compaction, needed to tell whether a pinned item moved.
        std::vector<void*> before;
        for (auto& item : items)
            before.push_back(item.data);

        manager.defragment(defragment_all);

        size_t free_blocks = 0;
        for (auto* b = static_cast<block_t*>(manager.pool(0).memory); b; b = b->next) {
            if (!b->used()) {
                ++free_blocks;
            } else if (b->link) {
                // Item and block must point at each other after a move; a stale address in the
                // item would lead to data that is no longer its own.
                EXPECT_EQ(static_cast<c_item_t*>(b->link)->data, b->data()) << c.pattern;
            }
        }
        for (size_t i = 0; i < pattern.size(); ++i) {
            if (pattern[i] == '.')
                continue;
            // Read through the item's current address, so this checks the copied bytes and the
            // updated pointer together.
            EXPECT_TRUE(test::holds_pattern(names[i], items[i].data, c.sizes[i])) << c.pattern << " item " << i;
            if (std::isupper(static_cast<unsigned char>(pattern[i]))) {
                EXPECT_EQ(items[i].data, before[i]) << c.pattern << " pinned item " << i << " moved";
            }
        }
        EXPECT_EQ(free_blocks, c.free_blocks_after) << c.pattern;
        test::recording_handler_t log;
        EXPECT_TRUE(manager.check_integrity()) << c.pattern;
        EXPECT_TRUE(log.has("[mem] integrity check passed!", 0)) << c.pattern;

        for (size_t i = 0; i < pattern.size(); ++i)
            if (pattern[i] != '.')
                manager.free_item_data(&items[i]);
        // Succeeds only if no block is still in use, so it also shows that the frees above found
        // the moved blocks.
        EXPECT_TRUE(manager.remove_pool(memory, pool)) << c.pattern;
        std::free(memory);
    }
}

// A wanted size stops the compaction as soon as a block of it exists.
TEST_F(heap_test, defragmentation_stops_at_the_wanted_size)
{
    make_pool(2048);
    std::vector<c_item_t> items(8);
    for (auto& item : items)
        manager_.alloc_item_data(&item, 96);
    for (size_t i = 0; i < items.size(); i += 2)
        manager_.free_item_data(&items[i]);
    // Eight blocks of 96 take 128 bytes each with their headers, leaving 1024 at the end of the
    // pool. The four freed holes cannot merge with it yet, so asking for 1120 forces some moves,
    // while a full compaction would give 1536.
    const size_t largest = manager_.largest_free();
    manager_.defragment(largest + 96);
    EXPECT_GE(manager_.largest_free(), largest + 96);
    EXPECT_TRUE(check());
    for (size_t i = 1; i < items.size(); i += 2)
        manager_.free_item_data(&items[i]);
}

TEST_F(heap_test, integrity_check_finds_damaged_headers)
{
    struct {
        const char* damage;
        const char* message;  // start of the error
    } const cases[] = {
        {"next", "[mem] Memory block sequence corrupted after "},
        {"prev", "[mem] Memory block sequence corrupted before "},
        {"wild", "[mem] Memory block sequence corrupted after "},
        {"size", "[mem] There is some uncounted memory - sum of sizes "},
    };
    for (const auto& c : cases) {
        memory_manager_t manager;
        const size_t pool = 1024;
        void* memory = std::aligned_alloc(16, pool);
        ASSERT_TRUE(manager.add_pool(memory, pool));
        c_item_t owner;
        void* a = manager.alloc_mem(64, &owner);
        void* b = manager.alloc_mem(64, &owner);
        std::string damage = c.damage;
        // The first block's links are only ever read from the first block.
        block_t* victim = header_of(damage == "prev" ? a : b);
        // Kept so the header can be restored before the blocks are freed, as freeing and pool
        // removal rely on intact links.
        block_t saved = *victim;
        if (damage == "next")
            victim->next = header_of(a);
        else if (damage == "prev")
            victim->prev = header_of(b);
        else if (damage == "wild")
            victim->next = reinterpret_cast<block_t*>(uintptr_t(0x10));
        else
            victim->size += 32;
        {
            test::recording_handler_t log;
            EXPECT_FALSE(manager.check_integrity()) << c.damage;
            // Only the start of the message is compared, because details follow it.
            EXPECT_TRUE(log.has_prefix(c.message)) << c.damage;
            EXPECT_FALSE(log.has("[mem] integrity check passed!", 0));
        }
        *victim = saved;
        manager.free_mem(a);
        manager.free_mem(b);
        EXPECT_TRUE(manager.remove_pool(memory, pool));
        std::free(memory);
    }
}

TEST_F(heap_test, pool_removal_is_refused_while_blocks_are_used)
{
    make_pool(1024);
    c_item_t owner;
    manager_.alloc_item_data(&owner, 100);
    {
        test::recording_handler_t log;
        EXPECT_FALSE(manager_.remove_pool(memory_, size_));
        // The report counts the 100 bytes requested, not the 112 the block takes after rounding.
        EXPECT_TRUE(log.has("1 entries, 100 bytes occupied", 0));
        EXPECT_TRUE(log.has_prefix("---- memory pool 0 (memory "));
    }
    {
        test::recording_handler_t log;
        int dummy = 0;
        // An address that was never added is refused with an error, a different case from a known
        // pool that is still in use.
        EXPECT_FALSE(manager_.remove_pool(&dummy, 64));
        EXPECT_TRUE(log.has("[mem] Tried to remove unregistered memory pool.", 3));
    }
    // Frees the last block so that TearDown can remove the pool, and must also clear the item's
    // valid flag.
    manager_.free_item_data(&owner);
    EXPECT_FALSE(owner.has_flag(item_memory_valid));
}

TEST(heap_death, nothing_fits_even_after_compaction)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The request is larger than the whole pool, so not even compaction can serve it. The handler
    // sends the log to standard error, where the death test looks for the message.
    EXPECT_DEATH(
        {
            test::stderr_handler_t out;
            memory_manager_t manager;
            alignas(16) static uint8_t pool[1024];
            manager.add_pool(pool, sizeof pool);
            manager.alloc_mem(2048, nullptr);
        },
        "\\[mem\\] unable to get an empty memory block\\.\\.\\.");
}

TEST(heap_death, freeing_a_free_block_and_unbalanced_unlocks_are_broken_contracts)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The first free is correct; the second meets a block already marked free and must stop the
    // program before the free blocks are damaged.
    EXPECT_DEATH(
        {
            test::stderr_handler_t out;
            memory_manager_t manager;
            alignas(16) static uint8_t pool[1024];
            manager.add_pool(pool, sizeof pool);
            void* data = manager.alloc_mem(64, nullptr);
            manager.free_mem(data);
            manager.free_mem(data);
        },
        "\\[mem\\] Attempt to free a memory block that is not in use\\.");
    // A new item has no locks, so a single unlock is already one too many.
    EXPECT_DEATH(
        {
            test::stderr_handler_t out;
            c_item_t item;
            item.unlock_data();
        },
        "\\[mem\\] Resource item data unlocked more often than locked\\.");
}

TEST(memory_size_text, switches_units_at_ten_kib_and_ten_mib)
{
    // Values on both sides of each switch. The division rounds down: 0x9FFFFF is one byte short of
    // 10 MiB and reads 10239K, and one byte more reads 10M.
    struct {
        size_t size;
        const char* text;
    } const cases[] = {{0, "0"},         {10239, "10239"}, {10240, "10K"},  {0x9FFFFF, "10239K"},
                       {0xA00000, "10M"}, {500u << 20, "500M"}};
    for (const auto& c : cases) {
        char text[32];
        format_memory_size(text, sizeof text, c.size);
        EXPECT_STREQ(text, c.text);
    }
}

}  // namespace
}  // namespace zarel
