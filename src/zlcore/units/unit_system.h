// Unit type registries and unit systems.
//
// A unit_bank_t maps type names to descriptors. A unit_system_t is the context
// units are created in; at most eight exist at a time and every unit records
// the index of its system. The systems share one naming directory and one
// deferred destruction queue: both are set up with the first system and torn
// down with the last. The main loop runs the queue at the end of every step.
#pragma once

#include <cstdint>

#include "zlcore/collections/arrays/array_dyn.h"
#include "zlcore/collections/map.h"
#include "zlcore/units/unit_ptr.h"

namespace zarel {

constexpr uint32_t unit_system_count = 8;
constexpr uint32_t no_unit_system = 8;

class unit_bank_t {
public:
    // Starts with the two root classes.
    unit_bank_t();

    const unit_descriptor_t* find(const char* type_name) const;
    uint32_t count() const { return types_.count(); }

    friend bool register_unit_type(unit_bank_t& bank, const unit_descriptor_t* descriptor);
    friend bool unregister_unit_type(unit_bank_t& bank, const unit_descriptor_t* descriptor);

private:
    // Exact, case-sensitive names in registration order; entries stay until
    // the registry goes, so a class unregistered by one library can still be
    // created from files another library reads.
    map_t<const char*, const unit_descriptor_t*> types_;
};

bool register_unit_type(unit_bank_t& bank, const unit_descriptor_t* descriptor);
bool unregister_unit_type(unit_bank_t& bank, const unit_descriptor_t* descriptor);

class unit_system_t {
public:
    explicit unit_system_t(unit_bank_t& bank);
    virtual ~unit_system_t();
    unit_system_t(const unit_system_t&) = delete;
    unit_system_t& operator=(const unit_system_t&) = delete;

    // Static, taking the system, because "no system" is a case with its own
    // fatal report: callers pass get_default_unit_system() as it is.
    static unit_base_t* create_unit(unit_system_t* system, const char* type_name);
    static unit_base_t* create_unit(unit_system_t* system, const unit_descriptor_t* descriptor);

    unit_bank_t& bank() const { return bank_; }
    uint32_t index() const { return index_; }

private:
    unit_bank_t& bank_;
    uint32_t index_;
};

unit_system_t* unit_system_from_index(uint32_t index);
unit_system_t* get_default_unit_system();
void set_default_unit_system(unit_system_t* system);
unit_base_t* create_unit_in_default_system(const unit_descriptor_t* descriptor);

// The game library's hold on the default system: the first acquisition makes a
// registry and a system of its own, the last release deletes them.
bool acquire_default_unit_system();
void release_default_unit_system();

using unit_queue_t = array_dyn_t<unit_base_t*>;
// Null while no unit system exists.
unit_queue_t* deferred_unit_queue();
// Deletes every queued unit in queue order, including units queued while it
// runs, and empties the queue.
void run_deferred_unit_destruction(unit_queue_t* queue);
// The end-of-step call of the main loop: the queue, when it exists.
void run_deferred_unit_destruction();

// A library's registration step; phase 1 registers its classes in the default
// system's registry, 2 unregisters them, other phases do nothing.
struct registration_step_t {
    int unit_type_phase;
};
bool module_register_unit_types(const registration_step_t& step, const unit_descriptor_t* descriptor);

// The base classes every default system knows from its start. The libraries
// that own them add their descriptors before the default system is acquired;
// a class added twice is kept once.
void add_default_unit_classes(const unit_descriptor_t* const* descriptors, uint32_t count);
struct default_unit_classes_t {
    const unit_descriptor_t* const* descriptors;
    uint32_t count;
};
default_unit_classes_t default_system_unit_classes();

template <typename T>
owner_ptr_ret_t<T> create_default_unit()
{
    unit_base_t* unit = create_unit_in_default_system(&T::descriptor);
    if (!unit)
        return owner_ptr_ret_t<T>();
    // Held briefly as an owner would hold it, so a unit that died in its
    // construction is not handed out.
    unit->set_flag(unit_flag_owned);
    unit->add_reference();
    unit->clear_flag(unit_flag_owned);
    unit->drop_reference_unqueued();
    if (!unit->is_live()) {
        unit_destroy_function(unit, unit_system_from_index(unit->system_index()));
        return owner_ptr_ret_t<T>();
    }
    return owner_ptr_ret_t<T>(static_cast<T*>(unit));
}

}  // namespace zarel
