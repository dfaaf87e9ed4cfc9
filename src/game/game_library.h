#pragma once

#include "system/library_module.h"

namespace zarel {

library_module_t& get_game_library();

}  // namespace zarel
