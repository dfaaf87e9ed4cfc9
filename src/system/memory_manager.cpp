// The heap side of the memory manager: pools, the best-fit index of free
// blocks, merging on free, compaction and the integrity check.
#include "system/memory_manager.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "system/log.h"
#include "zlcore/units/resource_unit.h"

namespace zarel {

using mem_block_t = memory_manager_t::mem_block_t;

namespace {

const char* const manager_source = "m_manager";
// A header sits directly before its data. Headers of a pool are chained by address through prev
// and next; bit 0 of the size marks a block in use. The link field has two meanings: the owning
// item while the block is used, a link of the free index while it is free.
constexpr size_t header = memory_manager_t::header_size;

// The index keeps its links in a free block's first two data words.
struct free_links_t {
    // The list runs downward through distinct sizes, such as 4096, 512, 64. A second free block of
    // 512 bytes is not in the list but hangs from the first one's `same`, with its own `smaller`
    // null.
    mem_block_t* smaller;  // next list entry, of smaller size
    mem_block_t* same;     // chain of further blocks of this size
};

free_links_t& links_of(mem_block_t* block) { return *reinterpret_cast<free_links_t*>(block->data()); }
// For free blocks only: the block whose index link points here, which is the next larger entry or
// the one before in a same-size chain. Null marks the largest entry.
mem_block_t* back_of(mem_block_t* block) { return static_cast<mem_block_t*>(block->link); }

// Where a block's extent ends: the next header, or its data's end for the
// last block of a pool.
uint8_t* extent_end(mem_block_t* block)
{
    // This can lie beyond the data size, because compaction leaves a gap behind a block when the
    // remainder is too small for a block of its own.
    return block->next ? reinterpret_cast<uint8_t*>(block->next) : block->data() + block->data_size();
}

// The added header must lie between the block and its old successor, since the chain is kept in
// address order. Sizes are left to the caller.
void link_after(mem_block_t* block, mem_block_t* added)
{
    added->prev = block;
    added->next = block->next;
    if (added->next)
        added->next->prev = added;
    block->next = added;
}

}  // namespace

void format_memory_size(char* out, size_t capacity, size_t size)
{
    // Values are cut, not rounded: 10239 prints as "10239", 10240 as "10K", 10485759 as "10239K"
    // and 10485760 as "10M".
    if (size <= 10239)
        std::snprintf(out, capacity, "%zu", size);
    else if (size > 0x9FFFFF)
        std::snprintf(out, capacity, "%zuM", size >> 20);
    else
        std::snprintf(out, capacity, "%zuK", size >> 10);
}

// The first item chunks hold 256 items each.
// The name index's seed differs from run to run; no walk depends on it.
memory_manager_t::memory_manager_t()
    : anonymous_items_(256), named_items_(256),
      index_seed_(uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                  uint64_t(reinterpret_cast<uintptr_t>(this)))
{
}

memory_manager_t::~memory_manager_t()
{
    // Items that are still alive have been reported by the memory server;
    // their blocks stay valid, kept here for the rest of the process, and
    // they forget this manager, so a late unlock or release finds no
    // destroyed manager behind them.
    if (item_count() != 0) {
        // The loop takes the first item until the bucket is empty, so it depends on orphan
        // removing the item from its bucket.
        for (auto& bucket : buckets_)
            while (c_item_t* item = bucket.first())
                item->orphan();
        // The vector is never deleted, so the chunks stay reachable to the end of the process,
        // even while static objects are being destroyed.
        static auto* kept_item_chunks = new std::vector<void*>;
        kept_item_chunks->push_back(anonymous_items_.detach_chunks());
        kept_item_chunks->push_back(named_items_.detach_chunks());
    }
    for (auto& bucket : buckets_)
        bucket.clear();
    lru_.clear();
}

namespace {

// Four classes to each power of two, so that a search walks only the entries
// of one narrow class.
uint32_t size_class(uint64_t size)
{
    // The power picks the highest bit and the next two bits pick the quarter. For 1600 the power
    // is 10 and (1600 >> 8) & 3 is 2, so the class is 42, which covers 1536 to 1791. The size must
    // be at least 4, or the shift by power - 2 goes wrong.
    const uint32_t power = 63u - uint32_t(__builtin_clzll(size));
    return power * 4 + uint32_t((size >> (power - 2)) & 3);
}

}  // namespace

// Called for list entries only, not for blocks chained behind one of the same size. class_first_
// is the largest entry of a class and class_last_ the smallest, with the others between them on
// the `smaller` links. The mask bit is set exactly while the class has an entry.
void memory_manager_t::class_add(mem_block_t* entry)
{
    const uint32_t c = size_class(entry->data_size());
    if (!class_first_[c]) {
        class_first_[c] = class_last_[c] = entry;
        class_mask_[c / 64] |= uint64_t(1) << (c % 64);
        return;
    }
    if (entry->data_size() > class_first_[c]->data_size())
        class_first_[c] = entry;
    if (entry->data_size() < class_last_[c]->data_size())
        class_last_[c] = entry;
}

// A class is an unbroken stretch of the sorted list. If the entry is the first but not the last of
// it, the next smaller one is therefore in the same class, and likewise the next larger one when
// it is the last. The class comes from the size, so this must run before the size changes.
void memory_manager_t::class_remove(mem_block_t* entry, mem_block_t* larger, mem_block_t* smaller)
{
    const uint32_t c = size_class(entry->data_size());
    if (class_first_[c] == entry && class_last_[c] == entry) {
        class_first_[c] = class_last_[c] = nullptr;
        class_mask_[c / 64] &= ~(uint64_t(1) << (c % 64));
    } else if (class_first_[c] == entry) {
        class_first_[c] = smaller;
    } else if (class_last_[c] == entry) {
        class_last_[c] = larger;
    }
}

// The heir has the same size and so the same class; the mask needs no change.
void memory_manager_t::class_replace(mem_block_t* entry, mem_block_t* heir)
{
    const uint32_t c = size_class(entry->data_size());
    if (class_first_[c] == entry)
        class_first_[c] = heir;
    if (class_last_[c] == entry)
        class_last_[c] = heir;
}

// The block's size must be final and its used bit clear. The links overwrite the first two words
// of its data.
void memory_manager_t::index_insert(mem_block_t* block)
{
    free_links_t& added = links_of(block);
    added.same = nullptr;
    const uint64_t size = block->data_size();
    // A new largest block becomes the head of the list. Handling it here also secures what the
    // search below needs: an entry at least as large as the size.
    if (!largest_ || size > largest_->data_size()) {
        added.smaller = largest_;
        if (largest_)
            largest_->link = block;
        block->link = nullptr;
        largest_ = block;
        class_add(block);
        return;
    }
    // The block belongs directly below this entry or in its chain. With 4096 and 512 listed, a
    // block of 1024 finds 4096 and goes between the two.
    mem_block_t* entry = smallest_at_least(size);
    free_links_t& at = links_of(entry);
    if (entry->data_size() == size) {
        // An equal size goes second in the chain, right behind the list entry, so neither the list
        // nor the class tables change.
        added.smaller = nullptr;
        added.same = at.same;
        if (at.same)
            at.same->link = block;
        at.same = block;
    } else {
        added.smaller = at.smaller;
        if (at.smaller)
            at.smaller->link = block;
        at.smaller = block;
        class_add(block);
    }
    block->link = entry;
}

// Must run while the block's size and first two data words are intact, since both are read to find
// its place. Callers therefore take a block out before they resize, merge or fill it.
void memory_manager_t::index_remove(mem_block_t* block)
{
    free_links_t& removed = links_of(block);
    mem_block_t* back = back_of(block);
    // The back link does not say which kind of neighbour it names; a block is chained exactly when
    // that neighbour's `same` points to it.
    const bool chained = back && links_of(back).same == block;
    if (chained) {
        links_of(back).same = removed.same;
        if (removed.same)
            removed.same->link = back;
    } else if (removed.same) {
        // The chain's first block takes the entry's place in the list.
        mem_block_t* heir = removed.same;
        class_replace(block, heir);
        // The heir keeps its own `same` link, so further blocks of this size stay chained behind
        // it.
        links_of(heir).smaller = removed.smaller;
        if (removed.smaller)
            removed.smaller->link = heir;
        heir->link = back;
        if (back)
            links_of(back).smaller = heir;
        else
            largest_ = heir;
    } else {
        class_remove(block, back, removed.smaller);
        if (back)
            links_of(back).smaller = removed.smaller;
        else
            largest_ = removed.smaller;
        if (removed.smaller)
            removed.smaller->link = back;
    }
    block->link = nullptr;
}

// The smallest index entry of at least the size: the same entry the walk
// down from the largest would reach, found through the size classes. The
// largest entry must be at least the size.
mem_block_t* memory_manager_t::smallest_at_least(uint64_t size) const
{
    uint32_t c = size_class(size);
    mem_block_t* entry = class_first_[c];
    // The first entry is the largest of its class, so if it is too small the whole class is.
    // Otherwise the walk goes down to the last that fits: with 1216 and 1088 in the class and 1056
    // wanted, it ends at 1088.
    if (entry && entry->data_size() >= size) {
        while (links_of(entry).smaller && links_of(entry).smaller->data_size() >= size)
            entry = links_of(entry).smaller;
        return entry;
    }
    // Nothing in this class holds it: the smallest entry of the next class
    // up that has one.
    for (uint32_t word = (c + 1) / 64; word < size_class_words; ++word) {
        uint64_t bits = class_mask_[word];
        // Only the first word is cut, to drop classes up to and including c: for c = 41, bits 42
        // and up remain. For c = 63 the search starts in word 1 with a shift of 0 and keeps every
        // bit.
        if (word == (c + 1) / 64)
            bits &= ~uint64_t(0) << ((c + 1) % 64);
        // The lowest set bit is the nearest class with an entry. All its sizes exceed the wanted
        // one, so its smallest entry is the best fit.
        if (bits)
            return class_last_[word * 64 + uint32_t(__builtin_ctzll(bits))];
    }
    return largest_;
}

mem_block_t* memory_manager_t::take_best_fit(size_t size)
{
    mem_block_t* entry = smallest_at_least(size);
    // A chained block is preferred, because removing it leaves the list and the class tables as
    // they are. The caller must have checked that the largest block is big enough.
    mem_block_t* taken = links_of(entry).same ? links_of(entry).same : entry;
    index_remove(taken);
    return taken;
}

// The size of the biggest single free block, not the sum of the free space.
size_t memory_manager_t::largest_free() const { return largest_ ? size_t(largest_->data_size()) : 0; }

bool memory_manager_t::add_pool(void* memory, size_t size)
{
    auto address = reinterpret_cast<uintptr_t>(memory);
    uintptr_t first = (address + granule - 1) & ~uintptr_t(granule - 1);
    size_t skipped = first - address;
    // Alignment may cost some bytes at the front. Testing against their sum with min_split also
    // keeps the subtraction below from wrapping when the memory is smaller than the skipped part.
    if (!memory || size < skipped + min_split) {
        log_error("[mem] Failed to add memory pool.");
        return false;
    }
    size = (size - skipped) & ~(granule - 1);
    // The caller's own address is kept beside the aligned one, because remove_pool looks the pool
    // up by it.
    mem_pool_t record{memory, reinterpret_cast<void*>(first), size};
    if (!pools_.append_copy(pools_.count() - 1, record)) {
        log_error("[mem] Failed to add memory pool.");
        return false;
    }
    // The pool starts as one free block over its whole length: its data size is the pool size less
    // one header.
    auto* block = reinterpret_cast<mem_block_t*>(first);
    block->prev = nullptr;
    block->next = nullptr;
    block->size = size - header;
    block->link = nullptr;
    index_insert(block);
    return true;
}

bool memory_manager_t::remove_pool(void* memory, size_t size)
{
    for (uint32_t i = 0; i < pools_.count(); ++i) {
        mem_pool_t& pool = pools_[i];
        if (pool.base != memory)
            continue;
        auto* block = static_cast<mem_block_t*>(pool.memory);
        // Frees merge with free neighbours, so an empty pool is a single free block. A successor
        // or a used first block means something is still allocated.
        if (block->next || block->used()) {
            uint32_t count = 0;
            size_t total = 0;
            // The listing and its totals cover all pools, not just the one to be removed.
            dump_blocks(count, total);
            if (count)
                log_info("%u entries, %zu bytes occupied", count, total);
            return false;
        }
        // The index links lie inside the pool's memory, so the block has to leave the index before
        // the caller takes that memory back.
        index_remove(block);
        pools_.remove(i);
        return true;
    }
    (void)size;
    log_error("[mem] Tried to remove unregistered memory pool.");
    return false;
}

void* memory_manager_t::alloc_mem(size_t size, c_item_t* owner)
{
    // The cap of 2^40 bytes comes before the rounding, which therefore cannot wrap.
    if (size > (size_t(1) << 40))
        ZL_FATAL_AT(manager_source, "[mem] unable to get an empty memory block...");
    // Rounding to the granule keeps headers aligned and bit 0 of the size free for the used mark.
    size_t n = size < min_data ? min_data : (size + granule - 1) & ~(granule - 1);
    if (!largest_)
        evict_one();
    // Eviction goes on until a block fits or nothing more can be evicted; only then is memory
    // compacted, and if that fails the program ends. The result is thus never null. Compaction
    // moves items that are neither fixed nor busy, so a raw pointer into such an item may be stale
    // after this call.
    while ((!largest_ || largest_->data_size() < n) && evict_one()) {
    }
    if (!largest_ || largest_->data_size() < n) {
        defragment(n);
        if (!largest_ || largest_->data_size() < n)
            ZL_FATAL_AT(manager_source, "[mem] unable to get an empty memory block...");
    }
    mem_block_t* block = take_best_fit(n);
    const size_t excess = size_t(block->data_size()) - n;
    // A smaller excess stays in the block, whose data is then a little larger than asked for.
    if (excess >= min_split) {
        if (owner) {
            // Items fill the pool from the bottom up.
            auto* rest = reinterpret_cast<mem_block_t*>(block->data() + n);
            link_after(block, rest);
            rest->size = excess - header;
            rest->link = nullptr;
            block->size = n;
            index_insert(rest);
        } else {
            // Work buffers take the top, so that short-lived blocks do not
            // split the item area.
            auto* top = reinterpret_cast<mem_block_t*>(block->data() + block->data_size() - n - header);
            link_after(block, top);
            top->size = n;
            block->size = excess - header;
            index_insert(block);
            block = top;
        }
    }
    block->size |= 1;
    // From here the link names the owner instead of an index neighbour. A work buffer has null
    // here, which is how compaction knows to leave it in place.
    block->link = owner;
    return block->data();
}

// Returns a block to the index, joined with whichever neighbours are free, so that no two free
// blocks stay side by side. Null is ignored, and a block already marked free ends the program.
void memory_manager_t::free_mem(void* data)
{
    if (!data)
        return;
    auto* block = reinterpret_cast<mem_block_t*>(static_cast<uint8_t*>(data) - header);
    if (!block->used())
        ZL_FATAL_AT(manager_source, "[mem] Attempt to free a memory block that is not in use.");
    block->size &= ~uint64_t(1);
    block->link = nullptr;
    mem_block_t* before = block->prev;
    mem_block_t* after = block->next;
    const bool before_free = before && !before->used();
    const bool after_free = after && !after->used();
    // Both neighbours leave the index first, as their sizes are about to change. The merged size
    // is measured by address, so it takes in the swallowed headers and any gaps: data of 64, 128
    // and 256 without gaps becomes 448 plus two headers.
    if (before_free && after_free) {
        index_remove(before);
        index_remove(after);
        uint8_t* end = extent_end(after);
        before->next = after->next;
        if (before->next)
            before->next->prev = before;
        before->size = uint64_t(end - before->data());
        index_insert(before);
    } else if (before_free) {
        index_remove(before);
        uint8_t* end = extent_end(block);
        before->next = after;
        if (after)
            after->prev = before;
        before->size = uint64_t(end - before->data());
        index_insert(before);
    } else if (after_free) {
        index_remove(after);
        // If the block after is the last of its pool, the end comes from its own data size, so it
        // must be read while that header still counts.
        uint8_t* end = extent_end(after);
        block->next = after->next;
        if (block->next)
            block->next->prev = block;
        block->size = uint64_t(end - block->data());
        index_insert(block);
    } else {
        // A gap left by compaction in front of this block joins it.
        if (before) {
            uint8_t* before_end = before->data() + before->data_size();
            if (before_end < reinterpret_cast<uint8_t*>(block)) {
                // The header slides down to the end of the data before it. It can overlap the old
                // header, which is why both neighbours were read into locals earlier and the size
                // is copied before the link is written.
                auto* moved = reinterpret_cast<mem_block_t*>(before_end);
                moved->prev = before;
                moved->next = after;
                moved->size = block->size;
                moved->link = nullptr;
                before->next = moved;
                if (after)
                    after->prev = moved;
                block = moved;
            }
        }
        if (after)
            block->size = uint64_t(reinterpret_cast<uint8_t*>(after) - block->data());
        index_insert(block);
    }
}

// The unit is told before the copy, while the old data is intact, and again once the item points
// to the new address. The ranges may overlap when data slides down by less than its length, so
// memmove is needed. Only the item's own size is copied, not the rounding behind it.
void memory_manager_t::move_item_data(c_item_t* item, void* new_address)
{
    void* old = item->data;
    if (item->unit)
        item->unit->before_move(old, new_address);
    std::memmove(new_address, old, item->data_size);
    item->data = new_address;
    if (item->unit)
        item->unit->after_move(old, new_address);
}

// Slides movable blocks down into the free space before them, or into the
// smallest of the last few holes seen that holds them, until a free block of
// the wanted size exists.
void memory_manager_t::defragment(size_t wanted)
{
    constexpr uint32_t max_holes = 4;
    for (uint32_t p = 0; p < pools_.count(); ++p) {
        mem_block_t* holes[max_holes];
        uint32_t hole_count = 0;
        // Closing the gap keeps the list in order of age, oldest first, which is what lets a full
        // list drop entry 0.
        auto forget = [&](mem_block_t* block) {
            for (uint32_t i = 0; i < hole_count; ++i) {
                if (holes[i] == block) {
                    for (uint32_t j = i + 1; j < hole_count; ++j)
                        holes[j - 1] = holes[j];
                    --hole_count;
                    return;
                }
            }
        };
        auto remember = [&](mem_block_t* block) {
            for (uint32_t i = 0; i < hole_count; ++i)
                if (holes[i] == block)
                    return;
            if (hole_count == max_holes)
                forget(holes[0]);
            holes[hole_count++] = block;
        };

        auto* block = static_cast<mem_block_t*>(pools_[p].memory);
        while (block) {
            if (!block->used()) {
                // Stops at the first free block that is big enough; later blocks and pools are not
                // moved.
                if (block->data_size() >= wanted)
                    return;
                remember(block);
                block = block->next;
                continue;
            }
            auto* owner = static_cast<c_item_t*>(block->link);
            // Work buffers, fixed items and busy items must stay where they are. The last block
            // stays too, because the steps below measure the space up to the next header.
            if (!owner || owner->fix_count != 0 || (owner->flags & item_busy) || !block->next) {
                block = block->next;
                continue;
            }
            const size_t size = size_t(block->data_size());
            mem_block_t* before = block->prev;
            if (before && !before->used()) {
                index_remove(before);
                // This header is about to describe a used block, so it must not remain in the list
                // of holes.
                forget(before);
                // The size, the owner and the successor are all read before the move, because data
                // that slides down can overwrite this block's header.
                mem_block_t* after = block->next;
                before->size = size | 1;
                before->link = owner;
                move_item_data(owner, before->data());
                // The item and the free space change places. A free block of 64 before an item
                // block of 256 becomes an item block of 256 before a free block of 64, when there
                // are no gaps, so the free space travels upward.
                auto* rest = reinterpret_cast<mem_block_t*>(before->data() + size);
                rest->prev = before;
                rest->next = after;
                after->prev = rest;
                before->next = rest;
                // Marked used with no owner, so that free_mem accepts it and joins it with a free
                // successor.
                rest->size = uint64_t(reinterpret_cast<uint8_t*>(after) - rest->data()) | 1;
                rest->link = nullptr;
                free_mem(rest->data());
                // The header is still valid: the block before it ends exactly here, so free_mem
                // had no gap to close. The walk now tests the merged block against the wanted
                // size.
                block = rest;
                continue;
            }
            mem_block_t* hole = nullptr;
            // Picks the tightest of the remembered holes, all of which lie at lower addresses than
            // this block.
            for (uint32_t i = 0; i < hole_count; ++i)
                if (holes[i]->data_size() >= size && (!hole || holes[i]->data_size() < hole->data_size()))
                    hole = holes[i];
            if (!hole) {
                block = block->next;
                continue;
            }
            index_remove(hole);
            mem_block_t* hole_next = hole->next;
            // Measured up to the next header, so that a gap behind the hole is used as well. A
            // successor exists, since the hole lies before the current block.
            const size_t room = size_t(reinterpret_cast<uint8_t*>(hole_next) - hole->data());
            hole->size = size | 1;
            hole->link = owner;
            move_item_data(owner, hole->data());
            // A remainder below min_split gets no header and stays as a gap, which joins the
            // following block when that is freed, or is counted as slack by the integrity check.
            if (room - size >= min_split) {
                auto* rest = reinterpret_cast<mem_block_t*>(hole->data() + size);
                link_after(hole, rest);
                rest->size = room - size - header;
                rest->link = nullptr;
                index_insert(rest);
                for (uint32_t i = 0; i < hole_count; ++i)
                    if (holes[i] == hole)
                        holes[i] = rest;
            } else {
                forget(hole);
            }
            // Freeing can merge the block or move its header down, so the walk goes on from its
            // predecessor. That one is in use, as the case of a free block in front was handled
            // above, and so keeps its place.
            mem_block_t* predecessor = block->prev;
            block->link = nullptr;
            free_mem(block->data());
            block = predecessor->next;
        }
    }
}

bool memory_manager_t::block_in_pool(const mem_pool_t& pool, const mem_block_t* block) const
{
    auto at = reinterpret_cast<uintptr_t>(block);
    auto first = reinterpret_cast<uintptr_t>(pool.memory);
    // The whole header must fit inside the pool, and its distance from the start must be a
    // multiple of the granule, as for any block made here.
    return at >= first && at + header <= first + pool.size && (at - first) % granule == 0;
}

// Links are checked to lie inside the pool before they are followed, so a
// damaged header is reported instead of read through.
bool memory_manager_t::check_integrity()
{
    bool sound = true;
    for (uint32_t p = 0; p < pools_.count(); ++p) {
        const mem_pool_t& pool = pools_[p];
        size_t sum = 0;
        bool broken = false;
        for (auto* block = static_cast<mem_block_t*>(pool.memory); block;) {
            mem_block_t* next = block->next;
            // Besides lying in the pool and pointing back, the next block must have a higher
            // address; without that a loop in the chain would keep the walk from ending.
            if (next && (!block_in_pool(pool, next) || next <= block || next->prev != block)) {
                log_error("[mem] Memory block sequence corrupted after %p", static_cast<void*>(block));
                broken = true;
                break;
            }
            mem_block_t* prev = block->prev;
            if (prev && (!block_in_pool(pool, prev) || prev >= block || prev->next != block)) {
                log_error("[mem] Memory block sequence corrupted before %p", static_cast<void*>(block));
                broken = true;
                break;
            }
            const size_t a = size_t(block->data_size()) + header;
            size_t d = next ? size_t(reinterpret_cast<uint8_t*>(next) - reinterpret_cast<uint8_t*>(block)) : a;
            if (d < a)
                d = a;
            // A block of 288 bytes with the next header 304 bytes on has a gap of 16. While that
            // is below min_split the sum takes 304; a gap of min_split or more is left out, so the
            // total falls short and is reported.
            sum += d - a >= min_split ? a : d;
            block = next;
        }
        // A broken chain ends the whole check, while a wrong sum only marks the result and lets
        // the other pools be checked.
        if (broken)
            return false;
        if (sum == pool.size) {
            log_info("[mem] integrity check passed!");
        } else {
            log_error("[mem] There is some uncounted memory - sum of sizes %zu should be %zu.", sum, pool.size);
            sound = false;
        }
    }
    return sound;
}

void memory_manager_t::log_item_line(const c_item_t* item, bool counts) const
{
    const char* name = item->name().c_str();
    size_t length = std::strlen(name);
    char shown[51];
    // A long name keeps its end: of 60 characters, "..." and the last 47 are shown, 50 in all.
    if (length > 50)
        std::snprintf(shown, sizeof shown, "...%s", name + length - 47);
    else
        std::snprintf(shown, sizeof shown, "%s", name);
    const char* type = item->unit ? item->unit->get_descriptor()->type_name() : "";
    char size_text[32];
    format_memory_size(size_text, sizeof size_text, item->data_size);
    char letters[11];
    item->flag_letters(letters);
    if (counts)
        log_info("%-50.50s %-14.14s %8.8s %-*p %3u %3u %3u %s", shown, type, size_text, 10, item->data,
                 item->reference_count(), unsigned(item->lock_count), unsigned(item->fix_count), letters);
    else
        log_info("%-50.50s %-14.14s %8.8s %-*p %s", shown, type, size_text, 10, item->data, letters);
}

void memory_manager_t::dump_blocks(uint32_t& count, size_t& total) const
{
    count = 0;
    total = 0;
    log_info("Blocks in memory manager %p:", static_cast<const void*>(this));
    log_info("%-50.50s %-14.14s %8.8s %-*.*s Flags", "Name", "Type", "Itemsize", 10, 10, "Pos/Offs");
    for (uint32_t p = 0; p < pools_.count(); ++p) {
        const mem_pool_t& pool = pools_[p];
        char size_text[32];
        format_memory_size(size_text, sizeof size_text, pool.size);
        log_info("---- memory pool %u (memory %p, size %s) ----", p, pool.memory, size_text);
        for (auto* block = static_cast<mem_block_t*>(pool.memory); block; block = block->next) {
            // The used test guards the cast below: in a free block the link is an index neighbour
            // and not an item. Used blocks without an owner are work buffers and are not counted.
            if (!block->used() || !block->link)
                continue;
            const auto* item = static_cast<const c_item_t*>(block->link);
            log_item_line(item, true);
            ++count;
            total += item->data_size;
        }
    }
}

void memory_manager_t::dump(int32_t mode, uint32_t& count, size_t& total)
{
    // Both results are zeroed first, so an unknown mode gives 0 and 0 along with its error.
    count = 0;
    total = 0;
    switch (mode) {
    case 0:
    case 1:
        if (mode == 0)
            dump_blocks(count, total);
        else
            dump_items(count, total);
        if (count)
            log_info("%u entries, %zu bytes occupied", count, total);
        break;
    case 2:
        dump_lru(count, total);
        log_info("Memory LRU contains %u entries, %zu bytes occupied", count, total);
        break;
    default:
        log_error("[mem] Unknown log_dump mode %d", mode);
        break;
    }
}

// Asks whether an empty pool could take the size, whatever is allocated now. A pool of 65536 bytes
// can hold at most 65536 less one header.
bool memory_manager_t::pool_can_hold(uint64_t size) const
{
    for (uint32_t i = 0; i < pools_.count(); ++i)
        if (size + header_size <= pools_[i].size)
            return true;
    return false;
}

void* memory_manager_t::alloc_item_data(c_item_t* item, uint32_t size)
{
    if (item->data) {
        log_error("[mem] The item '%s' has already allocated %zu bytes of memory!!!", item->name().c_str(),
                  size_t(item->data_size));
        // The old contents are freed, not carried over to the new memory.
        free_item_data(item);
    }
    item->data = alloc_mem(size, item);
    // The size asked for is recorded, not the rounded size of the block, so moves and totals count
    // only the item's own bytes.
    item->data_size = size;
    item->flags |= item_memory_valid;
    return item->data;
}

void memory_manager_t::free_item_data(c_item_t* item)
{
    item->lru_remove();
    item->flags &= ~uint32_t(item_memory_valid);
    item->data_size = 0;
    // The item drops its pointer before the block is freed, so it never refers to memory that is
    // back in the index. An item without data passes null, which free_mem ignores.
    void* data = item->data;
    item->data = nullptr;
    free_mem(data);
}

}  // namespace zarel
