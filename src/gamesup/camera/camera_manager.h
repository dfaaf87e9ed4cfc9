// The map controller's twelve camera slots, one per camera mode, and the
// switch between them: an optional delay before a switch, a blend factor
// counted up after it, and the fall-back to the interior camera when the
// active camera can no longer be used.
#pragma once

#include <cstdint>

#include "gamesup/camera/camera_animation.h"
#include "gamesup/camera/core_camera.h"

namespace zarel {

class core_ctrl_u;
struct input_joystick_data_t;

class camera_manager_u : public unit_t {
    ZL_UNIT_CLASS_CUSTOM(camera_manager_u, unit_t)

    static constexpr uint32_t slot_count = 12;
    // The mode of no camera.
    static constexpr uint32_t no_mode = 12;
    static constexpr uint32_t developer_mode = 0;
    static constexpr uint32_t interior_mode = 2;
    static constexpr uint32_t orbit_mode = 10;
    // The slot the active controller's own camera (editor, menu) takes.
    static constexpr uint32_t custom_mode = 11;

    static constexpr int32_t blend_running = 0;
    static constexpr int32_t blend_done = 1;
    static constexpr int32_t blend_delaying = 2;

    void destroy_attributes() override;
    unit_base_t* clone() const override;

    // A mode of 12 or more is a broken contract.
    void set_camera(uint32_t mode, core_camera_u* camera);
    // Asks for a switch to the mode with the targets the camera follows;
    // carried out at once without a delay or without a current camera.
    // Answers the request's number.
    uint32_t start_transition(uint32_t mode, unit_base_t* target, unit_base_t* second_target, float delay,
                              float blend_time);
    void switch_now(uint32_t mode);
    // The camera in the slot of the current mode; null for no mode.
    core_camera_u* current_camera() const;
    // The player's controls as the vehicle cameras read them (control mode
    // 0 keyboard, 1 mouse, 2 joystick; look axes -1 for none); an active
    // vehicle camera takes them at once.
    void set_input_setup(int32_t control_mode, int32_t joystick, const input_joystick_data_t* joystick_record,
                         int32_t look_updown_axis, int32_t look_leftright_axis);
    void update(float dt);
    // Carries out the pending switch; false when the new camera refused or
    // could not be prepared (the request then stays pending).
    bool commit();
    void clear();

    // Told of mode changes and new cameras; set by the controller that owns
    // the manager, null in a manager of its own.
    core_ctrl_u* controller = nullptr;

    uint32_t current_mode = no_mode;
    uint32_t current_request = 0;
    link_ptr_t<unit_base_t> current_target;
    link_ptr_t<unit_base_t> current_second_target;
    uint32_t pending_mode = no_mode;
    uint32_t request_counter = 0;
    link_ptr_t<unit_base_t> requested_target;
    link_ptr_t<unit_base_t> requested_second_target;
    int32_t blend_state = blend_done;
    float blend_factor = 1.0f;
    float blend_time = 0.0f;
    float delay = 0.0f;
    int32_t input_control_mode = 0;
    int32_t input_joystick = -1;
    const input_joystick_data_t* input_joystick_record = nullptr;
    int32_t input_look_updown_axis = -1;
    int32_t input_look_leftright_axis = -1;
    link_ptr_t<core_camera_u> cameras[slot_count];
    link_ptr_t<camera_animation_info_u> animation;

private:
    bool prepare_pending_camera();
};

}  // namespace zarel
