// The profile variable "g_trackir" and the head tracker it asks the input
// device to start.
#pragma once

#include <cstdint>

namespace zarel {

// Phase 1 registers the variable, phase 2 takes it away.
void register_head_tracking_cvars(int32_t phase);
// With "g_trackir" set and an input device, starts the device's head tracker
// with the developer id of the settings; false otherwise.
bool start_head_tracking_if_wanted();

}  // namespace zarel
