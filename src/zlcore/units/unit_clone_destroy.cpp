#include "zlcore/units/unit_clone_destroy.h"

#include "system/log.h"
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

// Owner semantics shared by single owners and owner array slots: the source's
// live unit is cloned deep into the target slot.
bool clone_owner_into(const owner_t& source, owner_t& target)
{
    unit_base_t* unit = source.get();
    if (!unit || !unit->is_live()) {
        target.reset();
        return true;
    }
    unit_base_t* copy = unit->clone();
    if (!copy) {
        target.reset();
        return false;
    }
    target.assign(copy);
    return true;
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

bool clone_owner_array(const array_t<owner_t>& source, array_t<owner_t>& target)
{
    target.set_count(0);
    target.reserve(source.count());
    for (const owner_t& element : source) {
        if (!target.set_count(target.count() + 1) || !clone_owner_into(element, target[target.count() - 1])) {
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
        return clone_owner_into(member_at<owner_t>(source, attribute), member_at<owner_t>(target, attribute));
    case uat_owner_ptr_array:
    case uat_resource_data_array:
        return clone_owner_array(array_at<owner_t>(source, attribute), array_at<owner_t>(target, attribute));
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
