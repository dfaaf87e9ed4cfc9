#pragma once

#include "system/library_module.h"

namespace zarel::dx9 {
zarel::library_module_t& get_dx9_library();
}  // namespace zarel::dx9

namespace zarel {
using dx9::get_dx9_library;
}  // namespace zarel
