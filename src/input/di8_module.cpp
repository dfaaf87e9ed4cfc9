#include "input/di8_module.h"

#include "system/dl_library.h"
#include "system/log.h"
#include "system/process.h"

namespace zarel::input {

namespace {
class di8_guard_t : public dl_guard_t {
};

class di8_module_t : public library_module_t {
public:
    bool init() override
    {
        spawn_process(new di8_guard_t);
        // The runtime is looked up at start-up; without it this back end has nothing to drive.
        if (!dl_DirectInput8Create)
            log_warning("[di8] DirectInput 8 is not available: \"DirectInput8Create\" was not found.");
        return true;
    }
    bool shutdown() override { return true; }
};
}  // namespace

library_module_t& get_di8_module()
{
    static di8_module_t module;
    return module;
}

}  // namespace zarel::input
