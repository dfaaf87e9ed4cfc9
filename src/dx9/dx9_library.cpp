#include "dx9/dx9_library.h"

namespace zarel::dx9 {

library_module_t& get_dx9_library()
{
    static guarded_library_module_t module;
    return module;
}

}  // namespace zarel::dx9
