#include "game/game_commands.h"

#include "system/console.h"
#include "system/process.h"

namespace zarel {

namespace {
// The main loop winds every process down once asked.
int32_t quit_command(command_context_t&)
{
    signal_all_processes();
    return command_done;
}

console_command_t game_commands[] = {
    {"quit", quit_command},
};
}  // namespace

void register_game_commands(int32_t phase)
{
    for (console_command_t& command : game_commands) {
        if (phase == 1)
            register_command(&command, command_queue_immediate);
        else if (phase == 2)
            unregister_command(&command);
    }
}

}  // namespace zarel
