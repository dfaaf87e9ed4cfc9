#include "zlcore/units/unit_name_index.h"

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
}  // namespace

unit_name_index_t::unit_name_index_t(uint64_t seed) : seed_(seed) {}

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

void* unit_name_index_t::find(const void* parent, uint64_t key) const
{
    return slots_ ? slots_[locate(parent, key)].node : nullptr;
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
    for (size_t i = 0; i < old_capacity; ++i)
        if (old[i].node)
            slots_[locate(old[i].parent, old[i].key)] = old[i];
    std::free(old);
    return true;
}

bool unit_name_index_t::set(const void* parent, uint64_t key, void* node)
{
    if (slots_) {
        slot_t& slot = slots_[locate(parent, key)];
        if (slot.node) {
            // Replacing never needs room.
            slot.node = node;
            return true;
        }
    }
    // At most half full: probe runs stay short.
    if ((!slots_ || size_t(count_ + 1) * 2 > mask_ + 1) && !grow())
        return false;
    slots_[locate(parent, key)] = {parent, key, node};
    ++count_;
    return true;
}

void unit_name_index_t::erase(const void* parent, uint64_t key, const void* node)
{
    if (!slots_)
        return;
    size_t hole = locate(parent, key);
    if (!slots_[hole].node || (node && slots_[hole].node != node))
        return;
    --count_;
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
