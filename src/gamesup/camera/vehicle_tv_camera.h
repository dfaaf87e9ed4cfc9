// The road-side camera (mode 8): a spot beside the road the truck is on,
// watched from until the truck is too far, held as by a hand.
#pragma once

#include "gamesup/camera/vehicle_camera.h"

namespace zarel {

class vehicle_tv_camera_u : public vehicle_camera_u {
    ZL_UNIT_CLASS(vehicle_tv_camera_u, vehicle_camera_u)

    void reset() override { update(0.0f); }
    // Not in tunnels nor on items that hide the sky.
    bool is_usable() const override;
    void place(float dt) override;

    float max_distance = 0.0f;
    vec3_t prefab_uplift{0.0f, 0.0f, 0.0f};
    vec3_t road_uplift{0.0f, 0.0f, 0.0f};
    // World position; the origin until the first spot is chosen.
    vec3_t spot{0.0f, 0.0f, 0.0f};
    // A camera that never chose a spot chooses one whatever the distance:
    // a truck starting within max_distance of the world's origin would
    // otherwise be watched from the origin, which may lie off the map.
    bool spot_chosen = false;
};

// The height above the spot: low when the truck is near, rising with the
// logarithm of the distance.
float tv_camera_height(float distance);

}  // namespace zarel
