/*
 * Checks the class tables that describe a unit's attributes and the two walks driven by them,
 * cloning and destruction. A table is a run of records closed by a uat_end record, and a
 * descriptor's parent leads on to the class above. Tests fill members directly, call clone() or
 * destroy_attributes(), and then look at members, liveness and reference counts: owned units must
 * be copied or killed, linked ones shared or left alive. Two classes defined here provoke the
 * fatal paths, one being abstract and the other having an unknown type code in its table.
 */
#include <gtest/gtest.h>

#include "system/log_capture.h"
#include "unit_test_classes.h"
#include "zlcore/units/unit_attr_access.h"
#include "zlcore/units/unit_clone_destroy.h"
#include "zlcore/units/unit_proxy.h"

namespace zarel::test {
namespace {

using unit_clone = unit_fixture;

// Has a descriptor and an attribute table like other classes, and can even be constructed
// directly, but cloning an instance ends the program.
class kdop_item_u : public unit_t {
    ZL_UNIT_CLASS_ABSTRACT(kdop_item_u, unit_t)

    float radius = 0.0f;
};

// A class whose one attribute record claims a type that is none.
class broken_u : public unit_t {
    ZL_UNIT_CLASS_CUSTOM(broken_u, unit_t)

    void destroy_attributes() override
    {
        // The class's own table is handled first and the parent's attributes after it, so
        // destruction runs from the derived class upwards.
        destroy_unit_table(&descriptor, this);
        unit_t::destroy_attributes();
    }
    unit_base_t* clone() const override { return clone_unit_of_class(&descriptor, this); }

