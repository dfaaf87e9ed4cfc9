/*
 * Moves values between C++ variables and a unit's attributes, and tests values against the limits
 * kept in the attribute's record. The public forms first test that the attribute belongs to the
 * unit's class, then do the work themselves or pass it to a form or helper that leaves this test
 * out. Plain values go through visit_plain_type, which turns the type code into a C++ type;
 * strings, tokens and unit pointers have branches of their own, and resource ties are handed to
 * resource_ties(). The check functions store nothing and the stores never call them, so a caller
 * who wants ranges, lengths and constraints kept must check first. The last part converts strings
 * and floats for the unit text format.
 */
#include "zlcore/units/unit_attr_access.h"

#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "zlcore/units/unit_attr_storage.h"
#include "zlcore/units/unit_resource_data.h"

namespace zarel {

using namespace unit_storage;

namespace {

// Passed to resource_ties().append_value in the place where set_value_element takes an element
// index.
constexpr uint32_t all_bits = 0xFFFFFFFFu;

// The attribute must belong to the class the target unit really has. A proxy
// is refused here: its class has no attributes, and passing it would let a
// typed write land at another class's offset in the proxy object.
bool belongs(const unit_base_t* unit, const unit_attribute_t* attribute)
{
    // The null tests must come first, since attribute->owner is read for the class test. They also
    // let the public forms answer false for a null unit or attribute.
    return unit && attribute && unit_class_is_kind_of(unit, attribute->owner);
}

// The own forms' contract, tested where asserts are.
void expect_own(const unit_base_t* unit, const unit_attribute_t* attribute)
{
    // With NDEBUG the assert is compiled out and nothing is tested; the two void casts then keep
    // the parameters from being reported as unused.
    assert(belongs(unit, attribute));
    (void)unit;
    (void)attribute;
}

// S is the stored type and V the type the caller asks for. An int32_t attribute reads into an
// int64_t, but an int64_t attribute does not read into an int32_t, so a read cannot lose bits.
template <typename S, typename V>
constexpr bool readable_as = std::is_same_v<S, V> || (std::is_same_v<V, int64_t> && std::is_same_v<S, int32_t>) ||
                             (std::is_same_v<V, uint64_t> && std::is_same_v<S, uint32_t>);
// The mirror of readable_as: here V is the caller's type and S the stored one, so an int32_t value
// may go into an int64_t attribute but not the other way round.
template <typename V, typename S>
constexpr bool writable_as = std::is_same_v<S, V> || (std::is_same_v<S, int64_t> && std::is_same_v<V, int32_t>) ||
                             (std::is_same_v<S, uint64_t> && std::is_same_v<V, uint32_t>);

// Plain values (every value type but strings and unit pointers).
template <typename V>
bool get_plain(const unit_base_t* unit, const unit_attribute_t* attribute, V& out)
{
    // Array attributes hold an array_t at their place, not a bare value, so they are refused
    // before a member is read as S.
    if (!belongs(unit, attribute) || unit_attr_type_is_array(attribute->type))
        return false;
    bool done = false;
    // The lambda is compiled for each type the visitor can offer, so the type test has to be if
    // constexpr: a plain if would still need V(S) to compile for unrelated pairs. When no branch
    // matches, done stays false and out keeps its old value.
    visit_plain_type(attribute->type, [&](auto tag) {
        using S = typename decltype(tag)::type;
        if constexpr (readable_as<S, V>) {
            out = V(member_at<S>(unit, attribute));
            done = true;
        }
    });
    return done;
}

// Reads one element with the same widening rule as get_plain. An index at or past the count
// answers false and leaves out alone.
template <typename V>
bool get_plain_element(const unit_base_t* unit, const unit_attribute_t* attribute, uint32_t index, V& out)
{
    if (!belongs(unit, attribute) || !unit_attr_type_is_array(attribute->type))
        return false;
    bool done = false;
    // An array's type code is its single form's code plus one, so subtracting one gives the
    // element type. This holds only after the array test above.
    visit_plain_type(attribute->type - 1, [&](auto tag) {
        using S = typename decltype(tag)::type;
        if constexpr (readable_as<S, V> && !std::is_same_v<S, string_dyn_t>) {
            const array_t<S>& array = array_at<S>(unit, attribute);
            if (index < array.count()) {
                out = V(array[index]);
                done = true;
            }
        }
    });
    return done;
}

// Does not test the class: callers run belongs or expect_own first. The checks accept 64-bit
// integers for 32-bit attributes, but this store does not, so such a value must be narrowed to 32
// bits between check and store.
template <typename V>
bool set_plain_of_own(unit_base_t* unit, const unit_attribute_t* attribute, const V& value)
{
    if (unit_attr_type_is_array(attribute->type))
        return false;
    bool done = false;
    visit_plain_type(attribute->type, [&](auto tag) {
        using S = typename decltype(tag)::type;
        if constexpr (writable_as<V, S>) {
            // Widening keeps the number, not the bit pattern: uint32_t 0xFFFFFFFF stored in a
            // uint64_t attribute becomes 4294967295, not 64 set bits.
            member_at<S>(unit, attribute) = S(value);
            done = true;
        }
    });
    return done;
}

// Like set_plain_of_own, leaves the class test to its callers. The value must match the element
// type or widen to it, and the type is settled before the array grows, so a wrong type does not
// leave an extra element behind.
template <typename V>
bool append_plain_of_own(unit_base_t* unit, const unit_attribute_t* attribute, const V& value)
{
    if (!unit_attr_type_is_array(attribute->type))
        return false;
    bool done = false;
    visit_plain_type(attribute->type - 1, [&](auto tag) {
        using S = typename decltype(tag)::type;
        if constexpr (writable_as<V, S> && !std::is_same_v<S, string_dyn_t>) {
            array_t<S>& array = array_at<S>(unit, attribute);
            // Only after the array has grown is count() - 1 the new slot; if growing fails,
            // nothing is written and the answer stays false.
            if (grow_with_defaults(array, 1)) {
                array[array.count() - 1] = S(value);
                done = true;
            }
        }
    });
    return done;
}

bool token_text(token_t token, string_dyn_t& out)
{
    // Room for the 12 characters of the longest name and the NUL. Should decoding not fit,
    // to_string leaves an empty text, so the assignment below still reads a terminated string.
    char text[token_t::text_capacity];
    token_t::to_string(token, text);
    return out.assign_cstr(text);
}

unit_base_t* stored_unit(const owner_t& owner) { return owner.get(); }
unit_base_t* stored_unit(const link_t& link) { return link.get(); }

// The record's extra pointer is untyped and the type code decides what it points at. Call this
// only for unit-pointer codes; null means the attribute has no constraint.
const unit_ref_constraint_t* constraint_of(const unit_attribute_t* attribute)
{
    return static_cast<const unit_ref_constraint_t*>(attribute->extra);
}

// The cast is unchecked, so T must be the type the range was recorded with. That is why the
// integer checks narrow a value to 32 bits before they ask for a 32-bit range.
template <typename T>
const unit_attr_range_t<T>* range_of(const unit_attribute_t* attribute)
{
    return static_cast<const unit_attr_range_t<T>*>(attribute->extra);
}

// Both limits are inclusive: with a range of 0 to 10, the values 0 and 10 pass, -1 is below and 11
// is above. An attribute without a range accepts each value of its type.
template <typename T>
attr_check_result_t check_range(const unit_attribute_t* attribute, T value)
{
    const unit_attr_range_t<T>* range = range_of<T>(attribute);
    if (!range)
        return acr_ok;
    if (value < range->minimum)
        return acr_below_minimum;
    if (value > range->maximum)
        return acr_above_maximum;
    return acr_ok;
}

// Walks the components as n floats in a row starting at x, so n must be the vector's own component
// count.
template <typename V>
attr_check_result_t check_vector(const unit_attribute_t* attribute, const V& value, int n)
{
    const unit_attr_range_t<V>* range = range_of<V>(attribute);
    if (!range)
        return acr_ok;
    const float* v = &value.x;
    const float* low = &range->minimum.x;
    const float* high = &range->maximum.x;
    // The first component outside its limits decides the answer. With limits (0, 0) to (1, 1), the
    // value (2, -1) answers acr_above_maximum because x is looked at before y.
    for (int i = 0; i < n; ++i) {
        if (v[i] < low[i])
            return acr_below_minimum;
        if (v[i] > high[i])
            return acr_above_maximum;
    }
    return acr_ok;
}

// 2, 3 and 4 for the unit and attribute tests, in this order; acr_ok when the
// value tests may go on.
attr_check_result_t check_owner(const unit_base_t* unit, const unit_attribute_t* attribute)
{
    if (!unit)
        return acr_no_unit;
    if (!attribute)
        return acr_no_attribute;
    // Reads attribute->owner, so it has to follow both null tests.
    if (!unit_class_is_kind_of(unit, attribute->owner))
        return acr_foreign_attribute;
    return acr_ok;
}

// Codes whose single form is `single` (the value and its array).
bool code_is(uint32_t code, uint32_t single) { return code == single || code == single + 1; }

}  // namespace

// Strings.
bool get_attribute_value(const unit_base_t* unit, const unit_attribute_t* attribute, string_dyn_t& out)
{
    if (!belongs(unit, attribute))
        return false;
    // Only the single forms match here; array attributes fall through to false and are read with
    // get_attribute_element. A token is handed out as its decoded text.
    if (attribute->type == uat_string)
        return out.assign(member_at<string_dyn_t>(unit, attribute));
    if (attribute->type == uat_token)
        return token_text(member_at<token_t>(unit, attribute), out);
    return false;
}

bool get_attribute_element(const unit_base_t* unit, const unit_attribute_t* attribute, uint32_t index,
                           string_dyn_t& out)
{
    if (!belongs(unit, attribute))
        return false;
    if (attribute->type == uat_string_array) {
        const array_t<string_dyn_t>& array = array_at<string_dyn_t>(unit, attribute);
        // The bound is tested before the element is touched. False can mean either a bad index or
        // a copy that failed.
        return index < array.count() && out.assign(array[index]);
    }
    if (attribute->type == uat_token_array) {
        const array_t<token_t>& array = array_at<token_t>(unit, attribute);
        return index < array.count() && token_text(array[index], out);
    }
    return false;
}

bool set_attribute_text(unit_base_t* unit, const unit_attribute_t* attribute, const char* text, size_t length)
{
    return belongs(unit, attribute) && set_own_attribute_text(unit, attribute, text, length);
}

bool set_own_attribute_text(unit_base_t* unit, const unit_attribute_t* attribute, const char* text, size_t length)
{
    expect_own(unit, attribute);
    // all_chars is the count that asks assign_at for the whole text, so a real length has to stay
    // below it. The test also comes before the length is narrowed to 32 bits.
    if (length >= mstring_t::all_chars)
        return false;
    if (attribute->type == uat_string)
        return member_at<string_dyn_t>(unit, attribute).assign_at(uint32_t(length), string(text), 0, 0);
    // Parses straight into the attribute. That is sound because from_chars leaves its output
    // unchanged on refusal, so a bad name keeps the old token.
    if (attribute->type == uat_token)
        return token_t::from_chars(text, length, member_at<token_t>(unit, attribute));
    return false;
}

bool append_attribute_text(unit_base_t* unit, const unit_attribute_t* attribute, const char* text, size_t length)
{
    return belongs(unit, attribute) && append_own_attribute_text(unit, attribute, text, length);
}

bool append_own_attribute_text(unit_base_t* unit, const unit_attribute_t* attribute, const char* text, size_t length)
{
    expect_own(unit, attribute);
    if (length >= mstring_t::all_chars)
        return false;
    if (attribute->type == uat_string_array) {
        array_t<string_dyn_t>& array = array_at<string_dyn_t>(unit, attribute);
        // The string is written directly into a new slot, so the array must grow first and be
        // shrunk again if the text cannot be stored.
        if (!grow_with_defaults(array, 1))
            return false;
        if (!array[array.count() - 1].assign_at(uint32_t(length), string(text), 0, 0)) {
            // Takes the unfilled slot back, so a failed append leaves the count as it was.
            array.set_count(array.count() - 1);
            return false;
        }
        return true;
    }
    if (attribute->type == uat_token_array) {
        // Parsed into a local before the array grows, so a text that is no token needs no undoing.
        token_t token;
        if (!token_t::from_chars(text, length, token))
            return false;
        array_t<token_t>& array = array_at<token_t>(unit, attribute);
        if (!grow_with_defaults(array, 1))
            return false;
        array[array.count() - 1] = token;
        return true;
    }
    return false;
}

bool set_attribute_value(unit_base_t* unit, const unit_attribute_t* attribute, string value)
{
    return set_attribute_text(unit, attribute, value.c_str(), value.length());
}

bool append_attribute_value(unit_base_t* unit, const unit_attribute_t* attribute, string value)
{
    return append_attribute_text(unit, attribute, value.c_str(), value.length());
}

// Needed for overload choice: a pointer converts to bool by a built-in conversion, which C++
// prefers to the class conversion to string, so without this form a literal would pick the bool
// setter.
bool set_attribute_value(unit_base_t* unit, const unit_attribute_t* attribute, const char* value)
{
    return set_attribute_value(unit, attribute, string(value));
}

bool append_attribute_value(unit_base_t* unit, const unit_attribute_t* attribute, const char* value)
{
    return append_attribute_value(unit, attribute, string(value));
}

// Plain values.
#define ZL_PLAIN_FAMILY(value_type, in_type)                                                                      \
    bool get_attribute_value(const unit_base_t* unit, const unit_attribute_t* attribute, value_type& out)         \
    {                                                                                                             \
        return get_plain(unit, attribute, out);                                                                   \
    }                                                                                                             \
    bool get_attribute_element(const unit_base_t* unit, const unit_attribute_t* attribute, uint32_t index,        \
                               value_type& out)                                                                   \
    {                                                                                                             \
        return get_plain_element(unit, attribute, index, out);                                                    \
    }                                                                                                             \
    bool set_attribute_value(unit_base_t* unit, const unit_attribute_t* attribute, in_type value)                 \
    {                                                                                                             \
        return belongs(unit, attribute) && set_plain_of_own<value_type>(unit, attribute, value);                  \
    }                                                                                                             \
    bool append_attribute_value(unit_base_t* unit, const unit_attribute_t* attribute, in_type value)              \
    {                                                                                                             \
        return belongs(unit, attribute) && append_plain_of_own<value_type>(unit, attribute, value);               \
    }

// Writes out the four public functions for each plain type, bool included. In the set and append
// forms the && makes belongs run before the helper, which does not test the class itself.
ZL_ATTR_PLAIN_TYPES(ZL_PLAIN_FAMILY)
#undef ZL_PLAIN_FAMILY

// Unit pointers.
bool get_attribute_value(const unit_base_t* unit, const unit_attribute_t* attribute, unit_base_t*& out)
{
    if (!belongs(unit, attribute))
        return false;
    switch (attribute->type) {
    case uat_owner_ptr:
    case uat_resource_data:
        // A null pointer is a successful read: true says that the attribute holds a unit pointer,
        // not that it points at a unit.
        out = stored_unit(member_at<owner_t>(unit, attribute));
        return true;
    case uat_link_ptr:
        out = stored_unit(member_at<link_t>(unit, attribute));
        return true;
    case uat_resource_tie:
        // Ties are not read as a member here; the resource_ties() object does the reading, and its
        // answer is passed on.
        return resource_ties().get_value_scalar(unit, attribute, out);
    default:
        return false;
    }
}

bool get_attribute_element(const unit_base_t* unit, const unit_attribute_t* attribute, uint32_t index,
                           unit_base_t*& out)
{
    if (!belongs(unit, attribute))
        return false;
    switch (attribute->type) {
    case uat_owner_ptr_array:
    case uat_resource_data_array: {
        const array_t<owner_t>& array = array_at<owner_t>(unit, attribute);
        if (index >= array.count())
            return false;
        out = stored_unit(array[index]);
        return true;
    }
    case uat_link_ptr_array: {
        const array_t<link_t>& array = array_at<link_t>(unit, attribute);
        if (index >= array.count())
            return false;
        out = stored_unit(array[index]);
        return true;
    }
    case uat_resource_tie_array:
        return resource_ties().get_value_element(unit, attribute, index, out);
    default:
        return false;
    }
}

// This specialization must stand above the set_attribute_value that calls it, because C++ requires
// it to be declared before a use that would instantiate the general template. The general one
// handles plain types only.
template <>
bool set_own_attribute_value<unit_base_t*>(unit_base_t* unit, const unit_attribute_t* attribute,
                                           unit_base_t* const& value)
{
    expect_own(unit, attribute);
    switch (attribute->type) {
    case uat_owner_ptr:
    case uat_resource_data: {
        owner_t& owner = member_at<owner_t>(unit, attribute);
        // Setting the unit it already owns must not kill it first.
        if (owner.get() != value)
            owner.assign(value);
        return true;
    }
    case uat_link_ptr:
        // Links need no comparison like the owner's, as replacing a link does not end the life of
        // the unit it pointed at.
        member_at<link_t>(unit, attribute).assign(value);
        return true;
    case uat_resource_tie:
        return resource_ties().set_value_scalar(unit, attribute, value);
    default:
        return false;
    }
}

bool set_attribute_value(unit_base_t* unit, const unit_attribute_t* attribute, unit_base_t* value)
{
    return belongs(unit, attribute) && set_own_attribute_value(unit, attribute, value);
}

// Replaces an existing element and never grows the array: an index equal to the count is refused,
// and a new element needs append_attribute_value.
bool set_attribute_element(unit_base_t* unit, const unit_attribute_t* attribute, uint32_t index, unit_base_t* value)
{
    if (!belongs(unit, attribute))
        return false;
    switch (attribute->type) {
    case uat_owner_ptr_array:
    case uat_resource_data_array: {
        array_t<owner_t>& array = array_at<owner_t>(unit, attribute);
        if (index >= array.count())
            return false;
        // The same guard as in the single form: an element that already owns this unit is left
        // alone, and the answer is still true.
        if (array[index].get() != value)
            array[index].assign(value);
        return true;
    }
    case uat_link_ptr_array: {
        array_t<link_t>& array = array_at<link_t>(unit, attribute);
        if (index >= array.count())
            return false;
        array[index].assign(value);
        return true;
    }
    case uat_resource_tie_array:
        return resource_ties().set_value_element(unit, attribute, index, value);
    default:
        return false;
    }
}

// Declared before append_attribute_value uses it, for the same reason as the set specialization.
template <>
bool append_own_attribute_value<unit_base_t*>(unit_base_t* unit, const unit_attribute_t* attribute,
                                              unit_base_t* const& value)
{
    expect_own(unit, attribute);
    switch (attribute->type) {
    case uat_owner_ptr_array:
    case uat_resource_data_array: {
        array_t<owner_t>& array = array_at<owner_t>(unit, attribute);
        // If the array cannot grow, assign is not reached, so the element has not taken the unit
        // and the caller still has to deal with it.
        if (!array.set_count(array.count() + 1))
            return false;
        array[array.count() - 1].assign(value);
        return true;
    }
    case uat_link_ptr_array: {
        array_t<link_t>& array = array_at<link_t>(unit, attribute);
        if (!array.set_count(array.count() + 1))
            return false;
        array[array.count() - 1].assign(value);
        return true;
    }
    case uat_resource_tie_array:
        return resource_ties().append_value(unit, attribute, all_bits, value);
    default:
        return false;
    }
}

bool append_attribute_value(unit_base_t* unit, const unit_attribute_t* attribute, unit_base_t* value)
{
    return belongs(unit, attribute) && append_own_attribute_value(unit, attribute, value);
}

// A bare nullptr converts equally well to const char* and to unit_base_t*, which would be
// ambiguous. This exact match settles it, and the cast sends the call to the unit-pointer form
// instead of back here.
bool set_attribute_value(unit_base_t* unit, const unit_attribute_t* attribute, std::nullptr_t)
{
    return set_attribute_value(unit, attribute, static_cast<unit_base_t*>(nullptr));
}

bool append_attribute_value(unit_base_t* unit, const unit_attribute_t* attribute, std::nullptr_t)
{
    return append_attribute_value(unit, attribute, static_cast<unit_base_t*>(nullptr));
}

bool get_attribute_size(const unit_base_t* unit, const unit_attribute_t* attribute, uint32_t& count)
{
    return belongs(unit, attribute) && get_own_attribute_size(unit, attribute, count);
}

bool get_own_attribute_size(const unit_base_t* unit, const unit_attribute_t* attribute, uint32_t& count)
{
    expect_own(unit, attribute);
    // Has to come before the default branch, which subtracts one from the code and would otherwise
    // take a single form for the array of another type.
    if (!unit_attr_type_is_array(attribute->type))
        return false;
    switch (attribute->type) {
    case uat_owner_ptr_array:
    case uat_resource_data_array:
        count = array_at<owner_t>(unit, attribute).count();
        return true;
    case uat_link_ptr_array:
        count = array_at<link_t>(unit, attribute).count();
        return true;
    case uat_resource_tie_array:
        return resource_ties().get_size(unit, attribute, count);
    default:
        // Counting does not depend on the caller's value type, so the lambda has no type filter
        // and serves string and token arrays as well as numbers.
        return visit_plain_type(attribute->type - 1, [&](auto tag) {
            using S = typename decltype(tag)::type;
            count = array_at<S>(unit, attribute).count();
        });
    }
}

bool request_attribute_capacity(unit_base_t* unit, const unit_attribute_t* attribute, uint32_t count)
{
    if (!belongs(unit, attribute) || !unit_attr_type_is_array(attribute->type))
        return false;
    switch (attribute->type) {
    case uat_owner_ptr_array:
    case uat_resource_data_array:
        return array_at<owner_t>(unit, attribute).reserve(count);
    case uat_link_ptr_array:
        return array_at<link_t>(unit, attribute).reserve(count);
    case uat_resource_tie_array:
        return resource_ties().request_capacity(unit, attribute, count);
    default: {
        // Carries reserve's own answer out of the lambda; it stays false when the visitor does not
        // call the lambda.
        bool done = false;
        visit_plain_type(attribute->type - 1, [&](auto tag) {
            using S = typename decltype(tag)::type;
            done = array_at<S>(unit, attribute).reserve(count);
        });
        return done;
    }
    }
}

// Checks.
attr_check_result_t check_attribute_text(const unit_base_t* unit, const unit_attribute_t* attribute, const char* text,
                                         size_t length)
{
    // acr_ok is 0, so the branch is taken only for a failure, and r is then the reason to return.
    if (attr_check_result_t r = check_owner(unit, attribute))
        return r;
    return check_own_attribute_text(unit, attribute, text, length);
}

// Accepts the single and the array code alike, so one test serves both a set and an append. The
// record is all it needs; the unit is used only for the contract test.
attr_check_result_t check_own_attribute_text(const unit_base_t* unit, const unit_attribute_t* attribute,
                                             const char* text, size_t length)
{
    expect_own(unit, attribute);
    const uint32_t code = attribute->type;
    if (code_is(code, uat_string)) {
        auto* limit = static_cast<const unit_string_limit_t*>(attribute->extra);
        // The limit is inclusive: with max_length 8, a length of 8 passes and 9 answers
        // acr_too_long. Without a limit record no length is refused here.
        return limit && length > limit->max_length ? acr_too_long : acr_ok;
    }
    if (code_is(code, uat_token)) {
        // A scratch token: the parse is run only for its answer, and storing the text later parses
        // it again.
        token_t token;
        return token_t::from_chars(text, length, token) ? acr_ok : acr_not_a_token;
    }
    return acr_wrong_type;
}

attr_check_result_t check_attribute_value(const unit_base_t* unit, const unit_attribute_t* attribute, string value)
{
    return check_attribute_text(unit, attribute, value.c_str(), value.length());
}

attr_check_result_t check_attribute_value(const unit_base_t* unit, const unit_attribute_t* attribute,
                                          const char* value)
{
    return check_attribute_value(unit, attribute, string(value));
}

// The value tests past the class test, shared by the checked and the own
// forms.
namespace {

// The type code is tested before the range is fetched, because only for a float code may extra be
// read as a float range.
attr_check_result_t check_value_of_own(const unit_attribute_t* attribute, float value)
{
    return code_is(attribute->type, uat_float) ? check_range<float>(attribute, value) : acr_wrong_type;
}

#define ZL_VECTOR_CHECK(value_kind, code, n)                                                                            \
    attr_check_result_t check_value_of_own(const unit_attribute_t* attribute, const value_kind& value)            \
    {                                                                                                             \
        return code_is(attribute->type, code) ? check_vector(attribute, value, n) : acr_wrong_type;               \
    }
// The last argument is how many floats check_vector reads from the value and from both limits, so
// it must agree with the vector type.
ZL_VECTOR_CHECK(vec2_t, uat_float2, 2)
ZL_VECTOR_CHECK(vec3_t, uat_float3, 3)
ZL_VECTOR_CHECK(vec4_t, uat_float4, 4)
#undef ZL_VECTOR_CHECK

// Types whose values are not tested: only the type code.
#define ZL_UNTESTED_CHECK(value_kind, code)                                                                             \
    attr_check_result_t check_value_of_own(const unit_attribute_t* attribute, const value_kind&)                  \
    {                                                                                                             \
        return code_is(attribute->type, code) ? acr_ok : acr_wrong_type;                                          \
    }
ZL_UNTESTED_CHECK(mat4_t, uat_mat4)
ZL_UNTESTED_CHECK(quat_t, uat_quat)
ZL_UNTESTED_CHECK(placement_t, uat_placement)
ZL_UNTESTED_CHECK(placement_scale_t, uat_placement_scale)
ZL_UNTESTED_CHECK(placement_nonuniform_t, uat_placement_nonuniform)
ZL_UNTESTED_CHECK(plane_t, uat_plane)
ZL_UNTESTED_CHECK(sphere_t, uat_sphere)
ZL_UNTESTED_CHECK(aabox_t, uat_aabox)
#undef ZL_UNTESTED_CHECK

attr_check_result_t check_value_of_own(const unit_attribute_t* attribute, int64_t value)
{
    const uint32_t code = attribute->type;
    // Worked out in 64 bits before any narrowing, so the casts below cannot change the number.
    const bool fits32 = value >= INT32_MIN && value <= INT32_MAX;
    // 2147483648 does not fit and answers acr_out_of_range even when the attribute has no range; a
    // value that fits is narrowed and then tested against the 32-bit limits.
    if (code_is(code, uat_int32) || code_is(code, uat_int32_b))
        return fits32 ? check_range<int32_t>(attribute, int32_t(value)) : acr_out_of_range;
    if (code_is(code, uat_int64))
        return check_range<int64_t>(attribute, value);
    if (code_is(code, uat_enum)) {
        // Without this test the cast could turn a large number into a valid name's value:
        // 4294967297 would become 1.
        if (!fits32)
            return acr_out_of_range;
        auto* domain = static_cast<const unit_enum_domain_t*>(attribute->extra);
        return unit_enum_domain_t::find_name(domain, int32_t(value)) ? acr_ok : acr_not_in_domain;
    }
    return acr_wrong_type;
}

attr_check_result_t check_value_of_own(const unit_attribute_t* attribute, uint64_t value)
{
    const uint32_t code = attribute->type;
    // 4294967296 is refused as out of range, while UINT64_MAX is tested as 4294967295 and so must
    // still lie within the attribute's range, if it has one.
    if (code_is(code, uat_uint32) || code_is(code, uat_uint32_b)) {
        // nil is written with all bits set and stored as all 32 bits set.
        const uint64_t tested = value == UINT64_MAX ? UINT32_MAX : value;
        return tested > UINT32_MAX ? acr_out_of_range : check_range<uint32_t>(attribute, uint32_t(tested));
    }
    if (code_is(code, uat_uint64))
        return check_range<uint64_t>(attribute, value);
    // This code has no range and no special case for nil: UINT64_MAX is refused here, though the
    // two codes above would go on to test it as UINT32_MAX.
    if (code_is(code, uat_uint32_plain))
        return value > UINT32_MAX ? acr_out_of_range : acr_ok;
    return acr_wrong_type;
}

// Widening keeps the sign and the value, so the 64-bit tests give the right answer, and a 32-bit
// value is also accepted for a 64-bit attribute.
attr_check_result_t check_value_of_own(const unit_attribute_t* attribute, int32_t value)
{
    return check_value_of_own(attribute, int64_t(value));
}

// A 32-bit nil widens to 4294967295, the same number the 64-bit nil is mapped to for 32-bit
// attributes, so both spellings are tested alike.
attr_check_result_t check_value_of_own(const unit_attribute_t* attribute, uint32_t value)
{
    return check_value_of_own(attribute, uint64_t(value));
}

attr_check_result_t check_value_of_own(const unit_attribute_t* attribute, const unit_base_t* value)
{
    const uint32_t code = attribute->type;
    // Relies on the unit-pointer codes, single and array, lying together between these two. A
    // pointer code added outside them would be answered as a wrong type.
    if (code < uat_owner_ptr || code > uat_resource_data_array)
        return acr_wrong_type;
    const unit_ref_constraint_t* constraint = constraint_of(attribute);
    // Without a constraint record the tests end here: null is accepted, and the resource and class
    // tests below are not made.
    if (!constraint)
        return acr_ok;
    // Null is settled here, so the class tests below have a unit to look at.
    if (!value)
        return constraint->not_null ? acr_null_refused : acr_ok;
    if (code_is(code, uat_resource_tie) && !resource_ties().is_resource_unit(value))
        return acr_wrong_unit_class;
    // Values may be proxies: forward references stand for any class.
    if (constraint->required_class && !unit_is_kind_of(value, constraint->required_class))
        return acr_wrong_unit_class;
    return acr_ok;
}

}  // namespace

// Must stay below the check_value_of_own overloads. They are in an unnamed namespace, so the call
// in this template finds only those declared before it.
template <typename V>
attr_check_result_t check_own_attribute_value(const unit_base_t* unit, const unit_attribute_t* attribute, const V& value)
{
    expect_own(unit, attribute);
    return check_value_of_own(attribute, value);
}

// The general form, for plain types; V = unit_base_t* uses the specialization above. The header
// only declares these templates, so each type other files may use has to be instantiated in this
// one, as is done further down.
template <typename V>
bool set_own_attribute_value(unit_base_t* unit, const unit_attribute_t* attribute, const V& value)
{
    expect_own(unit, attribute);
    return set_plain_of_own<V>(unit, attribute, value);
}

// A false answer can mean a single-value attribute, a type that does not match or widen, or an
// array that could not grow.
template <typename V>
bool append_own_attribute_value(unit_base_t* unit, const unit_attribute_t* attribute, const V& value)
{
    expect_own(unit, attribute);
    return append_plain_of_own<V>(unit, attribute, value);
}

using unit_pointer_t = const unit_base_t*;
// Defines the checked overload and instantiates the own form for the same type. The alias
// unit_pointer_t is needed because the macro puts const before value_kind: with the pointer type
// spelled out, that const would land on the unit a second time and not on the pointer.
#define ZL_CHECKED_VALUE(value_kind, in_type)                                                                         \
    attr_check_result_t check_attribute_value(const unit_base_t* unit, const unit_attribute_t* attribute,         \
                                              in_type value)                                                      \
    {                                                                                                             \
        if (attr_check_result_t r = check_owner(unit, attribute))                                                 \
            return r;                                                                                             \
        return check_value_of_own(attribute, value);                                                              \
    }                                                                                                             \
    template attr_check_result_t check_own_attribute_value<value_kind>(const unit_base_t*, const unit_attribute_t*, \
                                                                       const value_kind&);
// This list leaves bool out, so there is no check for bool values although they can be set and
// appended.
ZL_ATTR_TESTED_TYPES(ZL_CHECKED_VALUE)
ZL_CHECKED_VALUE(unit_pointer_t, const unit_base_t*)
#undef ZL_CHECKED_VALUE

#define ZL_OWN_STORE(value_kind, in_type)                                                                             \
    template bool set_own_attribute_value<value_kind>(unit_base_t*, const unit_attribute_t*, const value_kind&);   \
    template bool append_own_attribute_value<value_kind>(unit_base_t*, const unit_attribute_t*, const value_kind&);
ZL_ATTR_PLAIN_TYPES(ZL_OWN_STORE)
#undef ZL_OWN_STORE

// Text helpers.
namespace {
// The bytes that may stand without quotes. The ranges are written out, so the result does not
// depend on the locale as isalnum would.
bool bare_byte(uint8_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool append_text(mstring_t& out, const char* text)
{
    // The current length as the start position makes this an append; false means that the text did
    // not go in whole.
    return out.assign_at(mstring_t::all_chars, string(text), uint32_t(out.length()), 0);
}
}  // namespace

// When the text is bare, out is not touched and the caller writes the original text; only with
// quoted set does out hold the result. For a"b it holds "a\"b" with the outer quotes included.
bool quote_unit_string(string text, mstring_t& out, bool& quoted)
{
    const char* s = text.c_str();
    // An empty text is not bare: it has to become a pair of quotes, or nothing would be visible in
    // the file.
    bool bare = *s != 0;
    for (const char* p = s; *p && bare; ++p)
        bare = bare_byte(uint8_t(*p));
    if (bare) {
        quoted = false;
        return true;
    }
    quoted = true;
    // Position 0 replaces what out held before; the later steps append.
    bool fitted = out.assign_at(mstring_t::all_chars, string("\""), 0, 0);
    // The escape stands left of && so that it runs for each byte even after one did not fit;
    // fitted only remembers the failure.
    for (const char* p = s; *p; ++p)
        fitted = escape_unit_char(uint8_t(*p), out) && fitted;
    // Appended first for the same reason, so the closing quote is tried even when an earlier piece
    // failed.
    return append_text(out, "\"") && fitted;
}

bool escape_unit_char(uint8_t byte, mstring_t& out)
{
    // The longest form is a backslash, x and two hex digits: 4 characters and the NUL.
    char text[8];
    // The quote and the backslash are printable too, so they must be caught before the 32 to 126
    // test. Other bytes become exactly two hex digits, as decode_unit_escape expects: a tab is
    // \x09, and a UTF-8 character is written byte by byte.
    if (byte == '"' || byte == '\\')
        std::snprintf(text, sizeof text, "\\%c", byte);
    else if (byte == '\n')
        std::snprintf(text, sizeof text, "\\n");
    else if (byte == '\r')
        std::snprintf(text, sizeof text, "\\r");
    else if (byte >= 32 && byte <= 126)
        std::snprintf(text, sizeof text, "%c", byte);
    else
        std::snprintf(text, sizeof text, "\\x%02x", byte);
    return append_text(out, text);
}

int hex_digit_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // Also the answer for the terminating NUL, which lets decode_unit_escape notice a text that
    // ends in the middle of an escape.
    return -1;
}

void append_char(mstring_t& out, uint8_t byte)
{
    // A zero byte would end the text, so it is dropped: \x00 adds nothing to out, yet still counts
    // as 4 characters used.
    if (byte == 0)
        return;
    const char text[2] = {char(byte), 0};
    append_text(out, text);
}

// Expects a pointer to the backslash itself in a NUL-terminated text. A backslash at the very end
// finds the NUL and answers 0 like an unknown escape.
uint32_t decode_unit_escape(const char* backslash, mstring_t& out)
{
    switch (backslash[1]) {
    case '"':
    case '\\':
        append_char(out, uint8_t(backslash[1]));
        return 2;
    case 'n':
        append_char(out, '\n');
        return 2;
    case 'r':
        append_char(out, '\r');
        return 2;
    case 'x': {
        int high = hex_digit_value(backslash[2]);
        // The second digit is read only when the first is valid, so a text ending right after the
        // x is not read past its NUL.
        int low = high < 0 ? -1 : hex_digit_value(backslash[3]);
        if (low < 0)
            return 0;
        // For \x4a, high is 4 and low is 10, giving 4 * 16 + 10 = 74, the letter J.
        append_char(out, uint8_t(high * 16 + low));
        return 4;
    }
    default:
        return 0;
    }
}

bool unescape_unit_string(string text, mstring_t& out)
{
    // Empties out first, since the steps below only append to it.
    out.assign_at(mstring_t::all_chars, string(""), 0, 0);
    const char* p = text.c_str();
    while (*p) {
        const char* run = p;
        while (*p && *p != '\\')
            ++p;
        // Copies the whole stretch up to the next backslash in one step; the test skips empty
        // stretches, as between two escapes in a row.
        if (p > run)
            out.assign_at(uint32_t(p - run), string(run), uint32_t(out.length()), 0);
        if (!*p)
            break;
        uint32_t used = decode_unit_escape(p, out);
        // A bad escape stops the work, and out keeps what was decoded before it, so its content is
        // of use only when the answer is true.
        if (used == 0)
            return false;
        p += used;
    }
    return true;
}

// Writes short whole numbers in decimal and the rest as & and the 8 hex digits of their bits, so
// reading the text back can restore the exact value. For example 1 gives 1, and 0.5 gives
// &3f000000.
bool format_unit_float(mstring_t& out, float value)
{
    char text[64];
    // A NaN fails the comparison with its own floor and an infinity fails the limits, so both are
    // written as bits.
    bool plain = value == std::floor(value) && value > -8000001.0f && value < 8000001.0f;
    if (plain) {
        std::snprintf(text, sizeof text, "%g", double(value));
        // %g keeps six significant digits, so the text is read back to see whether it lost
        // something. 8000000 prints as 8e+06 and survives; 1234567 prints as 1.23457e+06, reads
        // back as 1234570 and goes to the bit form.
        plain = std::strtof(text, nullptr) == value;
    }
    if (!plain) {
        uint32_t bits;
        // Copies the bit pattern; a cast would convert the number instead.
        std::memcpy(&bits, &value, sizeof bits);
        std::snprintf(text, sizeof text, "&%08x", bits);
    }
    return out.assign_at(mstring_t::all_chars, string(text), 0, 0);
}

bool resource_data_file_text(const unit_resource_data_u* unit, mstring_t& out)
{
    // The file name is written as it is, without quoting or escaping; a null unit gives the word
    // null.
    return out.assign_at(mstring_t::all_chars, string(unit ? unit->file_name() : "null"), 0, 0);
}

}  // namespace zarel
