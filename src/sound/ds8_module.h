#pragma once

#include "system/library_module.h"

namespace zarel::sound {
zarel::library_module_t& get_ds8_module();
}  // namespace zarel::sound

namespace zarel {
using sound::get_ds8_module;
}  // namespace zarel
