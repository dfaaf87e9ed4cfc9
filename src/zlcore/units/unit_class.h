// Declaring a unit class: one macro in the class, one block beside it.
//
//   class road_item_u : public unit_t {
//       ZL_UNIT_CLASS(road_item_u, unit_t)
//       string_dyn_t title;
//       float width = 0.0f;
//       owner_array_t<lane_u> lanes;
//       link_ptr_t<road_item_u> next;
//   };
//
//   ZL_UNIT_ATTRIBUTES(road_item_u, "road_item",
//       ZL_ATTR(title),
//       ZL_ATTR(width),
//       ZL_ATTR(lanes),
//       ZL_ATTR(next))
//
// The attribute type code, the byte offset and, for references, the class
// constraint all come from the member's C++ type, so the table cannot disagree
// with the class. The table is the only description of the class's data: the
// unit text reader and writer, clone, destroy and attribute access read it.
//
// Per member: ZL_ATTR(m) for the plain case; ZL_ATTR_NAMED(m, "key") when the
// file key differs from the member name; ZL_ATTR_AS(m, code) to pick a
// same-sized code (uat_int32_b, uat_uint32_b, uat_uint32_plain and their
// arrays); ZL_ATTR_ENUM(m, domain) for 32-bit enumerations (arrays too);
// ZL_ATTR_EXTRA(m, pointer) for a range or an explicit constraint.
//
// A class with no create function uses ZL_UNIT_CLASS_ABSTRACT and
// ZL_UNIT_ATTRIBUTES_ABSTRACT. A class with members that are no attributes
// overrides destroy_attributes itself through ZL_UNIT_CLASS_CUSTOM (declares
// only the descriptor, the create function and get_descriptor).
#pragma once

#include <cstdint>
#include <new>
#include <type_traits>

#include "zlcore/math/aabox.h"
#include "zlcore/math/mat_sq.h"
#include "zlcore/math/placement.h"
#include "zlcore/math/plane.h"
#include "zlcore/math/quat.h"
#include "zlcore/math/sphere.h"
#include "zlcore/math/vec.h"
#include "zlcore/strings/mstring.h"
#include "zlcore/units/resource_tie.h"
#include "zlcore/units/token.h"
#include "zlcore/units/unit_base.h"
#include "zlcore/units/unit_ptr.h"

