#include "zlcore/units/unit_base.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "system/log.h"
#include "zlcore/collections/allocators/allocator_dynamic.h"
#include "zlcore/collections/arrays/array_dyn.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#else
#define ASAN_POISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#endif
#include "zlcore/strings/mstring.h"
#include "zlcore/units/unit_clone_destroy.h"
#include "zlcore/units/unit_naming.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

namespace {
// The system index of the unit being constructed; set by the create
// functions. Units are made on the main thread only.
uint8_t constructing_system_index = 0;

const string unit_base_class_record{"unit_base"};
const string unit_class_record{"unit"};

#define ZL_UNIT_BASE_FATAL(message) ZL_FATAL_AT("units/unit_base", message)

// Pools of unit-sized blocks, one per 16-byte size class up to 1 KiB; larger
// units use the heap. Blocks are never given back to the heap: the pools are
// reachable for the whole run, so units deleted at any point of the exit
// still have their memory.
constexpr size_t unit_size_step = 16;
constexpr size_t unit_size_classes = 64;

chunk_chain_t* unit_pools()
{
    static chunk_chain_t* pools = [] {
        auto* chains = static_cast<chunk_chain_t*>(std::malloc(sizeof(chunk_chain_t) * unit_size_classes));
        if (!chains)
            ZL_UNIT_BASE_FATAL("[unit] Can not allocate the unit pools.");
        for (size_t i = 0; i < unit_size_classes; ++i)
            new (chains + i) chunk_chain_t(32);
        return chains;
    }();
    return pools;
}

size_t size_class_of(size_t size) { return (size + unit_size_step - 1) / unit_size_step - 1; }
}  // namespace

void* unit_base_t::operator new(size_t size, const std::nothrow_t&) noexcept
{
    if (size == 0 || size > unit_size_step * unit_size_classes)
        return ::operator new(size, std::nothrow);
    size_t size_class = size_class_of(size);
    void* block = unit_pools()[size_class].pop((size_class + 1) * unit_size_step);
    if (block)
        ASAN_UNPOISON_MEMORY_REGION(block, size);
    return block;
}

void* unit_base_t::operator new(size_t size)
{
    void* block = operator new(size, std::nothrow);
    if (!block)
        throw std::bad_alloc();
    return block;
}

void unit_base_t::operator delete(void* block, size_t size)
{
    if (!block)
        return;
    if (size == 0 || size > unit_size_step * unit_size_classes) {
        ::operator delete(block);
        return;
    }
    size_t size_class = size_class_of(size);
    unit_pools()[size_class].push(block);
    // The free-list link stays readable; the rest of a freed unit is poisoned
    // so that sanitized builds still catch reads of deleted units.
    ASAN_POISON_MEMORY_REGION(static_cast<char*>(block) + sizeof(void*), size - sizeof(void*));
}

const unit_attribute_t unit_base_attribute_table[] = {{&unit_base_t::descriptor, 0, uat_end, nullptr, ""}};
const unit_attribute_t unit_attribute_table[] = {{&unit_t::descriptor, 0, uat_end, nullptr, ""}};

const unit_descriptor_t unit_base_t::descriptor = {&unit_base_class_record, &unit_base_t::create_instance,
                                                   &unit_destroy_function, nullptr, unit_base_attribute_table};
const unit_descriptor_t unit_t::descriptor = {&unit_class_record, &unit_t::create_instance, &unit_destroy_function,
                                              &unit_base_t::descriptor, unit_attribute_table};

unit_creation_scope_t::unit_creation_scope_t(const unit_system_t& system) : saved_(constructing_system_index)
{
    constructing_system_index = uint8_t(system.index() & unit_flag_system_mask);
}

unit_creation_scope_t::~unit_creation_scope_t() { constructing_system_index = saved_; }

unit_base_t::unit_base_t() : flags_(uint8_t(constructing_system_index | unit_flag_live)) {}