    uint32_t value = 0;
};

}  // namespace

// The classes live in the unnamed namespace closed just above. Their static members may still be
// defined here, because zarel::test encloses it.
ZL_UNIT_ATTRIBUTES_ABSTRACT(kdop_item_u, "kdop_item", ZL_ATTR(radius))

const unit_attribute_t broken_u::attribute_table[] = {
    {&broken_u::descriptor, 0, unit_attr_type_t(15), nullptr, "value"},
    {&broken_u::descriptor, 0, uat_end, nullptr, ""},
};
const string broken_u::class_record{"broken"};
// Written out by hand because the type code in the table has to be wrong; the macros derive the
// code from the member's type. The initialiser stores nothing but addresses, so it does not depend
// on which of these objects is initialised first.
const unit_descriptor_t broken_u::descriptor = {&broken_u::class_record, &broken_u::create_instance,
                                                &unit_destroy_function, &unit_t::descriptor,
                                                broken_u::attribute_table};
unit_base_t* broken_u::create_instance(unit_system_t& system)
{
    // The system is given to the scope and not to the constructor, which takes no argument. The
    // scope must therefore be open before the new expression and last until it is done.
    unit_creation_scope_t scope(system);
    return new broken_u;
}

namespace {

TEST(unit_class_table, codes_and_offsets_come_from_the_member_types)
{
    // The records follow a fixed order that the indexes below rely on, so inserting an attribute
    // into road_u shifts them.
    const unit_attribute_t* a = road_u::descriptor.attributes;
    EXPECT_STREQ(a[0].name, "title");
    EXPECT_EQ(a[0].type, uat_string);
    EXPECT_EQ(a[1].type, uat_float_array);
    EXPECT_EQ(a[2].type, uat_owner_ptr);
    EXPECT_EQ(a[3].type, uat_owner_ptr_array);
    EXPECT_EQ(a[4].type, uat_link_ptr);
    EXPECT_EQ(a[5].type, uat_link_ptr_array);
    EXPECT_EQ(a[6].type, uat_end);
    // Seven rows are six attributes plus the end record, which names its owner too.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(a[i].owner, &road_u::descriptor);
    // References to a named class carry that class as their constraint.
    auto* constraint = static_cast<const unit_ref_constraint_t*>(a[2].extra);
    ASSERT_NE(constraint, nullptr);
    EXPECT_EQ(constraint->required_class, &lane_u::descriptor);
    EXPECT_EQ(a[5].extra, nullptr);  // link_array_t<unit_t>: any unit

    EXPECT_EQ(crate_u::descriptor.attributes[0].type, uat_resource_data);
    EXPECT_EQ(skin_u::descriptor.attributes[0].type, uat_resource_tie);
    EXPECT_EQ(toll_road_u::descriptor.attributes[0].type, uat_uint32_plain);
    // What extra points to depends on the attribute: a range here, a class constraint for the
    // references above.
    EXPECT_EQ(toll_road_u::descriptor.attributes[1].extra, &speed_limit_range);
    // The name is a C++ keyword and cannot be a member's name, so a record's name may differ from
    // the member it describes.
    EXPECT_STREQ(toll_road_u::descriptor.attributes[2].name, "operator");
    EXPECT_EQ(toll_road_u::descriptor.attributes[2].type, uat_string);
    EXPECT_EQ(toll_road_u::descriptor.parent, &road_u::descriptor);

    // The search goes on into the parent class and returns the parent's own record, not a copy, so
    // addresses can be compared.
    EXPECT_EQ(find_unit_attribute(&toll_road_u::descriptor, "title"), &road_u::descriptor.attributes[0]);
    EXPECT_EQ(find_unit_attribute(&toll_road_u::descriptor, "toll"), &toll_road_u::descriptor.attributes[0]);
    EXPECT_EQ(find_unit_attribute(&toll_road_u::descriptor, "Title"), nullptr);
}

TEST_F(unit_clone, the_offsets_reach_the_members)
{
    owner_ptr_t<road_u> road(make<road_u>());
    // Written through the member and read through the record, so a wrong offset would return some
    // other part of the object.
    road->title.assign_cstr("north");
    string_dyn_t title;
    ASSERT_TRUE(get_attribute_value(road.get(), find_unit_attribute(&road_u::descriptor, "title"), title));
    EXPECT_STREQ(title.c_str(), "north");
}

TEST_F(unit_clone, destroy_empties_arrays_and_kills_owned_chains_but_keeps_strings)
{
    owner_ptr_t<every_type_u> unit(make<every_type_u>());
    unit->s.assign_cstr("kept");
    unit->f = 2.5f;
    unit->f_a.set_count(3);
    unit->v3_a.set_count(2);
    unit->s_a.set_count(1);
    unit->s_a[0].assign_cstr("also kept");

    // A chain: every_type owns a lane ... through an owner array of a road.
    owner_ptr_t<road_u> road(make<road_u>());
    lane_u* first = make<lane_u>();
    lane_u* second = make<lane_u>();
    road->main_lane.assign(first);
    road->lanes.set_count(1);
    road->lanes[0].assign(second);
    // This road is held by links alone, two of them, and has no owner.
    road_u* linked = make<road_u>();
    road->next.assign(linked);
    road->neighbours.set_count(1);
    road->neighbours[0].assign(linked);
    EXPECT_EQ(linked->reference_count(), 2);

    // Called directly and not by releasing the owner, so the object stays in memory and its
    // members can still be inspected.
    unit->destroy_attributes();
    EXPECT_FALSE(unit->is_live());
    EXPECT_STREQ(unit->s.c_str(), "kept");
    EXPECT_EQ(unit->f, 2.5f);
    EXPECT_EQ(unit->f_a.count(), 0u);
    // Emptying an array drops its elements but keeps the storage for reuse. String arrays are the
    // exception: s_a still counts one element.
    EXPECT_GE(unit->f_a.capacity(), 3u);
    EXPECT_EQ(unit->v3_a.count(), 0u);
    EXPECT_EQ(unit->s_a.count(), 1u);

    road->destroy_attributes();
    EXPECT_FALSE(first->is_live());
    EXPECT_FALSE(second->is_live());
    // Both links are gone and the count fell from 2 to 0, yet the road lives on: links count
    // references, but losing the last one does not kill a unit.
    EXPECT_TRUE(linked->is_live());
    EXPECT_EQ(linked->reference_count(), 0);
    EXPECT_EQ(road->main_lane.get(), nullptr);
    EXPECT_EQ(road->lanes.count(), 0u);
    EXPECT_EQ(road->neighbours.count(), 0u);
}

TEST_F(unit_clone, clone_of_a_tree_copies_owned_units_and_shares_links)
{
    owner_ptr_t<toll_road_u> road(make<toll_road_u>());
    road->toll = 7;
    road->title.assign_cstr("A1");
    road->heights.set_count(2);
    road->heights[0] = 1.0f;
    road->heights[1] = 2.0f;
    road->main_lane.assign(make<lane_u>());
    road->main_lane->label.assign_cstr("fast");
    road->main_lane->width = 4.0f;
    // Index 1 is left empty on purpose. The clone must keep the gap, or the lane at index 2 would
    // move.
    road->lanes.set_count(3);
    road->lanes[0].assign(make<lane_u>());
    road->lanes[2].assign(make<lane_u>());
    road_u* shared = make<road_u>();
    road->next.assign(shared);
    road->neighbours.set_count(2);
    road->neighbours[0].assign(shared);
    owner_ptr_t<lane_u> doomed(make<lane_u>());
    road->neighbours[1].assign(doomed.get());
    doomed.reset();  // a link to a dead unit clones as null

    // clone() is virtual and returns the base type. The cast is valid because the copy has the
    // class of the original, which the descriptor check confirms. Attributes of both toll_road_u
    // and its parent must come across.
    owner_ptr_t<toll_road_u> copy(static_cast<toll_road_u*>(road->clone()));
    ASSERT_NE(copy.get(), nullptr);
    EXPECT_EQ(copy->get_descriptor(), &toll_road_u::descriptor);
    EXPECT_EQ(copy->toll, 7u);
    EXPECT_STREQ(copy->title.c_str(), "A1");
    ASSERT_EQ(copy->heights.count(), 2u);
    EXPECT_EQ(copy->heights[1], 2.0f);
    ASSERT_NE(copy->main_lane.get(), nullptr);
    EXPECT_NE(copy->main_lane.get(), road->main_lane.get());
    EXPECT_STREQ(copy->main_lane->label.c_str(), "fast");
    EXPECT_EQ(copy->main_lane->width, 4.0f);
    EXPECT_TRUE(copy->main_lane->is_owned());
    ASSERT_EQ(copy->lanes.count(), 3u);
    EXPECT_NE(copy->lanes.at(0), nullptr);
    EXPECT_NE(copy->lanes.at(0), road->lanes.at(0));
    EXPECT_EQ(copy->lanes.at(1), nullptr);
    EXPECT_NE(copy->lanes.at(2), nullptr);
    EXPECT_EQ(copy->next.get(), shared);
    ASSERT_EQ(copy->neighbours.count(), 2u);
    EXPECT_EQ(copy->neighbours.at(0), shared);
    EXPECT_EQ(copy->neighbours[1].stored(), nullptr);
    // Two links in the original and two in the copy point at the one shared road.
    EXPECT_EQ(shared->reference_count(), 4);
    EXPECT_TRUE(copy->is_nameless());
}

TEST_F(unit_clone, an_owned_dead_unit_clones_as_null)
{
    owner_ptr_t<road_u> road(make<road_u>());
    road->main_lane.assign(make<lane_u>());
    // The lane is dead but its owner still points at it. Cloning treats that as an empty reference
    // and still succeeds, unlike an owned unit whose clone() returns null.
    road->main_lane->destroy_attributes();
    owner_ptr_t<unit_base_t> copy(road->clone());
    ASSERT_NE(copy.get(), nullptr);
    EXPECT_EQ(static_cast<road_u*>(copy.get())->main_lane.get(), nullptr);
}

TEST_F(unit_clone, every_plain_type_is_copied)
{
    owner_ptr_t<every_type_u> unit(make<every_type_u>());
    unit->tok = token_t{42};
    unit->tok_a.set_count(1);
    unit->tok_a[0] = token_t{7};
    unit->v4 = {1, 2, 3, 4};
    unit->m.m[5] = 9.0f;
    unit->q = {0.0f, 1.0f, 0.0f, 0.0f};
    unit->pn.scale = {2, 3, 4};
    unit->pl_a.set_count(1);
    unit->pl_a[0] = {{1, 0, 0}, 5};
    unit->sp = {{1, 2, 3}, 4};
    // The two boxes are never assigned, so they carry the type's defaults, and the copy must show
    // those and not zeros.
    unit->box_a.set_count(2);
    unit->i64 = -5;
    unit->u64 = ~uint64_t(0);
    unit->b = true;
    unit->b_a.set_count(2);
    unit->b_a[1] = true;
    unit->surface = surface_t::mud;

    owner_ptr_t<every_type_u> copy(static_cast<every_type_u*>(unit->clone()));
    ASSERT_NE(copy.get(), nullptr);
    EXPECT_EQ(copy->tok, token_t{42});
    EXPECT_EQ(copy->tok_a[0], token_t{7});
    EXPECT_EQ(copy->v4, (vec4_t{1, 2, 3, 4}));
    EXPECT_EQ(copy->m.m[5], 9.0f);
    EXPECT_EQ(copy->q, (quat_t{0.0f, 1.0f, 0.0f, 0.0f}));
    EXPECT_EQ(copy->pn.scale, (vec3_t{2, 3, 4}));
    EXPECT_EQ(copy->pl_a[0].d, 5.0f);
    EXPECT_EQ(copy->sp.radius, 4.0f);
    EXPECT_EQ(copy->box_a.count(), 2u);
    EXPECT_EQ(copy->box_a[1].minimum.x, aabox_t::empty_extent);
    EXPECT_EQ(copy->i64, -5);
    EXPECT_EQ(copy->u64, ~uint64_t(0));
    EXPECT_TRUE(copy->b);
    EXPECT_TRUE(copy->b_a[1]);
    EXPECT_EQ(copy->surface, surface_t::mud);
}

TEST_F(unit_clone, a_proxy_clones_unbound_and_proxies_pass_every_class_test)
{
    owner_ptr_t<unit_proxy_u> proxy(make<unit_proxy_u>());
    EXPECT_TRUE(proxy->is_proxy());
    proxy->owned.assign(make<lane_u>());
    proxy->target.assign(proxy->owned.get());
    // The lenient test lets a proxy pass as a road, so that it can be stored where a road is
    // wanted. Code about to touch members needs the strict test on the next line.
    EXPECT_TRUE(unit_is_kind_of(proxy.get(), &road_u::descriptor));
    EXPECT_FALSE(unit_class_is_kind_of(proxy.get(), &road_u::descriptor));
    owner_ptr_t<unit_proxy_u> copy(static_cast<unit_proxy_u*>(proxy->clone()));
    ASSERT_NE(copy.get(), nullptr);
    EXPECT_TRUE(copy->is_proxy());
    EXPECT_EQ(copy->owned.get(), nullptr);
    EXPECT_EQ(copy->target.get(), nullptr);
    // The pointer is saved first, because proxy->owned can no longer be read once the proxy is
    // released.
    unit_base_t* held = proxy->owned.get();
    proxy.reset();
    EXPECT_FALSE(held->is_live());
}

TEST_F(unit_clone, enum_domain_lookups_stop_early)
{
    int32_t value = -1;
    EXPECT_TRUE(unit_enum_domain_t::find_value(&surface_domain, "gravel", value));
    EXPECT_EQ(value, 1);
    EXPECT_FALSE(unit_enum_domain_t::find_value(&surface_domain, "aaa", value));
    EXPECT_FALSE(unit_enum_domain_t::find_value(&surface_domain, "GRAVEL", value));
    // A null domain is accepted and simply finds nothing, in both directions.
    EXPECT_FALSE(unit_enum_domain_t::find_value(nullptr, "mud", value));
    EXPECT_STREQ(unit_enum_domain_t::find_name(&surface_domain, 5), "mud");
    // The domain has gaps: 1 and 5 have names while 3 has none, so a value cannot be used as an
    // index into the names.
    EXPECT_EQ(unit_enum_domain_t::find_name(&surface_domain, 3), nullptr);
    EXPECT_EQ(unit_enum_domain_t::find_name(nullptr, 0), nullptr);
}

TEST(unit_plane, reader_planes_are_normalised)
{
    // The normal has length 3, and both parts are divided by it: {0, 3, 0} becomes {0, 1, 0} and
    // the distance 6 becomes 2. A zero normal has no length to divide by, so it and its distance
    // come back unchanged.
    plane_t p = plane_from_normal_distance({0, 3, 0}, 6);
    EXPECT_EQ(p.normal, (vec3_t{0, 1, 0}));
    EXPECT_EQ(p.d, 2.0f);
    plane_t zero = plane_from_normal_distance({0, 0, 0}, 6);
    EXPECT_EQ(zero.normal, (vec3_t{0, 0, 0}));
    EXPECT_EQ(zero.d, 6.0f);
    EXPECT_TRUE(fits_in_uint32(0xFFFFFFFFull));
    EXPECT_FALSE(fits_in_uint32(0x100000000ull));
}

TEST_F(unit_clone, a_failing_attribute_is_logged_and_the_clone_dropped)
{
    // An owned unit whose own clone fails (as when memory runs out).
    struct refusing_u : lane_u {
        // Returning null is how a clone reports failure to the unit that owns it.
        unit_base_t* clone() const override { return nullptr; }
    };
    owner_ptr_t<road_u> road(make<road_u>());
    {
        unit_creation_scope_t scope(*system);
        road->main_lane.assign(new refusing_u);
    }
    unit_base_t* copy = nullptr;
    std::string log = captured_log([&] { copy = road->clone(); });
    // One failing attribute drops the whole copy: the caller gets null, not a road without its
    // lane.
    EXPECT_EQ(copy, nullptr);
    // The text is matched letter for letter, so a change to the message's wording has to be made
    // here as well.
    EXPECT_NE(log.find("*** ERROR *** : [unit] Failed to clone the the attribute 'main_lane' of unit '_nameless."),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("(type 'road')."), std::string::npos);
}

TEST_F(unit_clone, broken_tables_and_abstract_clones_end_the_program)
{
    // In this style the child process starts the test program anew and runs this test up to the
    // death statement, instead of carrying on from a bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    broken_u* broken = make<broken_u>();
    // The death happens in a child process, so the unit is still intact here for the next check.
    // The pattern accepts any line number, so edits to the source that reports the error do not
    // break it.
    EXPECT_DEATH(broken->destroy_attributes(),
                 "units/unit_base_destroy\\([0-9]+\\): .*: \\[unit\\] Unknown attribute type in _destroy_attributes\\(\\)\\.");
    EXPECT_DEATH(broken->clone(),
                 "units/unit_base_clone\\([0-9]+\\): .*: \\[unit\\] Unknown attribute type in _clone_attributes_to\\(\\)\\.");
    EXPECT_DEATH(
        {
            unit_creation_scope_t scope(*system);
            kdop_item_u item;
            item.clone();
        },
        "units/simple_unit_impl\\([0-9]+\\): .*: Can not clone instance of abstract class kdop_item_u\\.");
    // Goes straight to the destroy function, because this unit's destroy_attributes() would end
    // the program.
    unit_destroy_function(broken, system);
}

}  // namespace
}  // namespace zarel::test
