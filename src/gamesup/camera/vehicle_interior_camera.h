// The driver's-eye camera in the cab (camera mode 2). The actor lets the
// player turn the mirrors only while this camera, or one derived from it,
// is the current one.
//
// Stand-in: only the head offset key is read; the vehicle cameras bring the
// look limits, the azimuth ranges and the head tracking.
#pragma once

#include "gamesup/camera/vehicle_camera.h"

namespace zarel {

class vehicle_interior_camera_u : public vehicle_camera_u {
    ZL_UNIT_CLASS(vehicle_interior_camera_u, vehicle_camera_u)

    vec3_t head_offset{0.0f, 0.0f, 0.0f};
};

}  // namespace zarel
