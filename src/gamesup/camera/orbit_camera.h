// A camera that looks at an aim point from a distance; given a camera
// animation it plays its key frames, moving along the positions while
// looking at the aim points and firing the animation's events. The camera
// manager's mode 10.
#pragma once

#include "gamesup/camera/camera_animation.h"
#include "gamesup/camera/core_camera.h"

namespace zarel {

class orbit_camera_u : public core_camera_u {
    ZL_UNIT_CLASS_CUSTOM(orbit_camera_u, core_camera_u)

    void destroy_attributes() override;
    unit_base_t* clone() const override;

    void update(float dt) override;
    // Refuses (false, nothing changed) an animation it could not play to
    // the end: none, no frames, a frame duration of 0 or less, or fewer
    // positions or aims than frames.
    bool set_animation(camera_animation_info_u* played);

    string_dyn_t name;
    float roll = 0.0f;
    vec3_t origin{0.0f, 0.0f, 0.0f};
    vec3_t aim_point{0.0f, 0.0f, 0.0f};
    float distance = 15.0f;
    link_ptr_t<camera_animation_info_u> animation;
    bool loop = false;
    uint32_t frame = 0;
    float frame_time = 0.0f;
    bool started = false;

private:
    void play(camera_animation_info_u& played, float dt);
};

}  // namespace zarel
