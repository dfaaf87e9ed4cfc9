// Game controllers of the DirectInput stand-in: SDL joysticks, or SDL game
// controllers with their standard layout where SDL knows one. Axes are scaled
// into the range the caller sets, with the dead zone applied here; hats turn
// into hundredths of a degree; force feedback goes to the controller's
// actuator. A controller's instance identifier is a hash of its SDL device
// path (of its model, name and place among its likes when it has no path),
// so that it stays the same from run to run and across a re-plug; its
// product identifier is SDL's joystick GUID. An unplugged controller reports
// nothing more; the root object counts controllers coming and going.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/force_feedback.h"
#include "platform/sdl_input_devices.h"

namespace zarel {

namespace {

using namespace dinput;

constexpr uint32_t full_dead_zone = 10000;
constexpr int32_t hat_centred = -1;

constinit force_feedback_factory_t* test_factory = nullptr;

// FNV-1a over the text, from two starting points: sixteen bytes.
guid_t guid_from_hash(const std::string& text)
{
    uint64_t halves[2] = {0xcbf29ce484222325ull, 0x84222325cbf29ce4ull};
    for (uint64_t& h : halves)
        for (unsigned char c : text)
            h = (h ^ c) * 0x100000001b3ull;
    guid_t guid;
    guid.data1 = uint32_t(halves[0] >> 32);
    guid.data2 = uint16_t(halves[0] >> 16);
    guid.data3 = uint16_t(halves[0]);
    for (int i = 0; i < 8; ++i)
        guid.data4[i] = uint8_t(halves[1] >> (56 - 8 * i));
    return guid;
}

guid_t guid_from_sdl(const SDL_JoystickGUID& sdl)
{
    const uint8_t* b = sdl.data;
    guid_t guid;
    guid.data1 = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    guid.data2 = uint16_t(b[4] | b[5] << 8);
    guid.data3 = uint16_t(b[6] | b[7] << 8);
    std::memcpy(guid.data4, b + 8, 8);
    return guid;
}

std::string device_path(int device_index)
{
    const char* path = SDL_JoystickPathForIndex(device_index);
    return path ? path : "";
}

// What tells a controller without a device path (a virtual one) apart:
// its model and name, and how many such controllers come before it. SDL's
// instance number would do for one run only, and changes with every
// plug-in, so a re-plugged wheel would be a stranger to the player's
// setting and to the dead zones remembered for it.
std::string model_and_name(int device_index)
{
    char guid[33] = {};
    SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(device_index), guid, sizeof guid);
    const char* name = SDL_JoystickNameForIndex(device_index);
    return std::string(guid) + "#" + (name ? name : "");
}

std::string identity_source(int device_index)
{
    if (std::string path = device_path(device_index); !path.empty())
        return "path:" + path;
    const std::string own = model_and_name(device_index);
    int earlier = 0;
    for (int i = 0; i < device_index; ++i)
        if (device_path(i).empty() && model_and_name(i) == own)
            ++earlier;
    return "model:" + own + "#" + std::to_string(earlier);
}

int32_t hat_position(uint8_t hat)
{
    switch (hat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return hat_centred;
    }
}

struct axis_object_t {
    axis_kind_t kind = AXIS_X;
    uint32_t slot = 0;  // in the joystick format
    int source = 0;     // SDL's joystick or game-controller axis
    bool one_sided = false;  // a trigger: rest at the centre, pressed towards the maximum
    std::string name;
    int32_t minimum = 0;
    int32_t maximum = 65535;
    uint32_t dead_zone = 0;
    int32_t raw = 0;
    int64_t reported = 0;  // the value the last item gave
};

// Raw joystick axes in SDL's order take the slots in format order.
constexpr struct {
    axis_kind_t kind;
    const char* name;
} joystick_axes[joystick_axis_slots] = {
    {AXIS_X, "X Axis"},           {AXIS_Y, "Y Axis"},           {AXIS_Z, "Z Axis"},
    {AXIS_ROTATION_X, "X Rotation"}, {AXIS_ROTATION_Y, "Y Rotation"}, {AXIS_ROTATION_Z, "Z Rotation"},
    {AXIS_SLIDER, "Slider"},      {AXIS_SLIDER, "Slider 2"},
};

// A game controller's axes in the order of its standard layout.
constexpr struct {
    SDL_GameControllerAxis source;
    axis_kind_t kind;
    uint32_t slot;
    bool one_sided;
    const char* name;
} controller_axes[] = {
    {SDL_CONTROLLER_AXIS_LEFTX, AXIS_X, 0, false, "Left Stick X"},
    {SDL_CONTROLLER_AXIS_LEFTY, AXIS_Y, 1, false, "Left Stick Y"},
    {SDL_CONTROLLER_AXIS_TRIGGERLEFT, AXIS_Z, 2, true, "Left Trigger"},
    {SDL_CONTROLLER_AXIS_RIGHTX, AXIS_ROTATION_X, 3, false, "Right Stick X"},
    {SDL_CONTROLLER_AXIS_RIGHTY, AXIS_ROTATION_Y, 4, false, "Right Stick Y"},
    {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, AXIS_ROTATION_Z, 5, true, "Right Trigger"},
};

// The directional pad of a game controller is its hat; its other buttons
// keep SDL's order.
constexpr int controller_button_count = SDL_CONTROLLER_BUTTON_MAX - 4;

int controller_button_number(int button)
{
    if (button < SDL_CONTROLLER_BUTTON_DPAD_UP)
        return button;
    if (button > SDL_CONTROLLER_BUTTON_DPAD_RIGHT)
        return button - 4;
    return -1;
}

class sdl_effect_t : public effect_t {
public:
    sdl_effect_t(std::shared_ptr<force_feedback_device_t> actuator, int32_t handle, const bool* acquired)
        : actuator_(std::move(actuator)), handle_(handle), acquired_(acquired)
    {
    }
    ~sdl_effect_t() override { actuator_->destroy(handle_); }

