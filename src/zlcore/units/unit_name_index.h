// The naming directory's index: (parent directory, token) to the directory
// node or unit named so, in one open-addressed table. A look-up touches one
// or two cache lines where a node-based map chases three pointers, and the
// unit text reader looks names up several times per unit it reads.
//
// Names come from files a mod author writes, so the hash is seeded per
// directory: colliding names cannot be worked out ahead of time to make
// every look-up a long walk.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zarel {

// Where an entry stood when it was last found or set. Entries move only
// when the table grows or an erase closes a gap; until then the hint leads
// straight to the entry, and replacing its node through the hint is one
// store, with no look-up of a slot that has long left the cache.
struct unit_name_slot_hint_t {
    size_t at = SIZE_MAX;
    uint64_t layout = 0;
};

class unit_name_index_t {
public:
    explicit unit_name_index_t(uint64_t seed);
    ~unit_name_index_t();
    unit_name_index_t(const unit_name_index_t&) = delete;
    unit_name_index_t& operator=(const unit_name_index_t&) = delete;

    // The hint, when given, is set to the entry's slot (found or not).
    void* find(const void* parent, uint64_t key, unit_name_slot_hint_t* hint = nullptr) const;
    // Starts loading the entry's slot, for a look-up soon after.
    void prefetch(const void* parent, uint64_t key) const;
    // Sets the entry, adding it when absent; false when the table cannot grow.
    bool set(const void* parent, uint64_t key, void* node, unit_name_slot_hint_t* hint = nullptr);
    // set of an entry that exists, through its hint while the hint holds.
    void replace(const unit_name_slot_hint_t& hint, const void* parent, uint64_t key, void* node);
    // Removes the entry when it leads to the node (any node when null).
    void erase(const void* parent, uint64_t key, const void* node = nullptr);
    uint32_t count() const { return count_; }

private:
    struct slot_t {
        const void* parent;
        uint64_t key;
        void* node;  // null: an empty slot
    };

    size_t home(const void* parent, uint64_t key) const;
    size_t locate(const void* parent, uint64_t key) const;
    bool grow();

    slot_t* slots_ = nullptr;
    size_t mask_ = 0;
    uint32_t count_ = 0;
    uint64_t seed_;
    // Changes whenever entries may have moved.
    uint64_t layout_;
};

}  // namespace zarel
