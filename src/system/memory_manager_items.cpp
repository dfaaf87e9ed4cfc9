// The item side of the memory manager: buckets and name look-up, creation
// by loader, the memory LRU and eviction, flushing and the item dumps.
#include <cstdio>
#include <cstring>
#include <new>

#include "system/log.h"
#include "system/memory_manager.h"
#include "system/resource_loader.h"
#include "zlcore/units/resource_unit.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

namespace {

// The text after the last dot of the last path component, cut to 63 bytes.
void name_extension(const char* name, char (&out)[64])
{
    // The result stays empty when the last component has no dot: "fx.old/stone" gives an empty
    // text, since its dot stands before the slash, while "fx/stone.a.b" gives "b".
    out[0] = '\0';
    const char* slash = std::strrchr(name, '/');
    const char* component = slash ? slash + 1 : name;
    const char* dot = std::strrchr(component, '.');
    if (dot)
        std::snprintf(out, sizeof out, "%s", dot + 1);
}

}  // namespace

void memory_manager_t::free_item_block(c_item_t* item)
{
    // The kind is read before the destructor runs, because the item cannot be asked afterwards. It
    // decides the allocator: the two hand out blocks of different sizes, so a block has to go back
    // to the one it came from.
    const bool named = item->is_named();
    item->~c_item_t();
    if (named)
        named_items_.free(item);
    else
        anonymous_items_.free(item);
}

// Destroying an item releases what its unit held, which may destroy further
// items of the same bucket: the next item is held by a reference meanwhile,
// so the walk never steps onto a destroyed one.
template <typename F>
void memory_manager_t::for_each_item_safely(F&& visit)
{
    for (auto& bucket : buckets_) {
        c_item_t* item = bucket.first();
        while (item) {
            c_item_t* next = elist_t<c_item_t, item_bucket_links>::next_of(item);
            if (next)
                next->add_reference();
            visit(item);
            // The guard reference is dropped before the next item is visited, so a visitor that
            // tests for a count of zero sees the real count. This kind of drop leaves the item in
            // place even at zero, and its own visit follows.
            if (next)
                next->drop_reference_unreleased();
            item = next;
        }
    }
}

// Walks the buckets instead of using name_count_, which leaves out private and anonymous items.
uint32_t memory_manager_t::item_count() const
{
    uint32_t count = 0;
    for (const auto& bucket : buckets_)
        for (c_item_t* item = bucket.first(); item; item = elist_t<c_item_t, item_bucket_links>::next_of(item))
            ++count;
    return count;
}

// Makes the first table with 256 slots and doubles it from then on. Entries cannot keep their
// places, because a home slot is the top name_bits_ bits of the hash and one more bit changes it.
void memory_manager_t::grow_name_table()
{
    const uint32_t bits = name_bits_ ? name_bits_ + 1 : 8;
    std::vector<name_slot_t> old;
    old.swap(name_table_);
    name_table_.assign(size_t(1) << bits, name_slot_t{0, 0, nullptr, nullptr});
    // Has to be set before entries are placed again, since name_home shifts by it. With 8 bits, a
    // hash whose top bits are 101100111 has home 179; with 9 bits it has home 359.
    name_bits_ = bits;
    name_mask_ = name_table_.size() - 1;
    const size_t mask = name_mask_;
    for (const name_slot_t& entry : old) {
        if (!entry.item)
            continue;
        size_t at = name_home(entry.item->index_hash);
        while (name_table_[at].item)
            at = (at + 1) & mask;
        // The slot is copied whole: tag, length and text do not depend on the table's size.
        name_table_[at] = entry;
    }
}

void memory_manager_t::index_name(c_named_item_t* item)
{
    // Keeps the table at most half full, counting the new name. With 256 slots the 128th name
    // still fits (2 * 128 = 256), and the 129th (258) makes the table grow to 512. An empty table
    // grows on the first name. The free slots are also what ends the probe loops.
    if (2 * (size_t(name_count_) + 1) > name_table_.size())
        grow_name_table();
    const size_t mask = name_table_.size() - 1;
    size_t at = name_home(item->index_hash);
    while (name_table_[at].item)
        at = (at + 1) & mask;
    // The slot keeps a pointer to the item's own text, so the name and index_hash must stay
    // unchanged while the item is indexed. Duplicates are not looked for here; get_resource comes
    // here after find_item has missed.
    const char* text = item->name_text.c_str();
    name_table_[at] = {uint32_t(item->index_hash), uint32_t(std::strlen(text)), text, item};
    ++name_count_;
}