    // Only the fields named as changed are taken; the actuator gets the
    // whole record as it now stands.
    result_t set_parameters(const effect_parameters_t& p, uint32_t changes) override
    {
        effect_parameters_t merged = current_;
        if (changes & change_duration)
            merged.duration = p.duration;
        if (changes & change_gain)
            merged.gain = p.gain;
        if (changes & change_trigger_button)
            merged.trigger_button = p.trigger_button;
        if (changes & change_axes) {
            if (p.axis_count > 2)
                return error_invalid_parameter;
            merged.axis_count = p.axis_count;
            std::memcpy(merged.axes, p.axes, sizeof merged.axes);
        }
        if (changes & change_direction)
            std::memcpy(merged.direction, p.direction, sizeof merged.direction);
        if (changes & change_type_specific) {
            merged.has_type_specific = p.has_type_specific;
            merged.constant = p.constant;
            merged.ramp = p.ramp;
            merged.periodic = p.periodic;
            merged.condition = p.condition;
        }
        if (!actuator_->update(handle_, merged, changes))
            return error_failed;
        current_ = merged;
        return result_ok;
    }

    // Effects play only on a controller that is acquired.
    result_t start(uint32_t iterations, bool solo) override
    {
        if (!*acquired_)
            return error_not_acquired;
        if (solo)
            actuator_->stop_all();
        return actuator_->start(handle_, iterations) ? result_ok : error_failed;
    }

    result_t stop() override { return actuator_->stop(handle_) ? result_ok : error_failed; }

    result_t status(uint32_t& flags) override
    {
        flags = actuator_->playing(handle_) ? effect_status_playing : 0;
        return result_ok;
    }

private:
    std::shared_ptr<force_feedback_device_t> actuator_;
    int32_t handle_;
    // The controller's acquisition flag; the controller outlives its effects.
    const bool* acquired_;
    effect_parameters_t current_;
};

class sdl_joystick_t : public sdl_input_device_t {
public:
    sdl_joystick_t(int device_index, SDL_Joystick* joystick, SDL_GameController* controller)
        : sdl_input_device_t(FORMAT_JOYSTICK), joystick_(joystick), controller_(controller),
          id_(SDL_JoystickInstanceID(joystick)), info_(sdl_joystick_instance(device_index))
    {
        if (controller_) {
            for (const auto& a : controller_axes) {
                if (!SDL_GameControllerHasAxis(controller_, a.source))
                    continue;
                axis_object_t axis;
                axis.kind = a.kind;
                axis.slot = a.slot;
                axis.source = a.source;
                axis.one_sided = a.one_sided;
                axis.name = a.name;
                axes_.push_back(axis);
            }
            buttons_ = controller_button_count;
            hats_ = 1;
        } else {
            int count = SDL_JoystickNumAxes(joystick_);
            for (int i = 0; i < count && uint32_t(i) < joystick_axis_slots; ++i) {
                axis_object_t axis;
                axis.kind = joystick_axes[i].kind;
                axis.slot = uint32_t(i);
                axis.source = i;
                axis.name = joystick_axes[i].name;
                axes_.push_back(axis);
            }
            buttons_ = uint32_t(std::max(0, std::min(SDL_JoystickNumButtons(joystick_), int(joystick_button_count))));
            hats_ = uint32_t(std::max(0, std::min(SDL_JoystickNumHats(joystick_), int(joystick_hat_count))));
        }
        for (axis_object_t& axis : axes_)
            axis.raw = controller_ ? SDL_GameControllerGetAxis(controller_, SDL_GameControllerAxis(axis.source))
                                   : SDL_JoystickGetAxis(joystick_, axis.source);
        if (test_factory && *test_factory)
            actuator_ = (*test_factory)(info_.product_name);
        else
            actuator_ = make_sdl_force_feedback(device_index, joystick_);
    }

