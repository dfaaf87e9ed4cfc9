// The editor's console commands. Each reaches the editor through the active
// controller and does nothing without one (a drive, the menu) or with a
// wrong number of arguments; each is done at once.
#include <cstdlib>
#include <cstring>

#include "game/game_process.h"
#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/editor/core_editor.h"
#include "system/console.h"
#include "system/log.h"

namespace zarel {

namespace {

core_ctrl_u* active_controller()
{
    core_game_proc_t* process = core_game_process();
    return process ? process->active_controller.get() : nullptr;
}

core_editor_u* active_editor()
{
    core_ctrl_u* controller = active_controller();
    return controller ? controller->get_editor() : nullptr;
}

// The editor, when the command line has exactly `arguments` words after
// the command's name.
core_editor_u* editor_for(const command_context_t& context, uint32_t arguments)
{
    // The count includes the command's own name, so "g_sel_type 5" counts 2 and matches one
    // argument.
    return context.count() == arguments + 1 ? active_editor() : nullptr;
}

// Base 0 lets the prefix choose the notation: "0x10" is 16 and "010" is 8. Text that is no number
// gives 0. Callers check the argument count through editor_for first, so argument 1 exists.
int32_t number_argument(const command_context_t& context)
{
    return int32_t(std::strtol(context.argument(1), nullptr, 0));
}

int32_t g_info_command(command_context_t& context)
{
    if (!editor_for(context, 0))
        return command_done;
    // Needs no null check, since editor_for has just found the editor through this same
    // controller.
    const core_ctrl_u* controller = active_controller();
    log_info("Item count : %u", controller->items.count());
    log_info("Node count : %u", controller->nodes.count());
    log_info("Segment count : %u", controller->segment_count);
    return command_done;
}

int32_t g_sel_dist_command(command_context_t& context)
{
    core_editor_u* editor = editor_for(context, 1);
    if (!editor)
        return command_done;
    const char* word = context.argument(1);
    log_info("%s", word);
    // The three words stand for classes 2, 1 and 0, and anything else is read as a number. A
    // misspelt word therefore becomes 0 and selects the same class as "close".
    int32_t view_class;
    if (!std::strcmp(word, "far"))
        view_class = 2;
    else if (!std::strcmp(word, "middle"))
        view_class = 1;
    else if (!std::strcmp(word, "close"))
        view_class = 0;
    else
        view_class = number_argument(context);
    editor->select_items_by_view_class(view_class);
    return command_done;
}

int32_t g_sel_type_command(command_context_t& context)
{
    if (core_editor_u* editor = editor_for(context, 1))
        editor->select_items_by_type(uint32_t(number_argument(context)));
    return command_done;
}

int32_t g_sel_item_command(command_context_t& context)
{
    // A negative argument wraps when it turns unsigned: -1 is passed on as 4294967295.
    if (core_editor_u* editor = editor_for(context, 1))
        editor->select_item_by_index(uint32_t(number_argument(context)));
    return command_done;
}

int32_t g_item_count_command(command_context_t& context)
{
    // The argument goes on as text, unlike in the other selection commands, because items are
    // counted by their definition's name.
    if (core_editor_u* editor = editor_for(context, 1))
        editor->count_items_by_definition(context.argument(1));
    return command_done;
}

// Registering and unregistering pass the address of the same record, so these have static lifetime
// and are not built on the spot.
console_command_t g_info_record = {"g_info", g_info_command};
console_command_t g_sel_dist_record = {"g_sel_dist", g_sel_dist_command};
console_command_t g_sel_type_record = {"g_sel_type", g_sel_type_command};
console_command_t g_sel_item_record = {"g_sel_item", g_sel_item_command};
console_command_t g_item_count_record = {"g_item_count", g_item_count_command};

// A new command needs its record in this list too; the registration loop goes through nothing
// else.
console_command_t* const selection_records[] = {&g_info_record, &g_sel_dist_record, &g_sel_type_record,
                                                &g_sel_item_record, &g_item_count_record};

}  // namespace

// Phase 1 registers the commands on the game queue and phase 2 takes them off again; other phases
// change nothing.
void core_editor_u::register_selection_commands(int32_t phase)
{
    for (console_command_t* record : selection_records) {
        if (phase == 1)
            register_command(record, command_queue_game);
        else if (phase == 2)
            unregister_command(record);
    }
}

}  // namespace zarel
