#include "input/di8_module.h"

#include "system/dl_library.h"

namespace zarel::input {

library_module_t& get_di8_module()
{
    // The runtime is looked up at start-up; without it this module has nothing to drive.
    static guarded_library_module_t module([] { return dl_DirectInput8Create != nullptr; },
                                           "[di8] DirectInput 8 is not available: \"DirectInput8Create\" was not found.");
    return module;
}

}  // namespace zarel::input