    ~sdl_joystick_t() override
    {
        if (actuator_ && acquired_flag_)
            actuator_->stop_all();
        actuator_.reset();
        if (controller_)
            SDL_GameControllerClose(controller_);
        else
            SDL_JoystickClose(joystick_);
    }

    result_t capabilities(device_caps_t& caps) override
    {
        caps = device_caps_t();
        caps.axes = uint32_t(axes_.size());
        caps.buttons = buttons_;
        caps.hats = hats_;
        caps.force_feedback = actuator_ != nullptr;
        return result_ok;
    }

    result_t instance(device_instance_t& info) override
    {
        info = info_;
        return result_ok;
    }

    result_t enumerate_axes(const std::function<bool(const device_object_t&)>& visit) override
    {
        for (size_t i = 0; i < axes_.size(); ++i) {
            device_object_t object;
            object.kind = axes_[i].kind;
            object.id = uint32_t(i);
            object.offset = joystick_axis_offset(axes_[i].slot);
            // Force acts along the first two axes of a controller that has any.
            object.actuator = actuator_ && (axes_[i].kind == AXIS_X || axes_[i].kind == AXIS_Y);
            object.name = axes_[i].name;
            if (!visit(object))
                break;
        }
        return result_ok;
    }

    result_t set_range(uint32_t object_id, int32_t minimum, int32_t maximum) override
    {
        if (object_id >= axes_.size() || minimum >= maximum)
            return error_invalid_parameter;
        axis_object_t& axis = axes_[object_id];
        axis.minimum = minimum;
        axis.maximum = maximum;
        axis.reported = scaled(axis);
        return result_ok;
    }

    result_t set_dead_zone(uint32_t object_id, uint32_t dead_zone) override
    {
        if (object_id >= axes_.size() || dead_zone > full_dead_zone)
            return error_invalid_parameter;
        axes_[object_id].dead_zone = dead_zone;
        axes_[object_id].reported = scaled(axes_[object_id]);
        return result_ok;
    }

    result_t get_dead_zone(uint32_t object_id, uint32_t& dead_zone) override
    {
        if (object_id >= axes_.size())
            return error_invalid_parameter;
        dead_zone = axes_[object_id].dead_zone;
        return result_ok;
    }

    result_t set_auto_centre(bool on) override
    {
        // Nothing to centre without an actuator.
        if (!actuator_)
            return result_ok;
        return actuator_->set_auto_centre(on) ? result_ok : error_failed;
    }

    result_t set_absolute_axes() override { return result_ok; }

    result_t enumerate_effects(const std::function<bool(effect_kind_t)>& visit) override
    {
        if (!actuator_)
            return result_ok;
        uint32_t kinds = actuator_->effect_kinds();
        for (uint32_t k = 0; k < EFFECT_KIND_COUNT; ++k)
            if ((kinds & (1u << k)) && !visit(effect_kind_t(k)))
                break;
        return result_ok;
    }

    result_t create_effect(effect_kind_t kind, std::unique_ptr<effect_t>& out) override
    {
        out.reset();
        if (!actuator_)
            return error_unsupported;
        if (kind >= EFFECT_KIND_COUNT || !(actuator_->effect_kinds() & (1u << kind)))
            return error_unsupported;
        int32_t handle = actuator_->create(kind);
        if (handle < 0)
            return error_failed;
        out = std::make_unique<sdl_effect_t>(actuator_, handle, &acquired_flag_);
        return result_ok;
    }

    bool is_joystick(SDL_JoystickID id) const override { return id == id_; }

