// A rear-view mirror's camera: the player's vehicle actor owns four and sets
// each one's offset and rotation from the truck definition's mirror
// placements and the player's own adjustment. It sits on the cab.
#pragma once

#include "gamesup/camera/vehicle_camera.h"

namespace zarel {

class mirror_camera_u : public vehicle_camera_u {
    ZL_UNIT_CLASS(mirror_camera_u, vehicle_camera_u)

    // Nothing while the vehicle is gone.
    void place(float dt) override;

    vec3_t mirror_offset{0.0f, 0.0f, 0.0f};
    quat_t mirror_rotation;
};

}  // namespace zarel