unit_base_t* unit_base_t::create_instance(unit_system_t& system)
{
    unit_creation_scope_t scope(system);
    return new (std::nothrow) unit_base_t;
}

unit_base_t* unit_t::create_instance(unit_system_t& system)
{
    unit_creation_scope_t scope(system);
    return new (std::nothrow) unit_t;
}

// A wrapped count would let a unit be deleted while 65536 holders still
// point at it.
void unit_base_t::fatal_reference_overflow() { ZL_UNIT_BASE_FATAL("[unit] Unit reference count overflow."); }

void unit_base_t::fatal_reference_underflow()
{
    ZL_UNIT_BASE_FATAL("[unit] Unit released more often than referenced.");
}

void unit_base_t::release_last_reference()
{
    if (ref_count_ == 0)
        fatal_reference_underflow();
    if (--ref_count_ == 0 && !(flags_ & unit_flag_queued)) {
        // A queue that cannot grow leaves the unit alive rather than deleting
        // it under code that may still read it this step.
        unit_queue_t* queue = deferred_unit_queue();
        if (queue && queue->append_copy(queue->count() - 1, this))
            flags_ |= unit_flag_queued;
    }
}

void unit_base_t::destroy_attributes() { kill(); }

unit_base_t* unit_base_t::clone() const { return clone_unit_of_class(&descriptor, this); }

bool unit_base_t::get_name(mstring_t& out) const { return make_nameless_unit_name(out, this); }

token_t unit_base_t::get_name_token() const { return nameless_unit_token(this); }

unit_t::~unit_t() { name_node.unlink(); }

void unit_t::kill_named()
{
    name_node.token.value |= token_t::flag_bit;
    destroy_unit_table(&descriptor, this);
    kill();
}

void unit_t::destroy_attributes() { kill_named(); }

unit_base_t* unit_t::clone() const { return clone_unit_of_class(&descriptor, this); }

bool unit_t::get_name(mstring_t& out) const
{
    if (!name_node.is_linked())
        return make_nameless_unit_name(out, this);
    out.assign_at(mstring_t::all_chars, string(""), 0, 0);
    return name_node.get_full_name(out);
}

token_t unit_t::get_name_token() const
{
    return name_node.is_linked() ? name_node.token : nameless_unit_token(this);
}

unit_t* unit_t::from_name_node(unit_name_node_t* node)
{
    // The node is a member of unit_t at a fixed offset.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    constexpr size_t offset = offsetof(unit_t, name_node);
#pragma GCC diagnostic pop
    return reinterpret_cast<unit_t*>(reinterpret_cast<char*>(node) - offset);
}

namespace {
// Kills nested this deep wait for the outermost kill: each level costs a
// handful of frames (owner, class chain, attribute table).
constexpr uint32_t max_nested_kills = 48;
uint32_t kill_depth = 0;

// Reachable for the whole run, like the unit pools: units die at any point
// of the exit.
array_dyn_t<unit_base_t*>& waiting_kills()
{
    static auto* list = new array_dyn_t<unit_base_t*>;
    return *list;
}

void kill_now(unit_base_t* unit)
{
    unit->destroy_attributes();
    unit->release_reference();
}
}  // namespace

void kill_owned_unit(unit_base_t* unit)
{
    array_dyn_t<unit_base_t*>& waiting = waiting_kills();
    // Without room in the list the kill runs here, deeper.
    if (kill_depth >= max_nested_kills && waiting.append_copy(waiting.count() - 1, unit))
        return;
    ++kill_depth;
    kill_now(unit);
    if (kill_depth == 1) {
        // Units keep their owner's reference while they wait, so none of
        // them can be deleted before it is killed.
        while (!waiting.empty()) {
            unit_base_t* next = waiting[waiting.count() - 1];
            waiting.set_count(waiting.count() - 1);
            kill_now(next);
        }
    }
    --kill_depth;
}

void destroy_unit(unit_base_t* unit)
{
    if (!unit || unit->is_owned())
        return;
    unit->set_flag(unit_flag_owned);
    unit->add_reference();
    unit->destroy_attributes();
    unit->release_reference();
}

