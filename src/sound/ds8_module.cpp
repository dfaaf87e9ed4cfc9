#include "sound/ds8_module.h"

namespace zarel::sound {

library_module_t& get_ds8_module()
{
    static guarded_library_module_t module;
    return module;
}

}  // namespace zarel::sound