    void feed(const SDL_Event& event) override
    {
        switch (event.type) {
        case SDL_JOYAXISMOTION:
            if (!controller_ && event.jaxis.which == id_)
                move_axis_from_source(event.jaxis.axis, event.jaxis.value, event.jaxis.timestamp);
            break;
        case SDL_CONTROLLERAXISMOTION:
            if (controller_ && event.caxis.which == id_)
                move_axis_from_source(event.caxis.axis, event.caxis.value, event.caxis.timestamp);
            break;
        case SDL_JOYBUTTONDOWN:
        case SDL_JOYBUTTONUP:
            if (!controller_ && event.jbutton.which == id_ && event.jbutton.button < buttons_)
                push_item(joystick_button_offset(event.jbutton.button),
                          event.type == SDL_JOYBUTTONDOWN ? pressed_data : 0, event.jbutton.timestamp);
            break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            if (controller_ && event.cbutton.which == id_)
                controller_button(event.cbutton.button, event.type == SDL_CONTROLLERBUTTONDOWN, event.cbutton.timestamp);
            break;
        case SDL_JOYHATMOTION:
            if (!controller_ && event.jhat.which == id_ && event.jhat.hat < hats_)
                push_item(joystick_hat_offset(event.jhat.hat), uint32_t(hat_position(event.jhat.value)),
                          event.jhat.timestamp);
            break;
        case SDL_JOYDEVICEREMOVED:
            if (event.jdevice.which == id_)
                detach();
            break;
        default:
            break;
        }
    }

protected:
    void acquisition_changed(bool acquired) override
    {
        acquired_flag_ = acquired;
        if (!acquired && actuator_)
            actuator_->stop_all();
        // The buffer reports changes from the state at this moment on.
        for (axis_object_t& axis : axes_)
            axis.reported = scaled(axis);
    }

private:
    // The raw value, with the dead zone taken out around the rest position
    // and the rest stretched over the remaining travel, scaled to the range.
    static int64_t scaled(const axis_object_t& axis)
    {
        double v = axis.raw >= 0 ? double(axis.raw) / 32767.0 : double(axis.raw) / 32768.0;
        v = std::fmax(-1.0, std::fmin(1.0, v));
        const double zone = double(axis.dead_zone) / double(full_dead_zone);
        const double size = std::fabs(v);
        v = size <= zone || zone >= 1.0 ? 0.0 : std::copysign((size - zone) / (1.0 - zone), v);
        const double centre = (double(axis.minimum) + double(axis.maximum)) / 2.0;
        const double half = (double(axis.maximum) - double(axis.minimum)) / 2.0;
        if (axis.one_sided)
            return int64_t(std::lround(centre + std::fmax(v, 0.0) * half));
        return int64_t(std::lround(centre + v * half));
    }

    // An item only when the value read changes.
    void move_axis_from_source(int source, int16_t raw, uint32_t time)
    {
        for (axis_object_t& axis : axes_) {
            if (axis.source != source)
                continue;
            axis.raw = raw;
            int64_t value = scaled(axis);
            if (value == axis.reported || !acquired())
                return;
            axis.reported = value;
            push_item(joystick_axis_offset(axis.slot), uint32_t(int32_t(value)), time);
            return;
        }
    }

    void controller_button(int button, bool down, uint32_t time)
    {
        int number = controller_button_number(button);
        if (number >= 0) {
            push_item(joystick_button_offset(uint32_t(number)), down ? pressed_data : 0, time);
            return;
        }
        uint8_t bit = button == SDL_CONTROLLER_BUTTON_DPAD_UP     ? SDL_HAT_UP
                      : button == SDL_CONTROLLER_BUTTON_DPAD_DOWN ? SDL_HAT_DOWN
                      : button == SDL_CONTROLLER_BUTTON_DPAD_LEFT ? SDL_HAT_LEFT
                                                                  : SDL_HAT_RIGHT;
        pad_ = uint8_t(down ? pad_ | bit : pad_ & ~bit);
        push_item(joystick_hat_offset(0), uint32_t(hat_position(pad_)), time);
    }

    SDL_Joystick* joystick_;
    SDL_GameController* controller_;
    SDL_JoystickID id_;
    device_instance_t info_;
    std::vector<axis_object_t> axes_;
    uint32_t buttons_ = 0;
    uint32_t hats_ = 0;
    uint8_t pad_ = SDL_HAT_CENTERED;
    bool acquired_flag_ = false;
    std::shared_ptr<force_feedback_device_t> actuator_;
};

}  // namespace

void set_force_feedback_factory(force_feedback_factory_t factory)
{
    static force_feedback_factory_t installed;
    installed = std::move(factory);
    test_factory = installed ? &installed : nullptr;
}

dinput::device_instance_t sdl_joystick_instance(int device_index)
{
    device_instance_t info;
    info.instance = guid_from_hash(identity_source(device_index));
    info.product = guid_from_sdl(SDL_JoystickGetDeviceGUID(device_index));
    const char* name = SDL_IsGameController(device_index) ? SDL_GameControllerNameForIndex(device_index)
                                                          : SDL_JoystickNameForIndex(device_index);
    info.instance_name = info.product_name = name ? name : "";
    return info;
}

std::unique_ptr<sdl_input_device_t> make_sdl_joystick(int device_index)
{
    if (SDL_IsGameController(device_index)) {
        if (SDL_GameController* controller = SDL_GameControllerOpen(device_index))
            return std::make_unique<sdl_joystick_t>(device_index, SDL_GameControllerGetJoystick(controller), controller);
    }
    SDL_Joystick* joystick = SDL_JoystickOpen(device_index);
    if (!joystick)
        return nullptr;
    return std::make_unique<sdl_joystick_t>(device_index, joystick, nullptr);
}

}  // namespace zarel
