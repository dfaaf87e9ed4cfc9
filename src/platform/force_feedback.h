// A game controller's force-feedback actuator as the DirectInput stand-in
// drives it: SDL's haptic device where the controller has one, its rumble
// motors where it has only those, and in tests a fake of their own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/direct_input.h"

namespace zarel {

class force_feedback_device_t {
public:
    virtual ~force_feedback_device_t() = default;
    // Bit 1 << kind for every dinput::effect_kind_t it plays.
    virtual uint32_t effect_kinds() const = 0;
    // A handle of 0 or more, or -1.
    virtual int32_t create(dinput::effect_kind_t kind) = 0;
    // The whole record, with the fields that changed since the last update.
    virtual bool update(int32_t handle, const dinput::effect_parameters_t& parameters, uint32_t changes) = 0;
    // dinput::infinite_iterations plays until stopped.
    virtual bool start(int32_t handle, uint32_t iterations) = 0;
    virtual bool stop(int32_t handle) = 0;
    virtual bool stop_all() = 0;
    virtual bool playing(int32_t handle) = 0;
    virtual void destroy(int32_t handle) = 0;
    virtual bool set_auto_centre(bool on) = 0;
};

// Given a controller's product name, the actuator to use for it (or none).
using force_feedback_factory_t = std::function<std::unique_ptr<force_feedback_device_t>(const std::string&)>;
// Controllers opened from now on take their actuator from the factory; an
// empty one brings SDL's back.
void set_force_feedback_factory(force_feedback_factory_t factory);

}  // namespace zarel
