// The input device "di8": keyboard, mouse and every game controller read
// through DirectInput 8 (our stand-in on SDL2), turned into input events;
// force-feedback effects, the joystick queries of the option screens and the
// head tracker.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "input/input_device.h"
#include "platform/direct_input.h"

namespace zarel {

class head_tracker_t;
class vprocess;

struct di_joystick_axis_t {
    uint32_t offset = 0;  // in the joystick state: axis i at 4·i
    dinput::axis_kind_t type = dinput::AXIS_X;
    uint32_t object_id = 0;
    bool present = false;
    bool actuator = false;
    std::string name = "Unknown axis";
    float dead_zone = 1.0f;  // remembered for the next set-up
};

struct di_joystick_effect_t {
    std::unique_ptr<dinput::effect_t> effect;
    int32_t type = 0;  // 0: a free slot
    input_effect_params_t parameters;
    bool is_new = false;  // until its first parameters
};

struct di_joystick_record_t {
    static constexpr uint32_t axis_count = 7;
    static constexpr uint32_t effect_slots = 64;

    std::unique_ptr<dinput::device_t> device;  // none when its set-up failed
    std::string product_name;
    dinput::device_caps_t caps;
    dinput::device_instance_t instance;
    uint32_t force_feedback_axes = 0;
    di_joystick_axis_t axes[axis_count];
    bool force_feedback = false;
    uint32_t force_feedback_caps = 0;  // 2 constant, 4 ramp, 8 periodic, 16 condition
    di_joystick_effect_t effects[effect_slots];
};

// Modifier flag bits.
constexpr uint32_t di8_left_shift = 1;
constexpr uint32_t di8_right_shift = 2;
constexpr uint32_t di8_left_alt = 4;
constexpr uint32_t di8_right_alt = 8;
constexpr uint32_t di8_left_ctrl = 16;
constexpr uint32_t di8_right_ctrl = 32;

class di8_device_t : public input_device_t {
public:
    // The guard the device holds as a dependant while it runs (none in tests).
    explicit di8_device_t(vprocess* guard = nullptr);
    ~di8_device_t() override;

    bool detect() override;
    bool init() override;
    void shutdown() override;
    void suspend() override;
    void resume() override;

    void set_active(bool active) override;
    void poll() override;

    int32_t create_effect(int32_t joystick, int32_t type) override;
    void release_effect(int32_t joystick, int32_t slot) override;
    bool set_effect_parameters(int32_t joystick, int32_t slot, const input_effect_params_t& parameters) override;
    bool start_effect(int32_t joystick, int32_t slot, uint32_t iterations, bool solo) override;
    bool stop_effect(int32_t joystick, int32_t slot) override;
    bool effect_playing(int32_t joystick, int32_t slot) override;

    int32_t find_joystick(const char* identity, bool allow_product_match) override;
    bool joystick_identity(std::string& out, int32_t joystick) override;
    bool joystick_name(std::string& out, int32_t joystick) override;
    bool axis_name(std::string& out, int32_t joystick, int32_t axis) override;
    uint32_t joystick_count() override { return uint32_t(joysticks_.size()); }
    uint32_t joystick_generation() override { return joystick_generation_; }
    bool set_dead_zone(int32_t joystick, float value, int32_t axis, bool remember) override;
    float get_dead_zone(int32_t joystick, int32_t axis) override;
    uint32_t force_feedback_caps(int32_t joystick) override;

    bool start_head_tracker(uint32_t developer_id) override;
    bool head_tracker_present() override { return head_tracker_ != nullptr; }
    bool head_tracker_live() override;
    float head_tracker_axis(uint32_t index) override;
    bool resume_head_tracking() override;
    bool pause_head_tracking() override;

    uint32_t modifiers() const { return modifiers_; }
    bool active() const { return active_; }

private:
    void set_up_mouse(native_window_t* window);
    void set_up_keyboard(native_window_t* window);
    void set_up_joysticks(native_window_t* window);
    void remember_dead_zones();
    void set_up_joystick(di_joystick_record_t& record, native_window_t* window);
    void poll_keyboard();
    void poll_mouse();
    void poll_joystick(uint32_t index, di_joystick_record_t& record);
    bool acquire_keyboard();
    void release_joystick(di_joystick_record_t& record);
    di_joystick_record_t* joystick_with_device(int32_t joystick);
    di_joystick_effect_t* effect_slot(int32_t joystick, int32_t slot);

    vprocess* guard_;
    std::unique_ptr<dinput::direct_input_t> direct_input_;
    std::unique_ptr<dinput::device_t> keyboard_;
    std::unique_ptr<dinput::device_t> mouse_;
    std::vector<std::unique_ptr<di_joystick_record_t>> joysticks_;
    // Dead zones by joystick identity, kept for as long as the device lives:
    // a controller pulled out and plugged in again keeps its own.
    struct remembered_dead_zones_t {
        std::string identity;
        float values[di_joystick_record_t::axis_count];
    };
    std::vector<remembered_dead_zones_t> remembered_dead_zones_;
    uint32_t joystick_generation_ = 0;
    // The root object's count of controllers coming and going, as read at
    // the last set-up.
    uint32_t controller_changes_ = 0;
    uint32_t modifiers_ = 0;
    bool active_ = false;
    bool holds_guard_ = false;
    std::unique_ptr<head_tracker_t> head_tracker_;
};

// The 69-character identity text of a joystick instance: its instance and
// product identifiers, joined by "|".
std::string di8_joystick_identity(const dinput::device_instance_t& instance);
// The character a key index gives (0 for none), by the US layout.
char di8_key_character(uint32_t index, bool shifted);

}  // namespace zarel
