/*
 * Ties the names of console commands to methods of the game process. Each proc_command_t record
 * carries a method pointer, and all of them share one handler, which finds the running process and
 * calls the record's method on it. "quit" is a plain function instead and needs no game process.
 * The records stand in two lists, which the register functions add or remove by phase.
 */
#include "game/game_commands.h"

#include "game/game_proc.h"
#include "gamesup/management/editor/core_editor.h"
#include "system/process.h"

namespace zarel {

namespace {

// Without a game process there is nobody to run the command.
int32_t run_proc_command(command_context_t& context)
{
    // The cast holds only because make_record, which sets this handler, builds proc_command_t
    // records; a plain console_command_t with this handler would be read past its end.
    auto* record = static_cast<proc_command_t*>(context.command);
    game_proc_t* game = game_process();
    if (!game || !record->method)
        return command_failed;
    return (game->*record->method)(context);
}

constexpr proc_command_t make_record(const char* name, int32_t (game_proc_t::*method)(command_context_t&))
{
    proc_command_t record;
    record.name = name;
    record.handler = run_proc_command;
    record.method = method;
    return record;
}

// The main loop winds every process down once asked. It runs at once, so
// that the close button and Alt+F4 end the game also while its window is
// not active.
int32_t quit_command(command_context_t&)
{
    // This only sends the request; the processes end later, each in its own turn.
    signal_all_processes();
    return command_done;
}

console_command_t quit_record = {"quit", quit_command};
// These methods belong to core_game_proc_t; a pointer to a base's method converts to one of
// game_proc_t, so both groups fit the same record type.
proc_command_t pause_record = make_record("pause", &core_game_proc_t::pause_command);
proc_command_t warp_record = make_record("warp", &core_game_proc_t::warp_command);
proc_command_t g_mode_record = make_record("g_mode", &core_game_proc_t::g_mode_command);
proc_command_t g_msaa_record = make_record("g_msaa", &core_game_proc_t::g_msaa_command);
proc_command_t g_path_record = make_record("g_path", &core_game_proc_t::g_path_command);
proc_command_t g_ui_recache_record = make_record("g_ui_recache", &core_game_proc_t::g_ui_recache_command);
proc_command_t screenshot_record = make_record("screenshot", &core_game_proc_t::screenshot_command);

proc_command_t game_record = make_record("game", &game_proc_t::game_command);
proc_command_t preview_record = make_record("preview", &game_proc_t::preview_command);
proc_command_t exit_record = make_record("exit", &game_proc_t::exit_command);
proc_command_t edit_record = make_record("edit", &game_proc_t::edit_command);
proc_command_t g_time_record = make_record("g_time", &game_proc_t::g_time_command);
proc_command_t cheat_record = make_record("cheat", &game_proc_t::cheat_command);
proc_command_t set_no_col_record = make_record("set_no_col", &game_proc_t::set_no_col_command);
proc_command_t set_left_hand_record = make_record("set_left_hand", &game_proc_t::set_left_hand_command);
proc_command_t set_right_hand_record = make_record("set_right_hand", &game_proc_t::set_right_hand_command);

// A new command needs both its record above and an entry in one of these lists, or it is never
// registered.
console_command_t* const core_records[] = {&quit_record,   &pause_record,        &warp_record,
                                           &g_mode_record, &g_msaa_record,       &g_path_record,
                                           &g_ui_recache_record, &screenshot_record};
console_command_t* const game_records[] = {&game_record,   &preview_record,    &exit_record,
                                           &edit_record,   &g_time_record,     &cheat_record,
                                           &set_no_col_record, &set_left_hand_record, &set_right_hand_record};

void register_records(std::span<console_command_t* const> records, int32_t phase)
{
    for (console_command_t* record : records) {
        // The queue is chosen by the record's address: "quit" goes to the immediate queue, while
        // "pause", for example, goes to the game's.
        if (phase == 1)
            register_command(record, record == &quit_record ? command_queue_immediate : command_queue_game);
        else if (phase == 2)
            unregister_command(record);
    }
}

}  // namespace

void register_core_game_commands(int32_t phase) { register_records(core_records, phase); }
void register_game_commands(int32_t phase)
{
    register_records(game_records, phase);
    // The editor's commands are not in game_records, so game_command_records() does not list them.
    core_editor_u::register_selection_commands(phase);
}

// The spans look at static arrays, so they stay valid for as long as the program runs.
std::span<console_command_t* const> core_game_command_records() { return core_records; }
std::span<console_command_t* const> game_command_records() { return game_records; }

}  // namespace zarel
