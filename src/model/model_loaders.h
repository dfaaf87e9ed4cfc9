// The extension records of the model files: ".zmd", ".zmg" and ".zma". The
// collision description has none: it is always asked for by its full name
// with its class.
#pragma once

#include <memory>

#include "system/resource_loader_set.h"

namespace zarel {

std::unique_ptr<extension_loader_set_t> make_model_loaders(memory_manager_t* manager);

}  // namespace zarel
