// The devices of the DirectInput stand-in on SDL2: what keyboard, mouse and
// game controllers share (format, cooperation with a window, acquisition,
// the buffer the pump fills) and how each is made. Only src/platform/
// includes this.
#pragma once

#include <SDL.h>

#include <deque>
#include <memory>

#include "platform/direct_input.h"

namespace zarel {

class force_feedback_device_t;

// SDL's joystick, game-controller and haptic subsystems stay up while any
// user (the root object, a device, an actuator) holds them.
void sdl_input_subsystems_hold();
void sdl_input_subsystems_release();
// Whether SDL's haptic subsystem came up with the others.
bool sdl_haptic_available();

class sdl_input_device_t : public dinput::device_t {
public:
    ~sdl_input_device_t() override;

    dinput::result_t set_data_format(dinput::data_format_t format) override;
    dinput::result_t set_cooperative_level(native_window_t* window, uint32_t flags) override;
    dinput::result_t set_buffer_size(uint32_t items) override;
    dinput::result_t acquire() override;
    dinput::result_t unacquire() override;
    dinput::result_t poll() override;
    dinput::result_t read_buffered(dinput::buffered_item_t* items, uint32_t& count) override;

    dinput::result_t enumerate_axes(const std::function<bool(const dinput::device_object_t&)>&) override;
    dinput::result_t set_range(uint32_t, int32_t, int32_t) override;
    dinput::result_t set_dead_zone(uint32_t, uint32_t) override;
    dinput::result_t get_dead_zone(uint32_t, uint32_t&) override;
    dinput::result_t set_auto_centre(bool) override;
    dinput::result_t set_absolute_axes() override;
    dinput::result_t enumerate_effects(const std::function<bool(dinput::effect_kind_t)>&) override;
    dinput::result_t create_effect(dinput::effect_kind_t, std::unique_ptr<dinput::effect_t>&) override;

    // The pump's events, every one of them; a device takes its own.
    virtual void feed(const SDL_Event& event) = 0;
    // Whether it is the game controller SDL knows by that instance number.
    virtual bool is_joystick(SDL_JoystickID) const { return false; }
    void window_event(const SDL_WindowEvent& event);
    void forget_window(native_window_t* window);

protected:
    explicit sdl_input_device_t(dinput::data_format_t format);

    bool acquired() const { return acquired_; }
    void push_item(uint32_t offset, uint32_t data, uint32_t time);
    // Acquired or given up: the mouse switches SDL's relative mode, a
    // controller stops its effects.
    virtual void acquisition_changed(bool acquired) {}
    // A controller that was unplugged is gone for good.
    void detach();

private:
    void lose();

    dinput::data_format_t accepted_format_;
    bool format_set_ = false;
    native_window_t* window_ = nullptr;
    uint32_t cooperation_ = dinput::cooperate_non_exclusive | dinput::cooperate_background;
    uint32_t buffer_size_ = 0;
    bool acquired_ = false;
    bool lost_ = false;
    bool detached_ = false;
    bool overflowed_ = false;
    uint32_t sequence_ = 0;
    std::deque<dinput::buffered_item_t> items_;
};

std::unique_ptr<sdl_input_device_t> make_sdl_keyboard();
std::unique_ptr<sdl_input_device_t> make_sdl_mouse();
// The controller at SDL's device index; null when SDL cannot open it.
std::unique_ptr<sdl_input_device_t> make_sdl_joystick(int device_index);
// What a controller at SDL's device index is, as enumeration shows it.
dinput::device_instance_t sdl_joystick_instance(int device_index);

// SDL's own actuator for an open joystick: its haptic device, else its
// rumble motors, else none.
std::unique_ptr<force_feedback_device_t> make_sdl_force_feedback(int device_index, SDL_Joystick* joystick);

}  // namespace zarel