// Linear probing: the slots after the freed one move back where their chain
// allows, so that no look-up needs to step over a gap.
void memory_manager_t::unindex_name(c_named_item_t* item)
{
    if (name_table_.empty())
        return;
    const size_t mask = name_table_.size() - 1;
    size_t at = name_home(item->index_hash);
    // Compares the item pointer, not the name, so exactly this entry is removed. An empty slot
    // ends the chain and means the item was not indexed.
    while (name_table_[at].item != item) {
        if (!name_table_[at].item)
            return;
        at = (at + 1) & mask;
    }
    size_t gap = at;
    for (size_t next = (gap + 1) & mask; name_table_[next].item; next = (next + 1) & mask) {
        // Both distances are masked, so they hold across the table's end. Say A, B, C, D sit in
        // slots 5 to 8 with homes 5, 5, 7, 6, and A goes. B moves to 5 (1 >= 1), C stays (0 < 1),
        // and D moves to 6 (2 >= 2). Slot 8 is the gap left to clear.
        const size_t home = name_home(name_table_[next].item->index_hash);
        // The entry may fill the gap when its home is not in (gap, next].
        if (((next - home) & mask) >= ((next - gap) & mask)) {
            name_table_[gap] = name_table_[next];
            gap = next;
        }
    }
    name_table_[gap] = name_slot_t{0, 0, nullptr, nullptr};
    --name_count_;
}

void memory_manager_t::unlink_item(c_item_t* item)
{
    // Makes a second call harmless, and covers an item that has not reached a bucket yet.
    if (!item->links[item_bucket_links].is_linked())
        return;
    item->links[item_bucket_links].unlink();
    // Private and anonymous items were not indexed. The private flag therefore has to stay as it
    // was when the item was put in its bucket, or the index would keep a slot for an item that is
    // gone.
    if (item->is_named() && !(item->flags & item_private))
        unindex_name(static_cast<c_named_item_t*>(item));
}

// The hash and the length are compared before the text.
c_item_t* memory_manager_t::find_item(string name) const
{
    // Also guards the time before the first name: with no table, name_home would shift by 64 bits,
    // which is undefined, and there would be no slot to read.
    if (name_count_ == 0)
        return nullptr;
    const char* text = name.c_str();
    const size_t length = std::strlen(text);
    const uint64_t hash = item_index_hash(text, length, index_seed_);
    const uint32_t tag = uint32_t(hash);
    const size_t mask = name_mask_;
    const name_slot_t* slots = name_table_.data();
    // Needs no bound, because at least half the slots are empty and the probe meets one of them.
    for (size_t at = name_home(hash);; at = (at + 1) & mask) {
        const name_slot_t& slot = slots[at];
        if (!slot.item)
            return nullptr;
        // The tag is the low half of the hash while the home comes from the top bits, so names
        // that share a home usually still differ in tag. Equal lengths keep memcmp inside both
        // texts. The item is returned without a new reference.
        if (slot.tag == tag && slot.length == length && std::memcmp(slot.text, text, length) == 0)
            return slot.item;
    }
}

const unit_descriptor_t* memory_manager_t::guess_class(string name) const
{
    char extension[64];
    name_extension(name.c_str(), extension);
    // Asks the loaders from the highest index down, so the order in the array decides between
    // several that accept a name. A loader that accepts but names no class is logged, and the
    // search goes on to the next.
    for (uint32_t i = loaders_.count(); i-- > 0;) {
        const resource_loader_t* loader = loaders_[i];
        if (!loader->accepts(name.c_str(), extension))
            continue;
        if (const unit_descriptor_t* found = loader->unit_class(name.c_str(), extension))
            return found;
        log_error("[mem] The resource '%s' type-guess failed.", name.c_str());
    }
    log_error("[mem] Even the fall-back loader refused the resource '%s'!", name.c_str());
    return nullptr;
}

