// The profile's detail options that the map's segments follow:
// "g_detail_veg" (vegetation near the road: 0 off, 1 medium, other values
// high; the editor's controller always answers 2) and "g_reflection" (bit 0:
// water reflects the map; bit 1: the vehicle's environment cube).
#pragma once

#include <cstdint>

namespace zarel {

// Phase 1 registers the variables, phase 2 takes them away.
void register_detail_option_cvars(int32_t phase);

}  // namespace zarel
