#include "sound/ds8_module.h"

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
