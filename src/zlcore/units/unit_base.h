// The root unit classes and the reference protocol.
//
// A unit counts the owner and link pointers that hold it. Releasing the last
// reference never deletes it at once: it waits in the deferred destruction
// queue until the end of the main-loop step, so code that dropped a reference
// may still read the unit for the rest of the step. A unit that was never
// referenced is not queued at all.
//
// Killing a unit (destroy_attributes) releases what its attributes hold and
// clears the live bit; links then read it as null while it waits for its last
// reference to go. Units belong to the main thread: counts are plain.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "zlcore/math/plane.h"
#include "zlcore/units/token.h"
#include "zlcore/units/unit_attribute.h"

namespace zarel {

class mstring_t;
struct unit_dir_node_t;

enum unit_flag_t : uint8_t {
    unit_flag_system_mask = 0x07,
    // The unit waits in the deferred destruction queue: it is queued once,
    // however often its count touches 0 within a step.
    unit_flag_queued = 0x08,
    unit_flag_proxy = 0x10,
    unit_flag_in_writer_set = 0x20,
    unit_flag_owned = 0x40,
    unit_flag_live = 0x80,
};

class unit_base_t {
public:
    static const unit_descriptor_t descriptor;
    using parent_class = void;

    virtual ~unit_base_t() = default;

    // Releases everything the attributes hold and kills the unit.
    virtual void destroy_attributes();
    // A new unit of the same class in the same system, attributes cloned; null
    // on failure.
    virtual unit_base_t* clone() const;
    virtual bool is_nameless_kind() const { return true; }
    virtual bool is_nameless() const { return true; }
    // The full dotted name, or the nameless name; false when it did not fit.
    virtual bool get_name(mstring_t& out) const;
    virtual token_t get_name_token() const;
    virtual const unit_descriptor_t* get_descriptor() const { return &descriptor; }
    virtual bool prepare_save() { return true; }
    virtual bool finish_save() { return true; }
    virtual void after_creation() {}
    virtual bool on_loaded() { return true; }

    // Inline: every link and owner taken or let go passes here, a map's load
    // hundreds of thousands of times; the rare cases go out of line.
    // A count that would pass its type's top is a broken contract, never a
    // wrap.
    void add_reference()
    {
        if (ref_count_ == UINT32_MAX) [[unlikely]]
            fatal_reference_overflow();
        ++ref_count_;
    }
    // At 0 the unit joins the deferred destruction queue, unless it waits
    // there already.
    void release_reference()
    {
        if (ref_count_ > 1) [[likely]]
            --ref_count_;
        else
            release_last_reference();
    }
    // The owner's give-up: count - 1 without queueing.
    void drop_reference_unqueued()
    {
        if (ref_count_ == 0) [[unlikely]]
            fatal_reference_underflow();
        --ref_count_;
    }

    uint32_t reference_count() const { return ref_count_; }
    uint8_t flags() const { return flags_; }
    bool is_live() const { return flags_ & unit_flag_live; }
    bool is_owned() const { return flags_ & unit_flag_owned; }
    bool is_proxy() const { return flags_ & unit_flag_proxy; }
    uint32_t system_index() const { return flags_ & unit_flag_system_mask; }
    void set_flag(uint8_t flag) { flags_ |= flag; }
    void clear_flag(uint8_t flag) { flags_ &= uint8_t(~flag); }

    static unit_base_t* create_instance(unit_system_t& system);

    // Units come from pools by size class: creating and deleting them in
    // bulk (a map's items, a loaded file's units) must not wear the heap.
    static void* operator new(size_t size);
    static void* operator new(size_t size, const std::nothrow_t&) noexcept;
    static void operator delete(void* block, size_t size);

protected:
    // The system index comes from the create function that is constructing
    // the unit (unit_creation_scope_t), so classes need no constructor
    // arguments.
    unit_base_t();
    unit_base_t(const unit_base_t&) = delete;
    unit_base_t& operator=(const unit_base_t&) = delete;

