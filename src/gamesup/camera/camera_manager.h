// The map controller's twelve camera slots, one per camera mode, and the
// switch between them.
//
// Stand-in: a switch is carried out at once, whatever its delay and blend
// time; the timed blends come with the vehicle cameras.
#pragma once

#include <cstdint>

#include "gamesup/camera/core_camera.h"

namespace zarel {

struct input_joystick_data_t;

class camera_manager_u : public unit_t {
    ZL_UNIT_CLASS_CUSTOM(camera_manager_u, unit_t)

    static constexpr uint32_t slot_count = 12;
    // The mode of no camera.
    static constexpr uint32_t no_mode = 12;
    // The slot the active controller's own camera (editor, menu) takes.
    static constexpr uint32_t custom_mode = 11;

    void destroy_attributes() override;
    unit_base_t* clone() const override;

    // A mode of 12 or more is a broken contract.
    void set_camera(uint32_t mode, core_camera_u* camera);
    // Switches to the mode with the targets the camera follows; answers the
    // switch's request number.
    uint32_t start_transition(uint32_t mode, unit_base_t* target, unit_base_t* second_target, float delay,
                              float blend_time);
    // The camera in the slot of the current mode; null for no mode.
    core_camera_u* current_camera() const;
    // The player's controls as the vehicle cameras read them (control mode
    // 0 keyboard, 1 mouse, 2 joystick; look axes -1 or 7 for none). Stored
    // only: the vehicle cameras take them when they learn to look around.
    void set_input_setup(int32_t control_mode, int32_t joystick, const input_joystick_data_t* joystick_record,
                         int32_t look_updown_axis, int32_t look_leftright_axis);

    uint32_t current_mode = no_mode;
    uint32_t current_request = 0;
    uint32_t request_counter = 0;
    link_ptr_t<unit_base_t> current_target;
    link_ptr_t<unit_base_t> current_second_target;
    link_ptr_t<core_camera_u> cameras[slot_count];
    int32_t input_control_mode = 0;
    int32_t input_joystick = -1;
    const input_joystick_data_t* input_joystick_record = nullptr;
    int32_t input_look_updown_axis = -1;
    int32_t input_look_leftright_axis = -1;
};

}  // namespace zarel
