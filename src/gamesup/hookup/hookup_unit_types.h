#pragma once

namespace zarel {

// The hookup classes that model locators name: phase 1 registers them with
// the default unit system, 2 unregisters them.
void register_hookup_unit_types(int phase);

}  // namespace zarel
