// The resource memory manager: a heap of its own over one or more pools for
// the data of resource items, and the items themselves (buckets by name,
// loaders, the memory LRU, flushing).
//
// Pool layout: blocks in address order, each a 32-byte header followed by its
// data. Data sizes are multiples of 16 (at least 16) so that every data block
// is 16-byte aligned and a free block can keep its two index links in its
// data. A free block's header word `link` is its back link in the free-block
// index; a used block's is its owner item (null for an ownerless buffer).
// Compaction can leave a gap of less than one header and a minimum block
// after a moved block; freeing absorbs such gaps.
//
// When nothing fits, the manager evicts from the memory LRU, then
// defragments, and only then ends the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "system/resource_item.h"
#include "zlcore/collections/allocators/allocator_dynamic.h"
#include "zlcore/collections/arrays/array_dyn.h"
#include "zlcore/collections/arrays/array_local.h"

namespace zarel {

class resource_loader_t;
class unit_system_t;
struct unit_descriptor_t;

struct mem_pool_t {
    // The caller's address and the first block header (aligned up from it).
    void* base = nullptr;
    void* memory = nullptr;
    // Bytes from the first header, a multiple of the granule.
    size_t size = 0;
};

// What get_resource is asked. The mode's low two bits choose the kind: 0
// anonymous, 1 named not loaded, 2 named loaded (a failed load tolerated), 3
// named loaded (a failed load gives null). Modes 4 to 7 hand the caller one
// reference; 0 to 3 none. An item found under the name whose unit is not of
// the expected class gives null (logged).
struct resource_request_t {
    uint32_t mode = 1;
    string name;
    const unit_descriptor_t* expected_class = nullptr;
    // item_lru_disallowed, item_immediate_destroy, item_private.
    uint32_t flags = 0;
};

constexpr uint32_t item_bucket_count = 103;
constexpr uint32_t item_private_bucket = 101;
constexpr uint32_t item_anonymous_bucket = 102;
constexpr uint32_t max_resource_loaders = 64;
// defragment's size that compacts everything.
constexpr size_t defragment_all = 0xFFFFFFFFu;

class memory_manager_t {
public:
    struct mem_block_t {
        mem_block_t* prev;
        mem_block_t* next;
        // Data bytes, bit 0 set while used.
        uint64_t size;
        // Owner item of a used block; back link of a free block in the index.
        void* link;

        uint64_t data_size() const { return size & ~uint64_t(1); }
        bool used() const { return size & 1; }
        uint8_t* data() { return reinterpret_cast<uint8_t*>(this) + sizeof(mem_block_t); }
    };
    static constexpr size_t header_size = sizeof(mem_block_t);
    static constexpr size_t granule = 16;
    static constexpr size_t min_data = 16;
    // A split or a remainder needs room for a header and the least data.
    static constexpr size_t min_split = header_size + min_data;

    memory_manager_t();
    // Forgets the buckets and the LRU without destroying items (the memory
    // server has destroyed them), frees the item blocks and the pool list.
    // Items still alive are orphaned first: their blocks stay, and every
    // later call on them is logged and does nothing.
    virtual ~memory_manager_t();
    memory_manager_t(const memory_manager_t&) = delete;
    memory_manager_t& operator=(const memory_manager_t&) = delete;

    virtual void* alloc_item_data(c_item_t* item, uint32_t size);
    virtual void free_item_data(c_item_t* item);
    void move_item_data(c_item_t* item, void* new_address);

    // Heap side.
    bool add_pool(void* memory, size_t size);
    // Refused unless the pool is one free block; a refusal dumps its blocks.
    bool remove_pool(void* memory, size_t size);
    // Never fails to its caller: evicts, defragments, and ends the program
    // when nothing can be had.
    void* alloc_mem(size_t size, c_item_t* owner);
    void free_mem(void* data);
    void defragment(size_t wanted);
    // Logs the result; false when it found damage.
    bool check_integrity();
    void dump(int32_t mode, uint32_t& count, size_t& total);
    uint32_t pool_count() const { return pools_.count(); }
    const mem_pool_t& pool(uint32_t index) const { return pools_[index]; }
    // Size of the largest free block, 0 when none.
    size_t largest_free() const;
    // Whether some pool could hold a block of this size once emptied. A size
    // no pool holds is a broken file, not a full pool: loaders refuse it
    // before asking, since alloc_mem ends the program when nothing fits.
    bool pool_can_hold(uint64_t size) const;

