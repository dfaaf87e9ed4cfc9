#include "gl/gl_library.h"

namespace zarel::gl {

library_module_t& get_gl_library()
{
    static guarded_library_module_t module;
    return module;
}

}  // namespace zarel::gl
