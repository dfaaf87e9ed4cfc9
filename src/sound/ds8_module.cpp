#include "sound/ds8_module.h"

#include "system/dl_library.h"
#include "system/log.h"
#include "system/process.h"

namespace zarel::sound {

namespace {
class ds8_guard_t : public dl_guard_t {
};

class ds8_module_t : public library_module_t {
public:
    bool init() override
    {
        spawn_process(new ds8_guard_t);
        // The runtime is looked up at start-up; without it this back end has nothing to drive.
        if (!dl_DirectSoundCreate8)
            log_warning("[ds8] DirectSound 8 is not available: \"DirectSoundCreate8\" was not found.");
        return true;
    }
    bool shutdown() override { return true; }
};
}  // namespace

library_module_t& get_ds8_module()
{
    static ds8_module_t module;
    return module;
}

}  // namespace zarel::sound
