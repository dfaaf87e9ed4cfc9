/*
 * Edits the joystick settings, which live in console variables; refresh() copies them into the
 * views. A click on an axis button starts a detection: begin_axis_detection() records where every
 * axis stands, and step() compares the live values each frame until one has moved far enough, then
 * stores its index. detect_view links these steps: zero means no detection, otherwise it is the id
 * of the waiting button. Slider, toggle and axis changes reload the player's controls at once, and
 * the settings are saved when the page is hidden.
 */
#include "game/screens/controls_joy_hdl.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "game/screens/controls_kbd_hdl.h"
#include "game/screens/options_menu_hdl.h"
#include "game/screens/option_lists.h"
#include "input/input_device.h"
#include "input/input_events.h"
#include "input/input_manager.h"
#include "system/cvar.h"
#include "ui/button.h"
#include "ui/button_common.h"
#include "ui/slider.h"
#include "ui/ui_event.h"
#include "ui/ui_view.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(controls_joy_hdl_u, "controls_joy_hdl")

namespace {

constexpr uint16_t joy_key_escape = 1;

struct joy_slider_t {
    uint32_t id;
    const char* variable;
};
// Shared by refresh(), which places the sliders, and on_event(), which stores them, so a slider
// added here works in both directions.
constexpr joy_slider_t joy_sliders[] = {
    {controls_joy_hdl_u::force_feedback_slider, "g_joy_ff_gain"},
    {controls_joy_hdl_u::sensitivity_slider, "g_joy_axis_steer_sens"},
    {controls_joy_hdl_u::curve_slider, "g_steering_func_param"},
    {controls_joy_hdl_u::steer_dead_zone, "g_joy_axis_steer_dz"},
    {controls_joy_hdl_u::throttle_dead_zone, "g_joy_axis_throttle_dz"},
    {controls_joy_hdl_u::brake_dead_zone, "g_joy_axis_brake_dz"},
};

// Null for an id outside the table; on_event() relies on this to go on to the buttons.
const char* joy_slider_variable(uint32_t id)
{
    for (const joy_slider_t& slider : joy_sliders)
        if (slider.id == id)
            return slider.variable;
    return nullptr;
}

// A view that is not a common button has room for one text only, so the second value is dropped.
void joy_set_button_value(ui::view_u* button, const char* first, const char* second)
{
    if (auto* common = dynamic_cast<ui::button_common_u*>(button))
        common->set_value(first, second);
    else if (button)
        button->set_text(first);
}

}  // namespace

// Null for any other view, which begin_axis_detection() uses to refuse it.
const char* axis_variable(uint32_t button)
{
    switch (button) {
    case controls_joy_hdl_u::steer_button:
        return "g_joy_axis_steer";
    case controls_joy_hdl_u::throttle_button:
        return "g_joy_axis_throttle";
    case controls_joy_hdl_u::brake_button:
        return "g_joy_axis_brake";
    default:
        return nullptr;
    }
}

// Throttle and brake on the same axis set the flag: both on 2 gives 1, while 2 and 3 give 0. The
// variable is written only when its value differs.
void update_axis_combine()
{
    if (!find_cvar("g_joy_axis_combine"))
        return;
    const bool shared = option_cvar_int("g_joy_axis_brake") == option_cvar_int("g_joy_axis_throttle");
    if (shared && option_cvar_int("g_joy_axis_combine") != 1)
        set_option_cvar("g_joy_axis_combine", "1");
    else if (!shared && option_cvar_int("g_joy_axis_combine") != 0)
        set_option_cvar("g_joy_axis_combine", "0");
}

void show_axis_name(ui::view_u* button, int32_t axis, int32_t joystick)
{
    if (!button)
        return;
    input_device_t* device = input_current_device();
    // No axis assigned, no joystick mapped and no input device all show the same text.
    if (axis == controls_joy_hdl_u::no_axis || joystick < 0 || !device) {
        joy_set_button_value(button, "@@ui_no_axis@@", "");
        return;
    }
    std::string name;
    // The device may fail to name the axis or return an empty name; the button must not look blank
    // then.
    if (!device->axis_name(name, joystick, axis) || name.empty())
        name = "Unknown axis";
    joy_set_button_value(button, name.c_str(), "");
}

void controls_joy_hdl_u::shown()
{
    // Drops the keys queued before the page opened, so they do not act on it.
    input_clear_key_queue();
    refresh();
    if (ui::view_u* prompt = find_view(detection_prompt))
        prompt->set_visible(false);
    std::string controller;
    describe_controller(controller);
    if (ui::view_u* text = find_view(controller_text))
        set_view_value(text, ("@@ui_controller@@: " + controller).c_str());
}

void controls_joy_hdl_u::hidden()
{
    options_base_hdl_u::hidden();
    save_control_settings();
}

void controls_joy_hdl_u::refresh()
{
    // The factor 100 mirrors the 0.01 with which on_event() stores a slider, so a variable of 0.35
    // belongs to position 35.
    for (const joy_slider_t& slider : joy_sliders)
        place_slider(*this, slider.id, 0, 100, slider_position(slider.variable, 100.0f));
    const int32_t joystick = input_joystick_map();
    // A button whose variable does not exist keeps the text it has.
    for (uint32_t button : {steer_button, throttle_button, brake_button})
        if (find_cvar(axis_variable(button)))
            show_axis_name(find_view(button), option_cvar_int(axis_variable(button)), joystick);
    if (auto* toggle = dynamic_cast<ui::button_u*>(find_view(force_feedback_toggle)))
        toggle->checked = option_cvar_int("g_joy_axis_ff") != 0;
}

