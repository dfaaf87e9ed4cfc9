#include "input/di8_module.h"

namespace zarel::input {

library_module_t& get_di8_module()
{
    static guarded_library_module_t module;
    return module;
}

}  // namespace zarel::input
