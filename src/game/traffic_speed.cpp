/*
 * Holds one shared speed that stays until set or reset; 90 km/h is stored as 25 m/s.
 */
#include "game/traffic_speed.h"

namespace zarel {

namespace {
float traffic_speed = default_traffic_speed;
}  // namespace

float location_traffic_speed() { return traffic_speed; }
void set_location_highway_speed_max(float kmh) { traffic_speed = kmh / 3.6f; }
void reset_location_traffic_speed() { traffic_speed = default_traffic_speed; }

}  // namespace zarel
