// The base of the cameras that follow the player's truck (chase, bumper,
// cabin, interior, top, TV, side and mirror cameras): a target vehicle, a
// second target (the trailer) and the line of sight to them.
//
// Stand-in: the class adds nothing to the camera base yet; the vehicle
// cameras bring their fields and keys.
#pragma once

#include "gamesup/camera/core_camera.h"

namespace zarel {

class vehicle_camera_u : public core_camera_u {
    ZL_UNIT_CLASS(vehicle_camera_u, core_camera_u)
};

}  // namespace zarel
