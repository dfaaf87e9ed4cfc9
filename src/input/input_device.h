// The input device interface: what the input manager asks of the device
// that reads the keyboard, mouse and game controllers. Every operation has a
// harmless answer here, so a device overrides only what it can do.
#pragma once

#include <cstdint>
#include <string>

#include "system/hw_device.h"

namespace zarel {

// Ten words of effect parameters, laid out per effect type by the device.
struct input_effect_params_t {
    uint32_t words[10] = {};
};

class input_device_t : public hw_device_t {
public:
    explicit input_device_t(const char* device_name) : hw_device_t(HW_DEVICE_INPUT, device_name) {}

    virtual void set_active(bool) {}
    // Appends the input gathered since the last poll to the event queue.
    virtual void poll() {}

    // Joysticks are numbered in the device's order; effect slots per joystick.
    virtual int32_t create_effect(int32_t /*joystick*/, int32_t /*type*/) { return -1; }
    virtual void release_effect(int32_t /*joystick*/, int32_t /*slot*/) {}
    virtual bool set_effect_parameters(int32_t /*joystick*/, int32_t /*slot*/, const input_effect_params_t&)
    {
        return false;
    }
    // Zero iterations play until stopped.
    virtual bool start_effect(int32_t /*joystick*/, int32_t /*slot*/, uint32_t /*iterations*/, bool /*solo*/)
    {
        return false;
    }
    virtual bool stop_effect(int32_t /*joystick*/, int32_t /*slot*/) { return false; }
    virtual bool effect_playing(int32_t /*joystick*/, int32_t /*slot*/) { return false; }

    virtual int32_t find_joystick(const char* /*identity*/, bool /*allow_product_match*/) { return -1; }
    virtual bool joystick_identity(std::string& out, int32_t /*joystick*/)
    {
        out.clear();
        return false;
    }
    virtual bool joystick_name(std::string& /*out*/, int32_t /*joystick*/) { return false; }
    virtual bool axis_name(std::string& /*out*/, int32_t /*joystick*/, int32_t /*axis*/) { return false; }
    virtual uint32_t joystick_count() { return 0; }
    // Grows each time the device sets its joysticks up (a controller came or
    // went, a resume): joystick numbers of an earlier set-up mean nothing.
    virtual uint32_t joystick_generation() { return 0; }
    // Value 0..1; axis -1 stands for every axis; remember keeps the value for
    // the next set-up of the joystick.
    virtual bool set_dead_zone(int32_t /*joystick*/, float /*value*/, int32_t /*axis*/, bool /*remember*/)
    {
        return false;
    }
    virtual float get_dead_zone(int32_t /*joystick*/, int32_t /*axis*/) { return -1.0f; }
    // Bits: 2 constant force, 4 ramp, 8 periodic, 16 condition.
    virtual uint32_t force_feedback_caps(int32_t /*joystick*/) { return 0; }

    virtual bool start_head_tracker(uint32_t /*developer_id*/) { return false; }
    virtual bool head_tracker_present() { return false; }
    virtual bool head_tracker_live() { return false; }
    virtual float head_tracker_axis(uint32_t /*index*/) { return 0.0f; }
    virtual bool resume_head_tracking() { return false; }
    virtual bool pause_head_tracking() { return false; }
};

}  // namespace zarel
