/*
 * Implements the life of a resource item: its references, its data pins, its place in the LRU and
 * its teardown. A lock loads missing data through the unit and pins it; the last unlock makes the
 * item the most recent LRU entry. Dropping the last reference calls release(), which either leaves
 * the item cached or destroys it. Once the manager has orphaned an item, the calls that would need
 * the manager or the unit log an error and back out.
 */
#include "system/resource_item.h"

#include <cstring>

#include "system/log.h"
#include "system/memory_manager.h"
#include "zlcore/units/resource_unit.h"

namespace zarel {

namespace {
const char* const item_source = "system/resource_item";
}  // namespace

uint32_t item_name_hash(string name)
{
    uint32_t h = 0;
    for (const char* p = name.c_str(); *p; ++p) {
        // The cast through int8_t gives the same hash whether plain char is signed or not. "AB"
        // gives 65, then 65 * 29 + 66 = 1951; the fold adds nothing until the value reaches 65536.
        h = h * 29u + uint32_t(int32_t(int8_t(*p)));
        h += h >> 16;
    }
    return h;
}

namespace {
uint64_t mix_words(uint64_t a, uint64_t b)
{
    const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
    // Folding in the upper half keeps bits a 64-bit product would lose: 2^32 times 2^32 has a low
    // half of 0 and an upper half of 1, so the result is 1.
    return uint64_t(product) ^ uint64_t(product >> 64);
}
}  // namespace

uint64_t item_index_hash(const char* text, size_t length, uint64_t seed)
{
    constexpr uint64_t k0 = 0xa0761d6478bd642fULL;
    constexpr uint64_t k1 = 0xe7037ed1a0b428dbULL;
    uint64_t h = seed ^ (uint64_t(length) * k0);
    size_t at = 0;
    for (; at + 8 <= length; at += 8) {
        uint64_t word;
        // memcpy because the text need not be aligned for a 64-bit load.
        std::memcpy(&word, text + at, sizeof word);
        h = mix_words(word ^ k1, h ^ k0);
    }
    // The tail is read in loads of a fixed size: a copy of a variable length
    // is a library call that cost more than the whole hash of a short name.
    // A name of eight bytes or more reads its last eight, overlapping the
    // words already mixed.
    uint64_t tail = 0;
    // Every byte gets in at any length: 11 bytes read 3 to 10 again, 5 bytes read 0 to 3 and 1 to
    // 4.
    if (length >= 8) {
        std::memcpy(&tail, text + length - 8, sizeof tail);
    } else if (length >= 4) {
        uint32_t first = 0, last = 0;
        std::memcpy(&first, text, sizeof first);
        std::memcpy(&last, text + length - 4, sizeof last);
        tail = (uint64_t(first) << 32) | last;
    } else if (length > 0) {
        const auto byte = [text](size_t i) { return uint64_t(static_cast<unsigned char>(text[i])); };
        // Three picks cover one to three bytes: length 1 repeats byte 0, length 2 takes bytes 0,
        // 1, 1 and length 3 takes 0, 1, 2. The length mixed in below tells such repeats apart.
        tail = (byte(0) << 16) | (byte(length / 2) << 8) | byte(length - 1);
    }
    return mix_words(tail ^ k1 ^ length, h ^ k0);
}

c_item_t::~c_item_t()
{
    if ((flags & item_alias) && alias_target) {
        c_item_t* target = alias_target;
        alias_target = nullptr;
        target->release_reference();
    }
    if (unit)
        drop_unit();
}

void c_item_t::drop_unit()
{
    resource_unit_u* owned = unit;
    // Cleared first, so anything the unit calls back during its teardown finds no unit on the
    // item.
    unit = nullptr;
    owned->destroy_attributes();
    owned->release_reference();
}

string c_item_t::name() const { return "anonymous"; }

void c_item_t::orphan()
{
    links[item_lru_links].unlink();
    links[item_bucket_links].unlink();
    // The LRU bit goes with the link, or later LRU calls would treat the item as still listed.
    flags = (flags & ~uint32_t(item_in_lru)) | item_orphaned;
    manager = nullptr;
}

bool c_item_t::refused_as_orphan() const
{
    if (!(flags & item_orphaned))
        return false;
    log_error("[mem] The resource '%s' is used after its memory manager was destroyed.", name().c_str());
    return true;
}

void c_item_t::add_reference()
{
    if (ref_count_ == UINT32_MAX)
        ZL_FATAL_AT(item_source, "[mem] Resource item reference count overflow.");
    ++ref_count_;
}

void c_item_t::release_reference()
{
    if (ref_count_ == 0)
        ZL_FATAL_AT(item_source, "[mem] Resource item released more often than referenced.");
    // release() may give back this item's block, so nothing may touch a member after it.
    if (--ref_count_ == 0)
        release();
}

void c_item_t::drop_reference_unreleased()
{
    if (ref_count_ == 0)
        ZL_FATAL_AT(item_source, "[mem] Resource item released more often than referenced.");
    --ref_count_;
}

void c_item_t::lru_insert()
{
    if (!manager)
        return;
    // Unlinking first turns a repeated insert into a move to the recent end.
    links[item_lru_links].unlink();
    manager->lru().push_back(this);
    flags |= item_in_lru;
}

void c_item_t::lru_remove()
{
    if (!(flags & item_in_lru))
        return;
    links[item_lru_links].unlink();
    flags &= ~uint32_t(item_in_lru);
}

void c_item_t::lru_touch()
{
    // The item used last stays where it is: a model's geometry is asked
    // for a dozen times in a row while it is posed.
    if (!(flags & item_in_lru) || !manager || manager->lru().last() == this)
        return;
    links[item_lru_links].unlink();
    manager->lru().push_back(this);
}

void c_item_t::release()
{
    if (refused_as_orphan() || !manager)
        return;
    // With only item_memory_valid set the item stays cached; add item_private, or clear the valid
    // bit, and it is destroyed.
    if ((flags & (item_immediate_destroy | item_private)) || !(flags & item_memory_valid))
        destroy();
}

void c_item_t::destroy()
{
    // The unit's system and the data's pool may be gone with the manager.
    if (refused_as_orphan())
        return;
    if (unit) {
        // The hardware object and the data go while the unit is still bound. The detached hook
        // runs after the unbinding but before drop_unit, so it can still read the item's unit
        // pointer.
        if (flags & item_hw_valid)
            unit->hw_free();
        if (flags & item_memory_valid)
            unit->unload();
        unit->unbind_item(this);
        if (resource_attach_hooks().detached)
            resource_attach_hooks().detached(this);
        drop_unit();
    }
    if (!manager)
        return;
    // A unit whose unload kept the data must not leave the block behind.
    if (data)
        manager->free_item_data(this);
    // Both lists must let go before the block is returned; the item must not be used after the
    // last call.
    lru_remove();
    manager->unlink_item(this);
    manager->free_item_block(this);
}

void c_item_t::set_alias(c_item_t* other)
{
    // The new target is counted first: re-aliasing the same target never lets
    // it reach zero in between.
    if (other == this)
        other = nullptr;
    if (other)
        other->add_reference();
    c_item_t* old = (flags & item_alias) ? alias_target : nullptr;
    alias_target = other;
    if (other)
        flags |= item_alias;
    else
        flags &= ~uint32_t(item_alias);
    // Released last, when the item already points at its new target, because this can destroy the
    // old one.
    if (old)
        old->release_reference();
}

// Follows one hop only: if A aliases B and B aliases C, A resolves to B.
c_item_t* c_item_t::resolve_alias() { return (flags & item_alias) && alias_target ? alias_target : this; }

int32_t c_item_t::reload() { return reload_anonymous; }

int32_t c_named_item_t::reload()
{
    if (refused_as_orphan())
        return reload_unsupported;
    // An alias is turned away before its own unit is asked to reload anything.
    if (flags & item_alias)
        return reload_alias;
    flags |= item_busy;
    int32_t code = unit ? unit->reload() : int32_t(reload_unsupported);
    flags &= ~uint32_t(item_busy);
    return code;
}

bool c_item_t::ensure_resident()
{
    if (refused_as_orphan())
        return false;
    if (!(flags & item_memory_valid)) {
        if (unit)
            unit->load();
    } else if (flags & item_in_lru) {
        lru_touch();
    }
    // The flag is read again because it, not the result of load(), decides the answer.
    return (flags & item_memory_valid) != 0;
}

void* c_item_t::lock_data()
{
    if (refused_as_orphan())
        return nullptr;
    if (flags & item_memory_valid) {
        // A pinned item may stay in the LRU list; fix_count is what marks it as in use.
        if (flags & item_in_lru)
            lru_touch();
    } else if (!unit || !unit->load() || !(flags & item_memory_valid)) {
        // Leaves before the pin is counted, so a failed lock must not be followed by unlock_data.
        return nullptr;
    }
    ++fix_count;
    return data;
}

void c_item_t::unlock_data()
{
    if (refused_as_orphan())
        return;
    if (fix_count <= 0)
        ZL_FATAL_AT(item_source, "[mem] Resource item data unlocked more often than locked.");
    // After two locks the first unlock only lowers the count to 1; the second reaches 0 and
    // inserts the item, unless lock_count still holds it, it is already listed or the LRU is
    // disallowed.
    if (--fix_count == 0 && lock_count == 0 && !(flags & (item_in_lru | item_lru_disallowed)))
        lru_insert();
}

void* c_item_t::alloc_data(uint32_t size)
{
    if (refused_as_orphan() || !manager)
        return nullptr;
    void* block = manager->alloc_item_data(this, size);
    // Only a successful allocation is pinned, and it needs its own unlock_data; that unlock is
    // also what first brings a new block into the LRU.
    if (block)
        ++fix_count;
    return block;
}

item_data_ref_t buffer_ref_init(c_item_t* item)
{
    item_data_ref_t reference;
    if (!item)
        return reference;
    // The reference is kept even when the lock fails, so the pair still has to go through
    // buffer_ref_release.
    item->add_reference();
    reference.item = item;
    reference.data = item->lock_data();
    return reference;
}

item_data_ref_t buffer_ref_lock(const item_data_ref_t& held) { return buffer_ref_init(held.item); }

void buffer_ref_release(item_data_ref_t& reference)
{
    // A failed lock took nothing to give back.
    if (reference.item && reference.data)
        reference.item->unlock_data();
    if (reference.item)
        reference.item->release_reference();
    reference = item_data_ref_t();
}

resource_attach_hooks_t& resource_attach_hooks()
{
    static resource_attach_hooks_t hooks;
    return hooks;
}

void c_item_t::flag_letters(char out[11]) const
{
    // Each letter has a fixed column, blank when unset; only 's' marks an absent flag. A shared,
    // loaded, unreferenced item in the LRU shows m, M and s in columns 0, 4 and 6.
    out[0] = (flags & item_memory_valid) ? 'm' : ' ';
    out[1] = (flags & item_hw_valid) ? 'h' : ' ';
    out[2] = (flags & item_hw_written) ? 'p' : ' ';
    out[3] = (flags & item_immediate_destroy) ? 'd' : ' ';
    out[4] = (flags & item_in_lru) ? 'M' : ' ';
    out[5] = (flags & item_lru_disallowed) ? 'D' : ' ';
    out[6] = (flags & item_private) ? ' ' : 's';
    out[7] = ref_count_ ? 'r' : ' ';
    out[8] = fix_count ? 'f' : ' ';
    out[9] = lock_count ? 'l' : ' ';
    out[10] = '\0';
}

}  // namespace zarel
