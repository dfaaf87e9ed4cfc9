// SDL's actuators behind force_feedback_device_t: a controller's haptic
// device plays every effect kind SDL knows; a controller with rumble motors
// only turns the strength of the force it is asked for into a rumble.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/force_feedback.h"
#include "platform/sdl_input_devices.h"

namespace zarel {

namespace {

using namespace dinput;

// The value that stands for full strength in effect levels, saturations and gain alike.
constexpr int32_t full_scale = 10000;

// Applies the gain and then stretches the level to SDL's signed range. A value of 5000 at gain
// 5000 becomes 2500 and then 8191. The clamp is symmetric, so -10000 at full gain gives -32767,
// and larger requests stop there.
int16_t signed_level(int64_t value, uint32_t gain)
{
    int64_t scaled = value * int64_t(gain) / full_scale * 32767 / full_scale;
    return int16_t(std::clamp<int64_t>(scaled, -32767, 32767));
}

// Maps 0..10000 to 0..65535, so 5000 gives 32767. Negative values become 0 and values beyond full
// scale become 65535.
uint16_t unsigned_level(int64_t value)
{
    return uint16_t(std::clamp<int64_t>(value * 65535 / full_scale, 0, 65535));
}

// Zero means endless in the parameters, so it becomes SDL's infinite length. Any other duration
// lasts at least one millisecond: 400 microseconds would divide to 0 and is raised to 1, while
// 1500 gives 1.
uint32_t milliseconds(uint32_t microseconds)
{
    if (microseconds == 0)
        return SDL_HAPTIC_INFINITY;
    return std::max<uint32_t>(1, microseconds / 1000);
}

// Pairs an effect kind with SDL's bit for it. The same bit serves as the type field of an effect
// and as a flag in the capability mask.
struct haptic_kind_t {
    effect_kind_t kind;
    uint32_t sdl;
};

// SDL 2 plays no square wave.
constexpr haptic_kind_t haptic_kinds[] = {
    {EFFECT_CONSTANT, SDL_HAPTIC_CONSTANT},       {EFFECT_RAMP, SDL_HAPTIC_RAMP},
    {EFFECT_SINE, SDL_HAPTIC_SINE},               {EFFECT_TRIANGLE, SDL_HAPTIC_TRIANGLE},
    {EFFECT_SAWTOOTH_UP, SDL_HAPTIC_SAWTOOTHUP},  {EFFECT_SAWTOOTH_DOWN, SDL_HAPTIC_SAWTOOTHDOWN},
    {EFFECT_SPRING, SDL_HAPTIC_SPRING},           {EFFECT_DAMPER, SDL_HAPTIC_DAMPER},
    {EFFECT_INERTIA, SDL_HAPTIC_INERTIA},         {EFFECT_FRICTION, SDL_HAPTIC_FRICTION},
};

// Returns 0 for a kind missing from the table. As 0 matches no bit of a capability mask,
// sdl_haptic_t::create refuses such a kind.
uint32_t sdl_kind_of(effect_kind_t kind)
{
    for (const haptic_kind_t& k : haptic_kinds)
        if (k.kind == kind)
            return k.sdl;
    return 0;
}

SDL_HapticEffect haptic_effect(effect_kind_t kind, const effect_parameters_t& p)
{
    // SDL_HapticEffect is a union, so just the member that belongs to the kind is filled in below.
    // Fields left at zero mean no delay, no trigger button and no envelope.
    SDL_HapticEffect effect = {};
    SDL_HapticDirection direction = {};
    direction.type = SDL_HAPTIC_CARTESIAN;
    direction.dir[0] = p.direction[0];
    // With a single axis the second component is forced to 0, so that whatever the record holds
    // there cannot turn the force.
    direction.dir[1] = p.axis_count > 1 ? p.direction[1] : 0;
    const uint32_t length = milliseconds(p.duration);
    const uint16_t type = uint16_t(sdl_kind_of(kind));
    if (kind == EFFECT_CONSTANT) {
        effect.constant.type = type;
        effect.constant.direction = direction;
        effect.constant.length = length;
        effect.constant.level = signed_level(p.constant.magnitude, p.gain);
    } else if (kind == EFFECT_RAMP) {
        effect.ramp.type = type;
        effect.ramp.direction = direction;
        effect.ramp.length = length;
        effect.ramp.start = signed_level(p.ramp.start, p.gain);
        effect.ramp.end = signed_level(p.ramp.end, p.gain);
    } else if (is_periodic(kind)) {
        effect.periodic.type = type;
        effect.periodic.direction = direction;
        effect.periodic.length = length;
        // Microseconds to milliseconds within SDL's 16 bits: 20000 becomes 20, and a period under
        // one millisecond becomes 1, never 0.
        effect.periodic.period = uint16_t(std::clamp<uint32_t>(p.periodic.period / 1000, 1, 65535));
        effect.periodic.magnitude = signed_level(p.periodic.magnitude, p.gain);
        effect.periodic.offset = signed_level(p.periodic.offset, p.gain);
        // SDL counts the phase in hundredths of a degree, so 36000 is a full turn and 45000 wraps
        // to 9000.
        effect.periodic.phase = uint16_t(p.periodic.phase % 36000);
    } else {
        effect.condition.type = type;
        effect.condition.direction = direction;
        effect.condition.length = length;
        // One set of condition values is written to both axes. The positive side goes to SDL's
        // right fields and the negative side to its left ones; SDL's third axis stays zero.
        for (int axis = 0; axis < 2; ++axis) {
            effect.condition.right_sat[axis] = unsigned_level(p.condition.positive_saturation);
            effect.condition.left_sat[axis] = unsigned_level(p.condition.negative_saturation);
            effect.condition.right_coeff[axis] = signed_level(p.condition.positive_coefficient, full_scale);
            effect.condition.left_coeff[axis] = signed_level(p.condition.negative_coefficient, full_scale);
            effect.condition.deadband[axis] = unsigned_level(p.condition.dead_band);
            effect.condition.center[axis] = signed_level(p.condition.offset, full_scale);
        }
    }
    return effect;
}

// An effect is handed to SDL at its first parameters: SDL makes none without.
class sdl_haptic_t : public force_feedback_device_t {
public:
    // Takes over the open haptic device, which the destructor closes. What it can do is asked once
    // and kept, and this object has its own hold on the subsystems.
    explicit sdl_haptic_t(SDL_Haptic* haptic) : haptic_(haptic), supported_(SDL_HapticQuery(haptic))
    {
        sdl_input_subsystems_hold();
    }
    ~sdl_haptic_t() override
    {
        // Close first, release second: the release may be the last one and shut down the haptic
        // subsystem the handle belongs to.
        SDL_HapticClose(haptic_);
        sdl_input_subsystems_release();
    }

