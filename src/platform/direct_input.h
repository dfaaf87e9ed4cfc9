// The input-device interface our DirectInput 8 stand-in offers: a root
// object made by the "DirectInput8Create" export of the built-in library
// "dinput8.dll", which opens the system keyboard, the system mouse and the
// attached game controllers as devices with buffered data, axis objects and
// force-feedback effects. Calls answer result codes (negative on failure) so
// that their callers can log them. Nothing here names SDL.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zarel {

struct native_window_t;

namespace dinput {

using result_t = int32_t;

constexpr result_t result_ok = 0;
// Success, but the device's buffer was full and later items were dropped.
constexpr result_t result_buffer_overflow = 1;
constexpr result_t error_failed = int32_t(0x8A510001u);
constexpr result_t error_invalid_parameter = int32_t(0x8A510002u);
constexpr result_t error_not_acquired = int32_t(0x8A510003u);
// The device was taken away (focus lost, unplugged): acquire it again.
constexpr result_t error_input_lost = int32_t(0x8A510004u);
// A foreground level and a window without the focus.
constexpr result_t error_not_foreground = int32_t(0x8A510005u);
constexpr result_t error_unsupported = int32_t(0x8A510006u);
constexpr result_t error_no_interface = int32_t(0x8A510007u);
constexpr result_t error_bad_version = int32_t(0x8A510008u);
constexpr result_t error_not_attached = int32_t(0x8A510009u);
constexpr result_t error_not_found = int32_t(0x8A51000Au);

inline bool succeeded(result_t result) { return result >= 0; }

// Sixteen bytes; instances and products of devices are told apart by them.
struct guid_t {
    uint32_t data1 = 0;
    uint16_t data2 = 0;
    uint16_t data3 = 0;
    uint8_t data4[8] = {};
    bool operator==(const guid_t&) const = default;
};

// The one interface the entry point makes, and the version it speaks.
constexpr uint32_t interface_version = 0x0800;
extern const guid_t interface_id;

// The entry point's shape: module, version, interface id, out pointer to a
// direct_input_t (the caller deletes it), aggregation (must be null).
result_t create_direct_input(void* module, uint32_t version, const void* wanted_interface, void** out, void* outer);
// Offers "dinput8.dll" with "DirectInput8Create" to the library loader.
// Done once at start-up, before the entry points are resolved.
bool register_direct_input_library();

enum data_format_t : uint32_t {
    FORMAT_KEYBOARD = 1,  // 256 keys; item offset = scan code, data bit 7 = pressed
    FORMAT_MOUSE = 2,     // relative axes and four buttons
    FORMAT_JOYSTICK = 3,  // absolute axes, hats and 128 buttons
};

// Cooperative-level flags.
constexpr uint32_t cooperate_exclusive = 1;
constexpr uint32_t cooperate_non_exclusive = 2;
constexpr uint32_t cooperate_foreground = 4;
constexpr uint32_t cooperate_background = 8;
constexpr uint32_t cooperate_no_windows_key = 16;

// Item offsets of the mouse format: the axes carry signed counts (the wheel
// 120 a notch), the buttons 0x80 while pressed.
constexpr uint32_t mouse_offset_x = 0;
constexpr uint32_t mouse_offset_y = 4;
constexpr uint32_t mouse_offset_wheel = 8;
constexpr uint32_t mouse_offset_button = 12;  // + button 0-3: left, right, middle, fourth
constexpr uint32_t mouse_button_count = 4;

// Item offsets of the joystick format: axis slot i at 4·i (X, Y, Z, X
// rotation, Y rotation, Z rotation, two sliders), then four hats (hundredths
// of a degree clockwise from up, -1 centred), then the buttons.
constexpr uint32_t joystick_axis_slots = 8;
constexpr uint32_t joystick_hat_count = 4;
constexpr uint32_t joystick_button_count = 128;
constexpr uint32_t joystick_axis_offset(uint32_t slot) { return 4 * slot; }
constexpr uint32_t joystick_hat_offset(uint32_t hat) { return 32 + 4 * hat; }
constexpr uint32_t joystick_button_offset(uint32_t button) { return 48 + button; }
constexpr uint32_t pressed_data = 0x80;

enum axis_kind_t : uint32_t {
    AXIS_X = 0,
    AXIS_Y = 1,
    AXIS_Z = 2,
    AXIS_ROTATION_X = 3,
    AXIS_ROTATION_Y = 4,
    AXIS_ROTATION_Z = 5,
    AXIS_SLIDER = 6,
};

struct device_instance_t {
    guid_t instance;  // this device, the same from run to run
    guid_t product;   // its model
    std::string instance_name;
    std::string product_name;
};

struct device_caps_t {
    uint32_t axes = 0;
    uint32_t buttons = 0;
    uint32_t hats = 0;
    bool force_feedback = false;
};

struct device_object_t {
    axis_kind_t kind = AXIS_X;
    uint32_t id = 0;      // for the per-object calls
    uint32_t offset = 0;  // of its items in the joystick format
    bool actuator = false;  // force feedback acts along it
    std::string name;
};

enum effect_kind_t : uint32_t {
    EFFECT_CONSTANT,
    EFFECT_RAMP,
    EFFECT_SQUARE,
    EFFECT_SINE,
    EFFECT_TRIANGLE,
    EFFECT_SAWTOOTH_UP,
    EFFECT_SAWTOOTH_DOWN,
    EFFECT_SPRING,
    EFFECT_DAMPER,
    EFFECT_INERTIA,
    EFFECT_FRICTION,
    EFFECT_KIND_COUNT,
};

constexpr bool is_periodic(effect_kind_t kind) { return kind >= EFFECT_SQUARE && kind <= EFFECT_SAWTOOTH_DOWN; }
constexpr bool is_condition(effect_kind_t kind) { return kind >= EFFECT_SPRING && kind <= EFFECT_FRICTION; }

// What an effect's parameter update may change.
constexpr uint32_t change_duration = 1;
constexpr uint32_t change_gain = 2;
constexpr uint32_t change_trigger_button = 4;
constexpr uint32_t change_axes = 8;
constexpr uint32_t change_direction = 16;
constexpr uint32_t change_envelope = 32;
constexpr uint32_t change_type_specific = 64;

// Magnitudes, coefficients and offsets run -10000..10000, saturations and
// the dead band 0..10000, the gain 0..10000; times are microseconds, the
// phase hundredths of a degree.
struct effect_parameters_t {
    int32_t direction[2] = {};  // Cartesian
    uint32_t duration = 0;      // 0: until stopped
    uint32_t gain = 10000;
    int32_t trigger_button = -1;  // none
    uint32_t sample_period = 0;
    uint32_t axis_count = 0;
    uint32_t axes[2] = {};  // object offsets
    bool has_type_specific = false;
    struct {
        int32_t magnitude = 0;
    } constant;
    struct {
        int32_t start = 0;
        int32_t end = 0;
    } ramp;
    struct {
        uint32_t magnitude = 0;
        int32_t offset = 0;
        uint32_t phase = 0;
        uint32_t period = 0;
    } periodic;
    struct {
        int32_t offset = 0;
        int32_t positive_coefficient = 0;
        int32_t negative_coefficient = 0;
        uint32_t positive_saturation = 0;
        uint32_t negative_saturation = 0;
        int32_t dead_band = 0;
    } condition;
};

constexpr uint32_t effect_status_playing = 1;
constexpr uint32_t infinite_iterations = 0xFFFFFFFFu;

class effect_t {
public:
    virtual ~effect_t() = default;
    virtual result_t set_parameters(const effect_parameters_t& parameters, uint32_t changes) = 0;
    // Solo: every other effect of the device stops first.
    virtual result_t start(uint32_t iterations, bool solo) = 0;
    virtual result_t stop() = 0;
    virtual result_t status(uint32_t& flags) = 0;
};

// Items as the buffered read hands them out, oldest first.
struct buffered_item_t {
    uint32_t offset = 0;
    uint32_t data = 0;
    uint32_t time = 0;  // milliseconds
    uint32_t sequence = 0;
};

class device_t {
public:
    virtual ~device_t() = default;
    virtual result_t set_data_format(data_format_t format) = 0;
    // A foreground level needs the window; it is acquired only while the
    // window has the focus and lost when the window loses it.
    virtual result_t set_cooperative_level(native_window_t* window, uint32_t flags) = 0;
    virtual result_t set_buffer_size(uint32_t items) = 0;
    virtual result_t acquire() = 0;
    virtual result_t unacquire() = 0;
    // Joysticks: brings the state up to date. Others answer at once.
    virtual result_t poll() = 0;
    // Takes up to count items off the buffer; count becomes the number taken.
    virtual result_t read_buffered(buffered_item_t* items, uint32_t& count) = 0;
    virtual result_t capabilities(device_caps_t& caps) = 0;
    virtual result_t instance(device_instance_t& info) = 0;

