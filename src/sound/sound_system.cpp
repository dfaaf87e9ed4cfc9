#include "sound/sound_system.h"

namespace zarel {

// The sound system has no variables, commands or process of its own yet.
void sound_system_start() { sound_register_cvars(1); }
void sound_register_cvars(int) {}

}  // namespace zarel