    // Translates SDL's capability bits into a mask with bit 1 << kind for each supported kind, the
    // form the joystick device tests.
    uint32_t effect_kinds() const override
    {
        uint32_t kinds = 0;
        for (const haptic_kind_t& k : haptic_kinds)
            if (supported_ & k.sdl)
                kinds |= 1u << k.kind;
        return kinds;
    }

    int32_t create(effect_kind_t kind) override
    {
        if (!(supported_ & sdl_kind_of(kind)))
            return -1;
        // A handle is an index into slots_, so freed slots are reused and not erased, which would
        // shift the others. With handles 0, 1 and 2 in use and 1 destroyed, the next create
        // returns 1.
        for (size_t i = 0; i < slots_.size(); ++i) {
            if (!slots_[i].used) {
                slots_[i] = {true, kind, -1};
                return int32_t(i);
            }
        }
        slots_.push_back({true, kind, -1});
        return int32_t(slots_.size() - 1);
    }

    bool update(int32_t handle, const effect_parameters_t& parameters, uint32_t) override
    {
        slot_t* slot = find(handle);
        if (!slot)
            return false;
        SDL_HapticEffect effect = haptic_effect(slot->kind, parameters);
        // The first update uploads the effect. If SDL refuses, the identifier stays negative and
        // the next update tries the upload again; after a success, updates change the uploaded
        // effect in place.
        if (slot->sdl_id < 0) {
            slot->sdl_id = SDL_HapticNewEffect(haptic_, &effect);
            return slot->sdl_id >= 0;
        }
        return SDL_HapticUpdateEffect(haptic_, slot->sdl_id, &effect) == 0;
    }

    bool start(int32_t handle, uint32_t iterations) override
    {
        slot_t* slot = find(handle);
        // An effect that has had no successful update has no SDL identifier yet and cannot be
        // started.
        return slot && slot->sdl_id >= 0 && SDL_HapticRunEffect(haptic_, slot->sdl_id, iterations) == 0;
    }

    bool stop(int32_t handle) override
    {
        slot_t* slot = find(handle);
        return slot && slot->sdl_id >= 0 && SDL_HapticStopEffect(haptic_, slot->sdl_id) == 0;
    }

