/*
 * Drives unit attributes through their table records instead of their members, then tests the
 * helpers that quote, unescape and format attribute text. The fixture holds one every_type_u, and
 * attr() turns a name into the record that each access call takes together with the unit. Tests
 * write through a record and read back through the record or the member, so a wrong offset or type
 * code shows as a mismatch. Access calls answer with a plain true or false, whereas
 * check_attribute_value() stores nothing and names the reason, which is what the large result
 * table compares.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "unit_test_classes.h"
#include "zlcore/units/unit_attr_access.h"
#include "zlcore/units/unit_attr_storage.h"
#include "zlcore/units/unit_proxy.h"

namespace zarel::test {
namespace {

class unit_attr_access : public unit_fixture {
public:
    void SetUp() override
    {
        // The base set-up runs before the unit is made, and TearDown goes the other way round, so
        // the unit's life lies wholly within that of the base fixture.
        unit_fixture::SetUp();
        unit.assign(make<every_type_u>());
    }
    void TearDown() override
    {
        // Released by hand because the member's own destructor would run only after the base
        // TearDown.
        unit.reset();
        unit_fixture::TearDown();
    }

    const unit_attribute_t* attr(const char* name)
    {
        // The search starts at every_type_u, so records of other classes have to be looked up with
        // find_unit_attribute() and their own descriptor. A mistyped name is reported here, but
        // the null is still returned: ASSERT_NE cannot be used in a function that returns a value.
        const unit_attribute_t* a = find_unit_attribute(&every_type_u::descriptor, name);
        EXPECT_NE(a, nullptr) << name;
        return a;
    }

    // Sets a single value, reads it back, appends it twice to the array form
    // and reads the second element back.
    template <typename V>
    void round_trip(const char* single, const char* array, const V& value, bool (*same)(const V&, const V&))
    {
        // The body is shared by all the types, so a failure would show the same line for each of
        // them; the trace adds the attribute's name.
        SCOPED_TRACE(single);
        every_type_u* u = unit.get();
        ASSERT_TRUE(set_attribute_value(u, attr(single), value));
        // Starts as V{}, which differs from the values the test passes in, so a getter that
        // returned true without writing anything would be caught.
        V out{};
        ASSERT_TRUE(get_attribute_value(u, attr(single), out));
        EXPECT_TRUE(same(out, value));
        ASSERT_TRUE(append_attribute_value(u, attr(array), value));
        ASSERT_TRUE(append_attribute_value(u, attr(array), value));
        uint32_t count = 0;
        ASSERT_TRUE(get_attribute_size(u, attr(array), count));
        EXPECT_EQ(count, 2u);
        V element{};
        // Element 1 is read and not element 0, because a wrong element size would leave the first
        // element intact and show up from the second on.
        ASSERT_TRUE(get_attribute_element(u, attr(array), 1, element));
        EXPECT_TRUE(same(element, value));
        // With two elements the valid indexes are 0 and 1, so 2 is the first one that must be
        // refused.
        EXPECT_FALSE(get_attribute_element(u, attr(array), 2, element));
        // The single and array forms are not each other's.
        EXPECT_FALSE(set_attribute_value(u, attr(array), value));
        EXPECT_FALSE(append_attribute_value(u, attr(single), value));
        EXPECT_FALSE(get_attribute_size(u, attr(single), count));
        EXPECT_TRUE(request_attribute_capacity(u, attr(array), 40));
        EXPECT_FALSE(request_attribute_capacity(u, attr(single), 40));
    }

    owner_ptr_t<every_type_u> unit;
};

// Compares storage, not meaning: 0.0f and -0.0f would differ, padding bytes would count, and two
// strings with equal text but separate buffers would not match. Use it just for plain types
// without padding.
template <typename V>
bool bytes_equal(const V& a, const V& b)
{
    return std::memcmp(&a, &b, sizeof(V)) == 0;
}

TEST_F(unit_attr_access, every_plain_type_round_trips_through_its_record)
{
    // V is spelled out in each call because neither a braced list nor the name of a function
    // template lets the compiler deduce it.
    round_trip<float>("f", "f_a", 1.25f, bytes_equal);
    round_trip<vec2_t>("v2", "v2_a", {1, 2}, bytes_equal);
    round_trip<vec3_t>("v3", "v3_a", {1, 2, 3}, bytes_equal);
    round_trip<vec4_t>("v4", "v4_a", {1, 2, 3, 4}, bytes_equal);
    mat4_t m{};
    // One cell is changed so that the matrix differs from mat4_t{}, the value the read-back starts
    // from.
    m.m[3] = 7.0f;
    round_trip<mat4_t>("m", "m_a", m, bytes_equal);
    round_trip<quat_t>("q", "q_a", {0.5f, 0.5f, 0.5f, 0.5f}, bytes_equal);
    round_trip<placement_t>("p", "p_a", {{1, 2, 3}, {0, 1, 0, 0}}, bytes_equal);
    round_trip<placement_scale_t>("ps", "ps_a", {{1, 2, 3}, 2.0f, {0, 0, 1, 0}}, bytes_equal);
    round_trip<placement_nonuniform_t>("pn", "pn_a", {{1, 2, 3}, {4, 5, 6}, {0, 0, 0, 1}}, bytes_equal);
    round_trip<plane_t>("pl", "pl_a", {{0, 0, 1}, -2}, bytes_equal);
    round_trip<sphere_t>("sp", "sp_a", {{1, 1, 1}, 3}, bytes_equal);
    round_trip<aabox_t>("box", "box_a", {{0, 0, 0}, {1, 1, 1}}, bytes_equal);
    round_trip<int32_t>("i32", "i32_a", -7, bytes_equal);
    round_trip<int32_t>("i32b", "i32b_a", -8, bytes_equal);
    // An enum attribute travels as a plain int32_t. The 5 written here has to arrive in the member
    // as surface_t::mud, which the end of the test checks on the unit itself.
    round_trip<int32_t>("surface", "surface_a", 5, bytes_equal);
    round_trip<uint32_t>("u32", "u32_a", 0xFFFFFFFFu, bytes_equal);
    round_trip<uint32_t>("u32b", "u32b_a", 9u, bytes_equal);
    round_trip<uint32_t>("plain", "plain_a", 10u, bytes_equal);
    // The low 32 bits of this value are all zero, so a copy of just four bytes would read back as
    // 0. The uint64_t value on the next line, with bit 63 alone set, works the same way and would
    // also turn negative if it were handled as signed.
    round_trip<int64_t>("i64", "i64_a", -(int64_t(1) << 40), bytes_equal);
    round_trip<uint64_t>("u64", "u64_a", uint64_t(1) << 63, bytes_equal);
    round_trip<bool>("b", "b_a", true, bytes_equal);
    EXPECT_EQ(unit->surface, surface_t::mud);
    EXPECT_EQ(unit->surface_a.at(0), surface_t::mud);
}

TEST(unit_attr_storage, new_array_elements_hold_the_type_defaults)
{
    array_dyn_t<sphere_t> spheres;
    // The array starts empty and its last element is inspected. Elements that were merely zeroed
    // would have radius 0, not -1.
    ASSERT_TRUE(unit_storage::grow_with_defaults(spheres, 2));
    EXPECT_EQ(spheres[1].radius, -1.0f);
    array_dyn_t<plane_t> planes;
    ASSERT_TRUE(unit_storage::grow_with_defaults(planes, 1));
    EXPECT_EQ(planes[0].normal, (vec3_t{0, 1, 0}));
    array_dyn_t<placement_scale_t> placements;
    ASSERT_TRUE(unit_storage::grow_with_defaults(placements, 1));
    EXPECT_EQ(placements[0].scale, 1.0f);
    // A w of 1 belongs to the identity rotation; a zeroed quaternion would describe no rotation at
    // all.
    EXPECT_EQ(placements[0].orientation.w, 1.0f);
    array_dyn_t<aabox_t> boxes;
    ASSERT_TRUE(unit_storage::grow_with_defaults(boxes, 1));
    // A zeroed box would contain the origin, so code that later grows the box would wrongly keep
    // that point.
    EXPECT_EQ(boxes[0].maximum.x, -aabox_t::empty_extent);
}

TEST_F(unit_attr_access, integers_only_widen_and_never_mix_signedness)
{
    every_type_u* u = unit.get();
    u->i32 = -3;
    // The largest 32-bit value shows how widening is done: extended with zeros it stays
    // 4294967295, while sign extension would set all 64 bits.
    u->u32 = 0xFFFFFFFFu;
    int64_t wide = 0;
    EXPECT_TRUE(get_attribute_value(u, attr("i32"), wide));
    EXPECT_EQ(wide, -3);
    uint64_t uwide = 0;
    // Read as unsigned, the stored -3 would become 2^64 - 3, so the getter refuses the pairing.
    EXPECT_FALSE(get_attribute_value(u, attr("i32"), uwide));
    EXPECT_TRUE(get_attribute_value(u, attr("u32"), uwide));
    EXPECT_EQ(uwide, 0xFFFFFFFFu);
    // Refused although a uint32_t value fits in an int64_t without loss: signedness has to match
    // whatever the number is.
    EXPECT_FALSE(get_attribute_value(u, attr("u32"), wide));

    // Widening works for writes too. The int32_t -1 has to be sign-extended to 64 bits, not stored
    // in the lower half.
    EXPECT_TRUE(set_attribute_value(u, attr("i64"), int32_t(-1)));
    EXPECT_EQ(u->i64, -1);
    EXPECT_TRUE(set_attribute_value(u, attr("u64"), uint32_t(0xFFFFFFFFu)));
    EXPECT_EQ(u->u64, 0xFFFFFFFFu);
    // Never narrowed.
    EXPECT_FALSE(set_attribute_value(u, attr("i32"), int64_t(1)));
    // i64 holds -1 at this point, which would fit in an int32_t. The refusal therefore goes by the
    // type and not by the value stored.
    int32_t narrow = 0;
    EXPECT_FALSE(get_attribute_value(u, attr("i64"), narrow));
    // The value 1 could be held by both targets, yet an int32_t is accepted neither by an unsigned
    // attribute nor by a float one.
    EXPECT_FALSE(set_attribute_value(u, attr("u32"), int32_t(1)));
    EXPECT_FALSE(set_attribute_value(u, attr("f"), int32_t(1)));

    ASSERT_TRUE(append_attribute_value(u, attr("i32_a"), int32_t(-4)));
    // wide still holds -3 from the earlier read, so finding -4 proves that this call wrote it.
    ASSERT_TRUE(get_attribute_element(u, attr("i32_a"), 0, wide));
    EXPECT_EQ(wide, -4);
    ASSERT_TRUE(append_attribute_value(u, attr("i64_a"), int32_t(-5)));
    EXPECT_EQ(u->i64_a[0], -5);
}

TEST_F(unit_attr_access, strings_and_tokens)
{
    every_type_u* u = unit.get();
    ASSERT_TRUE(set_attribute_value(u, attr("s"), "free text. with dots"));
    EXPECT_STREQ(u->s.c_str(), "free text. with dots");
    // Tokens are folded to lower case on the way in, so the original spelling cannot be recovered:
    // "Lane_1" reads back as "lane_1".
    ASSERT_TRUE(set_attribute_value(u, attr("tok"), "Lane_1"));
    string_dyn_t text;
    ASSERT_TRUE(get_attribute_value(u, attr("tok"), text));
    EXPECT_STREQ(text.c_str(), "lane_1");
    EXPECT_FALSE(set_attribute_value(u, attr("tok"), "not.a.token"));
    // Thirteen characters are one too many for a token. The text is refused outright, not cut down
    // to the twelve that would fit.
    EXPECT_FALSE(append_attribute_value(u, attr("tok_a"), "abcdefghijklm"));
    ASSERT_TRUE(append_attribute_value(u, attr("tok_a"), "abcdefghijkl"));
    ASSERT_TRUE(append_attribute_value(u, attr("s_a"), "one"));
    // Element 0 is the twelve-letter token, so the refused append before it left no empty element
    // behind.
    ASSERT_TRUE(get_attribute_element(u, attr("tok_a"), 0, text));
    EXPECT_STREQ(text.c_str(), "abcdefghijkl");
    ASSERT_TRUE(get_attribute_element(u, attr("s_a"), 0, text));
    EXPECT_STREQ(text.c_str(), "one");
    // Setters do not parse text: a string is refused for a float attribute even when it spells a
    // number.
    EXPECT_FALSE(set_attribute_value(u, attr("f"), "1.0"));
}

TEST_F(unit_attr_access, unit_pointers_own_link_and_replace)
{
    every_type_u* u = unit.get();
    // make() gives a raw pointer to a unit that nobody owns yet; storing it in an owner attribute
    // is what makes it owned, with a reference count of 1.
    lane_u* lane = make<lane_u>();
    ASSERT_TRUE(set_attribute_value(u, attr("own"), lane));
    EXPECT_TRUE(lane->is_owned());
    EXPECT_EQ(lane->reference_count(), 1);
    // Old and new value are one unit here. A setter that killed the old value before looking at
    // the new one would leave the attribute pointing at a dead lane.
    ASSERT_TRUE(set_attribute_value(u, attr("own"), lane));  // the same unit: kept alive
    EXPECT_TRUE(lane->is_live());
    unit_base_t* out = nullptr;
    ASSERT_TRUE(get_attribute_value(u, attr("own"), out));
    EXPECT_EQ(out, lane);

    road_u* road = make<road_u>();
    // Links are counted as well. The road goes from 1 with this link to 2 with the first array
    // element, stays at 2 when a null is appended, and reaches 3 once that null element is
    // overwritten.
    ASSERT_TRUE(set_attribute_value(u, attr("link"), road));
    EXPECT_EQ(road->reference_count(), 1);
    ASSERT_TRUE(append_attribute_value(u, attr("link_a"), road));
    ASSERT_TRUE(append_attribute_value(u, attr("link_a"), nullptr));
    EXPECT_EQ(road->reference_count(), 2);
    ASSERT_TRUE(set_attribute_element(u, attr("link_a"), 1, road));
    EXPECT_EQ(road->reference_count(), 3);
    // The array has two elements, and setting an element does not grow it: index 2 is refused and
    // the count stays as it was.
    EXPECT_FALSE(set_attribute_element(u, attr("link_a"), 2, road));

    lane_u* first = make<lane_u>();
    ASSERT_TRUE(append_attribute_value(u, attr("own_a"), first));
    ASSERT_TRUE(set_attribute_element(u, attr("own_a"), 0, make<lane_u>()));
    EXPECT_FALSE(first->is_live());  // replaced: killed and released
    ASSERT_TRUE(get_attribute_element(u, attr("own_a"), 0, out));
    EXPECT_NE(out, first);
    EXPECT_FALSE(set_attribute_element(u, attr("f_a"), 0, road));

    // A proxy is a valid reference value: forward references depend on it.
    unit_proxy_u* proxy = make<unit_proxy_u>();
    EXPECT_EQ(check_attribute_value(u, attr("link"), static_cast<unit_base_t*>(proxy)), acr_ok);
    ASSERT_TRUE(set_attribute_value(u, attr("link"), proxy));
    // A proxy stored through a link is counted like any other unit.
    EXPECT_EQ(proxy->reference_count(), 1);
}

TEST_F(unit_attr_access, a_proxy_target_is_refused)
{
    owner_ptr_t<unit_proxy_u> proxy(make<unit_proxy_u>());
    // The proxy object is far smaller than every_type_u: a write at the
    // record's offset would land outside it.
    EXPECT_FALSE(set_attribute_value(proxy.get(), attr("u64"), uint64_t(1)));
    // A proxy is refused as the target of writes, appends, reads and size queries alike, though it
    // is welcome as the value of a reference attribute.
    EXPECT_FALSE(set_attribute_value(proxy.get(), attr("s"), "x"));
    EXPECT_FALSE(append_attribute_value(proxy.get(), attr("f_a"), 1.0f));
    uint64_t out = 0;
    EXPECT_FALSE(get_attribute_value(proxy.get(), attr("u64"), out));
    uint32_t count = 0;
    EXPECT_FALSE(get_attribute_size(proxy.get(), attr("f_a"), count));
    // unit_is_kind_of() answers true when a proxy is asked about road_u, so that test alone could
    // not keep these accesses out. The check reports the attribute as foreign to the proxy.
    EXPECT_EQ(check_attribute_value(proxy.get(), attr("u64"), uint64_t(1)), acr_foreign_attribute);
}

TEST_F(unit_attr_access, foreign_and_missing_attributes_change_nothing)
{
    owner_ptr_t<lane_u> lane(make<lane_u>());
    // The refused write would store 2.0f, so a width that is still 1.0f shows that nothing landed
    // in the lane.
    lane->width = 1.0f;
    EXPECT_FALSE(set_attribute_value(lane.get(), attr("f"), 2.0f));
    EXPECT_EQ(lane->width, 1.0f);
    EXPECT_FALSE(set_attribute_value(lane.get(), nullptr, 2.0f));
    EXPECT_FALSE(set_attribute_value(nullptr, attr("f"), 2.0f));
    // A parent's attribute belongs to the derived class.
    owner_ptr_t<toll_road_u> toll(make<toll_road_u>());
    // The record's owner is road_u while the unit is a toll_road_u. Comparing the two descriptors
    // for equality would refuse this write, so ancestors have to count.
    EXPECT_TRUE(set_attribute_value(toll.get(), find_unit_attribute(&road_u::descriptor, "title"), "A2"));
    EXPECT_STREQ(toll->title.c_str(), "A2");
}

// Ranges for the check table.
const unit_attr_range_t<float> float_range{-1.0f, 1.0f};
// A record keeps just an untyped pointer to its constraint. These objects must therefore outlive
// the records that use them, and the element type has to suit the attribute's type code, since the
// compiler cannot check it.
const unit_attr_range_t<vec2_t> vec2_range{{0, 0}, {1, 1}};
const unit_attr_range_t<int32_t> int_range{-10, 10};
// The upper bound is the largest uint32_t, so only values under 5 can break this range.
const unit_attr_range_t<uint32_t> uint_range{5, 0xFFFFFFFFu};
const unit_attr_range_t<int64_t> int64_range{0, 100};
const unit_string_limit_t short_text{4};
// With this constraint a null is refused, whereas the plain link attribute accepts one.
const unit_ref_constraint_t lanes_only{&lane_u::descriptor, true, nullptr, nullptr};

TEST_F(unit_attr_access, check_results)
{
    every_type_u* u = unit.get();
    const unit_descriptor_t* d = &every_type_u::descriptor;
    // Copies the real record, so type and offset stay correct, and swaps in another constraint.
    // The class tables are const and shared by the tests, so they are left alone.
    auto with_extra = [&](const char* name, const void* extra) {
        unit_attribute_t copy = *attr(name);
        copy.owner = d;
        copy.extra = extra;
        return copy;
    };
    const unit_attribute_t f_ranged = with_extra("f", &float_range);
    const unit_attribute_t v2_ranged = with_extra("v2", &vec2_range);
    // For an array attribute the check judges one element value, not the array, so ranges and text
    // limits apply to i32_a and s_a as they do to single attributes.
    const unit_attribute_t i32_ranged = with_extra("i32_a", &int_range);
    const unit_attribute_t u32_ranged = with_extra("u32", &uint_range);
    const unit_attribute_t i64_ranged = with_extra("i64", &int64_range);
    const unit_attribute_t s_limited = with_extra("s_a", &short_text);
    const unit_attribute_t own_lanes = with_extra("own", &lanes_only);
    owner_ptr_t<road_u> road(make<road_u>());
    owner_ptr_t<lane_u> lane(make<lane_u>());
    owner_ptr_t<unit_proxy_u> proxy(make<unit_proxy_u>());
    // All 64 bits set, which is far beyond 32 bits. The table expects u32 to take it even so,
    // while plain refuses it and u32b_a refuses 1 << 32.
    const uint64_t nil = ~uint64_t(0);

    // The actual result is computed while the table is being built, so the loop at the end merely
    // compares.
    struct check_case {
        const char* what;
        attr_check_result_t expected;
        attr_check_result_t actual;
    };
    // Some rows fix the order of the tests. {2, -1} breaks both bounds but reports the maximum,
    // because x is judged before y. An enum value of 1 << 32 reports its width before the domain
    // is consulted. NaN passes because it compares neither below nor above a bound. Unlike the
    // setters, the check takes an int64_t for a 32-bit attribute and judges the number: 1 << 31 is
    // one more than INT32_MAX and is out of range, while 11 against -10..10 is above the maximum.
    const check_case cases[] = {
        {"null unit", acr_no_unit, check_attribute_value(nullptr, attr("f"), 1.0f)},
        {"null attribute", acr_no_attribute, check_attribute_value(u, nullptr, 1.0f)},
        {"foreign attribute", acr_foreign_attribute, check_attribute_value(lane.get(), attr("f"), 1.0f)},
        {"wrong type", acr_wrong_type, check_attribute_value(u, attr("i32"), 1.0f)},
        {"float without range", acr_ok, check_attribute_value(u, attr("f"), 1e30f)},
        {"float below", acr_below_minimum, check_attribute_value(u, &f_ranged, -2.0f)},
        {"float above", acr_above_maximum, check_attribute_value(u, &f_ranged, 2.0f)},
        {"float NaN passes", acr_ok, check_attribute_value(u, &f_ranged, std::nanf(""))},
        {"vector below", acr_below_minimum, check_attribute_value(u, &v2_ranged, vec2_t{0.5f, -1})},
        {"vector above first", acr_above_maximum, check_attribute_value(u, &v2_ranged, vec2_t{2, -1})},
        {"matrix untested", acr_ok, check_attribute_value(u, attr("m"), mat4_t{})},
        {"sphere array untested", acr_ok, check_attribute_value(u, attr("sp_a"), sphere_t{})},
        {"int32 out of 32 bits", acr_out_of_range, check_attribute_value(u, attr("i32"), int64_t(1) << 31)},
        {"int32 lowest", acr_ok, check_attribute_value(u, attr("i32b"), int64_t(INT32_MIN))},
        {"int32 below range", acr_below_minimum, check_attribute_value(u, &i32_ranged, -11)},
        {"int32 above range", acr_above_maximum, check_attribute_value(u, &i32_ranged, int64_t(11))},
        {"int32 from unsigned", acr_wrong_type, check_attribute_value(u, attr("i32"), uint64_t(1))},
        {"uint32 nil", acr_ok, check_attribute_value(u, attr("u32"), nil)},
        {"uint32 too big", acr_out_of_range, check_attribute_value(u, attr("u32b_a"), uint64_t(1) << 32)},
        {"uint32 below range", acr_below_minimum, check_attribute_value(u, &u32_ranged, 4u)},
        {"uint32 nil in range", acr_ok, check_attribute_value(u, &u32_ranged, nil)},
        {"plain nil", acr_out_of_range, check_attribute_value(u, attr("plain"), nil)},
        {"plain max", acr_ok, check_attribute_value(u, attr("plain_a"), uint64_t(0xFFFFFFFFu))},
        {"int64 range", acr_above_maximum, check_attribute_value(u, &i64_ranged, int64_t(101))},
        {"uint64 any", acr_ok, check_attribute_value(u, attr("u64"), nil)},
        {"enum in domain", acr_ok, check_attribute_value(u, attr("surface"), 5)},
        {"enum not in domain", acr_not_in_domain, check_attribute_value(u, attr("surface_a"), 2)},
        {"enum out of 32 bits", acr_out_of_range, check_attribute_value(u, attr("surface"), int64_t(1) << 32)},
        {"string", acr_ok, check_attribute_value(u, attr("s"), "anything at all")},
        {"string too long", acr_too_long, check_attribute_value(u, &s_limited, "12345")},
        {"string at limit", acr_ok, check_attribute_value(u, &s_limited, "1234")},
        {"token of 12", acr_ok, check_attribute_value(u, attr("tok"), "abcdefghijkl")},
        {"token of 13", acr_not_a_token, check_attribute_value(u, attr("tok_a"), "abcdefghijklm")},
        {"token with a point", acr_not_a_token, check_attribute_value(u, attr("tok"), "a.b")},
        {"string for a float", acr_wrong_type, check_attribute_value(u, attr("f"), "1")},
        {"reference of its class", acr_ok,
         check_attribute_value(u, attr("own"), static_cast<const unit_base_t*>(lane.get()))},
        {"reference of another class", acr_wrong_unit_class,
         check_attribute_value(u, attr("own"), static_cast<const unit_base_t*>(road.get()))},
        {"reference to a proxy", acr_ok,
         check_attribute_value(u, attr("own_a"), static_cast<const unit_base_t*>(proxy.get()))},
        {"null where allowed", acr_ok, check_attribute_value(u, attr("link"), static_cast<const unit_base_t*>(nullptr))},
        {"null refused", acr_null_refused,
         check_attribute_value(u, &own_lanes, static_cast<const unit_base_t*>(nullptr))},
        {"unit for a number", acr_wrong_type,
         check_attribute_value(u, attr("f"), static_cast<const unit_base_t*>(lane.get()))},
    };
    // EXPECT lets the loop go on after a mismatch, and the label tells which row failed.
    for (const check_case& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.what;
}

// The return value says whether the output fitted; the quoted flag says whether quotes were
// needed. When they were not, the output stays empty and the caller has to use the original text.
TEST(unit_text_helpers, quoting)
{
    struct quote_case {
        const char* text;
        bool quoted;
        const char* out;
    };
    // Empty text needs quotes, since otherwise nothing would be written for it. A byte outside
    // ASCII becomes four characters, so 0xE9 turns into \\xe9.
    const quote_case cases[] = {
        {"abc_12", false, ""},
        {"two words", true, "\"two words\""},
        {"a.b", true, "\"a.b\""},
        {"", true, "\"\""},
        {"caf\xe9", true, "\"caf\\xe9\""},
        {"q\"b\\", true, "\"q\\\"b\\\\\""},
        {"l\nr\r", true, "\"l\\nr\\r\""},
    };
    for (const quote_case& c : cases) {
        SCOPED_TRACE(c.text);
        string_dyn_t out;
        // Starts as the opposite of the expected answer, so the call has to set it.
        bool quoted = !c.quoted;
        EXPECT_TRUE(quote_unit_string(c.text, out, quoted));
        EXPECT_EQ(quoted, c.quoted);
        EXPECT_STREQ(out.c_str(), c.out);
    }
    string_local_t<4> small;
    bool quoted = false;
    // The five characters become seven with their quotes, more than the small string holds, and
    // the call reports that by returning false.
    EXPECT_FALSE(quote_unit_string("a b c", small, quoted));
}

TEST(unit_text_helpers, unescaping)
{
    struct unescape_case {
        const char* text;
        bool ok;
        const char* out;
    };
    // A hex escape takes exactly two digits. In a\\x4Fb the b is itself a hex digit but stays a
    // letter, giving "aOb". One digit, a non-digit or an unknown letter after the backslash makes
    // the whole text fail.
    const unescape_case cases[] = {
        {"", true, ""},
        {"plain", true, "plain"},
        {"\\x41", true, "A"},
        {"a\\x4Fb", true, "aOb"},
        {"\\x4g", false, nullptr},
        {"\\x4", false, nullptr},
        {"\\q", false, nullptr},
        {"\\\"\\\\\\n\\r", true, "\"\\\n\r"},
    };
    for (const unescape_case& c : cases) {
        SCOPED_TRACE(c.text);
        // The old text must be replaced and not appended to, which the empty row shows best. After
        // a failure the output is not examined, so callers should not rely on it.
        string_dyn_t out("old");
        EXPECT_EQ(unescape_unit_string(c.text, out), c.ok);
        if (c.ok) {
            EXPECT_STREQ(out.c_str(), c.out);
        }
    }
    EXPECT_EQ(hex_digit_value('F'), 15);
    EXPECT_EQ(hex_digit_value('g'), -1);
    string_dyn_t out("x");
    append_char(out, 0);
    EXPECT_STREQ(out.c_str(), "x");
}

TEST(unit_text_helpers, floats)
{
    struct float_case {
        float value;
        const char* text;
    };
    // Whole numbers of moderate size are written in decimal if they read back exactly; other
    // values become & and the eight hex digits of their IEEE 754 bits. 0.5 has exponent field 126
    // and no fraction bits, hence 3f000000. Nine million goes to hex although "%g" would give a
    // short text, so size alone can decide.
    const float_case cases[] = {
        {0.0f, "0"},
        {-12.0f, "-12"},
        {8000000.0f, "8e+06"},
        {1234567.0f, "&4996b438"},  // "%g" gives 1.23457e+06, which reads back otherwise
        {0.5f, "&3f000000"},
        {9000000.0f, "&4b095440"},
        {std::numeric_limits<float>::quiet_NaN(), "&7fc00000"},
    };
    for (const float_case& c : cases) {
        string_dyn_t out;
        EXPECT_TRUE(format_unit_float(out, c.value));
        EXPECT_STREQ(out.c_str(), c.text) << c.value;
    }
}

TEST_F(unit_attr_access, resource_data_file_text)
{
    owner_ptr_t<blob_u> blob(make<blob_u>());
    ASSERT_TRUE(blob->set_file("/def/data.bin"));
    string_dyn_t out;
    EXPECT_TRUE(resource_data_file_text(blob.get(), out));
    EXPECT_STREQ(out.c_str(), "/def/data.bin");
    // No resource is a valid case and not a failure: the path left in the string is replaced by
    // the word null.
    EXPECT_TRUE(resource_data_file_text(nullptr, out));
    EXPECT_STREQ(out.c_str(), "null");
}

}  // namespace
}  // namespace zarel::test
