#pragma once

namespace zarel {

// The model classes that unit files and locators name: phase 1 registers
// them with the default unit system, 2 unregisters them.
void register_model_unit_types(int phase);

}  // namespace zarel