namespace zarel {

// Array of a 32-bit enumeration: stored as 32-bit integers, read typed.
template <typename E>
class enum_array_t : public array_dyn_t<int32_t> {
    // The elements live in the base as int32_t and at() casts them, so an enumeration of another
    // width stops the build here instead of losing bits.
    static_assert(sizeof(E) == sizeof(int32_t), "enumeration attributes are 32-bit");

public:
    // Returns a converted copy, so writes go through the int32_t elements of the base. The cast
    // does not check that the stored number is one of E's enumerators.
    E at(uint32_t index) const { return E((*this)[index]); }
};

// The untemplated half of create_resource_data<T>: the class arrives as a descriptor, so one
// function serves each T.
unit_base_t* create_resource_data_in_default_system(const unit_descriptor_t* descriptor, const char* file_name);

namespace unit_class_detail {

// Zero means "no attribute type"; unit_attr_record turns it into a compile error. The match is on
// the exact type, so enumerations and integers of other widths land here. A new plain type needs
// an odd code, with the code of its array directly after it, because code_of and single_code rely
// on that pairing.
template <typename M> struct plain_code { static constexpr uint32_t value = 0; };
template <> struct plain_code<string_dyn_t> { static constexpr uint32_t value = uat_string; };
template <> struct plain_code<token_t> { static constexpr uint32_t value = uat_token; };
template <> struct plain_code<float> { static constexpr uint32_t value = uat_float; };
template <> struct plain_code<vec2_t> { static constexpr uint32_t value = uat_float2; };
template <> struct plain_code<vec3_t> { static constexpr uint32_t value = uat_float3; };
template <> struct plain_code<vec4_t> { static constexpr uint32_t value = uat_float4; };
template <> struct plain_code<mat4_t> { static constexpr uint32_t value = uat_mat4; };
template <> struct plain_code<quat_t> { static constexpr uint32_t value = uat_quat; };
template <> struct plain_code<placement_t> { static constexpr uint32_t value = uat_placement; };
template <> struct plain_code<placement_scale_t> { static constexpr uint32_t value = uat_placement_scale; };
template <> struct plain_code<placement_nonuniform_t> { static constexpr uint32_t value = uat_placement_nonuniform; };
template <> struct plain_code<plane_t> { static constexpr uint32_t value = uat_plane; };
template <> struct plain_code<sphere_t> { static constexpr uint32_t value = uat_sphere; };
template <> struct plain_code<aabox_t> { static constexpr uint32_t value = uat_aabox; };
// The other 32-bit codes, such as uat_int32_b and uat_enum, share this storage and cannot be told
// apart by type. They have to be asked for with ZL_ATTR_AS or ZL_ATTR_ENUM.
template <> struct plain_code<int32_t> { static constexpr uint32_t value = uat_int32; };
template <> struct plain_code<uint32_t> { static constexpr uint32_t value = uat_uint32; };
template <> struct plain_code<int64_t> { static constexpr uint32_t value = uat_int64; };
template <> struct plain_code<uint64_t> { static constexpr uint32_t value = uat_uint64; };
template <> struct plain_code<bool> { static constexpr uint32_t value = uat_bool; };

// For a member that is no reference, unit is void, which constraint_of tests before it names
// anything inside the unit class.
template <typename M> struct ref_kind { static constexpr uint32_t value = 0; using unit = void; };
// An owner's code here is provisional: code_of swaps it for the resource data code when T is a
// resource data class.
template <typename T> struct ref_kind<owner_ptr_t<T>> { static constexpr uint32_t value = uat_owner_ptr; using unit = T; };
template <typename T> struct ref_kind<link_ptr_t<T>> { static constexpr uint32_t value = uat_link_ptr; using unit = T; };
template <typename T> struct ref_kind<resource_tie_t<T>> { static constexpr uint32_t value = uat_resource_tie; using unit = T; };
template <typename T> struct ref_kind<owner_array_t<T>> { static constexpr uint32_t value = uat_owner_ptr_array; using unit = T; };
template <typename T> struct ref_kind<link_array_t<T>> { static constexpr uint32_t value = uat_link_ptr_array; using unit = T; };
template <typename T> struct ref_kind<resource_tie_array_t<T>> { static constexpr uint32_t value = uat_resource_tie_array; using unit = T; };

// Matches array_dyn_t<E> itself and not classes derived from it. enum_array_t therefore gives void
// here and gets no code until enum_storage has mapped it to its base.
template <typename M> struct array_element { using type = void; };
template <typename E> struct array_element<array_dyn_t<E>> { using type = E; };

// Only the presence of the name counts: a class that sets it to false still qualifies, and so does
// a class that inherits it from its parent.
template <typename T>
concept resource_data_class = requires { T::is_resource_data_class; };
// Tests that the call compiles and says nothing about its result. obtain_resource_of additionally
// needs that result to convert to unit_base_t*.
template <typename T>
concept obtains_resources = requires(const char* name) { T::obtain_resource(name); };

// Binds T at compile time so that a plain function pointer can stand in the constraint record,
// where no template argument could be kept.
template <typename T>
unit_base_t* create_resource_data(const char* file_name)
{
    return create_resource_data_in_default_system(&T::descriptor, file_name);
}

// Constraints that the macros attach to reference members of a named class.
template <typename T>
inline constexpr unit_ref_constraint_t class_constraint{&T::descriptor, false, nullptr, nullptr};
// Fills the last slot with a create function, where class_constraint leaves it null. Being a
// variable template, it gives one object per T, whose constant address the attribute tables can
// hold.
template <typename T>
inline constexpr unit_ref_constraint_t resource_data_constraint{&T::descriptor, false, nullptr, &create_resource_data<T>};
template <typename T>
unit_base_t* obtain_resource_of(const char* name)
{
    return T::obtain_resource(name);
}
// Fills the third slot, the obtain function, and leaves the create slot null. It is used only for
// units that satisfy obtains_resources, as obtain_resource_of<T> would not compile for others.
template <typename T>
inline constexpr unit_ref_constraint_t resource_tie_constraint{&T::descriptor, false, &obtain_resource_of<T>, nullptr};

// The code a member of type M gets; 0 when M is no attribute type.
template <typename M>
constexpr uint32_t code_of()
{
    using kind = ref_kind<M>;
    // Only owners are split by unit class. A link or a tie to a resource data class keeps its own
    // code through the next branch.
    if constexpr (kind::value == uat_owner_ptr || kind::value == uat_owner_ptr_array) {
        if constexpr (resource_data_class<typename kind::unit>)
            return kind::value == uat_owner_ptr ? uat_resource_data : uat_resource_data_array;
        else
            return kind::value;
    } else if constexpr (kind::value != 0) {
        return kind::value;
    } else if constexpr (!std::is_void_v<typename array_element<M>::type>) {
        using element = typename array_element<M>::type;
        // Without this check, array_dyn_t<link_ptr_t<T>> would still be refused, since plain_code
        // gives 0 for it, but with the general message that does not name the right type to use.
        static_assert(ref_kind<element>::value == 0,
                      "arrays of unit pointers are owner_array_t<T> or link_array_t<T>");
        // An array's code is its element's code plus one, so string_dyn_t elements give uat_string
        // + 1. The zero test matters: an unsupported element would otherwise yield 0 + 1 and pass
        // as a real code.
        return plain_code<element>::value ? plain_code<element>::value + 1 : 0;
    } else {
        return plain_code<M>::value;
    }
}

// The result is untyped because the same extra field also holds enumeration domains and ranges.
// The attribute's type code is what tells a reader how to interpret the pointer.
template <typename M>
constexpr const void* constraint_of()
{
    using kind = ref_kind<M>;
    using unit = typename kind::unit;
    // Plain members have no unit class, and a reference to unit_base_t accepts any unit, so
    // neither needs a record.
    if constexpr (std::is_void_v<unit> || std::is_same_v<unit, unit_base_t>) {
        return nullptr;
    } else if constexpr (kind::value == uat_resource_tie || kind::value == uat_resource_tie_array) {
        // Ties are handled before the resource data test, so a tie to such a class gets an obtain
        // function or a bare class check, and no create function.
        if constexpr (obtains_resources<unit>)
            return &resource_tie_constraint<unit>;
        else
            return &class_constraint<unit>;
    } else if constexpr (resource_data_class<unit>) {
        // The kind is not looked at here, so links and link arrays to a resource data class get
        // this record as well as owners.
        return &resource_data_constraint<unit>;
    } else if constexpr (std::is_same_v<unit, unit_t>) {
        // A reference to unit_t is left unconstrained like one to unit_base_t. A tie never gets
        // this far, so resource_tie_t<unit_t> does carry a constraint.
        return nullptr;
    } else {
        // Takes the address of the unit's descriptor, so the referenced class must be fully
        // defined where the table is compiled; a forward declaration is not enough.
        return &class_constraint<unit>;
    }
}

// The plain type a code stores (for ZL_ATTR_AS and ZL_ATTR_ENUM).
constexpr uint32_t single_code(uint32_t code) { return code % 2 ? code : code - 1; }
// Says whether a member of type M can be read and written under a code other than its natural one.
// For int32_t, uat_enum fits and uat_uint32_b does not; for array_dyn_t<int32_t>, uat_enum_array
// fits and uat_enum does not.
template <typename M>
constexpr bool storage_fits(uint32_t code)
{
    constexpr uint32_t natural = code_of<M>();
    const uint32_t single = single_code(code);
    const bool array = code % 2 == 0;
    // Single codes are odd and array codes even, so differing parity means a single value would be
    // treated as an array or the reverse. Refusing 0 here also keeps single_code(natural) below
    // from wrapping around.
    if (natural == 0 || (natural % 2 == 0) != array)
        return false;
    const uint32_t natural_single = single_code(natural);
    // Comparing single codes lets one test cover both forms, because the parity check has already
    // matched single with single and array with array.
    if (single == uat_int32_b || single == uat_enum)
        return natural_single == uat_int32;
    if (single == uat_uint32_b || single == uat_uint32_plain)
        return natural_single == uat_uint32;
    // A code outside the interchangeable 32-bit groups must be exactly the natural one.
    return natural == code;
}

// Types that are no enumeration pass through unchanged, which lets ZL_ATTR_AS share
// unit_attr_record_as with ZL_ATTR_ENUM.
template <typename E>
struct enum_storage {
    using type = E;
};
// The underlying type decides the outcome: an enumeration based on uint8_t maps to a type without
// a code, and storage_fits then refuses it.
template <typename E>
    requires std::is_enum_v<E>
struct enum_storage<E> {
    using type = std::underlying_type_t<E>;
};
// Naming the base is valid because enum_array_t adds no data members, so the bytes at the member's
// offset are those of an array_dyn_t<int32_t>.
template <typename E>
struct enum_storage<enum_array_t<E>> {
    using type = array_dyn_t<int32_t>;
};

}  // namespace unit_class_detail

template <typename M>
constexpr unit_attribute_t unit_attr_record(const unit_descriptor_t* owner, size_t offset, const char* name)
{
    // Computed as a constant so that the assertion can reject the member while the table is being
    // compiled.
    constexpr uint32_t code = unit_class_detail::code_of<M>();
    static_assert(code != 0, "this member type is no attribute type; enumerations use ZL_ATTR_ENUM");
    return {owner, uint32_t(offset), unit_attr_type_t(code), unit_class_detail::constraint_of<M>(), name};
}

// Code is a template argument because static_assert cannot test a function parameter. The extra
// pointer is stored as given; no constraint is derived from M.
template <typename M, uint32_t Code>
constexpr unit_attribute_t unit_attr_record_as(const unit_descriptor_t* owner, size_t offset, const char* name,
                                               const void* extra)
{
    using storage = typename unit_class_detail::enum_storage<M>::type;
    static_assert(unit_class_detail::storage_fits<storage>(Code), "the member's type does not store this code");
    return {owner, uint32_t(offset), unit_attr_type_t(Code), extra, name};
}

// The code still comes from M with the usual check, so only the extra pointer is the caller's
// choice.
template <typename M>
constexpr unit_attribute_t unit_attr_record_extra(const unit_descriptor_t* owner, size_t offset, const char* name,
                                                  const void* extra)
{
    unit_attribute_t record = unit_attr_record<M>(owner, offset, name);
    // Replaces the derived constraint and does not add to it. For a reference member, passing null
    // therefore drops the class check.
    record.extra = extra;
    return record;
}

}  // namespace zarel

