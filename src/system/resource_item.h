// Resource item of the memory manager, as far as the holders of resources need
// it: a reference count and the release hook that runs when the last
// reference goes. The memory manager's item derives its caching from here.
#pragma once

#include <cstdint>

namespace zarel {

class c_item_t {
public:
    virtual ~c_item_t() = default;

    uint32_t reference_count() const { return ref_count_; }
    void add_reference();
    // At 0 the release hook runs.
    void release_reference();

protected:
    // Runs when the last reference goes. The base keeps the item: its owner
    // decides whether it is cached or freed.
    virtual void release() {}

private:
    uint32_t ref_count_ = 0;
};

// Holds one reference of an item.
class c_item_ptr_t {
public:
    c_item_ptr_t() = default;
    explicit c_item_ptr_t(c_item_t* item) { assign(item); }
    c_item_ptr_t(const c_item_ptr_t& other) { assign(other.item_); }
    c_item_ptr_t& operator=(const c_item_ptr_t& other)
    {
        assign(other.item_);
        return *this;
    }
    ~c_item_ptr_t() { assign(nullptr); }

    c_item_t* get() const { return item_; }
    // The new item is counted before the old one is released, so assigning an
    // item to itself never lets it reach zero.
    void assign(c_item_t* item)
    {
        if (item)
            item->add_reference();
        c_item_t* old = item_;
        item_ = item;
        if (old)
            old->release_reference();
    }

private:
    c_item_t* item_ = nullptr;
};

}  // namespace zarel
