/*
 * Defines the descriptors and attribute tables of the shared test classes. Each table gives the
 * class its registered name and lists the members that can be reached by attribute; members left
 * out, such as the item of texture_u, stay out of reach.
 */
#include "unit_test_classes.h"

namespace zarel::test {

ZL_UNIT_ATTRIBUTES(lane_u, "lane",
    ZL_ATTR(width),
    ZL_ATTR(label))

ZL_UNIT_ATTRIBUTES(road_u, "road",
    ZL_ATTR(title),
    ZL_ATTR(heights),
    ZL_ATTR(main_lane),
    ZL_ATTR(lanes),
    ZL_ATTR(next),
    ZL_ATTR(neighbours))

const unit_attr_range_t<float> speed_limit_range{10.0f, 130.0f};

// The type is given by hand where the C++ type alone would select another one. "operator" is a C++
// keyword, so the member needs a different name from its attribute.
ZL_UNIT_ATTRIBUTES(toll_road_u, "toll_road",
    ZL_ATTR_AS(toll, uat_uint32_plain),
    ZL_ATTR_EXTRA(speed_limit, &speed_limit_range),
    ZL_ATTR_NAMED(operator_name, "operator"))

namespace {
// The same entries sorted by value and by name, which happen to agree here. A {6, "clay"} would go
// last in this table but second in the other.
const unit_enum_entry_t surfaces_by_value[] = {{0, "asphalt"}, {1, "gravel"}, {5, "mud"}};
const unit_enum_entry_t surfaces_by_name[] = {{0, "asphalt"}, {1, "gravel"}, {5, "mud"}};
}  // namespace
const unit_enum_domain_t surface_domain = {1, 3, surfaces_by_value, surfaces_by_name};

ZL_UNIT_ATTRIBUTES(every_type_u, "every_type",
    ZL_ATTR(s), ZL_ATTR(s_a), ZL_ATTR(tok), ZL_ATTR(tok_a),
    ZL_ATTR(f), ZL_ATTR(f_a), ZL_ATTR(v2), ZL_ATTR(v2_a),
    ZL_ATTR(v3), ZL_ATTR(v3_a), ZL_ATTR(v4), ZL_ATTR(v4_a),
    ZL_ATTR(m), ZL_ATTR(m_a), ZL_ATTR(q), ZL_ATTR(q_a),
    ZL_ATTR(p), ZL_ATTR(p_a), ZL_ATTR(ps), ZL_ATTR(ps_a),
    ZL_ATTR(pn), ZL_ATTR(pn_a), ZL_ATTR(pl), ZL_ATTR(pl_a),
    ZL_ATTR(sp), ZL_ATTR(sp_a), ZL_ATTR(box), ZL_ATTR(box_a),
    ZL_ATTR(i32), ZL_ATTR(i32_a), ZL_ATTR(u32), ZL_ATTR(u32_a),
    ZL_ATTR_AS(i32b, uat_int32_b), ZL_ATTR_AS(i32b_a, uat_int32_b_array),
    ZL_ATTR_AS(u32b, uat_uint32_b), ZL_ATTR_AS(u32b_a, uat_uint32_b_array),
    ZL_ATTR(i64), ZL_ATTR(i64_a), ZL_ATTR(u64), ZL_ATTR(u64_a),
    ZL_ATTR_AS(plain, uat_uint32_plain), ZL_ATTR_AS(plain_a, uat_uint32_plain_array),
    ZL_ATTR(b), ZL_ATTR(b_a),
    ZL_ATTR_ENUM(surface, surface_domain), ZL_ATTR_ENUM(surface_a, surface_domain),
    ZL_ATTR(own), ZL_ATTR(own_a), ZL_ATTR(link), ZL_ATTR(link_a))

ZL_UNIT_ATTRIBUTES(texture_u, "texture")

ZL_UNIT_ATTRIBUTES(skin_u, "skin",
    ZL_ATTR(texture))

ZL_UNIT_ATTRIBUTES(blob_u, "blob")

ZL_UNIT_ATTRIBUTES(crate_u, "crate",
    ZL_ATTR(blob))

}  // namespace zarel::test
