// Gearboxes work the truck's clutch and gear for the driver: press the
// clutch, change gear, release it. The manual one follows the gear-up and
// gear-down impulses, the automatic one engine speed and acceleration.
#pragma once

#include <cstdint>

#include "zlcore/units/unit_class.h"

namespace zarel {

class physics_vehicle_u;

// The one-shot gear impulses of the input side: raised by the binding,
// cleared by the gearbox that consumes them.
struct gear_impulses_t {
    bool gear_up = false;
    bool gear_down = false;
};

enum gearbox_clutch_state_t : int32_t {
    GEARBOX_engaged = 0,
    GEARBOX_waiting = 1,
    GEARBOX_pressing = 2,
    GEARBOX_releasing = 3,
};

class physics_gearbox_u : public unit_t {
    ZL_UNIT_CLASS(physics_gearbox_u, unit_t)

    virtual void update(float throttle, float brake);
    virtual bool is_automatic() const { return false; }
    virtual void reset();
    virtual void set_target(int32_t gear, int32_t state);
    virtual void shift_up() {}
    virtual void shift_down() {}

    // Press, change and release, 0.1 of the clutch per call.
    void clutch_sequence();

    physics_vehicle_u* truck = nullptr;
    int32_t target_gear = 0;
    int32_t clutch_state = GEARBOX_waiting;
    // Where the impulses come from; none means none are pending.
    gear_impulses_t* impulses = nullptr;
};

class physics_gearbox_manual_u : public physics_gearbox_u {
    ZL_UNIT_CLASS(physics_gearbox_manual_u, physics_gearbox_u)

    void update(float throttle, float brake) override;
    void shift_up() override;
    void shift_down() override;
};

class physics_gearbox_automatic_u : public physics_gearbox_u {
    ZL_UNIT_CLASS(physics_gearbox_automatic_u, physics_gearbox_u)

    void update(float throttle, float brake) override;
    bool is_automatic() const override { return true; }
    void set_target(int32_t gear, int32_t state) override;

    uint8_t standstill = 0;
};

}  // namespace zarel