bool memory_manager_t::check_item_class(c_item_t* item, const unit_descriptor_t* expected) const
{
    // An item without a unit passes, as there is nothing to compare. Otherwise the expected class
    // must not be null, which get_resource checks before it calls.
    if (!item->unit || unit_is_kind_of(item->unit, expected))
        return true;
    log_error("[mem] The resource '%s' type '%s' does not match the expected '%s'!", item->name().c_str(),
              item->unit->get_descriptor()->type_name(), expected->type_name());
    return false;
}

c_item_t* memory_manager_t::get_resource(const resource_request_t& request)
{
    // Mode 6, for instance, gives kind 2 (6 & 3), named and loaded with a failure tolerated. Being
    // at least 4, it also leaves the caller one reference.
    const uint32_t kind = request.mode & 3;
    uint32_t flags = request.flags & (item_lru_disallowed | item_immediate_destroy | item_private);
    if (kind == 0)
        flags |= item_immediate_destroy | item_private;

    // A private request skips the look-up, so it makes a new item even when a shared one has the
    // same name, and later look-ups do not find it.
    c_item_t* item = (flags & item_private) ? nullptr : find_item(request.name);
    if (item) {
        // Callers cast the unit to the class they asked for: an item of
        // another class (a loaded image named where an effect is expected)
        // is never handed out.
        if (request.expected_class && !check_item_class(item, request.expected_class))
            return nullptr;
        // Flags are only added to a found item, and they then apply to its other users too. A
        // request without them does not take them away.
        if (flags & item_immediate_destroy)
            item->flags |= item_immediate_destroy;
        if (flags & item_lru_disallowed) {
            item->flags |= item_lru_disallowed;
            // The flag alone would leave an item that is already listed within reach of evict_one.
            item->lru_remove();
        }
        // Both branches reach the loading step with one reference held. While the count is not
        // zero, evict_one and flush do not destroy the item, even if loading needs room and
        // evicts.
        item->add_reference();
    } else {
        if (kind == 0) {
            void* block = anonymous_items_.alloc();
            if (!block) {
                log_error("[mem] Failed to allocate additional anonymous resource.");
                return nullptr;
            }
            item = new (block) c_item_t;
        } else {
            void* block = named_items_.alloc();
            if (!block) {
                log_error("[mem] Failed to allocate additional resource '%s'.", request.name.c_str());
                return nullptr;
            }
            auto* named = new (block) c_named_item_t;
            if (!named->name_text.assign_cstr(request.name)) {
                named->~c_named_item_t();
                named_items_.free(block);
                log_error("[mem] Failed to allocate additional resource '%s'.", request.name.c_str());
                return nullptr;
            }
            // Two hashes with separate uses: name_hash picks the bucket, index_hash the slot in
            // the name table. The second must be made with the same function, length and seed as
            // in find_item, or the name would not be found again.
            named->name_hash = item_name_hash(request.name);
            named->index_hash = item_index_hash(request.name.c_str(), std::strlen(request.name.c_str()), index_seed_);
            item = named;
        }
        item->manager = this;
        item->add_reference();
        item->flags = flags;

        const unit_descriptor_t* unit_class =
            request.expected_class ? request.expected_class : guess_class(request.name);
        // Only concrete resource classes can serve an item; anything else
        // is refused here rather than created and misused.
        unit_base_t* unit = nullptr;
        if (unit_class && unit_class->create && unit_system_ &&
            descriptor_is_kind_of(unit_class, &resource_unit_u::descriptor))
            unit = unit_system_t::create_unit(unit_system_, unit_class);
        if (!unit) {
            log_error("[mem] The resource '%s' unit-creation failed.", item->name().c_str());
            // The item is in no bucket and not in the name index yet, so dropping the reference
            // and freeing the block undoes everything.
            item->drop_reference_unreleased();
            free_item_block(item);
            return nullptr;
        }
        unit->set_flag(unit_flag_owned);
        // The item holds this reference on its unit. The cast below relies on the descriptor check
        // above.
        unit->add_reference();
        item->unit = static_cast<resource_unit_u*>(unit);
        item->unit->bind_item(item);
        if (resource_attach_hooks().attached)
            resource_attach_hooks().attached(item);

        // Shared names go to buckets 0 to 100: a name_hash of 1000 lands in 91. The remainder
        // cannot reach 101 or 102, so the test below indexes shared items alone.
        uint32_t bucket = kind == 0                 ? item_anonymous_bucket
                          : (flags & item_private) ? item_private_bucket
                                                   : static_cast<c_named_item_t*>(item)->name_hash % 101;
        buckets_[bucket].push_back(item);
        if (bucket < item_private_bucket)
            index_name(static_cast<c_named_item_t*>(item));
    }

    if (kind >= 2 && !item->ensure_resident()) {
        if (kind == 3) {
            // The caller gets null and owes nothing, even in mode 7, so the reference goes back
            // here by a full release rather than by the plain drop.
            item->release_reference();
            return nullptr;
        }
        log_warning("[mem] Caching of the resource '%s' failed.", item->name().c_str());
    }
    // In modes 0 to 3 the item may be returned with a count of zero. The caller has to take a
    // reference before anything that may evict, flush or destroy idle items.
    if (request.mode < 4)
        item->drop_reference_unreleased();
    return item;
}

