/*
 * Exercises the process-wide resource-tie handler, the counting resource_tie_t pointer and the
 * cloning of units that stand for data. Handler tests cover replacement and deletion, then send
 * the base handler real ties, which end the program. The tie test needs no handler, since its ties
 * count directly on each texture's item. Clone tests then tell what a copy carries from what it
 * leaves empty. A test that installs a handler has to leave none behind, as the pointer outlives
 * the test.
 */
#include <gtest/gtest.h>

#include "unit_test_classes.h"
#include "zlcore/units/unit_attr_access.h"
#include "zlcore/units/unit_resource_tie.h"

namespace zarel::test {
namespace {

using unit_resource_ties = unit_fixture;

TEST(resource_tie_handler, installing_replaces_and_deleting_clears)
{
    // The count lives outside the object, so it can still be read after the handler is gone.
    struct counting_tie_t : unit_resource_tie_t {
        int* deleted;
        explicit counting_tie_t(int* d) : deleted(d) {}
        ~counting_tie_t() override { ++*deleted; }
    };
    int deleted = 0;
    auto* first = new counting_tie_t(&deleted);
    // Installing takes ownership: the next install deletes this object, so it has to come from
    // new.
    install_resource_tie_handler(first);
    EXPECT_EQ(get_resource_tie_handler(), first);
    auto* second = new counting_tie_t(&deleted);
    install_resource_tie_handler(second);
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(get_resource_tie_handler(), second);
    // Deleting the installed handler directly takes the count from 1 to 2 and clears the global
    // pointer, so nothing is left for a later install to delete again.
    delete second;
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(get_resource_tie_handler(), nullptr);
}

TEST(resource_tie_handler, the_base_handler_accepts_only_null)
{
    unit_resource_tie_t base;
    // Null passes because a tie may be empty; with a real unit, the same two calls end the
    // program, as the next test shows.
    EXPECT_TRUE(base.is_resource_unit(nullptr));
    base.reclaim_resource(nullptr, nullptr, nullptr);
}

TEST_F(unit_resource_ties, the_base_handler_ends_the_program_on_real_ties)
{
    // In this style each death test starts the test program afresh and runs this test again up to
    // its own statement, so the setup here is repeated in the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    install_resource_tie_handler(new unit_resource_tie_t);
    skin_u* skin = make<skin_u>();
    const unit_attribute_t* texture = find_unit_attribute(&skin_u::descriptor, "texture");
    unit_resource_tie_t& base = *get_resource_tie_handler();
    // The digits match any line number, so moving code in the source file doesn't break the test:
    // "units/unit_resource_tie(42): " fits, followed by anything up to the message.
    const char* source = "units/unit_resource_tie\\([0-9]+\\): .*";
    struct death_case {
        // Plain function pointers take only lambdas without captures, so the skin, the attribute
        // and the handler are passed as arguments.
        void (*run)(skin_u* skin, const unit_attribute_t* a, unit_resource_tie_t& base);
        const char* message;
    };
    // The first four cases reach the handler through general unit operations; the rest call it
    // directly. The array calls get the scalar texture attribute too, because skin_u has no array
    // of ties.
    const death_case cases[] = {
        {[](skin_u* s, const unit_attribute_t*, unit_resource_tie_t&) { s->destroy_attributes(); },
         "\\[unit\\] Resource tie is unable to destroy itself\\."},
        {[](skin_u* s, const unit_attribute_t*, unit_resource_tie_t&) { s->clone(); },
         "\\[unit\\] Resource tie is unable to clone itself\\."},
        {[](skin_u* s, const unit_attribute_t* a, unit_resource_tie_t&) {
             unit_base_t* out;
             get_attribute_value(s, a, out);
         },
         "\\[unit\\] Can not get resource tie attribute value\\."},
        {[](skin_u* s, const unit_attribute_t* a, unit_resource_tie_t&) { set_attribute_value(s, a, nullptr); },
         "\\[unit\\] Can not set the resource tie attribute value\\."},
        {[](skin_u* s, const unit_attribute_t* a, unit_resource_tie_t& b) { b.obtain_resource("x.tobj", s, a); },
         "\\[unit\\] Can not load the resource tie\\."},
        {[](skin_u* s, const unit_attribute_t* a, unit_resource_tie_t& b) { b.reclaim_resource(s, s, a); },
         "\\[unit\\] Can not unload the resource tie\\."},
        {[](skin_u* s, const unit_attribute_t*, unit_resource_tie_t& b) { b.is_resource_unit(s); },
         "\\[unit\\] Can not support resource type checking\\."},
        {[](skin_u* s, const unit_attribute_t*, unit_resource_tie_t& b) {
             string_dyn_t name("old");
             b.get_resource_name(name, s);
         },
         "\\[unit\\] Can not support querying names of resources\\."},
        {[](skin_u* s, const unit_attribute_t* a, unit_resource_tie_t& b) { b.remove_value(s, a, -1); },
         "\\[unit\\] Can not remove element from array of resource ties\\."},
        {[](skin_u* s, const unit_attribute_t* a, unit_resource_tie_t& b) {
             uint32_t n;
             b.get_size(s, a, n);
         },
         "\\[unit\\] Can not query the size of array of resource ties\\."},
        {[](skin_u* s, const unit_attribute_t* a, unit_resource_tie_t& b) { b.request_capacity(s, a, 2); },
         "\\[unit\\] Can not change capacity of array of resource ties\\."},
        {[](skin_u* s, const unit_attribute_t* a, unit_resource_tie_t& b) {
             array_dyn_t<unit_base_t*> out;
             b.get_value_array(s, a, out);
         },
         "\\[unit\\] Can not get the resource tie array copy\\."},
        {[](skin_u* s, const unit_attribute_t* a, unit_resource_tie_t& b) { b.append_value(s, a, 0, nullptr); },
         "\\[unit\\] Can not append the resource tie attribute value\\."},
        {[](skin_u* s, const unit_attribute_t* a, unit_resource_tie_t& b) { b.prepend_value(s, a, 0, nullptr); },
         "\\[unit\\] Can not prepend the resource tie attribute value\\."},
    };
    // Only the child process dies, so the parent's skin and handler are still usable for the next
    // case and for the cleanup.
    for (const death_case& c : cases)
        EXPECT_DEATH(c.run(skin, texture, base), std::string(source) + c.message);
    // The base handler is still installed here, so this path must not reach destroy_attributes(),
    // which ends the program in the first case. Installing null afterwards deletes the handler.
    unit_destroy_function(skin, system);
    install_resource_tie_handler(nullptr);
}

TEST(resource_tie, counts_on_the_item_and_releases_at_zero)
{
    unit_bank_t bank;
    unit_system_t system(bank);
    {
        owner_ptr_t<texture_u> a(static_cast<texture_u*>(unit_system_t::create_unit(&system, &texture_u::descriptor)));
        owner_ptr_t<texture_u> b(static_cast<texture_u*>(unit_system_t::create_unit(&system, &texture_u::descriptor)));
        {
            resource_tie_t<texture_u> tie(a.get());
            EXPECT_EQ(a->item.reference_count(), 1u);
            EXPECT_EQ(a->reference_count(), 1);  // the unit's own count is untouched
            resource_tie_t<texture_u> same(a.get());
            // Both ties already hold a, so the assignment must leave the count at 2. It must not
            // pass through zero either, which would show up in releases.
            tie.assign(same);
            EXPECT_EQ(a->item.reference_count(), 2u);
            EXPECT_EQ(a->item.releases, 0);
            // The last tie of a moves to b: b counted first, then a released.
            same.reset();
            tie.assign(b.get());
            EXPECT_EQ(a->item.releases, 1);
            EXPECT_EQ(b->item.reference_count(), 1u);

            array_dyn_t<resource_tie_t<texture_u>> ties;
            // Growing by one each time can make the array move ties that are in use. One count
            // from tie and three from the array give 4, so a move neither loses nor adds a count.
            for (int i = 0; i < 3; ++i) {
                ties.set_count(ties.count() + 1);
                ties[ties.count() - 1].assign(b.get());
            }
            EXPECT_EQ(b->item.reference_count(), 4u);
            // Clearing drops the three array ties, 4 to 1, but keeps the storage.
            ties.clear();
            EXPECT_EQ(ties.count(), 0u);
            EXPECT_GE(ties.capacity(), 3u);
            EXPECT_EQ(b->item.reference_count(), 1u);
        }
        // The end of the inner scope took b from 1 to 0. The item can still be read because the
        // owner pointer, not the tie, keeps the unit alive.
        EXPECT_EQ(b->item.releases, 1);
    }
    // The owner pointers only queued the textures; they have to be deleted while the system and
    // the bank still exist.
    run_deferred_unit_destruction();
}

TEST_F(unit_resource_ties, resource_data_units_are_owned_by_file_and_clone_bare)
{
    owner_ptr_t<crate_u> crate(make<crate_u>());
    const unit_attribute_t* a = find_unit_attribute(&crate_u::descriptor, "blob");
    // What extra points to depends on the attribute, and this cast checks nothing. For an owned
    // data unit it is a constraint whose create function makes the unit from a file name.
    auto* constraint = static_cast<const unit_ref_constraint_t*>(a->extra);
    ASSERT_NE(constraint, nullptr);
    ASSERT_NE(constraint->create, nullptr);
    unit_base_t* blob = constraint->create("/data/cargo.bin");
    ASSERT_NE(blob, nullptr);
    EXPECT_EQ(blob->get_descriptor(), &blob_u::descriptor);
    // The crate's owner pointer holds the blob from here on, so the test doesn't release it.
    ASSERT_TRUE(set_attribute_value(crate.get(), a, blob));
    EXPECT_STREQ(crate->blob->file_name(), "/data/cargo.bin");

    // The copy gets a blob of its own, but the file name given to create does not come along, so
    // that blob has no data and isn't ready.
    owner_ptr_t<crate_u> copy(static_cast<crate_u*>(crate->clone()));
    ASSERT_NE(copy->blob.get(), nullptr);
    EXPECT_NE(copy->blob.get(), crate->blob.get());
    EXPECT_STREQ(copy->blob->file_name(), "");
    EXPECT_EQ(copy->blob->get_data(), nullptr);
    EXPECT_FALSE(copy->blob->is_ready());
}

TEST_F(unit_resource_ties, a_package_clones_its_two_strings)
{
    // The fixture registers only the test classes, so creation by the name "package" needs this.
    register_unit_type(bank, &package_u::descriptor);
    owner_ptr_t<unit_base_t> package(unit_system_t::create_unit(system, "package"));
    ASSERT_NE(package.get(), nullptr);
    auto* p = static_cast<package_u*>(package.get());
    // Set on the member directly, unlike the two strings below, which go through their attributes.
    // The clone carries those two and leaves path empty.
    p->path.assign_cstr("/mod/a.vkp");
    ASSERT_TRUE(set_attribute_value(p, find_unit_attribute(&package_u::descriptor, "display_name"), "Alpine"));
    ASSERT_TRUE(set_attribute_value(p, find_unit_attribute(&package_u::descriptor, "author"), "me"));
    owner_ptr_t<unit_base_t> copy(p->clone());
    auto* c = static_cast<package_u*>(copy.get());
    EXPECT_STREQ(c->display_name.c_str(), "Alpine");
    EXPECT_STREQ(c->author.c_str(), "me");
    EXPECT_STREQ(c->path.c_str(), "");
}

}  // namespace
}  // namespace zarel::test
