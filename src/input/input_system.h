// Start of the input system's state and variables.
#pragma once

namespace zarel {

void input_system_start();

}  // namespace zarel
