/*
 * Drives the truck's clutch and gear as a small state machine. An update of the manual or
 * automatic gearbox first picks target_gear and moves clutch_state to pressing, then ends in
 * clutch_sequence, which advances the truck's clutch by one step and calls shift_to once it is
 * fully pressed. Clutch 1 is pressed, 0 is engaged. Without a truck the updates do nothing.
 */
#include "gamesup/vehicle/physics_gearbox.h"

#include <cmath>

#include "gamesup/vehicle/physics_vehicle.h"
#include "gamesup/vehicle/vehicle_accessories.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(physics_gearbox_u, "physics_gearbox")
ZL_UNIT_ATTRIBUTES(physics_gearbox_manual_u, "physics_gearbox_manual")
ZL_UNIT_ATTRIBUTES(physics_gearbox_automatic_u, "physics_gearbox_automatic")

namespace {

constexpr float clutch_step = 0.1f;
// One rpm of margin, so that an engine turning exactly at idle speed passes the strict comparison
// in clutch_sequence.
constexpr float idle_limit_rpm = engine_idle_rpm + 1.0f;

// Reads and clears in one go, so one impulse gives one shift request.
bool take(bool* flag)
{
    if (!*flag)
        return false;
    *flag = false;
    return true;
}

}  // namespace

void physics_gearbox_u::update(float, float) {}

// The truck's own gear and clutch stay as they are; gear 1 is engaged by the next full press.
void physics_gearbox_u::reset()
{
    target_gear = 1;
    clutch_state = GEARBOX_waiting;
}

void physics_gearbox_u::set_target(int32_t gear, int32_t state)
{
    target_gear = gear;
    clutch_state = state;
}

void physics_gearbox_u::clutch_sequence()
{
    if (!truck)
        return;
    const bool idle = truck->engine_rpm < idle_limit_rpm;
    switch (clutch_state) {
    case GEARBOX_engaged:
        if (truck->throttle < 0.001f && idle)
            clutch_state = GEARBOX_pressing;
        break;
    // The clutch holds its position until there is throttle or the engine leaves idle.
    case GEARBOX_waiting:
        if (truck->throttle > 0.001f || !idle)
            clutch_state = GEARBOX_releasing;
        break;
    case GEARBOX_pressing:
        truck->clutch += clutch_step;
        if (truck->clutch >= 1.0f) {
            truck->clutch = 1.0f;
            // A target below -1 is dropped: shifting down from gear -1 asks for -2, and the clutch
            // is pressed and released with the gear unchanged.
            if (target_gear >= -1)
                truck->shift_to(target_gear);
            clutch_state = GEARBOX_releasing;
        }
        break;
    case GEARBOX_releasing:
        truck->clutch -= clutch_step;
        if (truck->clutch <= 0.0f) {
            truck->clutch = 0.0f;
            clutch_state = GEARBOX_engaged;
        }
        break;
    default:
        break;
    }
}

void physics_gearbox_manual_u::shift_up()
{
    if (!truck)
        return;
    // Counts from the engaged gear, not from the earlier target: two requests in gear 3 before the
    // shift still give 4. While waiting or pressing, only the target changes.
    target_gear = truck->gear + 1;
    if (clutch_state == GEARBOX_engaged || clutch_state == GEARBOX_releasing)
        clutch_state = GEARBOX_pressing;
}

void physics_gearbox_manual_u::shift_down()
{
    if (!truck)
        return;
    target_gear = truck->gear - 1;
    if (clutch_state == GEARBOX_engaged || clutch_state == GEARBOX_releasing)
        clutch_state = GEARBOX_pressing;
}

void physics_gearbox_manual_u::update(float, float)
{
    if (!truck)
        return;
    if (impulses && take(&impulses->gear_up))
        shift_up();
    // Leaving gear 0 downwards needs low engine speed and at most 15 km/h. A refused impulse is
    // not taken and stays pending.
    const bool may_shift_down =
        truck->gear != 0 || (truck->engine_rpm <= engine_lower_torque_rpm && truck->speed * 3.6f <= 15.0f);
    if (may_shift_down && impulses && take(&impulses->gear_down))
        shift_down();
    clutch_sequence();
}

void physics_gearbox_automatic_u::set_target(int32_t gear, int32_t state)
{
    physics_gearbox_u::set_target(gear, state);
    standstill = truck && truck->speed * 3.6f < 1.0f;
}

void physics_gearbox_automatic_u::update(float throttle, float brake)
{
    if (!truck)
        return;
    const float kmh = truck->speed * 3.6f;
    // A latch: below 1 km/h with a pedal held it keeps its value, so braking to a stop does not by
    // itself select gear -1; both pedals must be released first.
    if (kmh < 1.0f && throttle < 0.001f && brake < 0.001f)
        standstill = 1;
    else if (kmh > 1.0f)
        standstill = 0;
    if (standstill) {
        if (truck->gear > 0 && brake > 0.1f) {
            set_target(-1, GEARBOX_pressing);
            // Needed after set_target, which raises standstill again below 1 km/h.
            standstill = 0;
        } else if (truck->gear < 0 && throttle > 0.1f) {
            set_target(1, GEARBOX_pressing);
            standstill = 0;
        }
    }

    if (clutch_state == GEARBOX_engaged) {
        const float rpm = truck->engine_rpm;
        // Acceleration per throttle, with throttle floored at 0.1 to avoid dividing by zero: 0.3
        // at half throttle gives 0.6, enough to pass the 0.4 test.
        const float c = truck->acceleration / (truck->throttle < 0.1f ? 0.1f : truck->throttle);
        const bool choose = (rpm > engine_automatic_target_rpm && (c > 0.4f || (c > 0.0f && truck->gear > 5))) ||
                            rpm < engine_lower_torque_rpm;
        if (choose) {
            int32_t chosen = truck->gear;
            if (chosen >= 0) {
                // Starts from the present engine speed, so a gear must come strictly closer to the
                // target speed to be chosen; on a tie the earlier choice stays.
                float distance = std::fabs(rpm - engine_automatic_target_rpm);
                const int32_t ratio_count =
                    truck->transmission_part() ? int32_t(truck->transmission_part()->ratios.count()) : 0;
                for (int32_t i = 1; i < ratio_count; ++i) {
                    const float d = std::fabs(truck->matched_engine_speed(i) - engine_automatic_target_rpm);
                    if (d < distance) {
                        chosen = i;
                        distance = d;
                    }
                }
            }
            target_gear = chosen;
            if (chosen != truck->gear)
                clutch_state = GEARBOX_pressing;
        }
    }
    clutch_sequence();
}

}  // namespace zarel
