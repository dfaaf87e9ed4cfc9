/*
 * Hands a new gearbox or mirror choice to the one listener installed for it, with the context it
 * was installed with.
 */
#include "game/control_options.h"

#include <cstdlib>

namespace zarel {

namespace {
gearbox_choice_listener_t gearbox_listener = nullptr;
void* gearbox_listener_context = nullptr;
mirrors_choice_listener_t mirrors_listener = nullptr;
void* mirrors_listener_context = nullptr;

// Base 0 also reads hexadecimal, so "0x1" gives 1; null and text without a number give 0.
long proposed_value(const char* proposed) { return std::strtol(proposed ? proposed : "", nullptr, 0); }
}  // namespace

bool gearbox_choice_changed(cvar_t*, const char* proposed)
{
    // Only 1 means automatic: a value of 2 tells false here, but true for the mirrors.
    if (gearbox_listener)
        gearbox_listener(gearbox_listener_context, proposed_value(proposed) == 1);
    return true;
}

bool mirrors_choice_changed(cvar_t*, const char* proposed)
{
    if (mirrors_listener)
        mirrors_listener(mirrors_listener_context, proposed_value(proposed) != 0);
    return true;
}

// A new listener replaces the one before it.
void set_gearbox_choice_listener(gearbox_choice_listener_t listener, void* context)
{
    gearbox_listener = listener;
    gearbox_listener_context = context;
}

void set_mirrors_choice_listener(mirrors_choice_listener_t listener, void* context)
{
    mirrors_listener = listener;
    mirrors_listener_context = context;
}

}  // namespace zarel