    // Joysticks only; the others answer error_unsupported.
    // Axis objects in the device's order; stops when the visitor says false.
    virtual result_t enumerate_axes(const std::function<bool(const device_object_t&)>& visit) = 0;
    virtual result_t set_range(uint32_t object_id, int32_t minimum, int32_t maximum) = 0;
    // 0..10000 of the range around its centre reads as the centre.
    virtual result_t set_dead_zone(uint32_t object_id, uint32_t dead_zone) = 0;
    virtual result_t get_dead_zone(uint32_t object_id, uint32_t& dead_zone) = 0;
    virtual result_t set_auto_centre(bool on) = 0;
    virtual result_t set_absolute_axes() = 0;
    virtual result_t enumerate_effects(const std::function<bool(effect_kind_t)>& visit) = 0;
    virtual result_t create_effect(effect_kind_t kind, std::unique_ptr<effect_t>& out) = 0;
};

enum device_class_t : uint32_t {
    CLASS_KEYBOARD = 1,
    CLASS_MOUSE = 2,
    CLASS_GAME_CONTROLLER = 4,
};

class direct_input_t {
public:
    virtual ~direct_input_t() = default;
    // The system keyboard or mouse.
    virtual result_t create_system_device(device_class_t which, std::unique_ptr<device_t>& out) = 0;
    // Attached devices of the class, in the system's order; stops when the
    // visitor says false.
    virtual result_t enumerate_devices(device_class_t which,
                                       const std::function<bool(const device_instance_t&)>& visit) = 0;
    virtual result_t create_device(const guid_t& instance, std::unique_ptr<device_t>& out) = 0;
    // Grows each time a game controller is plugged in or pulled out; a caller
    // that set its controllers up compares it with what it read then. (A
    // controller already open when its arrival is reported adds nothing.)
    virtual uint32_t controller_changes() = 0;
};

}  // namespace dinput

}  // namespace zarel
