#pragma once

#include "system/library_module.h"

namespace zarel {
class di8_device_t;
}  // namespace zarel

namespace zarel::input {
zarel::library_module_t& get_di8_module();
// The device the running input library made; null while none runs.
zarel::di8_device_t* di8_device();
}  // namespace zarel::input

namespace zarel {
using input::di8_device;
using input::get_di8_module;
}  // namespace zarel
