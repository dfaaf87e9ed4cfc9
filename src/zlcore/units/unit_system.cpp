/*
 * Keeps the process-wide table of unit systems and creates, registers and destroys units through
 * it. A type name is looked up in a system's bank to get a descriptor, and that descriptor's
 * create function builds the unit for the system. Systems take slots in a fixed table, and units
 * are led back to their system by slot index when the deferred queue destroys them. The slot
 * table, the default index, the queue and the acquisition record are plain globals with no locking
 * here. A system must exist before the queue does, and a default system before classes are
 * registered by phase.
 */
#include "zlcore/units/unit_system.h"

#include <cstring>
#include <new>

#include "system/log.h"
#include "system/process.h"
#include "zlcore/units/unit_naming.h"

#define ZL_UNIT_SYSTEM_FATAL(message) ZL_FATAL_AT("units/unit_system", message)

namespace zarel {

namespace {
// Bit i of used_mask is set exactly while slot i holds a system; the constructor and destructor
// change both together.
unit_system_t* systems[unit_system_count] = {};
uint32_t used_mask = 0;
uint32_t default_index = no_unit_system;
unit_queue_t* queue = nullptr;

// What acquire_default_unit_system made itself.
struct acquisition_t {
    unit_bank_t* bank = nullptr;
    unit_system_t* system = nullptr;
    // Above zero just while bank and system are set, since the release that brings it to zero
    // deletes both.
    uint32_t uses = 0;
} acquisition;

const char* name_of(const unit_descriptor_t* descriptor) { return descriptor ? descriptor->type_name() : ""; }
}  // namespace

unit_bank_t::unit_bank_t()
{
    types_.set(unit_base_t::descriptor.type_name(), &unit_base_t::descriptor);
    types_.set(unit_t::descriptor.type_name(), &unit_t::descriptor);
}

const unit_descriptor_t* unit_bank_t::find(const char* type_name) const
{
    // A null name is looked up as the empty string. The result is tested for negative before the
    // cast, which would turn -1 into a huge index.
    int index = types_.find(type_name ? type_name : "");
    return index < 0 ? nullptr : types_.values()[uint32_t(index)];
}

bool register_unit_type(unit_bank_t& bank, const unit_descriptor_t* descriptor)
{
    const char* name = name_of(descriptor);
    int index = bank.types_.find(name);
    // The first descriptor under a name keeps it: the same pointer again counts as success, a
    // different one is refused and the entry stays unchanged.
    if (index >= 0) {
        if (bank.types_.values()[uint32_t(index)] == descriptor) {
            log_trace("[unit] Unit type '%s' registered twice.", name);
            return true;
        }
        log_error("[unit] Attempt to register unit type '%s', but the type name is already taken.", name);
        return false;
    }
    return bank.types_.set(name, descriptor);
}

bool unregister_unit_type(unit_bank_t& bank, const unit_descriptor_t* descriptor)
{
    const char* name = name_of(descriptor);
    int index = bank.types_.find(name);
    if (index < 0) {
        log_trace("[unit] Attempt to unregister unit type '%s' - but it was not registered at all.", name);
        return false;
    }
    if (bank.types_.values()[uint32_t(index)] != descriptor) {
        log_error("[unit] Unregister unit type '%s', but there was some other class registered under this name.",
                  name);
        return false;
    }
    // Success means only that the name belongs to this descriptor; the entry is kept, so
    // registering the class again takes the duplicate path.
    return true;
}

unit_system_t::unit_system_t(unit_bank_t& bank) : bank_(bank), index_(0)
{
    // Takes the lowest free slot: with used_mask at binary 1011 the loop passes 0 and 1 and stops
    // at 2. With all eight bits set it stops at 8, which is outside the table.
    while (index_ < unit_system_count && (used_mask & (1u << index_)))
        ++index_;
    if (index_ == unit_system_count)
        ZL_UNIT_SYSTEM_FATAL("[unit] Can not create more unit systems - already UF_UNIT_SYTEMS_COUNT systems exist.");
    used_mask |= 1u << index_;
    systems[index_] = this;
    if (!queue) {
        init_unit_naming();
        queue = new unit_queue_t;
    }
}

unit_system_t::~unit_system_t()
{
    used_mask &= ~(1u << index_);
    systems[index_] = nullptr;
    // Slots are reused, so a default index left behind would silently make the next system in this
    // slot the default.
    if (default_index == index_)
        default_index = no_unit_system;
    if (used_mask == 0) {
        // Units still queued are not destroyed: their systems are gone.
        delete queue;
        queue = nullptr;
        shutdown_unit_naming();
    }
}

unit_base_t* unit_system_t::create_unit(unit_system_t* system, const char* type_name)
{
    if (!system)
        ZL_UNIT_SYSTEM_FATAL("There is no default unit system.");
    const unit_descriptor_t* descriptor = system->bank_.find(type_name);
    // An unknown name is an ordinary failure and gives null, while the overload below treats a
    // null descriptor as fatal.
    return descriptor ? create_unit(system, descriptor) : nullptr;
}

unit_base_t* unit_system_t::create_unit(unit_system_t* system, const unit_descriptor_t* descriptor)
{
    if (!system)
        ZL_UNIT_SYSTEM_FATAL("There is no default unit system.");
    if (!descriptor || !descriptor->create)
        ZL_UNIT_SYSTEM_FATAL("Attempt to instantiate abstract unit type.");
    return descriptor->create(*system);
}

unit_system_t* unit_system_from_index(uint32_t index)
{
    // no_unit_system equals the table size, so this bound test also turns "no default" into null.
    return index < unit_system_count ? systems[index] : nullptr;
}

unit_system_t* get_default_unit_system() { return unit_system_from_index(default_index); }

namespace {
void run_default_deferred_destruction()
{
    // Tested at each step end because the callback stays installed after the default is cleared;
    // queued units then wait.
    if (get_default_unit_system())
        run_deferred_unit_destruction();
}
}  // namespace

// The main loop ends each step with the deferred destruction while a default
// system exists.
void set_default_unit_system(unit_system_t* system)
{
    default_index = system ? system->index() : no_unit_system;
    set_step_end_work(run_default_deferred_destruction);
}

unit_base_t* create_unit_in_default_system(const unit_descriptor_t* descriptor)
{
    return unit_system_t::create_unit(get_default_unit_system(), descriptor);
}

bool acquire_default_unit_system()
{
    if (get_default_unit_system()) {
        // A default set by someone else is used without being counted, so the matching release
        // finds uses at zero and does nothing.
        if (acquisition.system)
            ++acquisition.uses;
        return true;
    }
    if (acquisition.system) {
        ++acquisition.uses;
        return true;
    }
    bool stealing = default_index != no_unit_system;
    acquisition.bank = new unit_bank_t;
    acquisition.system = new unit_system_t(*acquisition.bank);
    if (stealing)
        log_warning("[unit] Stealing the default unit system.");
    set_default_unit_system(acquisition.system);
    acquisition.uses = 1;
    default_unit_classes_t classes = default_system_unit_classes();
    for (uint32_t i = 0; i < classes.count; ++i)
        register_unit_type(*acquisition.bank, classes.descriptors[i]);
    return true;
}

void release_default_unit_system()
{
    if (acquisition.uses == 0)
        return;
    if (--acquisition.uses > 0)
        return;
    // The system holds a reference to the bank, so it goes first. Two acquisitions need two
    // releases: the first takes uses from 2 to 1 and returns, the second reaches 0 and gets here.
    delete acquisition.system;
    acquisition.system = nullptr;
    delete acquisition.bank;
    acquisition.bank = nullptr;
}

unit_queue_t* deferred_unit_queue() { return queue; }

void run_deferred_unit_destruction(unit_queue_t* units)
{
    if (!units)
        return;
    // By index: deleting a unit releases what it holds, which may append to
    // this very queue and move its storage. A unit linked again since it was
    // queued is not deleted under its new holder: it is queued again when
    // that reference goes.
    for (uint32_t i = 0; i < units->count(); ++i) {
        unit_base_t* unit = (*units)[i];
        // Cleared even for a unit that survives, because its queue entry goes with the clear below
        // and the mark must not outlast it.
        unit->clear_flag(unit_flag_queued);
        if (unit->reference_count() == 0)
            unit->get_descriptor()->destroy(unit, unit_system_from_index(unit->system_index()));
    }
    units->clear();
}

void run_deferred_unit_destruction() { run_deferred_unit_destruction(queue); }

bool module_register_unit_types(const registration_step_t& step, const unit_descriptor_t* descriptor)
{
    // Tested before the default system is fetched, so other phases succeed even when there is
    // none.
    if (step.unit_type_phase != 1 && step.unit_type_phase != 2)
        return true;
    unit_system_t* system = get_default_unit_system();
    if (!system)
        ZL_UNIT_SYSTEM_FATAL("There is no default unit system.");
    return step.unit_type_phase == 1 ? register_unit_type(system->bank(), descriptor)
                                     : unregister_unit_type(system->bank(), descriptor);
}

}  // namespace zarel
