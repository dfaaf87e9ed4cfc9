// A unit attribute's hold on a resource unit. The count lives on the
// resource's memory-manager item, not on the unit: the item decides when the
// resource may go. T is a resource unit class answering its item through
// get_item().
#pragma once

#include "system/resource_item.h"
#include "zlcore/collections/arrays/array_dyn.h"

namespace zarel {

template <typename T>
class resource_tie_t {
public:
    using resource_type = T;

    resource_tie_t() = default;
    explicit resource_tie_t(T* unit) { assign(unit); }
    resource_tie_t(const resource_tie_t& other) { assign(other.unit_); }
    resource_tie_t(resource_tie_t&& other) noexcept : unit_(other.unit_) { other.unit_ = nullptr; }
    resource_tie_t& operator=(const resource_tie_t& other)
    {
        assign(other.unit_);
        return *this;
    }
    resource_tie_t& operator=(resource_tie_t&& other) noexcept
    {
        if (&other != this) {
            assign(nullptr);
            unit_ = other.unit_;
            other.unit_ = nullptr;
        }
        return *this;
    }
    ~resource_tie_t() { assign(nullptr); }

    T* get() const { return unit_; }
    T* operator->() const { return unit_; }
    explicit operator bool() const { return unit_ != nullptr; }

    // The new item is counted before the old one drops, so retying to the same
    // item never releases it in between.
    void assign(T* unit)
    {
        if (unit)
            unit->get_item()->add_reference();
        T* old = unit_;
        unit_ = unit;
        if (old)
            old->get_item()->release_reference();
    }
    void assign(const resource_tie_t& other) { assign(other.unit_); }
    void reset() { assign(nullptr); }

private:
    T* unit_ = nullptr;
};

class resource_unit_u;

// An array attribute of resource ties. Every such array has one storage type,
// whatever its class, so that the one tie handler can grow, shrink and walk
// each of them through that type; at() answers the element as its class.
template <typename T>
class resource_tie_array_t : public array_dyn_t<resource_tie_t<resource_unit_u>> {
public:
    using unit_type = T;
    T* at(uint32_t index) const { return static_cast<T*>((*this)[index].get()); }
};

}  // namespace zarel