bool descriptor_is_kind_of(const unit_descriptor_t* derived, const unit_descriptor_t* base)
{
    for (const unit_descriptor_t* d = derived; d; d = d->parent)
        if (d == base)
            return true;
    return false;
}

bool unit_class_is_kind_of(const unit_base_t* unit, const unit_descriptor_t* descriptor)
{
    return unit && descriptor_is_kind_of(unit->get_descriptor(), descriptor);
}

bool unit_is_kind_of(const unit_base_t* unit, const unit_descriptor_t* descriptor)
{
    return unit && (unit->is_proxy() || descriptor_is_kind_of(unit->get_descriptor(), descriptor));
}

const unit_attribute_t* find_unit_attribute(const unit_descriptor_t* descriptor, const char* name)
{
    if (!name)
        return nullptr;
    for (const unit_descriptor_t* d = descriptor; d; d = d->parent)
        for (const unit_attribute_t* a = d->attributes; a && a->type != uat_end; ++a)
            if (std::strcmp(a->name, name) == 0)
                return a;
    return nullptr;
}

void unit_destroy_function(unit_base_t* unit, unit_system_t*) { delete unit; }

void destroy_unit_table(const unit_descriptor_t* descriptor, unit_base_t* unit)
{
    for (const unit_attribute_t* a = descriptor->attributes; a && a->type != uat_end; ++a)
        perform_destroy_attribute(unit, a);
}

bool clone_unit_tables(const unit_descriptor_t* descriptor, const unit_base_t* source, unit_base_t* target)
{
    if (!descriptor)
        return true;
    if (!clone_unit_tables(descriptor->parent, source, target))
        return false;
    return _clone_attributes_to(descriptor, source, target);
}

unit_base_t* clone_unit_of_class(const unit_descriptor_t* descriptor, const unit_base_t* source)
{
    unit_system_t* system = unit_system_from_index(source->system_index());
    if (!system || !descriptor->create)
        return nullptr;
    unit_base_t* copy = descriptor->create(*system);
    if (!copy)
        return nullptr;
    if (!clone_unit_tables(descriptor, source, copy)) {
        // Deleted through the queue: a clone waiting for its turn (a deep
        // owned unit) may still hold it, and passes over it once it is dead.
        destroy_unit(copy);
        return nullptr;
    }
    return copy;
}

void fatal_abstract_clone(const unit_descriptor_t* descriptor)
{
    string_local_t<256> message;
    message.format("Can not clone instance of abstract class %s_u.", descriptor->type_name());
    ZL_FATAL_AT("units/simple_unit_impl", message.c_str());
}

plane_t plane_from_normal_distance(const vec3_t& normal, float distance)
{
    plane_t plane{normal, distance};
    float squared = vec3_t::length_squared(normal);
    if (squared > 1e-5f) {
        float length = std::sqrt(squared);
        plane.normal = normal * (1.0f / length);
        plane.d = distance / length;
    }
    return plane;
}

bool fits_in_uint32(uint64_t value) { return value <= UINT32_MAX; }

bool unit_enum_domain_t::find_value(const unit_enum_domain_t* domain, const char* name, int32_t& value)
{
    if (!domain || !name)
        return false;
    for (uint32_t i = 0; i < domain->count; ++i) {
        int order = std::strcmp(name, domain->by_name[i].name);
        if (order == 0) {
            value = domain->by_name[i].value;
            return true;
        }
        if (order < 0)
            return false;
    }
    return false;
}

const char* unit_enum_domain_t::find_name(const unit_enum_domain_t* domain, int32_t value)
{
    if (!domain)
        return nullptr;
    for (uint32_t i = 0; i < domain->count; ++i) {
        if (domain->by_value[i].value == value)
            return domain->by_value[i].name;
        if (domain->by_value[i].value > value)
            return nullptr;
    }
    return nullptr;
}

}  // namespace zarel
