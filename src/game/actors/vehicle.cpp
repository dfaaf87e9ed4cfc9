/*
 * Gives vehicle_u the type name "vehicle", with no attributes of its own.
 */
#include "game/actors/vehicle.h"

#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(vehicle_u, "vehicle")

}  // namespace zarel
