// The number keys of a unit read from a file, checked before anything
// divides by them, compares them or hands them to the traffic, the weather
// or the camera: a hex-written NaN or a number beyond the float range
// reaches the unit as it stands.
#pragma once

namespace zarel {

class unit_base_t;

// True when every float, float2 and float3 key of the unit's class chain,
// arrays included, is finite; otherwise one error line naming the unit and
// the first bad key.
bool unit_floats_finite(const unit_base_t* unit);

}  // namespace zarel
