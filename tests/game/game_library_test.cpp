#include <gtest/gtest.h>

#include "game/game_library.h"
#include "system/frame_clock.h"
#include "system/memory_server.h"
#include "system/process.h"
#include "zlcore/units/unit_ptr.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

// The game library takes the default unit system first and gives it back at
// its shutdown, after deleting the units released meanwhile.
TEST(game_library, holds_the_default_unit_system_from_init_to_shutdown)
{
    auto* mm = new memory_server_t(1u << 20);
    spawn_process(mm);
    ASSERT_NE(mm->unit_system(), nullptr);
    EXPECT_EQ(get_default_unit_system(), nullptr);

    ASSERT_TRUE(get_game_library().init());
    unit_system_t* system = get_default_unit_system();
    ASSERT_NE(system, nullptr);
    EXPECT_NE(system, mm->unit_system());

    unit_base_t* unit = create_unit_in_default_system(&unit_t::descriptor);
    unit->add_reference();
    unit->release_reference();
    EXPECT_EQ(deferred_unit_queue()->count(), 1u);

    get_game_library().shutdown();
    EXPECT_EQ(get_default_unit_system(), nullptr);
    // The memory server's system keeps the queue alive; the unit went with
    // the shutdown's run.
    ASSERT_NE(deferred_unit_queue(), nullptr);
    EXPECT_EQ(deferred_unit_queue()->count(), 0u);

    // The guard holds the memory server: it goes first.
    while (vprocess* guard = find_process("__dl_guard"))
        kill_process(guard);
    kill_process(mm);
    EXPECT_EQ(deferred_unit_queue(), nullptr);
}

// The main loop deletes released units at the end of its step.
TEST(game_library, the_scheduler_step_runs_the_deferred_queue)
{
    frame_clock_init();
    unit_bank_t bank;
    unit_system_t system(bank);
    unit_base_t* unit = unit_system_t::create_unit(&system, &unit_t::descriptor);
    unit->add_reference();
    unit->release_reference();
    ASSERT_EQ(deferred_unit_queue()->count(), 1u);
    // Without a default unit system the step leaves the queue alone.
    scheduler_tick();
    EXPECT_EQ(deferred_unit_queue()->count(), 1u);
    set_default_unit_system(&system);
    scheduler_tick();
    EXPECT_EQ(deferred_unit_queue()->count(), 0u);
    reset_process_list();  // the frame clock's "init" process
    frame_clock_release();
}

}  // namespace
}  // namespace zarel