    // The root step of destroy_attributes: kills the unit.
    void kill() { flags_ &= uint8_t(~(unit_flag_live | unit_flag_owned)); }

private:
    [[noreturn]] static void fatal_reference_overflow();
    [[noreturn]] static void fatal_reference_underflow();
    // The count at 1 or (a broken contract) 0.
    void release_last_reference();

    // 32 bits where 16 would hold most units' counts: a shared definition
    // (one side look of 20,000 roads) is linked more often than that, and
    // the vtable pointer pads the record to 16 bytes either way.
    uint32_t ref_count_ = 0;
    uint8_t flags_;

    friend struct unit_reference_test_access;
};

// Node of a named unit in the naming directory. A unit is named exactly while
// `next` is not null.
struct unit_name_node_t {
    unit_dir_node_t* parent = nullptr;
    unit_name_node_t* next = nullptr;
    unit_name_node_t* prev = nullptr;
    token_t token;

    bool is_linked() const { return next != nullptr; }
    void unlink();
    // Appends the full dotted name; false when the string cannot hold it.
    bool get_full_name(mstring_t& out) const;
};

class unit_t : public unit_base_t {
public:
    static const unit_descriptor_t descriptor;
    using parent_class = unit_base_t;

    ~unit_t() override;

    void destroy_attributes() override;
    unit_base_t* clone() const override;
    bool is_nameless_kind() const override { return false; }
    bool is_nameless() const override { return !name_node.is_linked(); }
    bool get_name(mstring_t& out) const override;
    token_t get_name_token() const override;
    const unit_descriptor_t* get_descriptor() const override { return &descriptor; }

    static unit_base_t* create_instance(unit_system_t& system);
    static unit_t* from_name_node(unit_name_node_t* node);

    unit_name_node_t name_node;

protected:
    unit_t() = default;
    // unit_t's step of destroy_attributes: marks the cached name token so it
    // equals no valid token, then kills the unit.
    void kill_named();
};

// Sets the system index for units constructed while it lives.
class unit_creation_scope_t {
public:
    explicit unit_creation_scope_t(const unit_system_t& system);
    ~unit_creation_scope_t();

private:
    uint8_t saved_;
};

// Kills a unit nobody owns; a unit without references then goes to the queue.
void destroy_unit(unit_base_t* unit);
// An owner's letting go: kills the unit, then drops the owner's reference.
// Killing a unit kills what it owns, so a chain of owners is as deep as the
// data; kills nested deeper than a few dozen owners wait in a list that the
// outermost kill empties before it returns, and the stack stays shallow.
void kill_owned_unit(unit_base_t* unit);
// Proxies stand for every class until they are bound.
bool unit_is_kind_of(const unit_base_t* unit, const unit_descriptor_t* descriptor);
// The same test without the proxy exception: the class the unit really has.
bool unit_class_is_kind_of(const unit_base_t* unit, const unit_descriptor_t* descriptor);
bool descriptor_is_kind_of(const unit_descriptor_t* derived, const unit_descriptor_t* base);
// Searches the class's table and then each parent's; exact names.
const unit_attribute_t* find_unit_attribute(const unit_descriptor_t* descriptor, const char* name);
// The shared destroy function of every descriptor.
void unit_destroy_function(unit_base_t* unit, unit_system_t* system);
// Clones the tables of the class chain, top first, into `target`; on failure
// the caller deletes its partial clone.
bool clone_unit_tables(const unit_descriptor_t* descriptor, const unit_base_t* source, unit_base_t* target);
// Runs perform_destroy_attribute over one class's own table.
void destroy_unit_table(const unit_descriptor_t* descriptor, unit_base_t* unit);
// The common clone: a new unit of the same class, tables cloned, or null.
unit_base_t* clone_unit_of_class(const unit_descriptor_t* descriptor, const unit_base_t* source);
[[noreturn]] void fatal_abstract_clone(const unit_descriptor_t* descriptor);

// The unit text reader's planes: a normal longer than a hair is normalised,
// its distance scaled with it.
plane_t plane_from_normal_distance(const vec3_t& normal, float distance);
bool fits_in_uint32(uint64_t value);

}  // namespace zarel
