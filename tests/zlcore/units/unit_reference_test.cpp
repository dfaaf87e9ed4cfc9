#include <gtest/gtest.h>

#include <cstdio>

#include "unit_test_classes.h"

namespace zarel {

// The count set directly: four billion links would take minutes.
struct unit_reference_test_access {
    static void set_count(unit_base_t& unit, uint32_t count) { unit.ref_count_ = count; }
};

}  // namespace zarel

namespace zarel::test {
namespace {

using unit_reference = unit_fixture;

TEST_F(unit_reference, new_unit_is_live_unreferenced_and_never_queued)
{
    lane_u* lane = make<lane_u>();
    EXPECT_EQ(lane->reference_count(), 0);
    EXPECT_EQ(lane->flags(), unit_flag_live | system->index());
    run_deferred_unit_destruction();
    // Still there: nothing ever released it.
    EXPECT_TRUE(lane->is_live());
    EXPECT_EQ(queued_units(), 0u);
    lane->add_reference();
    lane->release_reference();
    EXPECT_EQ(queued_units(), 1u);
    run_deferred_unit_destruction();
    EXPECT_EQ(queued_units(), 0u);
}

TEST_F(unit_reference, owner_and_link_protocol)
{
    road_u* road = make<road_u>();
    owner_ptr_t<road_u> owner(road);
    EXPECT_TRUE(road->is_owned());
    EXPECT_EQ(road->reference_count(), 1);

    link_ptr_t<road_u> link(road);
    EXPECT_EQ(road->reference_count(), 2);
    EXPECT_EQ(link.get(), road);

    // The owner goes: the unit dies at once but is deleted only at the end of
    // the step, and not before its last link goes.
    owner.reset();
    EXPECT_FALSE(road->is_live());
    EXPECT_FALSE(road->is_owned());
    EXPECT_EQ(link.get(), nullptr);
    EXPECT_TRUE(link.is_dead());
    EXPECT_EQ(link.stored(), road);
    EXPECT_EQ(road->reference_count(), 1);
    EXPECT_EQ(queued_units(), 0u);

    // Copies of a dead link are empty and take no reference.
    link_ptr_t<road_u> copy(link);
    EXPECT_EQ(copy.stored(), nullptr);
    link_ptr_t<road_u> assigned(make<road_u>());
    assigned = link;
    EXPECT_EQ(assigned.stored(), nullptr);
    EXPECT_EQ(road->reference_count(), 1);

    link.reset();
    EXPECT_EQ(queued_units(), 2u);  // the road, and the unit `assigned` dropped
    EXPECT_EQ(road->reference_count(), 0);
    // Readable until the end of the step.
    EXPECT_FALSE(road->is_live());
    run_deferred_unit_destruction();
    EXPECT_EQ(queued_units(), 0u);
}

TEST_F(unit_reference, name_token_no_longer_matches_after_death)
{
    owner_ptr_t<lane_u> owner(make<lane_u>());
    lane_u* lane = owner.get();
    ASSERT_TRUE(register_unit_name(true, "roads.lane1", lane->name_node));
    token_t name;
    ASSERT_TRUE(token_t::from_string("lane1", name));
    EXPECT_EQ(lane->get_name_token(), name);
    link_ptr_t<lane_u> link(lane);
    owner.reset();
    EXPECT_NE(lane->get_name_token(), name);
    EXPECT_EQ(find_unit_by_name("roads.lane1"), nullptr);
}

TEST_F(unit_reference, owner_operations)
{
    struct step_case {
        const char* what;
        void (*run)(unit_reference& f);
    };
    const step_case cases[] = {
        {"move_to the same owner changes nothing",
         [](unit_reference& f) {
             owner_ptr_t<unit_base_t> a(f.make<lane_u>());
             unit_base_t* unit = a.get();
             a.move_to(a);
             EXPECT_EQ(a.get(), unit);
             EXPECT_EQ(unit->reference_count(), 1);
             EXPECT_TRUE(unit->is_owned());
         }},
        {"move_to passes a live unit as it is",
         [](unit_reference& f) {
             owner_ptr_t<unit_base_t> a(f.make<lane_u>());
             owner_ptr_t<unit_base_t> b(f.make<lane_u>());
             unit_base_t* unit = a.get();
             unit_base_t* old = b.get();
             a.move_to(b);
             EXPECT_EQ(a.get(), nullptr);
             EXPECT_EQ(b.get(), unit);
             EXPECT_EQ(unit->reference_count(), 1);
             EXPECT_TRUE(unit->is_owned());
             EXPECT_FALSE(old->is_live());
         }},
        {"move_to of a dead unit leaves both empty",
         [](unit_reference& f) {
             owner_ptr_t<unit_base_t> a(f.make<lane_u>());
             owner_ptr_t<unit_base_t> b;
             a.get()->destroy_attributes();
             a.move_to(b);
             EXPECT_EQ(a.get(), nullptr);
             EXPECT_EQ(b.get(), nullptr);
             EXPECT_EQ(queued_units(), 1u);
         }},
        {"release gives a live unit up unowned without queueing it",
         [](unit_reference& f) {
             owner_ptr_t<lane_u> a(f.make<lane_u>());
             lane_u* unit = a.release();
             ASSERT_NE(unit, nullptr);
             EXPECT_EQ(a.get(), nullptr);
             EXPECT_FALSE(unit->is_owned());
             EXPECT_TRUE(unit->is_live());
             EXPECT_EQ(unit->reference_count(), 0);
             EXPECT_EQ(queued_units(), 0u);
             owner_ptr_t<lane_u> again(unit);  // taken back so the test ends clean
         }},
        {"release of a dead unit gives null",
         [](unit_reference& f) {
             owner_ptr_t<lane_u> a(f.make<lane_u>());
             a->destroy_attributes();
             EXPECT_EQ(a.release(), nullptr);
             EXPECT_EQ(queued_units(), 1u);
         }},
        {"a wrapper hands its unit to the adopting owner",
         [](unit_reference& f) {
             owner_ptr_ret_t<lane_u> wrapper = create_default_unit<lane_u>();
             ASSERT_NE(wrapper.get(), nullptr);
             EXPECT_EQ(wrapper.get()->reference_count(), 0);
             EXPECT_FALSE(wrapper.get()->is_owned());
             owner_ptr_t<lane_u> owner(std::move(wrapper));
             EXPECT_EQ(wrapper.get(), nullptr);
             EXPECT_EQ(owner->reference_count(), 1);
             EXPECT_TRUE(owner->is_owned());
         }},
        {"destroy_unit leaves an owned unit alone",
         [](unit_reference& f) {
             owner_ptr_t<lane_u> a(f.make<lane_u>());
             destroy_unit(a.get());
             EXPECT_TRUE(a->is_live());
             EXPECT_EQ(a->reference_count(), 1);
         }},
        {"destroy_unit kills and queues an unreferenced unit",
         [](unit_reference& f) {
             lane_u* lane = f.make<lane_u>();
             destroy_unit(lane);
             EXPECT_FALSE(lane->is_live());
             EXPECT_FALSE(lane->is_owned());
             EXPECT_EQ(queued_units(), 1u);
             // A second call queues nothing more: the unit is deleted once.
             destroy_unit(lane);
             EXPECT_EQ(queued_units(), 1u);
         }},
        {"assigning the unit held changes nothing",
         [](unit_reference& f) {
             owner_ptr_t<road_u> a(f.make<road_u>());
             road_u* road = a.get();
             road->main_lane.assign(f.make<lane_u>());
             a.assign(road);
             EXPECT_EQ(a.get(), road);
             EXPECT_TRUE(road->is_live());
             EXPECT_TRUE(road->is_owned());
             EXPECT_EQ(road->reference_count(), 1);
             EXPECT_NE(road->main_lane.get(), nullptr);
             EXPECT_EQ(queued_units(), 0u);
         }},
    };
    for (const step_case& c : cases) {
        SCOPED_TRACE(c.what);
        c.run(*this);
        run_deferred_unit_destruction();
    }
}

// A class whose units die in their construction (a failed set-up).
class stillborn_u : public unit_t {
    ZL_UNIT_CLASS(stillborn_u, unit_t)

