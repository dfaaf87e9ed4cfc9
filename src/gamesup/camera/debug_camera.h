// The developer's free-flying camera (camera mode 0), moved with the camera
// keys and the mouse while "g_developer" is set, at "g_flyspeed" metres a
// second; the game derives its own developer camera from it and switches
// its accumulate and reference modes.
#pragma once

#include "gamesup/camera/core_camera.h"

namespace zarel {

class debug_camera_u : public core_camera_u {
    ZL_UNIT_CLASS(debug_camera_u, core_camera_u)

    void update(float dt) override;
    void reset() override;
    virtual void fly(float dt);

    bool accumulate_mode = false;
    bool reference_mode = false;
    bool second_reference_mode = false;
    vec3_t accumulated_move{0.0f, 0.0f, 0.0f};
    vec3_t reference_offsets{0.0f, 0.0f, 0.0f};
    // Traffic vehicle followed by the game's camera; none without traffic.
    unit_base_t* selected_traffic_vehicle = nullptr;
};

}  // namespace zarel
