// The console commands that bind triggers to impulses and commands, and that
// name impulses.
#include <strings.h>

#include <cstdlib>

#include "input/input_triggers.h"
#include "system/console.h"
#include "system/log.h"

namespace zarel {

namespace {

// Every command needs its first two arguments; the name counts as one word.
bool has_two_arguments(const command_context_t& context) { return context.count() >= 3; }

// The caller must have checked that the first argument is there. Null comes back after an error
// carrying the command's name, so callers only have to stop.
input_trigger_t* trigger_argument(const command_context_t& context, const char* command)
{
    input_trigger_t* trigger = input_find_trigger_by_name(context.argument(1));
    if (!trigger)
        log_error("%s: Unknown trigger '%s'", command, context.argument(1));
    return trigger;
}

int32_t bind_imp_command(command_context_t& context)
{
    if (!has_two_arguments(context)) {
        log_error("bind_imp: Bad args. Usage: bind_imp trigger_name impulse_name");
        return command_done;
    }
    input_trigger_t* trigger = trigger_argument(context, "bind_imp");
    if (!trigger)
        return command_done;
    // Both names are looked up before anything changes, so a wrong impulse name leaves the
    // trigger's old binding in place.
    input_impulse_t* impulse = input_find_impulse(context.argument(2));
    if (!impulse) {
        log_error("bind_imp: Unknown impulse '%s'", context.argument(2));
        return command_done;
    }
    trigger->impulse = impulse;
    // A binding made at the console carries id 0. A set that declares the same impulse with id 5
    // therefore counts as different in the next restore and is written again.
    trigger->binding_id = 0;
    return command_done;
}

int32_t unbind_imp_command(command_context_t& context)
{
    // The command's own name is counted, so 2 means one argument.
    if (context.count() < 2) {
        log_error("unbind_imp: Bad args. Usage: unbind_imp trigger_name");
        return command_done;
    }
    if (input_trigger_t* trigger = trigger_argument(context, "unbind_imp")) {
        trigger->impulse = nullptr;
        trigger->binding_id = 0;
    }
    return command_done;
}

int32_t bind_cmd_command(command_context_t& context)
{
    if (!has_two_arguments(context)) {
        log_error("bind_cmd: Bad args. Usage: bind_cmd trigger_name command [privileged]");
        return command_done;
    }
    if (input_trigger_t* trigger = trigger_argument(context, "bind_cmd")) {
        // The third argument is optional. With base 0, strtol reads 1 or 0x1 as privileged; 0, a
        // word such as yes, or no argument leaves the command unprivileged.
        const char* privileged = context.argument(3);
        input_set_trigger_command(context.argument(2), trigger, privileged && std::strtol(privileged, nullptr, 0) != 0,
                                  0);
    }
    return command_done;
}

int32_t unbind_cmd_command(command_context_t& context)
{
    if (context.count() < 2) {
        log_error("unbind_cmd: Bad args. Usage: unbind_cmd trigger_name");
        return command_done;
    }
    // Null text with id 0 is the same call a restore uses to drop a command.
    if (input_trigger_t* trigger = trigger_argument(context, "unbind_cmd"))
        input_set_trigger_command(nullptr, trigger, false, 0);
    return command_done;
}

int32_t imp_alias_command(command_context_t& context)
{
    if (!has_two_arguments(context)) {
        log_error("imp_alias: Bad args. Usage: imp_alias number name");
        return command_done;
    }
    // Base 0 also takes hexadecimal and octal, so 010 means impulse 8. A -1 wraps to the largest
    // unsigned long and fails the range check, which comes before the value is narrowed to 32
    // bits.
    const unsigned long number = std::strtoul(context.argument(1), nullptr, 0);
    if (number >= input_impulse_count) {
        log_error("imp_alias: Unknown impulse");
        return command_done;
    }
    input_impulse_t& impulse = input_impulse(uint32_t(number));
    const char* name = context.argument(2);
    if (!impulse.name[0] || strcasecmp(impulse.name, name) != 0)
        log_warning("imp_alias: Detected an attempt to rename impulse '%s' to '%s'", impulse.name, name);
    // The rename goes through even after the warning.
    input_set_impulse_name(&impulse, name);
    return command_done;
}

constinit console_command_t binding_commands[] = {
    {"bind_imp", bind_imp_command}, {"unbind_imp", unbind_imp_command}, {"bind_cmd", bind_cmd_command},
    {"unbind_cmd", unbind_cmd_command},
};
constinit console_command_t imp_alias = {"imp_alias", imp_alias_command};

// The check by name lets both functions below ask for imp_alias, in either order and more than
// once; a command already registered under the name stays.
void register_once(console_command_t& command)
{
    if (!find_command(command.name))
        register_command(&command, command_queue_immediate);
}

}  // namespace

// Values and pressed states are cleared, while the impulse names stay.
void input_reset_impulses()
{
    for (uint32_t i = 0; i < input_impulse_count; ++i) {
        input_impulse(i).value = 0.0f;
        input_impulse(i).pressed = false;
    }
    register_once(imp_alias);
}

void input_register_binding_commands()
{
    for (console_command_t& command : binding_commands)
        register_once(command);
    register_once(imp_alias);
}

}  // namespace zarel
