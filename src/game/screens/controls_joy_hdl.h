// The controller page of the options window: which joystick axis steers,
// accelerates and brakes (found by asking the player to move the control),
// the axes' dead zones, the steering sensitivity and curve, and force
// feedback. Every change is written at once and a running drive's player
// re-reads its controls.
#pragma once

#include <cstdint>

#include "game/screens/options_base_hdl.h"
#include "input/input_triggers.h"

namespace zarel {

class controls_joy_hdl_u : public options_base_hdl_u {
    ZL_UNIT_CLASS(controls_joy_hdl_u, options_base_hdl_u)

    static constexpr uint32_t controller_text = 100;
    static constexpr uint32_t force_feedback_toggle = 110;
    static constexpr uint32_t force_feedback_slider = 120;
    static constexpr uint32_t sensitivity_slider = 130;
    static constexpr uint32_t curve_slider = 140;
    static constexpr uint32_t steer_button = 150;
    static constexpr uint32_t steer_dead_zone = 160;
    static constexpr uint32_t throttle_button = 170;
    static constexpr uint32_t throttle_dead_zone = 180;
    static constexpr uint32_t brake_button = 190;
    static constexpr uint32_t brake_dead_zone = 200;
    static constexpr uint32_t detection_prompt = 210;
    static constexpr uint32_t keyboard_button = 1000;
    static constexpr uint32_t defaults_button = 1100;
    // An axis must move this far from where it rested to be the one.
    static constexpr float detection_travel = 0.5f;
    static constexpr int32_t no_axis = 7;

    void shown() override;
    void hidden() override;
    void step(float dt) override;
    bool on_event(ui::view_u* sender, int32_t code, const void* parameter) override;

    void refresh();
    void begin_axis_detection(uint32_t button);
    void show_axis_prompt(uint32_t button);
    void restore_defaults();

    uint32_t detect_view = 0;
    float axis_baseline[input_joystick_axis_count] = {};

private:
    void end_detection();
};

// "g_joy_axis_combine": 1 while the accelerator and the brake share an axis.
void update_axis_combine();
// The axis button shows the axis's name on the joystick, or "no axis".
void show_axis_name(ui::view_u* button, int32_t axis, int32_t joystick);
// The variable an axis button sets; null for another id.
const char* axis_variable(uint32_t button);

}  // namespace zarel
