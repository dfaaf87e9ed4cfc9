/*
 * Walks a unit's attribute tables from its own class up through its parents and tests the float,
 * float2 and float3 keys, single or array, for NaN and infinity. The attribute type selects the
 * value type, and one template reads the values through the attribute access functions. The first
 * bad key is logged and ends the walk, so a unit with several gets a single error line.
 */
#include "game/world/finite_keys.h"

#include <cmath>

#include "system/log.h"
#include "zlcore/strings/mstring.h"
#include "zlcore/units/unit_attr_access.h"
#include "zlcore/units/unit_base.h"

namespace zarel {

namespace {

bool finite_value(float v) { return std::isfinite(v); }
bool finite_value(const vec2_t& v) { return std::isfinite(v.x) && std::isfinite(v.y); }
bool finite_value(const vec3_t& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The single value, or every element of the array.
template <typename V>
bool values_finite(const unit_base_t* unit, const unit_attribute_t* attribute, bool array)
{
    V value{};
    // A value that cannot be read counts as finite; only a value actually read can reject the
    // unit.
    if (!array)
        return !get_attribute_value(unit, attribute, value) || finite_value(value);
    uint32_t count = 0;
    if (!get_attribute_size(unit, attribute, count))
        return true;
    for (uint32_t i = 0; i < count; ++i)
        if (get_attribute_element(unit, attribute, i, value) && !finite_value(value))
            return false;
    return true;
}

bool attribute_finite(const unit_base_t* unit, const unit_attribute_t* attribute)
{
    switch (attribute->type) {
    case uat_float:
    case uat_float_array:
        return values_finite<float>(unit, attribute, attribute->type == uat_float_array);
    case uat_float2:
    case uat_float2_array:
        return values_finite<vec2_t>(unit, attribute, attribute->type == uat_float2_array);
    case uat_float3:
    case uat_float3_array:
        return values_finite<vec3_t>(unit, attribute, attribute->type == uat_float3_array);
    // Other types pass untested, so a new float-holding attribute type needs its own case here.
    default:
        return true;
    }
}

}  // namespace

bool unit_floats_finite(const unit_base_t* unit)
{
    for (const unit_descriptor_t* d = unit->get_descriptor(); d; d = d->parent) {
        // A class may have a null table; otherwise the entry of type uat_end closes it.
        for (const unit_attribute_t* a = d->attributes; a && a->type != uat_end; ++a) {
            if (attribute_finite(unit, a))
                continue;
            string_dyn_t name;
            unit->get_name(name);
            log_error("The key '%s' of the unit '%s' of type '%s' is not a finite number.", a->name, name.c_str(),
                      unit->get_descriptor()->type_name());
            return false;
        }
    }
    return true;
}

}  // namespace zarel
