#include "zlcore/units/unit_name_index.h"

#include <cassert>
#include <cstdlib>
#include <new>

namespace zarel {

namespace {
constexpr size_t first_capacity = 64;

uint64_t mix(uint64_t h)
{
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 33;
    return h;
}

// Each table numbers its layouts from a range of its own, so a hint can
// never be taken for one of a table that replaced its own.
uint64_t first_layout()
{
    static uint64_t next = 0;
    next += uint64_t(1) << 32;
    return next;
}
}  // namespace

unit_name_index_t::unit_name_index_t(uint64_t seed) : seed_(seed), layout_(first_layout()) {}

unit_name_index_t::~unit_name_index_t() { std::free(slots_); }

size_t unit_name_index_t::home(const void* parent, uint64_t key) const
{
    const uint64_t p = uint64_t(reinterpret_cast<uintptr_t>(parent));
    return size_t(mix(key ^ seed_ ^ (p << 32 | p >> 32))) & mask_;
}

// The slot holding the entry, or the empty slot that ends its probe run.
size_t unit_name_index_t::locate(const void* parent, uint64_t key) const
{
    size_t at = home(parent, key);
    while (slots_[at].node && !(slots_[at].key == key && slots_[at].parent == parent))
        at = (at + 1) & mask_;
    return at;
}

void* unit_name_index_t::find(const void* parent, uint64_t key, unit_name_slot_hint_t* hint) const
{
    if (!slots_)
        return nullptr;
    const size_t at = locate(parent, key);
    if (hint)
        *hint = {at, layout_};
    return slots_[at].node;
}

void unit_name_index_t::prefetch(const void* parent, uint64_t key) const
{
    if (slots_)
        __builtin_prefetch(&slots_[home(parent, key)]);
}

bool unit_name_index_t::grow()
{
    const size_t capacity = slots_ ? (mask_ + 1) * 2 : first_capacity;
    auto* fresh = static_cast<slot_t*>(std::calloc(capacity, sizeof(slot_t)));
    if (!fresh)
        return false;
    slot_t* old = slots_;
    const size_t old_capacity = old ? mask_ + 1 : 0;
    slots_ = fresh;
    mask_ = capacity - 1;
    ++layout_;
    for (size_t i = 0; i < old_capacity; ++i)
        if (old[i].node)
            slots_[locate(old[i].parent, old[i].key)] = old[i];
    std::free(old);
    return true;
}

bool unit_name_index_t::set(const void* parent, uint64_t key, void* node, unit_name_slot_hint_t* hint)
{
    size_t at = 0;
    if (slots_) {
        at = locate(parent, key);
        if (slots_[at].node) {
            // Replacing never needs room.
            slots_[at].node = node;
            if (hint)
                *hint = {at, layout_};
            return true;
        }
    }
    // At most half full: probe runs stay short.
    if (!slots_ || size_t(count_ + 1) * 2 > mask_ + 1) {
        if (!grow())
            return false;
        at = locate(parent, key);
    }
    slots_[at] = {parent, key, node};
    ++count_;
    if (hint)
        *hint = {at, layout_};
    return true;
}

void unit_name_index_t::replace(const unit_name_slot_hint_t& hint, const void* parent, uint64_t key, void* node)
{
    if (hint.layout != layout_ || hint.at > mask_) {
        set(parent, key, node);
        return;
    }
    assert(slots_[hint.at].node && slots_[hint.at].parent == parent && slots_[hint.at].key == key);
    slots_[hint.at].node = node;
}

void unit_name_index_t::erase(const void* parent, uint64_t key, const void* node)
{
    if (!slots_)
        return;
    size_t hole = locate(parent, key);
    if (!slots_[hole].node || (node && slots_[hole].node != node))
        return;
    --count_;
    ++layout_;
    // Later entries of the run move back into the hole whenever their home
    // does not lie between the hole and them, so no run is ever cut short.
    for (size_t at = (hole + 1) & mask_; slots_[at].node; at = (at + 1) & mask_) {
        const size_t want = home(slots_[at].parent, slots_[at].key);
        if (((at - want) & mask_) >= ((at - hole) & mask_)) {
            slots_[hole] = slots_[at];
            hole = at;
        }
    }
    slots_[hole] = {};
}

}  // namespace zarel