// Offsets of members of polymorphic classes: conditionally supported, and
// supported by every compiler we build with for classes without virtual bases.
#define ZL_UNIT_OFFSETOF(cls, member) __builtin_offsetof(cls, member)

// Works only inside the attribute block: the initializer of a static member is looked up in class
// scope, which is where unit_class_self and descriptor are found and why private members can be
// listed.
#define ZL_ATTR(member)                                                                                          \
    ::zarel::unit_attr_record<decltype(unit_class_self::member)>(&descriptor,                                    \
                                                                 ZL_UNIT_OFFSETOF(unit_class_self, member), #member)
// The table keeps the name pointer, so pass a string literal or other text that lives as long as
// the program.
#define ZL_ATTR_NAMED(member, name)                                                                              \
    ::zarel::unit_attr_record<decltype(unit_class_self::member)>(&descriptor,                                    \
                                                                 ZL_UNIT_OFFSETOF(unit_class_self, member), name)
// Give the code without a namespace, since the macro puts ::zarel:: in front. The extra pointer is
// null, so these attributes carry no range.
#define ZL_ATTR_AS(member, code)                                                                                 \
    ::zarel::unit_attr_record_as<decltype(unit_class_self::member), ::zarel::code>(                             \
        &descriptor, ZL_UNIT_OFFSETOF(unit_class_self, member), #member, nullptr)
// Chooses between uat_enum and uat_enum_array by the storage type. An enumeration based on
// uint32_t is not uat_int32, so it is given the array code, and storage_fits stops the build. The
// domain is passed as an object, whose address is stored, so it needs static lifetime.
#define ZL_ATTR_ENUM(member, domain)                                                                             \
    ::zarel::unit_attr_record_as<decltype(unit_class_self::member),                                              \
                                 ::zarel::unit_class_detail::code_of<                                            \
                                     typename ::zarel::unit_class_detail::enum_storage<decltype(                 \
                                         unit_class_self::member)>::type>() == ::zarel::uat_int32                \
                                     ? ::zarel::uat_enum                                                          \
                                     : ::zarel::uat_enum_array>(                                                  \
        &descriptor, ZL_UNIT_OFFSETOF(unit_class_self, member), #member, &(domain))
// Takes a pointer as it is, unlike ZL_ATTR_ENUM, which takes the address of its argument itself.
#define ZL_ATTR_EXTRA(member, extra)                                                                             \
    ::zarel::unit_attr_record_extra<decltype(unit_class_self::member)>(                                          \
        &descriptor, ZL_UNIT_OFFSETOF(unit_class_self, member), #member, (extra))

// Leaves the class in its public section, so members declared after the macro are public until
// another access specifier. It does not override clone(): a class that inherits it from a
// ZL_UNIT_CLASS parent would be cloned with the parent's descriptor.
#define ZL_UNIT_CLASS_CUSTOM(cls, parent)                                                                        \
public:                                                                                                          \
    using unit_class_self = cls;                                                                                 \
    using parent_class = parent;                                                                                 \
    static const ::zarel::string class_record;                                                                   \
    static const ::zarel::unit_attribute_t attribute_table[];                                                    \
    static const ::zarel::unit_descriptor_t descriptor;                                                          \
    static ::zarel::unit_base_t* create_instance(::zarel::unit_system_t& system);                                \
    const ::zarel::unit_descriptor_t* get_descriptor() const override { return &descriptor; }

// Destroy runs this class's table and then the parent's step; clone goes
// through the descriptor chain, top class first.
#define ZL_UNIT_CLASS(cls, parent)                                                                               \
    ZL_UNIT_CLASS_CUSTOM(cls, parent)                                                                            \
    void destroy_attributes() override                                                                           \
    {                                                                                                            \
        ::zarel::destroy_unit_table(&descriptor, this);                                                          \
        parent::destroy_attributes();                                                                            \
    }                                                                                                            \
    ::zarel::unit_base_t* clone() const override { return ::zarel::clone_unit_of_class(&descriptor, this); }

// Destruction matches ZL_UNIT_CLASS, because concrete subclasses reach this step through
// parent::destroy_attributes(). Overriding clone() keeps the class from inheriting one that uses
// its parent's descriptor; a concrete subclass replaces it again.
#define ZL_UNIT_CLASS_ABSTRACT(cls, parent)                                                                      \
    ZL_UNIT_CLASS_CUSTOM(cls, parent)                                                                            \
    void destroy_attributes() override                                                                           \
    {                                                                                                            \
        ::zarel::destroy_unit_table(&descriptor, this);                                                          \
        parent::destroy_attributes();                                                                            \
    }                                                                                                            \
    ::zarel::unit_base_t* clone() const override { ::zarel::fatal_abstract_clone(&descriptor); }

// The closing uat_end record is what stops loops over the table, such as the one in
// _clone_attributes_to. __VA_OPT__ adds the comma only when attributes are listed, so a class
// without any still gets a valid table holding just that record.
#define ZL_UNIT_TABLE_(cls, type_name, ...)                                                                      \
    const ::zarel::string cls::class_record{type_name};                                                          \
    _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"")                     \
    const ::zarel::unit_attribute_t cls::attribute_table[] = {                                                   \
        __VA_ARGS__ __VA_OPT__(, )::zarel::unit_attribute_t{&cls::descriptor, 0, ::zarel::uat_end, nullptr, ""}}; \
    _Pragma("GCC diagnostic pop")

// Belongs in one source file, as it defines static members. The creation scope is opened before
// new and stays alive while the constructor runs. A failed allocation returns null. Plain members
// get no value from new cls, so give them initializers in the class, as with width = 0.0f.
#define ZL_UNIT_ATTRIBUTES(cls, type_name, ...)                                                                  \
    ZL_UNIT_TABLE_(cls, type_name, __VA_ARGS__)                                                                  \
    const ::zarel::unit_descriptor_t cls::descriptor = {&cls::class_record, &cls::create_instance,               \
                                                        &::zarel::unit_destroy_function,                         \
                                                        &cls::parent_class::descriptor, cls::attribute_table};   \
    ::zarel::unit_base_t* cls::create_instance(::zarel::unit_system_t& system)                                   \
    {                                                                                                            \
        ::zarel::unit_creation_scope_t scope(system);                                                            \
        return new (std::nothrow) cls;                                                                           \
    }

// The create slot is null, which is how the descriptor shows that the class cannot be
// instantiated. create_instance stays declared but undefined, which is fine as long as nothing
// calls it or takes its address.
#define ZL_UNIT_ATTRIBUTES_ABSTRACT(cls, type_name, ...)                                                         \
    ZL_UNIT_TABLE_(cls, type_name, __VA_ARGS__)                                                                  \
    const ::zarel::unit_descriptor_t cls::descriptor = {&cls::class_record, nullptr,                             \
                                                        &::zarel::unit_destroy_function,                         \
                                                        &cls::parent_class::descriptor, cls::attribute_table};
