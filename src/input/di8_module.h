#pragma once

#include "system/library_module.h"

namespace zarel::input {
zarel::library_module_t& get_di8_module();
}  // namespace zarel::input

namespace zarel {
using input::get_di8_module;
}  // namespace zarel
