// Pointers that hold units. Each is one word; the counting lives in the unit.
//
// owner_ptr_t: the single owner. Letting go of its unit always kills it first
// (destroy_attributes) and then releases the reference.
// link_ptr_t: a counted reference that reads as null once the unit is dead.
// owner_ptr_ret_t: a unit handed out of a function, neither owned nor counted
// for the wrapper; an owner adopts it.
//
// The untyped forms (T = unit_base_t) carry every operation; the typed forms
// only add typed reads, so the attribute machinery handles every member
// through the untyped base at the same address. Arrays of them are
// owner_array_t / link_array_t for the same reason.
#pragma once

#include "zlcore/collections/arrays/array_dyn.h"
#include "zlcore/units/unit_base.h"

namespace zarel {

template <typename T = unit_base_t>
class owner_ptr_ret_t;
template <typename T = unit_base_t>
class owner_ptr_t;
template <typename T = unit_base_t>
class link_ptr_t;

template <>
class owner_ptr_ret_t<unit_base_t> {
public:
    owner_ptr_ret_t() = default;
    explicit owner_ptr_ret_t(unit_base_t* unit) : unit_(unit) {}
    owner_ptr_ret_t(owner_ptr_ret_t&& other) noexcept : unit_(other.unit_) { other.unit_ = nullptr; }
    owner_ptr_ret_t(const owner_ptr_ret_t&) = delete;
    owner_ptr_ret_t& operator=(const owner_ptr_ret_t&) = delete;
    owner_ptr_ret_t& operator=(owner_ptr_ret_t&& other) noexcept
    {
        if (&other != this) {
            destroy_unit(unit_);
            unit_ = other.take();
        }
        return *this;
    }
    // A wrapper nobody adopted holds an unowned, uncounted unit: kill it the
    // way destroy_unit would, so it is not lost.
    ~owner_ptr_ret_t() { destroy_unit(unit_); }

    unit_base_t* get() const { return unit_; }
    unit_base_t* take()
    {
        unit_base_t* unit = unit_;
        unit_ = nullptr;
        return unit;
    }

protected:
    unit_base_t* unit_ = nullptr;
};

template <typename T>
class owner_ptr_ret_t : public owner_ptr_ret_t<unit_base_t> {
public:
    owner_ptr_ret_t() = default;
    explicit owner_ptr_ret_t(T* unit) : owner_ptr_ret_t<unit_base_t>(unit) {}
    owner_ptr_ret_t(owner_ptr_ret_t&&) noexcept = default;
    T* get() const { return static_cast<T*>(unit_); }
};

template <>
class owner_ptr_t<unit_base_t> {
public:
    owner_ptr_t() = default;
    explicit owner_ptr_t(unit_base_t* unit) { assign(unit); }
    owner_ptr_t(owner_ptr_ret_t<unit_base_t>&& wrapper) { adopt(wrapper); }  // NOLINT: adopts
    owner_ptr_t(const owner_ptr_t&) = delete;
    owner_ptr_t& operator=(const owner_ptr_t&) = delete;
    // Moves relocate: flags and count stay as they are (array storage moves).
    owner_ptr_t(owner_ptr_t&& other) noexcept : unit_(other.unit_) { other.unit_ = nullptr; }
    owner_ptr_t& operator=(owner_ptr_t&& other) noexcept
    {
        if (&other != this) {
            reset();
            unit_ = other.unit_;
            other.unit_ = nullptr;
        }
        return *this;
    }
    ~owner_ptr_t() { reset(); }

    unit_base_t* get() const { return unit_; }
    unit_base_t* operator->() const { return unit_; }
    explicit operator bool() const { return unit_ != nullptr; }

    void reset()
    {
        unit_base_t* unit = unit_;
        if (!unit)
            return;
        unit_ = nullptr;
        kill_owned_unit(unit);
    }
    // Taking the unit already held changes nothing: letting go of it first
    // would kill it under its owner.
    void assign(unit_base_t* unit)
    {
        if (unit == unit_)
            return;
        reset();
        if (unit) {
            unit->add_reference();
            unit->set_flag(unit_flag_owned);
            unit_ = unit;
        }
    }
    void adopt(owner_ptr_ret_t<unit_base_t>& wrapper) { assign(wrapper.take()); }
    void move_assign(owner_ptr_ret_t<unit_base_t>&& wrapper) { assign(wrapper.take()); }
    // A dead unit does not pass: the target ends empty and the source's
    // reference on it is dropped.
    void move_to(owner_ptr_t& target)
    {
        if (&target == this)
            return;
        target.reset();
        unit_base_t* unit = unit_;
        unit_ = nullptr;
        if (!unit)
            return;
        if (unit->is_live())
            target.unit_ = unit;
        else
            unit->release_reference();
    }
    // Gives the unit up without killing it; a dead unit gives null.
    unit_base_t* release()
    {
        unit_base_t* unit = unit_;
        if (!unit)
            return nullptr;
        unit_ = nullptr;
        if (!unit->is_live()) {
            unit->release_reference();
            return nullptr;
        }
        unit->clear_flag(unit_flag_owned);
        unit->drop_reference_unqueued();
        return unit;
    }
    void release_to(owner_ptr_ret_t<unit_base_t>& wrapper) { wrapper = owner_ptr_ret_t<unit_base_t>(release()); }

protected:
    unit_base_t* unit_ = nullptr;
};

template <typename T>
class owner_ptr_t : public owner_ptr_t<unit_base_t> {
public:
    owner_ptr_t() = default;
    explicit owner_ptr_t(T* unit) : owner_ptr_t<unit_base_t>(unit) {}
    owner_ptr_t(owner_ptr_ret_t<T>&& wrapper) : owner_ptr_t<unit_base_t>(std::move(wrapper)) {}  // NOLINT
    owner_ptr_t(owner_ptr_t&&) noexcept = default;
    owner_ptr_t& operator=(owner_ptr_t&&) noexcept = default;

