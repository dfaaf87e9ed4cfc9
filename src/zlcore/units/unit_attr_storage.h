// Inside the unit machinery only: how a type code's member is stored, and how
// to reach it at its offset. Every walker of the attribute tables (clone,
// destroy, access) dispatches through visit_plain_type so the code-to-type map
// exists once.
#pragma once

#include <cstdint>

#include "zlcore/collections/arrays/array_dyn.h"
#include "zlcore/math/aabox.h"
#include "zlcore/math/mat_sq.h"
#include "zlcore/math/placement.h"
#include "zlcore/math/plane.h"
#include "zlcore/math/sphere.h"
#include "zlcore/math/vec.h"
#include "zlcore/strings/mstring.h"
#include "zlcore/units/token.h"
#include "zlcore/units/unit_ptr.h"
#include "zlcore/units/unit_resource_tie.h"

namespace zarel::unit_storage {

template <typename T>
struct tag_t {
    using type = T;
};

// Calls f(tag_t<T>{}) with the type a plain single code stores; false (f not
// called) for the unit pointer codes and the codes that are no types.
template <typename F>
bool visit_plain_type(uint32_t single_code, F&& f)
{
    switch (single_code) {
    case uat_string: f(tag_t<string_dyn_t>{}); return true;
    case uat_token: f(tag_t<token_t>{}); return true;
    case uat_float: f(tag_t<float>{}); return true;
    case uat_float2: f(tag_t<vec2_t>{}); return true;
    case uat_float3: f(tag_t<vec3_t>{}); return true;
    case uat_float4: f(tag_t<vec4_t>{}); return true;
    case uat_mat4: f(tag_t<mat4_t>{}); return true;
    case uat_quat: f(tag_t<quat_t>{}); return true;
    case uat_placement: f(tag_t<placement_t>{}); return true;
    case uat_placement_scale: f(tag_t<placement_scale_t>{}); return true;
    case uat_placement_nonuniform: f(tag_t<placement_nonuniform_t>{}); return true;
    case uat_plane: f(tag_t<plane_t>{}); return true;
    case uat_sphere: f(tag_t<sphere_t>{}); return true;
    case uat_aabox: f(tag_t<aabox_t>{}); return true;
    case uat_int32:
    case uat_int32_b:
    case uat_enum: f(tag_t<int32_t>{}); return true;
    case uat_uint32:
    case uat_uint32_b:
    case uat_uint32_plain: f(tag_t<uint32_t>{}); return true;
    case uat_int64: f(tag_t<int64_t>{}); return true;
    case uat_uint64: f(tag_t<uint64_t>{}); return true;
    case uat_bool: f(tag_t<bool>{}); return true;
    default: return false;
    }
}

// The value a new array element holds before it is overwritten.
template <typename T>
inline T default_element()
{
    return T{};
}
template <>
inline plane_t default_element<plane_t>()
{
    return plane_t{{0.0f, 1.0f, 0.0f}, 0.0f};
}
template <>
inline sphere_t default_element<sphere_t>()
{
    return sphere_t{{0.0f, 0.0f, 0.0f}, -1.0f};
}

// Array members are array_dyn_t of their element type (or derive from it).
template <typename T>
inline array_t<T>& array_at(unit_base_t* unit, const unit_attribute_t* attribute)
{
    return *reinterpret_cast<array_dyn_t<T>*>(reinterpret_cast<char*>(unit) + attribute->offset);
}
template <typename T>
inline const array_t<T>& array_at(const unit_base_t* unit, const unit_attribute_t* attribute)
{
    return *reinterpret_cast<const array_dyn_t<T>*>(reinterpret_cast<const char*>(unit) + attribute->offset);
}
template <typename T>
inline T& member_at(unit_base_t* unit, const unit_attribute_t* attribute)
{
    return *reinterpret_cast<T*>(reinterpret_cast<char*>(unit) + attribute->offset);
}
template <typename T>
inline const T& member_at(const unit_base_t* unit, const unit_attribute_t* attribute)
{
    return *reinterpret_cast<const T*>(reinterpret_cast<const char*>(unit) + attribute->offset);
}

using owner_t = owner_ptr_t<unit_base_t>;
using link_t = link_ptr_t<unit_base_t>;

// Grows the array by n elements holding the element type's default value.
template <typename T>
bool grow_with_defaults(array_t<T>& array, uint32_t n)
{
    uint32_t first = array.count();
    if (uint64_t(first) + n > UINT32_MAX || !array.set_count(first + n))
        return false;
    if constexpr (std::is_same_v<T, plane_t> || std::is_same_v<T, sphere_t>)
        for (uint32_t i = first; i < first + n; ++i)
            array[i] = default_element<T>();
    return true;
}

// The installed handler, or a base handler when none is installed, so that
// resource-tie attributes always meet the base handler's reports.
unit_resource_tie_t& resource_ties();

}  // namespace zarel::unit_storage
