// The profile's control options that the player's vehicle actor reads when
// its control settings are applied: mouse or joystick steering, the
// joystick's axes and dead zones, pedals, steering curve, force feedback,
// the automatic gearbox ("g_atrans"), "g_developer" and the cab's mirrors
// ("g_mirrors").
#pragma once

#include <cstdint>

namespace zarel {

// Phase 1 registers the variables, phase 2 takes them away.
void register_control_option_cvars(int32_t phase);

// Called when "g_atrans" takes a new value (true: the automatic gearbox).
using gearbox_choice_listener_t = void (*)(void* context, bool automatic);
// The drive that runs installs its listener and takes it away (null) when
// it ends; without one a change waits for the next drive.
void set_gearbox_choice_listener(gearbox_choice_listener_t listener, void* context);

// Called when "g_mirrors" takes a new value (true: not 0); the drive that
// runs installs it to show or hide its interior's mirrors.
using mirrors_choice_listener_t = void (*)(void* context, bool shown);
void set_mirrors_choice_listener(mirrors_choice_listener_t listener, void* context);

}  // namespace zarel
