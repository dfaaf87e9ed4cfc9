/*
 * Checks how classes are registered by name in a bank, how a unit system creates units from it,
 * and how released units are deleted later. Systems occupy a limited set of numbered slots, and
 * one of them may be the default that calls without a system use. The default, the slots and the
 * deferred queue are shared by the whole process. Tests therefore depend on earlier ones having
 * destroyed their systems, which also clears the default.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "system/log_capture.h"
#include "unit_test_classes.h"

namespace zarel::test {
namespace {

// A second class under the name "lane", to collide with lane_u.
class other_lane_u : public unit_t {
    ZL_UNIT_CLASS(other_lane_u, unit_t)
};

// Has a descriptor like other classes but can't be instantiated; the last death test needs such a
// class.
class abstract_item_u : public unit_t {
    ZL_UNIT_CLASS_ABSTRACT(abstract_item_u, unit_t)
};

}  // namespace

ZL_UNIT_ATTRIBUTES(other_lane_u, "lane")
ZL_UNIT_ATTRIBUTES_ABSTRACT(abstract_item_u, "kdop_item")

namespace {

TEST(unit_bank, starts_with_the_root_classes)
{
    unit_bank_t bank;
    EXPECT_EQ(bank.find("unit_base"), &unit_base_t::descriptor);
    EXPECT_EQ(bank.find("unit"), &unit_t::descriptor);
    EXPECT_EQ(bank.find("Unit"), nullptr);  // names are case-sensitive
    EXPECT_EQ(unit_base_t::descriptor.parent, nullptr);
    // Parents form a chain from a class up to unit_base, whose null parent ends it.
    EXPECT_EQ(unit_t::descriptor.parent, &unit_base_t::descriptor);
    // A class without attributes still has its end record, named "".
    EXPECT_EQ(unit_t::descriptor.attributes[0].type, uat_end);
    EXPECT_STREQ(unit_t::descriptor.attributes[0].name, "");
    EXPECT_EQ(unit_t::descriptor.attributes[0].owner, &unit_t::descriptor);
}

TEST(unit_bank, register_and_unregister)
{
    unit_bank_t bank;
    // Seven calls give five messages: the first registration and the successful unregistration log
    // nothing.
    std::string log = captured_log([&] {
        EXPECT_TRUE(register_unit_type(bank, &lane_u::descriptor));
        EXPECT_TRUE(register_unit_type(bank, &lane_u::descriptor));
        // Classes are told apart by descriptor, not by name. The same descriptor again is accepted
        // with a note, while another one under a taken name is refused and leaves the entry alone.
        EXPECT_FALSE(register_unit_type(bank, &other_lane_u::descriptor));
        EXPECT_EQ(bank.find("lane"), &lane_u::descriptor);

        EXPECT_FALSE(unregister_unit_type(bank, &other_lane_u::descriptor));
        EXPECT_FALSE(unregister_unit_type(bank, &road_u::descriptor));
        EXPECT_TRUE(unregister_unit_type(bank, &lane_u::descriptor));
        // The entry stays: files read later can still create the class.
        EXPECT_EQ(bank.find("lane"), &lane_u::descriptor);
        // Logs "registered twice" although the class was unregistered just before, because its
        // entry is still in the bank.
        EXPECT_TRUE(register_unit_type(bank, &lane_u::descriptor));
    });
    EXPECT_EQ(log,
              "[unit] Unit type 'lane' registered twice.\r\n"
              "*** ERROR *** : [unit] Attempt to register unit type 'lane', but the type name is already taken.\r\n"
              "*** ERROR *** : [unit] Unregister unit type 'lane', but there was some other class registered under "
              "this name.\r\n"
              "[unit] Attempt to unregister unit type 'road' - but it was not registered at all.\r\n"
              "[unit] Unit type 'lane' registered twice.\r\n");
}

TEST(unit_system, creates_by_name_and_by_descriptor_after_unregistering)
{
    unit_bank_t bank;
    unit_system_t system(bank);
    register_unit_type(bank, &lane_u::descriptor);
    unregister_unit_type(bank, &lane_u::descriptor);
    owner_ptr_t<unit_base_t> lane(unit_system_t::create_unit(&system, "lane"));
    ASSERT_NE(lane.get(), nullptr);
    EXPECT_EQ(lane->get_descriptor(), &lane_u::descriptor);
    EXPECT_EQ(lane->system_index(), system.index());
    // An unknown name gives null, whereas an abstract class or a missing system ends the program.
    EXPECT_EQ(unit_system_t::create_unit(&system, "no_such_type"), nullptr);
    // Released by hand so that the run below finds the lane in the queue. Left to the end of the
    // scope, it would be queued only after that run.
    lane.reset();
    run_deferred_unit_destruction();
}

TEST(unit_system, registration_phases_go_to_the_default_system)
{
    unit_bank_t bank;
    unit_system_t system(bank);
    // The calls below name no bank; they reach this one through the default system.
    set_default_unit_system(&system);
    captured_log([&] {
        // The number selects the phase. 1 registers and 2 unregisters, which fails for
        // other_lane_u because it was never registered here. 0 and 3 answer true, and 0 leaves the
        // bank unchanged.
        EXPECT_TRUE(module_register_unit_types({0}, &road_u::descriptor));
        EXPECT_EQ(bank.find("road"), nullptr);
        EXPECT_TRUE(module_register_unit_types({1}, &road_u::descriptor));
        EXPECT_EQ(bank.find("road"), &road_u::descriptor);
        EXPECT_TRUE(module_register_unit_types({2}, &road_u::descriptor));
        EXPECT_FALSE(module_register_unit_types({2}, &other_lane_u::descriptor));
        EXPECT_TRUE(module_register_unit_types({3}, &other_lane_u::descriptor));
    });
}

TEST(unit_system, slots_are_reused_lowest_first_and_the_default_goes_with_its_system)
{
    unit_bank_t bank;
    std::vector<std::unique_ptr<unit_system_t>> systems;
    // Index i on pass i holds only if no system from an earlier test is still alive.
    for (uint32_t i = 0; i < unit_system_count; ++i) {
        systems.emplace_back(new unit_system_t(bank));
        EXPECT_EQ(systems.back()->index(), i);
    }
    set_default_unit_system(systems[5].get());
    EXPECT_EQ(get_default_unit_system(), systems[5].get());
    // Destroying the default system resets the default to null, so no pointer to a deleted system
    // remains.
    systems[5].reset();
    EXPECT_EQ(get_default_unit_system(), nullptr);
    // Emptied in a step of its own because reset(new ...) builds the new system before deleting
    // the old one. Slot 2 would then still be taken, and the new system would get the free slot 5.
    systems[2].reset();
    systems[2].reset(new unit_system_t(bank));
    EXPECT_EQ(systems[2]->index(), 2u);
    EXPECT_EQ(unit_system_from_index(2), systems[2].get());
}

TEST(unit_system, deferred_run_deletes_units_released_while_it_runs)
{
    unit_bank_t bank;
    unit_system_t system(bank);
    road_u* road = static_cast<road_u*>(unit_system_t::create_unit(&system, &road_u::descriptor));
    road_u* next = static_cast<road_u*>(unit_system_t::create_unit(&system, &road_u::descriptor));
    // Holds next while it is being linked: its count goes to 1, to 2 with the link, and back to 1,
    // so it isn't queued yet.
    next->add_reference();
    road->next.assign(next);
    next->release_reference();  // now only the road's link holds it
    // A new unit starts at zero and isn't queued by that alone; it takes the drop from 1 back to
    // 0.
    road->add_reference();
    road->release_reference();
    ASSERT_EQ(queued_units(), 1u);
    // Deleting the road drops its link: the next road joins the same run.
    run_deferred_unit_destruction();
    // A run that handled only the units queued at its start would leave next behind, and this
    // would be 1.
    EXPECT_EQ(queued_units(), 0u);
}

TEST(unit_system, default_acquisition_counts_its_uses)
{
    EXPECT_EQ(get_default_unit_system(), nullptr);
    release_default_unit_system();  // without acquisition: nothing
    // With no default present, this creates one. The second call only adds a use, so it takes two
    // releases to remove the system, and the deferred queue goes with it.
    EXPECT_TRUE(acquire_default_unit_system());
    unit_system_t* acquired = get_default_unit_system();
    ASSERT_NE(acquired, nullptr);
    EXPECT_TRUE(acquire_default_unit_system());
    EXPECT_EQ(get_default_unit_system(), acquired);
    release_default_unit_system();
    EXPECT_EQ(get_default_unit_system(), acquired);
    release_default_unit_system();
    EXPECT_EQ(get_default_unit_system(), nullptr);
    EXPECT_EQ(deferred_unit_queue(), nullptr);
}

TEST(unit_system, an_existing_default_is_kept)
{
    unit_bank_t bank;
    unit_system_t system(bank);
    set_default_unit_system(&system);
    EXPECT_TRUE(acquire_default_unit_system());
    EXPECT_EQ(get_default_unit_system(), &system);
    // The acquisition didn't create this system, so its release must not destroy it; it lives on
    // the stack and belongs to the test.
    release_default_unit_system();
    EXPECT_EQ(get_default_unit_system(), &system);
}

TEST(unit_system_death, broken_contracts)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The loop runs one time more than there are slots, so it is the last construction that dies.
    // The message is matched as spelled, so the pattern has to follow the logged text exactly.
    EXPECT_DEATH(
        {
            unit_bank_t bank;
            for (uint32_t i = 0; i <= unit_system_count; ++i)
                new unit_system_t(bank);
        },
        "units/unit_system\\([0-9]+\\): .*: \\[unit\\] Can not create more unit systems - already "
        "UF_UNIT_SYTEMS_COUNT systems exist\\.");
    // This and the next case need a process without a default system.
    EXPECT_DEATH(unit_system_t::create_unit(nullptr, "lane"), "units/unit_system.*There is no default unit system\\.");
    EXPECT_DEATH(create_unit_in_default_system(&lane_u::descriptor), "There is no default unit system\\.");
    // Nothing is registered in this bank, but creation by descriptor doesn't look up a name, so
    // the abstract class itself is what stops it.
    EXPECT_DEATH(
        {
            unit_bank_t bank;
            unit_system_t system(bank);
            unit_system_t::create_unit(&system, &abstract_item_u::descriptor);
        },
        "Attempt to instantiate abstract unit type\\.");
}

}  // namespace
}  // namespace zarel::test
