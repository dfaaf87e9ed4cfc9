// The base of every camera: a placement that stays exact far from the map's
// origin (an anchor in 1/256 m plus a small offset in metres), the
// projection settings of the camera storage file, the shake played on
// impacts, the hand shake of the road-side camera and the player's input
// set-up for the cameras that look around.
#pragma once

#include <cstdint>

#include "zlcore/math/mat4_ops.h"
#include "zlcore/math/sphere.h"
#include "zlcore/units/unit_class.h"

namespace zarel {

class frustum_draw_context_t;
struct input_joystick_data_t;

// What a scene view needs of a camera: where it is and how wide it sees.
struct camera_view_t {
    vec3_t view_offset{0.0f, 0.0f, 0.0f};
    quat_t orientation;
    int32_t anchor[3] = {0, 0, 0};
    vec3_t world_position{0.0f, 0.0f, 0.0f};
    float horizontal_fov = 1.0f;
    float vertical_fov = 1.0f;
};

// A view seeing what the camera sees, out to far_distance. The map's boxes
// are found in world space; what is drawn asks for its visibility relative
// to the anchor.
void fill_frustum_view(frustum_draw_context_t& view, const camera_view_t& seen, float far_distance);

class core_camera_u : public unit_t {
    ZL_UNIT_CLASS(core_camera_u, unit_t)

    virtual void update_shake(float dt);
    // Base: only post_update.
    virtual void update(float dt);
    // Called when the camera becomes the active one.
    virtual void reset();
    // Keeps the vertical angle of a 4:3 view on wider views and the
    // horizontal one on narrower views.
    virtual void set_viewport(uint32_t width, uint32_t height);
    virtual void set_control(int32_t mode, int32_t joystick, const input_joystick_data_t* device);
    virtual void set_look_axes(int32_t up_down, int32_t left_right);
    virtual bool is_usable() const { return true; }
    virtual void post_update(float dt) { (void)dt; }

    // Position = view offset + anchor / 256, orientation as stored.
    placement_t get_placement() const;
    // Stores the anchor and the offset; the world position follows.
    void set_anchor(const vec3_t& offset, const int32_t cells[3]);
    // Moves the working position and moves whole metres into the anchor, so
    // the offset stays within half a metre on each axis.
    void move_by(const vec3_t& v);
    // Anchor and offset back to the origin.
    void clear_position();
    void fill_view(camera_view_t& view) const;
    // Starts the shake animation unless one runs or there are no keys;
    // intensity 0 to 1 chooses between the two scales.
    void start_shake(float intensity);
    void update_hand_shake(float dt);
    bool is_sphere_visible(const sphere_t& sphere) const;

    vec3_t view_angles{0.0f, 0.0f, 0.0f};
    float mouse_sensitivity = 1.0f;
    float camera_fov = 60.0f;
    float near_plane = 0.2f;
    float far_plane = 1600.0f;
    float horizontal_fov = 1.0f;
    float vertical_fov = 1.0f;

    vec3_t view_offset{0.0f, 0.0f, 0.0f};
    quat_t orientation;
    int32_t anchor[3] = {0, 0, 0};
    vec3_t position_offset{0.0f, 0.0f, 0.0f};
    vec3_t world_position{0.0f, 0.0f, 0.0f};
    mat4_t projection;
    float aspect = 1.0f;

    vec3_t shake_offset{0.0f, 0.0f, 0.0f};
    float shake_anim_step = 0.0f;
    float shake_anim_scale_min = 0.1f;
    float shake_anim_scale_max = 1.0f;
    array_dyn_t<vec3_t> shake_anim;
    bool shake_running = false;
    float shake_time = 0.0f;
    float shake_scale = 0.0f;

    vec3_t hand_shake_limit{0.0f, 0.0f, 0.0f};
    // Running from the start: nothing else starts it, and a road-side
    // camera with a hand-shake limit should sway.
    bool hand_shake_running = true;
    float hand_shake_time = 0.0f;

    int32_t control_mode = 0;
    int32_t joystick_index = -1;
    const input_joystick_data_t* joystick_device = nullptr;
    int32_t look_updown_axis = -1;
    int32_t look_leftright_axis = -1;
};

}  // namespace zarel
