// The highest traffic speed of the current location, in m/s: the location's
// ai_highway_speed_max (km/h) divided by 3.6. Prefab items size the radius
// in which traffic announces itself by it.
#pragma once

namespace zarel {

// 41.666 m/s (150 km/h) until a location sets it.
constexpr float default_traffic_speed = 41.666f;

float location_traffic_speed();
void set_location_highway_speed_max(float kmh);
void reset_location_traffic_speed();

}  // namespace zarel
