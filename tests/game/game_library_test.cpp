#include <gtest/gtest.h>

#include "game/game_library.h"

#include <string>
#include <vector>

#include "game/game_commands.h"
#include "system/console.h"
#include "support/temp_folder.h"
#include "system/cvar.h"
#include "system/library_hooks.h"
#include "zlcore/units/unit_naming.h"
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

    test::recording_handler_t log;
    ASSERT_TRUE(get_game_library().init());
    unit_system_t* system = get_default_unit_system();
    ASSERT_NE(system, nullptr);
    EXPECT_NE(system, mm->unit_system());
    // Each type is registered once in a start, the widget and support lists'
    // among the landed lists.
    for (const auto& [text, level] : log.messages)
        EXPECT_EQ(text.find("registered twice"), std::string::npos) << text;
    for (const char* name : {"ui::text_common", "ui::droplist_common", "ui_faded_text", "ui_def", "package",
                             "particle_gen", "history_stream_set", "ui::consolehdl"})
        EXPECT_NE(system->bank().find(name), nullptr) << name;
    EXPECT_NE(find_cvar("p_profile_draws"), nullptr);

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


// Each phase value: 1 registers, 2 unregisters, any other leaves the list
// alone; the variables and the commands follow their own fields.
TEST(game_library, phases_register_unregister_or_leave_alone)
{
    auto* mm = new memory_server_t(1u << 20);
    spawn_process(mm);
    ASSERT_TRUE(acquire_default_unit_system());
    const struct {
        library_phase_t phase;
        bool variables;
        bool commands;
    } steps[] = {
        {library_start_phase, true, true}, {{0, 7, 7, 7}, true, true}, {{1, 2, 7, 7}, false, true},
        {{1, 1, 2, 7}, true, false},       {{0, 0, 0, 0}, true, false}, {library_stop_phase, false, false},
    };
    EXPECT_EQ(library_start_phase.stage, 0);
    EXPECT_EQ(library_stop_phase.stage, 1);
    // The controller list's tuning units, the misc list's rain texture and
    // voice-overs, and the weather group.
    const char* const listed_types[] = {"game_data",   "loading_count_data", "rain_texture", "voice_data",
                                        "voice_table", "voice_overs",        "timer",        "weather_flow",
                                        "weather_def", "weather"};
    for (const char* name : listed_types)
        EXPECT_EQ(get_default_unit_system()->bank().find(name), nullptr) << name;
    for (const auto& step : steps) {
        register_game_types(step.phase);
        if (&step == &steps[0])
            for (const char* name : listed_types)
                EXPECT_NE(get_default_unit_system()->bank().find(name), nullptr) << name;
        const library_phase_t& p = step.phase;
        const std::string label = std::to_string(p.stage) + std::to_string(p.variables) +
                                  std::to_string(p.commands) + std::to_string(p.types);
        for (const char* name : {"g_fps", "g_console", "g_trackir", "r_gamma", "g_atrans", "g_profile"})
            EXPECT_EQ(find_cvar(name) != nullptr, step.variables) << label << ' ' << name;
        for (const char* name : {"quit", "screenshot", "game", "set_right_hand", "ui"})
            EXPECT_EQ(find_command(name) != nullptr, step.commands) << label << ' ' << name;
    }
    release_default_unit_system();
    kill_process(mm);
}

// A command record already in the list stays as it is: the list does not
// grow and its order stands.
TEST(game_library, a_command_registered_twice_leaves_the_list_unchanged)
{
    register_core_game_commands(1);
    console_command_t* head = command_list_head();
    std::vector<console_command_t*> before;
    for (console_command_t* c = head; c; c = c->next)
        before.push_back(c);
    register_core_game_commands(1);
    std::vector<console_command_t*> after;
    for (console_command_t* c = command_list_head(); c; c = c->next)
        after.push_back(c);
    EXPECT_EQ(after, before);
    EXPECT_STREQ(head->name, "screenshot");
    register_core_game_commands(2);
}

// The guard keeps "mm" held three times (and once more as a library guard)
// until it dies; an outstanding acquire keeps it stopping. After the
// shutdown the template manager and the game's variables and commands are
// gone.
TEST(game_library, the_guard_holds_the_memory_server_until_it_dies)
{
    frame_clock_init();
    auto* mm = new memory_server_t(1u << 20);
    spawn_process(mm);
    const int32_t before = mm->dependants;
    ASSERT_TRUE(get_game_library().init());
    EXPECT_TRUE(game_library_ready());
    EXPECT_NE(find_unit_by_name("ui.template.manager"), nullptr);
    EXPECT_NE(find_cvar("g_atrans"), nullptr);
    EXPECT_EQ(mm->dependants, before + 4);
    for (uint32_t i = 0; i < library_reference_hook_count; ++i) {
        EXPECT_EQ(library_reference_hooks()[i].acquire, game_guard_acquire);
        EXPECT_EQ(library_reference_hooks()[i].release, game_guard_release);
    }

    vprocess* guard = find_process("__dl_guard");
    ASSERT_NE(guard, nullptr);
    EXPECT_EQ(guard->priority, 1000);
    game_guard_acquire();
    guard->signal(false);
    scheduler_tick();
    EXPECT_FALSE(game_library_ready());
    for (int i = 0; i < 3; ++i)
        scheduler_tick();
    ASSERT_EQ(find_process("__dl_guard"), guard);
    EXPECT_EQ(guard->state, PROCESS_STOPPING);
    EXPECT_EQ(mm->dependants, before + 4);
    game_guard_release();
    for (int i = 0; i < 3 && find_process("__dl_guard"); ++i)
        scheduler_tick();
    EXPECT_EQ(find_process("__dl_guard"), nullptr);
    EXPECT_EQ(mm->dependants, before);

    get_game_library().shutdown();
    EXPECT_EQ(find_unit_by_name("ui.template.manager"), nullptr);
    EXPECT_EQ(find_cvar("g_atrans"), nullptr);
    EXPECT_EQ(find_cvar("g_trackir"), nullptr);
    EXPECT_EQ(find_command("exit"), nullptr);
    EXPECT_EQ(find_command("quit"), nullptr);
    reset_process_list();
    frame_clock_release();
}

}  // namespace
}  // namespace zarel