    bool stop_all() override { return SDL_HapticStopAll(haptic_) == 0; }

    // Answers false when the device cannot report status. SDL returns a negative number on error,
    // hence the comparison with 1 and not just with zero.
    bool playing(int32_t handle) override
    {
        slot_t* slot = find(handle);
        return slot && slot->sdl_id >= 0 && (supported_ & SDL_HAPTIC_STATUS) &&
               SDL_HapticGetEffectStatus(haptic_, slot->sdl_id) == 1;
    }

    // Frees SDL's copy if there is one and marks the slot unused. An unknown handle is ignored, so
    // destroying twice does no harm unless the slot has been reused meanwhile.
    void destroy(int32_t handle) override
    {
        slot_t* slot = find(handle);
        if (!slot)
            return;
        if (slot->sdl_id >= 0)
            SDL_HapticDestroyEffect(haptic_, slot->sdl_id);
        *slot = slot_t();
    }

    bool set_auto_centre(bool on) override
    {
        // Without the capability there is no centring to turn off, so "off" succeeds and "on"
        // fails.
        if (!(supported_ & SDL_HAPTIC_AUTOCENTER))
            return !on;
        return SDL_HapticSetAutocenter(haptic_, on ? 100 : 0) == 0;
    }

private:
    struct slot_t {
        bool used = false;
        effect_kind_t kind = EFFECT_CONSTANT;
        // Negative until SDL has accepted the effect.
        int sdl_id = -1;
    };

    // Null for a negative, out-of-range or freed handle. The pointer leads into slots_, so it must
    // not be kept across a create, which may move the vector.
    slot_t* find(int32_t handle)
    {
        return handle >= 0 && size_t(handle) < slots_.size() && slots_[size_t(handle)].used ? &slots_[size_t(handle)]
                                                                                           : nullptr;
    }

    SDL_Haptic* haptic_;
    unsigned int supported_;
    std::vector<slot_t> slots_;
};

// The strength of the force an effect asks for, 0..65535 for both motors.
uint16_t rumble_strength(effect_kind_t kind, const effect_parameters_t& p)
{
    int64_t level = 0;
    if (kind == EFFECT_CONSTANT)
        level = std::llabs(p.constant.magnitude);
    else if (kind == EFFECT_RAMP)
        level = std::max(std::llabs(p.ramp.start), std::llabs(p.ramp.end));
    else
        level = int64_t(p.periodic.magnitude) + std::llabs(p.periodic.offset);
    // The level is capped before the gain is applied, so 13000 at gain 5000 gives 5000 and not
    // 6500. A constant force of -5000 at gain 5000 gives 2500, which becomes 16383 for the motors.
    level = std::min<int64_t>(level, full_scale) * int64_t(std::min<uint32_t>(p.gain, full_scale)) / full_scale;
    return unsigned_level(level);
}

class sdl_rumble_t : public force_feedback_device_t {
public:
    // Its own reference to the joystick, so that it may outlive the device.
    explicit sdl_rumble_t(SDL_Joystick* joystick) : joystick_(joystick) { sdl_input_subsystems_hold(); }
    ~sdl_rumble_t() override
    {
        // Closing may not silence the motors, since the device can still have the same joystick
        // open through its own reference, so they are stopped explicitly.
        if (current_ >= 0)
            SDL_JoystickRumble(joystick_, 0, 0, 0);
        SDL_JoystickClose(joystick_);
        sdl_input_subsystems_release();
    }

    // Lists the kinds that reduce to one strength. Square is among them, since no waveform is
    // played; springs, dampers and the other conditions are not.
    uint32_t effect_kinds() const override
    {
        uint32_t kinds = 0;
        for (effect_kind_t kind : {EFFECT_CONSTANT, EFFECT_RAMP, EFFECT_SQUARE, EFFECT_SINE, EFFECT_TRIANGLE,
                                   EFFECT_SAWTOOTH_UP, EFFECT_SAWTOOTH_DOWN})
            kinds |= 1u << kind;
        return kinds;
    }

    int32_t create(effect_kind_t kind) override
    {
        if (!(effect_kinds() & (1u << kind)))
            return -1;
        for (size_t i = 0; i < slots_.size(); ++i) {
            if (!slots_[i].used) {
                slots_[i] = {true, false, kind, {}};
                return int32_t(i);
            }
        }
        slots_.push_back({true, false, kind, {}});
        return int32_t(slots_.size() - 1);
    }

