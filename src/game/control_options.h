// What a change of the player's gearbox ("g_atrans") or mirror choice
// ("g_mirrors") does to a running drive: the drive installs a listener for
// each and takes it away (null) when it ends; without one a change waits
// for the next drive, which reads the variable when its truck is built.
#pragma once

#include "system/cvar.h"

namespace zarel {

// Called when "g_atrans" takes a new value (true: 1, the automatic gearbox).
using gearbox_choice_listener_t = void (*)(void* context, bool automatic);
void set_gearbox_choice_listener(gearbox_choice_listener_t listener, void* context);

// Called when "g_mirrors" takes a new value (true: not 0).
using mirrors_choice_listener_t = void (*)(void* context, bool shown);
void set_mirrors_choice_listener(mirrors_choice_listener_t listener, void* context);

// The change handlers of the two variables: each accepts the value and
// tells the listener.
bool gearbox_choice_changed(cvar_t* variable, const char* proposed);
bool mirrors_choice_changed(cvar_t* variable, const char* proposed);

}  // namespace zarel
