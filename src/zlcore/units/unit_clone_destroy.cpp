#include "zlcore/units/unit_clone_destroy.h"

#include "system/log.h"
#include "zlcore/collections/arrays/array_dyn.h"
#include "zlcore/units/unit_attr_storage.h"

namespace zarel {

using namespace unit_storage;

namespace {

// Plain arrays keep their storage; the elements go.
void destroy_plain_array(unit_base_t* unit, const unit_attribute_t* attribute)
{
    visit_plain_type(attribute->type - 1, [&](auto tag) {
        using T = typename decltype(tag)::type;
        array_at<T>(unit, attribute).set_count(0);
    });
}

// Cloning a unit clones what it owns, so a chain of owners is as deep as the
// data. Owned units met deeper than a few dozen owners wait for the
// outermost clone of an owned unit, which clones them before it returns and
// fails when any of them failed. A waiting clone names its slot by the copy
// that holds it (kept by a link), the attribute and the element, so a copy
// that was dropped meanwhile is simply passed over.
constexpr uint32_t max_nested_clones = 48;
constexpr uint32_t no_element = UINT32_MAX;
uint32_t clone_depth = 0;

struct waiting_clone_t {
    const unit_base_t* source;
    link_t holder;
    const unit_attribute_t* attribute;
    uint32_t element;
};

array_dyn_t<waiting_clone_t>& waiting_clones()
{
    static auto* list = new array_dyn_t<waiting_clone_t>;
    return *list;
}

bool clone_now(const unit_base_t* unit, owner_t& target)
{
    unit_base_t* copy = unit->clone();
    if (!copy) {
        target.reset();
        return false;
    }
    target.assign(copy);
    return true;
}

// The slot a waiting clone goes to; null when its copy is gone.
owner_t* slot_of(const waiting_clone_t& waiting)
{
    unit_base_t* holder = waiting.holder.get();
    if (!holder)
        return nullptr;
    if (waiting.element == no_element)
        return &member_at<owner_t>(holder, waiting.attribute);
    array_t<owner_t>& owners = array_at<owner_t>(holder, waiting.attribute);
    return waiting.element < owners.count() ? &owners[waiting.element] : nullptr;
}

// Owner semantics shared by single owners and owner array slots: the source's
// live unit is cloned deep into the target slot, element `element` of the
// holder's attribute (no_element for a single owner).
bool clone_owner_into(const owner_t& source, unit_base_t* holder, const unit_attribute_t* attribute, uint32_t element)
{
    owner_t& target = element == no_element ? member_at<owner_t>(holder, attribute)
                                            : array_at<owner_t>(holder, attribute)[element];
    unit_base_t* unit = source.get();
    if (!unit || !unit->is_live()) {
        target.reset();
        return true;
    }
    array_dyn_t<waiting_clone_t>& waiting = waiting_clones();
    if (clone_depth >= max_nested_clones) {
        // Without room in the list the clone runs here, deeper.
        if (waiting.set_count(waiting.count() + 1)) {
            waiting_clone_t& entry = waiting[waiting.count() - 1];
            entry.source = unit;
            entry.holder.assign(holder);
            entry.attribute = attribute;
            entry.element = element;
            return true;
        }
    }
    ++clone_depth;
    bool ok = clone_now(unit, target);
    if (clone_depth == 1) {
        while (!waiting.empty()) {
            waiting_clone_t next = std::move(waiting[waiting.count() - 1]);
            waiting.set_count(waiting.count() - 1);
            // After a failure the rest is left empty: the whole copy goes.
            if (owner_t* slot = slot_of(next))
                ok = ok ? clone_now(next.source, *slot) : (slot->reset(), false);
        }
    }
    --clone_depth;
    return ok;
}

template <typename T>
bool clone_plain_array(const array_t<T>& source, array_t<T>& target)
{
    target.set_count(0);
    uint32_t n = source.count();
    if (!grow_with_defaults(target, n)) {
        target.set_count(0);
        return false;
    }
    for (uint32_t i = 0; i < n; ++i)
        target[i] = source[i];
    return true;
}

bool clone_string_array(const array_t<string_dyn_t>& source, array_t<string_dyn_t>& target)
{
    target.set_count(0);
    target.reserve(source.count());
    for (const string_dyn_t& text : source) {
        if (!target.set_count(target.count() + 1) || !target[target.count() - 1].assign(text)) {
            target.set_count(0);
            return false;
        }
    }
    return true;
}

bool clone_owner_array(const array_t<owner_t>& source, unit_base_t* holder, const unit_attribute_t* attribute)
{
    array_t<owner_t>& target = array_at<owner_t>(holder, attribute);
    target.set_count(0);
    target.reserve(source.count());
    for (const owner_t& element : source) {
        if (!target.set_count(target.count() + 1) ||
            !clone_owner_into(element, holder, attribute, target.count() - 1)) {
            target.set_count(0);
            return false;
        }
    }
    return true;
}

bool clone_link_array(const array_t<link_t>& source, array_t<link_t>& target)
{
    target.set_count(0);
    target.reserve(source.count());
    for (const link_t& element : source) {
        if (!target.set_count(target.count() + 1)) {
            target.set_count(0);
            return false;
        }
        target[target.count() - 1].assign(element);
    }
    return true;
}

}  // namespace

void perform_destroy_attribute(unit_base_t* unit, const unit_attribute_t* attribute)
{
    const uint32_t code = attribute->type;
    switch (code) {
    case uat_string:
    case uat_string_array:
        // Strings keep their text until the unit is deleted.
        return;
    case uat_owner_ptr:
    case uat_resource_data:
        member_at<owner_t>(unit, attribute).reset();
        return;
    case uat_owner_ptr_array:
    case uat_resource_data_array:
        array_at<owner_t>(unit, attribute).set_count(0);
        return;
    case uat_link_ptr:
        member_at<link_t>(unit, attribute).reset();
        return;
    case uat_link_ptr_array:
        array_at<link_t>(unit, attribute).set_count(0);
        return;
    case uat_resource_tie:
        resource_ties().destroy_scalar(unit, attribute);
        return;
    case uat_resource_tie_array:
        resource_ties().destroy_array(unit, attribute);
        return;
    default:
        break;
    }
    if (!unit_attr_type_is_valid(code))
        ZL_FATAL_AT("units/unit_base_destroy", "[unit] Unknown attribute type in _destroy_attributes().");
    if (unit_attr_type_is_array(code))
        destroy_plain_array(unit, attribute);
}

bool perform_clone_attribute_to(const unit_base_t* source, const unit_attribute_t* attribute, unit_base_t* target)
{
    const uint32_t code = attribute->type;
    switch (code) {
    case uat_string:
        return member_at<string_dyn_t>(target, attribute).assign(member_at<string_dyn_t>(source, attribute));
    case uat_string_array:
        return clone_string_array(array_at<string_dyn_t>(source, attribute), array_at<string_dyn_t>(target, attribute));
    case uat_owner_ptr:
    case uat_resource_data:
        return clone_owner_into(member_at<owner_t>(source, attribute), target, attribute, no_element);
    case uat_owner_ptr_array:
    case uat_resource_data_array:
        return clone_owner_array(array_at<owner_t>(source, attribute), target, attribute);
    case uat_link_ptr:
        member_at<link_t>(target, attribute).assign(member_at<link_t>(source, attribute));
        return true;
    case uat_link_ptr_array:
        return clone_link_array(array_at<link_t>(source, attribute), array_at<link_t>(target, attribute));
    case uat_resource_tie:
        return resource_ties().clone_scalar(source, attribute, target);
    case uat_resource_tie_array:
        return resource_ties().clone_array(source, attribute, target);
    default:
        break;
    }
    if (!unit_attr_type_is_valid(code))
        ZL_FATAL_AT("units/unit_base_clone", "[unit] Unknown attribute type in _clone_attributes_to().");
    bool result = true;
    if (unit_attr_type_is_array(code)) {
        visit_plain_type(code - 1, [&](auto tag) {
            using T = typename decltype(tag)::type;
            result = clone_plain_array(array_at<T>(source, attribute), array_at<T>(target, attribute));
        });
    } else {
        visit_plain_type(code, [&](auto tag) {
            using T = typename decltype(tag)::type;
            member_at<T>(target, attribute) = member_at<T>(source, attribute);
        });
    }
    return result;
}

bool _clone_attributes_to(const unit_descriptor_t* descriptor, const unit_base_t* source, unit_base_t* target)
{
    for (const unit_attribute_t* a = descriptor->attributes; a && a->type != uat_end; ++a) {
        if (!perform_clone_attribute_to(source, a, target)) {
            string_dyn_t name;
            source->get_name(name);
            log_error("[unit] Failed to clone the the attribute '%s' of unit '%s' (type '%s').", a->name, name.c_str(),
                      source->get_descriptor()->type_name());
            return false;
        }
    }
    return true;
}

}  // namespace zarel