    stillborn_u() { kill(); }
};

// A unit that owns the next one of its kind.
class chain_u : public unit_t {
    ZL_UNIT_CLASS(chain_u, unit_t)

    owner_ptr_t<chain_u> next;
};

}  // namespace

ZL_UNIT_ATTRIBUTES(stillborn_u, "stillborn")
ZL_UNIT_ATTRIBUTES(chain_u, "chain", ZL_ATTR(next))

namespace {

TEST_F(unit_reference, create_default_unit_hands_out_only_live_units)
{
    EXPECT_EQ(create_default_unit<stillborn_u>().get(), nullptr);
    EXPECT_EQ(queued_units(), 0u);
}

TEST_F(unit_reference, a_link_assigned_a_unit_pointer_stores_it_dead_or_alive)
{
    owner_ptr_t<lane_u> owner(make<lane_u>());
    lane_u* lane = owner.get();
    link_ptr_t<lane_u> keep(lane);
    owner.reset();
    link_ptr_t<lane_u> link;
    link.assign(lane);
    EXPECT_EQ(link.stored(), lane);
    EXPECT_EQ(link.get(), nullptr);
    EXPECT_EQ(lane->reference_count(), 2);
}

// A unit is queued once however often its count reaches 0 in a step, and
// the end of the step deletes only the units that are still unreferenced.
TEST_F(unit_reference, the_queue_deletes_only_units_still_unreferenced)
{
    lane_u* relinked = make<lane_u>();
    lane_u* twice = make<lane_u>();
    link_ptr_t<lane_u> link(relinked);
    link.reset();
    link_ptr_t<lane_u>(twice).reset();
    link_ptr_t<lane_u>(twice).reset();
    EXPECT_EQ(queued_units(), 2u);
    EXPECT_TRUE(twice->flags() & unit_flag_queued);
    // Linked again before the end of the step: it stays.
    link.assign(relinked);
    run_deferred_unit_destruction();
    EXPECT_EQ(queued_units(), 0u);
    ASSERT_EQ(link.get(), relinked);
    EXPECT_TRUE(relinked->is_live());
    EXPECT_EQ(relinked->reference_count(), 1);
    EXPECT_FALSE(relinked->flags() & unit_flag_queued);
    // Its next release queues it again.
    link.reset();
    EXPECT_EQ(queued_units(), 1u);
}

// Killing a chain of owners does not recurse once per link: a chain far
// longer than the stack could hold that way dies whole.
constexpr uint32_t long_chain = 200000;

// A chain of owners; answers its last link.
chain_u* make_chain(unit_fixture& f, owner_ptr_t<chain_u>& root, uint32_t length)
{
    root.assign(f.make<chain_u>());
    chain_u* last = root.get();
    for (uint32_t i = 1; i < length; ++i) {
        last->next.assign(f.make<chain_u>());
        last = last->next.get();
    }
    return last;
}

TEST_F(unit_reference, a_long_chain_of_owners_dies_whole)
{
    constexpr uint32_t length = long_chain;
    owner_ptr_t<chain_u> root;
    link_ptr_t<chain_u> tail(make_chain(*this, root, length));
    root.reset();
    EXPECT_FALSE(tail.stored()->is_live());
    // All but the linked tail wait for the end of the step.
    EXPECT_EQ(queued_units(), length - 1);
}

// Cloning a chain of owners does not recurse once per link either; a link
// that cannot be cloned deep down fails the whole clone and leaves nothing.
TEST_F(unit_reference, a_long_chain_of_owners_clones_whole)
{
    constexpr uint32_t length = long_chain;
    owner_ptr_t<chain_u> root;
    chain_u* last = make_chain(*this, root, length);
    owner_ptr_t<chain_u> copy(static_cast<chain_u*>(root->clone()));
    ASSERT_NE(copy.get(), nullptr);
    uint32_t count = 0;
    for (chain_u* at = copy.get(); at; at = at->next.get()) {
        EXPECT_NE(at, root.get());
        ++count;
    }
    EXPECT_EQ(count, length);

    // A link whose clone fails (as when memory runs out), far below the
    // depth at which clones wait for their turn.
    struct broken_chain_u : chain_u {
        unit_base_t* clone() const override { return nullptr; }
    };
    {
        unit_creation_scope_t scope(*system);
        last->next.assign(new broken_chain_u);
    }
    EXPECT_EQ(root->clone(), nullptr);
    copy.reset();
    root.reset();
    run_deferred_unit_destruction();
    EXPECT_EQ(queued_units(), 0u);
}

TEST_F(unit_reference, arrays_of_owners_let_go_last_first)
{
    owner_ptr_t<road_u> road(make<road_u>());
    lane_u* lanes[3] = {make<lane_u>(), make<lane_u>(), make<lane_u>()};
    for (lane_u* lane : lanes) {
        road->lanes.set_count(road->lanes.count() + 1);
        road->lanes[road->lanes.count() - 1].assign(lane);
    }
    road->lanes.set_count(0);
    ASSERT_EQ(queued_units(), 3u);
    EXPECT_EQ((*deferred_unit_queue())[0], lanes[2]);
    EXPECT_EQ((*deferred_unit_queue())[2], lanes[0]);
}

// A shared definition is linked far more often than 16 bits count: the
// count goes on past 65535 and back; only the top of 32 bits is a broken
// contract.
TEST_F(unit_reference, a_unit_takes_more_than_sixteen_bits_of_references)
{
    lane_u* unit = make<lane_u>();
    unit->add_reference();
    for (int i = 0; i < 70000; ++i)
        unit->add_reference();
    EXPECT_EQ(unit->reference_count(), 70001u);
    for (int i = 0; i < 70000; ++i)
        unit->release_reference();
    EXPECT_EQ(unit->reference_count(), 1u);
    unit->release_reference();
}

TEST(unit_reference_death, reference_count_never_wraps)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            unit_bank_t bank;
            unit_system_t system(bank);
            unit_base_t* unit = unit_system_t::create_unit(&system, &lane_u::descriptor);
            unit_reference_test_access::set_count(*unit, UINT32_MAX - 1);
            unit->add_reference();
            unit->add_reference();
        },
        "units/unit_base\\([0-9]+\\): .*: \\[unit\\] Unit reference count overflow\\.");
    EXPECT_DEATH(
        {
            unit_bank_t bank;
            unit_system_t system(bank);
            unit_system_t::create_unit(&system, &lane_u::descriptor)->release_reference();
        },
        "\\[unit\\] Unit released more often than referenced\\.");
}

#if defined(__SANITIZE_ADDRESS__)
// Units live in pools; a sanitized build still sees reads of deleted ones.
TEST(unit_reference_death, reading_a_deleted_unit_is_caught)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            unit_bank_t bank;
            auto* system = new unit_system_t(bank);
            road_u* road = static_cast<road_u*>(unit_system_t::create_unit(system, &road_u::descriptor));
            road->add_reference();
            road->release_reference();
            run_deferred_unit_destruction();
            fprintf(stderr, "%u\n", road->heights.count());
        },
        "use-after-poison");
}
#endif

}  // namespace
}  // namespace zarel::test
