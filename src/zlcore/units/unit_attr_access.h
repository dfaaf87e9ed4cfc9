// Typed access to a unit's attribute through its record: test a value, read
// it, set it, read or append array elements, ask an array's size, reserve.
// The unit text reader sets every value through these, the writer reads every
// value through them.
//
// Values are only ever widened (a 32-bit attribute reads into a 64-bit value,
// a 32-bit value sets a 64-bit attribute) and signed and unsigned never mix.
// Every operation first tests that the attribute belongs to the unit's class
// (but the own forms at the end);
// a proxy target is refused there (its class has no attributes, so a typed
// write would land at another class's offset), while proxies as reference
// values still pass. Failures answer false and log nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zlcore/math/aabox.h"
#include "zlcore/math/mat_sq.h"
#include "zlcore/math/placement.h"
#include "zlcore/math/plane.h"
#include "zlcore/math/sphere.h"
#include "zlcore/math/vec.h"
#include "zlcore/strings/string_type.h"
#include "zlcore/units/unit_base.h"

namespace zarel {

class mstring_t;
class string_dyn_t;
class unit_resource_data_u;

enum attr_check_result_t : uint32_t {
    acr_ok = 0,
    acr_no_unit = 2,
    acr_no_attribute = 3,
    acr_foreign_attribute = 4,
    acr_wrong_type = 5,
    acr_out_of_range = 6,
    acr_below_minimum = 7,
    acr_above_maximum = 8,
    acr_too_long = 9,
    acr_not_a_token = 10,
    acr_not_in_domain = 11,
    acr_wrong_unit_class = 12,
    acr_null_refused = 13,
};

// The plain value types (all but strings and unit pointers), each with the
// type its setters take; those whose values have tests of their own, and
// Booleans, which have none.
#define ZL_ATTR_TESTED_TYPES(X)                                                                                     \
    X(float, float)                                                                                                 \
    X(vec2_t, const vec2_t&)                                                                                        \
    X(vec3_t, const vec3_t&)                                                                                        \
    X(vec4_t, const vec4_t&)                                                                                        \
    X(mat4_t, const mat4_t&)                                                                                        \
    X(quat_t, const quat_t&)                                                                                        \
    X(placement_t, const placement_t&)                                                                              \
    X(placement_scale_t, const placement_scale_t&)                                                                  \
    X(placement_nonuniform_t, const placement_nonuniform_t&)                                                        \
    X(plane_t, const plane_t&)                                                                                      \
    X(sphere_t, const sphere_t&)                                                                                    \
    X(aabox_t, const aabox_t&)                                                                                      \
    X(int32_t, int32_t)                                                                                             \
    X(uint32_t, uint32_t)                                                                                           \
    X(int64_t, int64_t)                                                                                             \
    X(uint64_t, uint64_t)
#define ZL_ATTR_PLAIN_TYPES(X) ZL_ATTR_TESTED_TYPES(X) X(bool, bool)

// The family, one overload per value type. Strings are read into a string_dyn_t
// and set from a text.
#define ZL_ATTR_ACCESS_FAMILY(value_type, in_type)                                                                 \
    bool get_attribute_value(const unit_base_t* unit, const unit_attribute_t* attribute, value_type& out);         \
    bool get_attribute_element(const unit_base_t* unit, const unit_attribute_t* attribute, uint32_t index,         \
                               value_type& out);                                                                   \
    bool set_attribute_value(unit_base_t* unit, const unit_attribute_t* attribute, in_type value);                 \
    bool append_attribute_value(unit_base_t* unit, const unit_attribute_t* attribute, in_type value);

ZL_ATTR_ACCESS_FAMILY(string_dyn_t, string)
ZL_ATTR_PLAIN_TYPES(ZL_ATTR_ACCESS_FAMILY)
ZL_ATTR_ACCESS_FAMILY(unit_base_t*, unit_base_t*)
#undef ZL_ATTR_ACCESS_FAMILY

// Strings and tokens from the first `length` characters of text, which hold
// no NUL: the unit text reader stores values where they stand in its buffer.
bool set_attribute_text(unit_base_t* unit, const unit_attribute_t* attribute, const char* text, size_t length);
bool append_attribute_text(unit_base_t* unit, const unit_attribute_t* attribute, const char* text, size_t length);
attr_check_result_t check_attribute_text(const unit_base_t* unit, const unit_attribute_t* attribute, const char* text,
                                         size_t length);

// A text literal is a string, never a bool; a bare null is a unit pointer.
bool set_attribute_value(unit_base_t* unit, const unit_attribute_t* attribute, const char* value);
bool append_attribute_value(unit_base_t* unit, const unit_attribute_t* attribute, const char* value);
bool set_attribute_value(unit_base_t* unit, const unit_attribute_t* attribute, std::nullptr_t);
bool append_attribute_value(unit_base_t* unit, const unit_attribute_t* attribute, std::nullptr_t);

// Unit pointers only: replaces element `index`.
bool set_attribute_element(unit_base_t* unit, const unit_attribute_t* attribute, uint32_t index, unit_base_t* value);

attr_check_result_t check_attribute_value(const unit_base_t* unit, const unit_attribute_t* attribute, string value);
attr_check_result_t check_attribute_value(const unit_base_t* unit, const unit_attribute_t* attribute, float value);
attr_check_result_t check_attribute_value(const unit_base_t* unit, const unit_attribute_t* attribute,
                                          const vec2_t& value);
attr_check_result_t check_attribute_value(const unit_base_t* unit, const unit_attribute_t* attribute,
                                          const vec3_t& value);
attr_check_result_t check_attribute_value(const unit_base_t* unit, const unit_attribute_t* attribute,
                                          const vec4_t& value);
attr_check_result_t check_attribute_value(const unit_base_t* unit, const unit_attribute_t* attribute,
                                          const mat4_t& value);
attr_check_result_t check_attribute_value(const unit_base_t* unit, const unit_attribute_t* attribute,
                                          const quat_t& value);
attr_check_result_t check_attribute_value(const unit_base_t* unit, const unit_attribute_t* attribute,
                                          const placement_t& value);
attr_check_result_t check_attribute_value(const unit_base_t* unit, const unit_attribute_t* attribute,
                                          const placement_scale_t& value);
attr_check_result_t check_attribute_value(const unit_base_t* unit, const unit_attribute_t* attribute,
                                          const placement_nonuniform_t& value);
attr_check_result_t check_attribute_value(const unit_base_t* unit, const unit_attribute_t* attribute,
                                          const plane_t& value);
attr_check_result_t check_attribute_value(const unit_base_t* unit, const unit_attribute_t* attribute,
                                          const sphere_t& value);
attr_check_result_t check_attribute_value(const unit_base_t* unit, const unit_attribute_t* attribute,
                                          const aabox_t& value);
// Integers are tested as the reader reads them, in 64 bits: a signed value
// against the signed codes, an unsigned one against the unsigned codes.
attr_check_result_t check_attribute_value(const unit_base_t* unit, const unit_attribute_t* attribute, int64_t value);
attr_check_result_t check_attribute_value(const unit_base_t* unit, const unit_attribute_t* attribute,
                                          uint64_t value);
attr_check_result_t check_attribute_value(const unit_base_t* unit, const unit_attribute_t* attribute, int32_t value);
attr_check_result_t check_attribute_value(const unit_base_t* unit, const unit_attribute_t* attribute,
                                          uint32_t value);
attr_check_result_t check_attribute_value(const unit_base_t* unit, const unit_attribute_t* attribute,
                                          const unit_base_t* value);
attr_check_result_t check_attribute_value(const unit_base_t* unit, const unit_attribute_t* attribute,
                                          const char* value);

bool get_attribute_size(const unit_base_t* unit, const unit_attribute_t* attribute, uint32_t& count);
bool request_attribute_capacity(unit_base_t* unit, const unit_attribute_t* attribute, uint32_t count);

// The same steps for an attribute the caller took from the unit's own class
// (the unit text reader, from the tables of the unit it is reading): the
// class test every form above makes first, a virtual call for each value of
// a file, is left out. Any other attribute is a broken contract. The test
// takes the value types check_attribute_value takes but strings; the stores
// take the plain types and unit pointers.
template <typename V>
attr_check_result_t check_own_attribute_value(const unit_base_t* unit, const unit_attribute_t* attribute,
                                              const V& value);
template <typename V>
bool set_own_attribute_value(unit_base_t* unit, const unit_attribute_t* attribute, const V& value);
template <typename V>
bool append_own_attribute_value(unit_base_t* unit, const unit_attribute_t* attribute, const V& value);
attr_check_result_t check_own_attribute_text(const unit_base_t* unit, const unit_attribute_t* attribute,
                                             const char* text, size_t length);
bool set_own_attribute_text(unit_base_t* unit, const unit_attribute_t* attribute, const char* text, size_t length);
bool append_own_attribute_text(unit_base_t* unit, const unit_attribute_t* attribute, const char* text, size_t length);
bool get_own_attribute_size(const unit_base_t* unit, const unit_attribute_t* attribute, uint32_t& count);

// The text helpers of the unit text format.
bool quote_unit_string(string text, mstring_t& out, bool& quoted);
bool escape_unit_char(uint8_t byte, mstring_t& out);
bool unescape_unit_string(string text, mstring_t& out);
// Answers the characters used (2, or 4 for \xHH); 0 for a bad escape.
uint32_t decode_unit_escape(const char* backslash, mstring_t& out);
int hex_digit_value(char c);
void append_char(mstring_t& out, uint8_t byte);
bool format_unit_float(mstring_t& out, float value);
bool resource_data_file_text(const unit_resource_data_u* unit, mstring_t& out);

}  // namespace zarel
