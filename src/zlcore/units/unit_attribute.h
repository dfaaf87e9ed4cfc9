// The records that describe a unit class: its descriptor and its attribute
// table. They are constant data built by the class declaration macros
// (unit_class.h); the text reader and writer, clone and destroy and the
// attribute access all walk these tables and nothing else.
#pragma once

#include <cstdint>

#include "zlcore/strings/string_type.h"

namespace zarel {

class unit_base_t;
class unit_system_t;
struct unit_attribute_t;

// Odd codes are single values, the next even code an array of the same values.
// 13 to 18 are unused: meeting them (or 0, or anything above 60) in clone or
// destroy is a broken table.
enum unit_attr_type_t : uint32_t {
    uat_end = 0,
    uat_string = 1,
    uat_string_array = 2,
    uat_token = 3,
    uat_token_array = 4,
    uat_float = 5,
    uat_float_array = 6,
    uat_float2 = 7,
    uat_float2_array = 8,
    uat_float3 = 9,
    uat_float3_array = 10,
    uat_float4 = 11,
    uat_float4_array = 12,
    uat_mat4 = 19,
    uat_mat4_array = 20,
    uat_quat = 21,
    uat_quat_array = 22,
    uat_placement = 23,
    uat_placement_array = 24,
    uat_placement_scale = 25,
    uat_placement_scale_array = 26,
    uat_placement_nonuniform = 27,
    uat_placement_nonuniform_array = 28,
    uat_plane = 29,
    uat_plane_array = 30,
    uat_sphere = 31,
    uat_sphere_array = 32,
    uat_aabox = 33,
    uat_aabox_array = 34,
    uat_int32 = 35,
    uat_int32_array = 36,
    uat_uint32 = 37,
    uat_uint32_array = 38,
    uat_int32_b = 39,
    uat_int32_b_array = 40,
    uat_uint32_b = 41,
    uat_uint32_b_array = 42,
    uat_int64 = 43,
    uat_int64_array = 44,
    uat_uint64 = 45,
    uat_uint64_array = 46,
    uat_uint32_plain = 47,
    uat_uint32_plain_array = 48,
    uat_bool = 49,
    uat_bool_array = 50,
    uat_enum = 51,
    uat_enum_array = 52,
    uat_owner_ptr = 53,
    uat_owner_ptr_array = 54,
    uat_link_ptr = 55,
    uat_link_ptr_array = 56,
    uat_resource_tie = 57,
    uat_resource_tie_array = 58,
    uat_resource_data = 59,
    uat_resource_data_array = 60,
};

constexpr bool unit_attr_type_is_valid(uint32_t code) { return (code >= 1 && code <= 12) || (code >= 19 && code <= 60); }
constexpr bool unit_attr_type_is_array(uint32_t code) { return code % 2 == 0; }

struct unit_descriptor_t {
    // Points at the word that holds the type name ("road_item", "ui::view").
    const string* class_record;
    // Null for an abstract class. Null result: out of memory.
    unit_base_t* (*create)(unit_system_t& system);
    // Deletes through the virtual destructor; the same for every class.
    void (*destroy)(unit_base_t* unit, unit_system_t* system);
    const unit_descriptor_t* parent;
    // This class's records only, ended by a record of type 0.
    const unit_attribute_t* attributes;

    const char* type_name() const { return class_record ? class_record->c_str() : ""; }
};

struct unit_attribute_t {
    const unit_descriptor_t* owner;
    uint32_t offset;
    unit_attr_type_t type;
    // unit_enum_domain_t, unit_ref_constraint_t, a range, or null; see the type.
    const void* extra;
    const char* name;
};

struct unit_enum_entry_t {
    int32_t value;
    const char* name;
};

struct unit_enum_domain_t {
    uint32_t header;
    uint32_t count;
    const unit_enum_entry_t* by_value;  // ascending values
    const unit_enum_entry_t* by_name;   // ascending byte order of the names

    // Both walks stop as soon as the sorted order says the key cannot follow.
    static bool find_value(const unit_enum_domain_t* domain, const char* name, int32_t& value);
    static const char* find_name(const unit_enum_domain_t* domain, int32_t value);
};

struct unit_ref_constraint_t {
    const unit_descriptor_t* required_class;  // null accepts every class
    bool not_null;
    // Resource ties: the resource of the required class named so, or null.
    unit_base_t* (*obtain)(const char* resource_name);
    // Resource data: a new unit of the required class reading that file.
    unit_base_t* (*create)(const char* file_name);
};

// Optional ranges in the extra word of the plain value types.
template <typename T>
struct unit_attr_range_t {
    T minimum;
    T maximum;
};

struct unit_string_limit_t {
    uint32_t max_length;
};

}  // namespace zarel