void controls_joy_hdl_u::begin_axis_detection(uint32_t button)
{
    const int32_t joystick = input_joystick_map();
    // The joystick number indexes the trigger rows below, so a negative or too large one must be
    // refused before anything changes.
    if (joystick < 0 || uint32_t(joystick) >= input_joystick_trigger_count || !axis_variable(button))
        return;
    joy_set_button_value(find_view(button), "", "");
    // Axes need not rest at zero. A pedal resting at -1 has travelled 0 against this baseline,
    // whereas a comparison with zero would take it for moved at once.
    const input_trigger_t& row = input_trigger(TRIGGER_JS1 + uint32_t(joystick));
    for (uint32_t i = 0; i < input_joystick_axis_count; ++i)
        axis_baseline[i] = row.joystick.axes[i];
    detect_view = button;
    show_axis_prompt(button);
    // Paired with the release in end_detection(), so every way out of a detection has to go
    // through there.
    hold_page_keys(*this, true);
}

// Any button other than steering and throttle gets the brake text; the check in
// begin_axis_detection() lets only the three axis buttons through.
void controls_joy_hdl_u::show_axis_prompt(uint32_t button)
{
    const char* text = button == steer_button      ? "@@mm_movejoydesired_steer@@"
                       : button == throttle_button ? "@@mm_movejoydesired_acc@@"
                                                   : "@@mm_movejoydesired_brake@@";
    if (ui::view_u* prompt = find_view(detection_prompt)) {
        set_view_value(prompt, text);
        prompt->set_visible(true);
    }
}

// May be called with no detection running: the keys are released only if one held them, and the
// prompt is hidden either way.
void controls_joy_hdl_u::end_detection()
{
    if (detect_view != 0)
        hold_page_keys(*this, false);
    detect_view = 0;
    if (ui::view_u* prompt = find_view(detection_prompt))
        prompt->set_visible(false);
}

void controls_joy_hdl_u::step(float dt)
{
    options_base_hdl_u::step(dt);
    if (detect_view == 0)
        return;
    const int32_t joystick = input_joystick_map();
    // The mapping is read again each frame because the joystick can go away during a detection;
    // the axis variable then keeps its old value.
    if (joystick < 0 || uint32_t(joystick) >= input_joystick_trigger_count) {
        end_detection();
        return;
    }
    const input_trigger_t& row = input_trigger(TRIGGER_JS1 + uint32_t(joystick));
    for (uint32_t i = 0; i < input_joystick_axis_count; ++i) {
        // The negated comparison also skips a reading that is not a number. If several axes pass
        // the threshold in one frame, the lowest index wins.
        if (!(std::fabs(row.joystick.axes[i] - axis_baseline[i]) > detection_travel))
            continue;
        set_option_cvar_int(axis_variable(detect_view), int32_t(i));
        // Steering has no part in whether throttle and brake share an axis.
        if (detect_view != steer_button)
            update_axis_combine();
        refresh();
        reload_player_controls();
        // Comes last because it clears detect_view, which the lines above still need to find the
        // variable.
        end_detection();
        return;
    }
}

void controls_joy_hdl_u::restore_defaults()
{
    for (const char* name : {"g_joy_ff_gain", "g_joy_axis_steer_sens", "g_steering_func_param", "g_joy_axis_steer_dz",
                             "g_joy_axis_throttle_dz", "g_joy_axis_brake_dz", "g_joy_axis_steer",
                             "g_joy_axis_throttle", "g_joy_axis_brake", "g_joy_axis_ff"})
        set_option_default(name);
    // Resetting the variables does not move the widgets, so they are read back here.
    refresh();
    if (ui::view_u* prompt = find_view(detection_prompt))
        prompt->set_visible(false);
}

bool controls_joy_hdl_u::on_event(ui::view_u* sender, int32_t code, const void* parameter)
{
    // Tested before anything else: during a detection escape unbinds the waiting axis and ends the
    // detection, and the event is consumed.
    if (detect_view != 0 && code == ui::UI_MSG_KEY_DOWN && parameter &&
        static_cast<const ui::ui_key_message_t*>(parameter)->key == joy_key_escape) {
        set_option_cvar_int(axis_variable(detect_view), no_axis);
        refresh();
        reload_player_controls();
        end_detection();
        return true;
    }
    if (code != ui::UI_MSG_CLICKED || !sender)
        return false;
    if (sender->id == force_feedback_toggle) {
        play_click_sound();
        // The message carries the toggle's new state as a bool; without a parameter the setting
        // goes off.
        set_cvar_flag("g_joy_axis_ff", parameter && *static_cast<const bool*>(parameter));
        reload_player_controls();
        return true;
    }
    if (const char* variable = joy_slider_variable(sender->id)) {
        // The position comes from the message if it carries one, otherwise from the slider itself.
        int32_t position = 0;
        if (parameter)
            position = *static_cast<const int32_t*>(parameter);
        else if (const auto* slider = dynamic_cast<const ui::slider_u*>(sender))
            position = slider->get_value();
        char text[32];
        // Position 35 is stored as "0.35"; the six digits of %g hide the rounding error of the
        // float product.
        std::snprintf(text, sizeof text, "%g", double(float(position) * 0.01f));
        set_option_cvar(variable, text);
        reload_player_controls();
        return true;
    }
    switch (sender->id) {
    case steer_button:
    case throttle_button:
    case brake_button:
        begin_axis_detection(sender->id);
        return true;
    case keyboard_button:
        // Without an options handler nothing opens, but the click still counts as handled.
        if (options_menu_hdl_u* options = find_options_handler())
            options->show_keyboard_page();
        return true;
    case defaults_button:
        play_click_sound();
        restore_defaults();
        return true;
    default:
        return false;
    }
}

}  // namespace zarel
