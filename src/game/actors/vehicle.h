// A vehicle of the game: the player's truck or one of its trailers as a
// saved drive keeps it. Nothing is added to the owned vehicle yet; the class
// gives the game's files their own type name.
#pragma once

#include "gamesup/vehicle/owned_vehicle.h"

namespace zarel {

class vehicle_u : public core_vehicle_u {
    ZL_UNIT_CLASS(vehicle_u, core_vehicle_u)
};

}  // namespace zarel