    bool update(int32_t handle, const effect_parameters_t& parameters, uint32_t) override
    {
        slot_t* slot = find(handle);
        if (!slot)
            return false;
        // The record is only stored, and ready lets start accept the handle; the motors are not
        // touched here.
        slot->parameters = parameters;
        slot->ready = true;
        return true;
    }

    // The motors play one effect at a time: the latest started.
    bool start(int32_t handle, uint32_t iterations) override
    {
        slot_t* slot = find(handle);
        if (!slot || !slot->ready)
            return false;
        const uint16_t strength = rumble_strength(slot->kind, slot->parameters);
        uint64_t length = 0;  // SDL: until stopped
        // The rumble covers all repeats in one request: 500000 microseconds played 3 times gives
        // 1500. The minimum of 1 matters because a finite effect that rounds to 0 would otherwise
        // rumble until stopped.
        if (slot->parameters.duration != 0 && iterations != infinite_iterations)
            length = std::max<uint64_t>(1, uint64_t(slot->parameters.duration) / 1000 * iterations);
        const uint32_t duration = uint32_t(std::min<uint64_t>(length, 0xFFFFFFFFu));
        if (SDL_JoystickRumble(joystick_, strength, strength, duration) != 0)
            return false;
        // Set only after SDL accepted the request, so a failed start leaves the record of the
        // earlier effect as it was. A replaced effect stops counting as playing from here on.
        current_ = handle;
        ends_at_ = duration == 0 ? 0 : SDL_GetTicks64() + duration;
        return true;
    }

    bool stop(int32_t handle) override
    {
        // Another effect may have taken over the motors, so stopping one that is not current
        // leaves them running and succeeds as long as the handle is known.
        if (handle != current_)
            return find(handle) != nullptr;
        return stop_all();
    }

    bool stop_all() override
    {
        current_ = -1;
        return SDL_JoystickRumble(joystick_, 0, 0, 0) == 0;
    }

    bool playing(int32_t handle) override
    {
        // The test for a negative handle keeps -1 from matching current_ when nothing plays. An
        // end time of 0 means the effect has no end of its own.
        return handle >= 0 && handle == current_ && (ends_at_ == 0 || SDL_GetTicks64() < ends_at_);
    }

    void destroy(int32_t handle) override
    {
        // The motors are stopped before the slot is freed; otherwise a new effect given the same
        // handle would appear to be playing already.
        if (handle == current_)
            stop_all();
        if (slot_t* slot = find(handle))
            *slot = slot_t();
    }

    // Motors have no centring spring.
    bool set_auto_centre(bool on) override { return !on; }

private:
    struct slot_t {
        bool used = false;
        // Set by the first update; until then there are no parameters to take a strength from.
        bool ready = false;
        effect_kind_t kind = EFFECT_CONSTANT;
        effect_parameters_t parameters;
    };

    slot_t* find(int32_t handle)
    {
        return handle >= 0 && size_t(handle) < slots_.size() && slots_[size_t(handle)].used ? &slots_[size_t(handle)]
                                                                                           : nullptr;
    }

    SDL_Joystick* joystick_;
    std::vector<slot_t> slots_;
    // Handle of the effect last started, or -1. It keeps its value when the time runs out, so
    // playing also checks ends_at_.
    int32_t current_ = -1;
    uint64_t ends_at_ = 0;
};

}  // namespace

// Needs the input subsystems held and an index that still names the given joystick, since the
// rumble path opens it by index. Null means the controller has no usable actuator.
std::unique_ptr<force_feedback_device_t> make_sdl_force_feedback(int device_index, SDL_Joystick* joystick)
{
    if (sdl_haptic_available() && SDL_JoystickIsHaptic(joystick) == SDL_TRUE) {
        if (SDL_Haptic* haptic = SDL_HapticOpenFromJoystick(joystick)) {
            auto device = std::make_unique<sdl_haptic_t>(haptic);
            // A haptic device that offers none of the known kinds is closed again as the pointer
            // goes out of scope, and the rumble motors get their chance.
            if (device->effect_kinds() != 0)
                return device;
        }
    }
    if (SDL_JoystickHasRumble(joystick) == SDL_TRUE) {
        // SDL counts opens of the same joystick, so this adds a reference that sdl_rumble_t closes
        // itself.
        if (SDL_Joystick* reference = SDL_JoystickOpen(device_index))
            return std::make_unique<sdl_rumble_t>(reference);
    }
    return nullptr;
}

}  // namespace zarel
