#include "sound/ds8_module.h"

#include "system/dl_library.h"

namespace zarel::sound {

library_module_t& get_ds8_module()
{
    // The runtime is looked up at start-up; without it this module has nothing to drive.
    static guarded_library_module_t module([] { return dl_DirectSoundCreate8 != nullptr; },
                                           "[ds8] DirectSound 8 is not available: \"DirectSoundCreate8\" was not found.");
    return module;
}

}  // namespace zarel::sound