    // Item side.
    c_item_t* get_resource(const resource_request_t& request);
    c_item_t* find_item(string name) const;
    bool register_loader(resource_loader_t* loader);
    void unregister_loader(resource_loader_t* loader);
    const unit_descriptor_t* guess_class(string name) const;
    bool check_item_class(c_item_t* item, const unit_descriptor_t* expected) const;
    uint32_t flush(const unit_descriptor_t* unit_class);
    bool evict_one();
    uint32_t release_memory_data();
    uint32_t destroy_idle_items();
    // Render-target textures keep theirs when asked to.
    uint32_t free_all_hw_data(bool keep_render_targets = false);
    void dump_items(uint32_t& count, size_t& total) const;
    void dump_lru(uint32_t& count, size_t& total) const;
    // Logs every item still alive by name; answers how many.
    uint32_t report_live_items() const;
    uint32_t item_count() const;

    // The unit system the resource units are created in.
    void set_unit_system(unit_system_t* system) { unit_system_ = system; }
    unit_system_t* unit_system() const { return unit_system_; }

    elist_t<c_item_t, item_lru_links>& lru() { return lru_; }
    const elist_t<c_item_t, item_bucket_links>& bucket(uint32_t index) const { return buckets_[index]; }
    // Takes an item out of its bucket and the name index.
    void unlink_item(c_item_t* item);
    // Gives an item's block back to the allocator it came from.
    void free_item_block(c_item_t* item);

private:
    void index_insert(mem_block_t* block);
    void index_remove(mem_block_t* block);
    mem_block_t* smallest_at_least(uint64_t size) const;
    void class_add(mem_block_t* entry);
    void class_remove(mem_block_t* entry, mem_block_t* larger, mem_block_t* smaller);
    void class_replace(mem_block_t* entry, mem_block_t* heir);
    mem_block_t* take_best_fit(size_t size);
    bool block_in_pool(const mem_pool_t& pool, const mem_block_t* block) const;
    void dump_blocks(uint32_t& count, size_t& total) const;
    void log_item_line(const c_item_t* item, bool counts) const;
    template <typename F>
    void for_each_item_safely(F&& visit);
    void index_name(c_named_item_t* item);
    void unindex_name(c_named_item_t* item);
    size_t name_home(uint64_t hash) const { return size_t(hash >> (64 - name_bits_)); }
    void grow_name_table();

    array_local_t<resource_loader_t*, max_resource_loaders> loaders_;
    array_dyn_t<mem_pool_t> pools_;
    allocator_dynamic_t<sizeof(c_item_t)> anonymous_items_;
    allocator_dynamic_t<sizeof(c_named_item_t)> named_items_;
    elist_t<c_item_t, item_bucket_links> buckets_[item_bucket_count];
    // The head of the index list; entries link to the next smaller one in
    // their data and back to the next larger one in their header.
    mem_block_t* largest_ = nullptr;
    // The largest and smallest entry of each size class, and which classes
    // have entries.
    static constexpr uint32_t size_class_count = 256;
    static constexpr uint32_t size_class_words = size_class_count / 64;
    mem_block_t* class_first_[size_class_count] = {};
    mem_block_t* class_last_[size_class_count] = {};
    uint64_t class_mask_[size_class_words] = {};
    elist_t<c_item_t, item_lru_links> lru_;
    unit_system_t* unit_system_ = nullptr;
    // The buckets decide the order of every walk; finding a name goes through
    // this index instead, open-addressed and at most half full. A slot holds
    // what a look-up compares (part of the hash, the length, the text), so
    // that a miss or a hit reads the slot and the text, not the item.
    struct name_slot_t {
        uint32_t tag;
        uint32_t length;
        const char* text;
        c_named_item_t* item;  // null: an empty slot
    };
    std::vector<name_slot_t> name_table_;
    // The table's size less one, kept so that a look-up reads no size of the vector.
    size_t name_mask_ = 0;
    uint32_t name_bits_ = 0;
    uint32_t name_count_ = 0;
    uint64_t index_seed_;
};

// "%zu", "%zuK" or "%zuM" of a size, as the dumps print it.
void format_memory_size(char* out, size_t capacity, size_t size);

}  // namespace zarel
