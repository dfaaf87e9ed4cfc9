#include "input/di8_module.h"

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
