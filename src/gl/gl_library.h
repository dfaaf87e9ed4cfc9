#pragma once

#include "system/library_module.h"

namespace zarel::gl {
zarel::library_module_t& get_gl_library();
}  // namespace zarel::gl

namespace zarel {
using gl::get_gl_library;
}  // namespace zarel