bool memory_manager_t::register_loader(resource_loader_t* loader)
{
    // The mark is kept in the loader itself, so a loader can be registered with one manager at a
    // time.
    if (loader->registered) {
        log_error("[mem] Attemp to register a resource loader for second time.");
        return false;
    }
    if (loaders_.count() >= max_resource_loaders) {
        log_error("[mem] Tried to register too many resource loaders at once (already %zu of them).",
                  size_t(loaders_.count()));
        return false;
    }
    loaders_.append_copy(loaders_.count() - 1, loader);
    loader->registered = 1;
    return true;
}

void memory_manager_t::unregister_loader(resource_loader_t* loader)
{
    if (!loader->registered) {
        log_error("[mem] Attempt to unregister a resource loader for second time.");
        return;
    }
    for (uint32_t i = 0; i < loaders_.count(); ++i) {
        if (loaders_[i] == loader) {
            // Cleared only once the loader is found here, so one that is registered with another
            // manager keeps its mark.
            loader->registered = 0;
            loaders_.remove(i);
            return;
        }
    }
    log_error("[mem] Attempt to unregister an unknown resource loader.");
}

uint32_t memory_manager_t::flush(const unit_descriptor_t* unit_class)
{
    uint32_t flushed = 0;
    for_each_item_safely([&](c_item_t* item) {
        // Returning from the visitor skips just this item; the walk goes on. A null class selects
        // items of all classes, while a given class leaves out items without a unit.
        if (item->reference_count() != 0 || (item->flags & item_busy))
            return;
        if (unit_class && !(item->unit && unit_is_kind_of(item->unit, unit_class)))
            return;
        // The data is unloaded and its flag cleared first, so that destroy meets an item with no
        // memory data marked valid.
        if ((item->flags & item_memory_valid) && item->unit) {
            item->unit->unload();
            item->flags &= ~uint32_t(item_memory_valid);
        }
        item->destroy();
        ++flushed;
    });
    return flushed;
}

// Frees at most one item per call, starting at the front of the LRU. False means that no listed
// item could be evicted, so calling again at once would not help.
bool memory_manager_t::evict_one()
{
    for (c_item_t* item = lru_.first(); item;) {
        c_item_t* next = elist_t<c_item_t, item_lru_links>::next_of(item);
        // A busy item keeps its place in the list and can be evicted by a later call.
        if (item->flags & item_busy) {
            item = next;
            continue;
        }
        if (item->lock_count != 0 || item->fix_count != 0) {
            // A locked or fixed item leaves the list, so later calls need not step over it. Its
            // successor was read beforehand because unlinking cuts the connection.
            item->lru_remove();
            item = next;
            continue;
        }
        // An item that is still referenced or has hardware data loses only its memory data and
        // lives on; the others are destroyed whole.
        if (item->reference_count() != 0 || (item->flags & item_hw_valid)) {
            if (item->unit)
                item->unit->unload();
            else
                free_item_data(item);
            // Without this the next call could pick the same item again and report success with
            // nothing more freed.
            item->lru_remove();
        } else {
            item->destroy();
        }
        return true;
    }
    return false;
}