    T* get() const { return static_cast<T*>(unit_); }
    T* operator->() const { return get(); }
    void assign(T* unit) { owner_ptr_t<unit_base_t>::assign(unit); }
    T* release() { return static_cast<T*>(owner_ptr_t<unit_base_t>::release()); }
};

template <>
class link_ptr_t<unit_base_t> {
public:
    link_ptr_t() = default;
    explicit link_ptr_t(unit_base_t* unit) { assign(unit); }
    // A copy of a link to a dead unit is empty and takes no reference.
    link_ptr_t(const link_ptr_t& other)
    {
        if (other.unit_ && other.unit_->is_live()) {
            other.unit_->add_reference();
            unit_ = other.unit_;
        }
    }
    link_ptr_t(link_ptr_t&& other) noexcept : unit_(other.unit_) { other.unit_ = nullptr; }
    link_ptr_t& operator=(const link_ptr_t& other)
    {
        assign(other);
        return *this;
    }
    link_ptr_t& operator=(link_ptr_t&& other) noexcept
    {
        if (&other != this) {
            reset();
            unit_ = other.unit_;
            other.unit_ = nullptr;
        }
        return *this;
    }
    ~link_ptr_t() { reset(); }

    unit_base_t* get() const { return unit_ && unit_->is_live() ? unit_ : nullptr; }
    // The unit held, dead or not (reference resolution, tests).
    unit_base_t* stored() const { return unit_; }
    bool is_dead() const { return !unit_ || !unit_->is_live(); }
    explicit operator bool() const { return get() != nullptr; }

    void reset()
    {
        unit_base_t* unit = unit_;
        unit_ = nullptr;
        if (unit)
            unit->release_reference();
    }
    // The new unit is stored whatever its live bit.
    void assign(unit_base_t* unit)
    {
        if (unit)
            unit->add_reference();
        unit_base_t* old = unit_;
        unit_ = unit;
        if (old)
            old->release_reference();
    }
    // A dead unit is not taken over: the link becomes empty.
    void assign(const link_ptr_t& other)
    {
        unit_base_t* unit = other.unit_;
        if (unit)
            unit->add_reference();
        unit_base_t* old = unit_;
        unit_ = unit && unit->is_live() ? unit : nullptr;
        if (old)
            old->release_reference();
        if (unit && !unit_)
            unit->release_reference();
    }

protected:
    unit_base_t* unit_ = nullptr;
};

template <typename T>
class link_ptr_t : public link_ptr_t<unit_base_t> {
public:
    link_ptr_t() = default;
    explicit link_ptr_t(T* unit) : link_ptr_t<unit_base_t>(unit) {}
    link_ptr_t(const link_ptr_t&) = default;
    link_ptr_t(link_ptr_t&&) noexcept = default;
    link_ptr_t& operator=(const link_ptr_t&) = default;
    link_ptr_t& operator=(link_ptr_t&&) noexcept = default;

    T* get() const { return static_cast<T*>(link_ptr_t<unit_base_t>::get()); }
    T* operator->() const { return get(); }
    void assign(T* unit) { link_ptr_t<unit_base_t>::assign(unit); }
    void assign(const link_ptr_t& other) { link_ptr_t<unit_base_t>::assign(other); }
};

// Arrays of owners and links. Clearing lets go of the units from the last
// element to the first (array_t destroys dropped elements last first).
template <typename T = unit_base_t>
class owner_array_t : public array_dyn_t<owner_ptr_t<unit_base_t>> {
public:
    using unit_type = T;
    T* at(uint32_t index) const { return static_cast<T*>((*this)[index].get()); }
};

template <typename T = unit_base_t>
class link_array_t : public array_dyn_t<link_ptr_t<unit_base_t>> {
public:
    using unit_type = T;
    T* at(uint32_t index) const { return static_cast<T*>((*this)[index].get()); }
};

}  // namespace zarel
