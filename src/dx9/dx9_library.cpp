#include "dx9/dx9_library.h"

#include "system/dl_library.h"

namespace zarel::dx9 {

library_module_t& get_dx9_library()
{
    // The runtime is looked up at start-up; without it this module has nothing to drive.
    static guarded_library_module_t module([] { return dl_Direct3DCreate9 != nullptr; },
                                           "[dx9] Direct3D 9 is not available: \"Direct3DCreate9\" was not found.");
    return module;
}

}  // namespace zarel::dx9
