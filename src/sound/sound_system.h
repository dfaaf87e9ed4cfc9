// Start and stop of the sound system's registrations.
#pragma once

namespace zarel {

void sound_system_start();
// Phase 1 registers the sound variables and commands, phase 2 removes them.
void sound_register_cvars(int phase);

}  // namespace zarel
