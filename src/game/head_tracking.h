// The profile variable "g_trackir" and the head tracker it asks the input
// device to start.
#pragma once

#include <cstdint>

namespace zarel {

// With "g_trackir" set and an input device, starts the device's head tracker
// with the developer id of the settings; false otherwise.
bool start_head_tracking_if_wanted();

}  // namespace zarel