uint32_t memory_manager_t::release_memory_data()
{
    uint32_t unloaded = 0;
    for_each_item_safely([&](c_item_t* item) {
        if ((item->flags & (item_busy | item_lru_disallowed)) || !(item->flags & item_memory_valid) ||
            item->lock_count != 0 || item->fix_count != 0 || !item->unit)
            return;
        // Holds the item through the unload, which might otherwise end with it destroyed. It is
        // counted before the release, since the item may be gone after it.
        item->add_reference();
        item->unit->unload();
        ++unloaded;
        item->release_reference();
    });
    return unloaded;
}

uint32_t memory_manager_t::destroy_idle_items()
{
    uint32_t destroyed = 0;
    for_each_item_safely([&](c_item_t* item) {
        // Takes only items with neither memory nor hardware data and no reference, such as one
        // made by mode 1 and not loaded since. Unlike flush, it leaves unreferenced items that
        // still hold data.
        if ((item->flags & (item_busy | item_memory_valid | item_hw_valid)) || item->reference_count() != 0)
            return;
        item->destroy();
        ++destroyed;
    });
    return destroyed;
}

uint32_t memory_manager_t::free_all_hw_data(bool keep_render_targets)
{
    uint32_t freed = 0;
    for_each_item_safely([&](c_item_t* item) {
        // References and locks are not looked at: items in use lose their hardware data too, but
        // the items themselves are not destroyed here.
        if ((item->flags & item_busy) || !(item->flags & item_hw_valid) || !item->unit)
            return;
        if (keep_render_targets && (item->flags & item_render_target))
            return;
        item->unit->hw_free();
        ++freed;
    });
    return freed;
}

void memory_manager_t::dump_items(uint32_t& count, size_t& total) const
{
    count = 0;
    total = 0;
    log_info("Items in memory manager %p:", static_cast<const void*>(this));
    log_info("%-50.50s %-14.14s %8.8s %-*.*s Ref Lck Fix Flags", "Name", "Type", "Itemsize", 10, 10, "Pos/Offs");
    for (const auto& bucket : buckets_) {
        for (c_item_t* item = bucket.first(); item; item = elist_t<c_item_t, item_bucket_links>::next_of(item)) {
            log_item_line(item, true);
            ++count;
            // Adds up the recorded data sizes only; item blocks and pool headers are not part of
            // the total.
            total += item->data_size;
        }
    }
}

void memory_manager_t::dump_lru(uint32_t& count, size_t& total) const
{
    count = 0;
    total = 0;
    log_info("Items in memory-LRU for memory manager %p:", static_cast<const void*>(this));
    log_info("%-50.50s %-14.14s %8.8s %-*.*s Flags", "Name", "Type", "Itemsize", 10, 10, "Pos/Offs");
    // Lists the items in the order evict_one tries them, so the first line is its first candidate.
    // Passing false matches the heading, which has no reference, lock and fix columns.
    for (c_item_t* item = lru_.first(); item; item = elist_t<c_item_t, item_lru_links>::next_of(item)) {
        log_item_line(item, false);
        ++count;
        total += item->data_size;
    }
}

uint32_t memory_manager_t::report_live_items() const
{
    uint32_t count = 0;
    for (const auto& bucket : buckets_) {
        // Counts each item still in a bucket, including those with zero references, and destroys
        // none of them.
        for (c_item_t* item = bucket.first(); item; item = elist_t<c_item_t, item_bucket_links>::next_of(item)) {
            log_error("[mem] Leaked resource '%s' (%u references, %zu bytes).", item->name().c_str(),
                      item->reference_count(), size_t(item->data_size));
            ++count;
        }
    }
    return count;
}

}  // namespace zarel
