/*
 * Ties physics_data_u to the unit class name "physics_data".
 */
#include "gamesup/vehicle/physics_data.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(physics_data_u, "physics_data")

}  // namespace zarel
