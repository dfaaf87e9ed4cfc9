#include "gamesup/management/item/traffic_light_timer.h"

#include <cmath>

namespace zarel {

ZL_UNIT_ATTRIBUTES(traffic_light_timer_u, "traffic_light_timer")

namespace {

// Group 0 and group 1 per phase: one group is red while the other shows
// green, amber between.
constexpr uint32_t phase_states[4][2] = {
    {traffic_light_timer_u::lamp_red, traffic_light_timer_u::lamp_green},
    {traffic_light_timer_u::lamp_red | traffic_light_timer_u::lamp_amber, traffic_light_timer_u::lamp_amber},
    {traffic_light_timer_u::lamp_green, traffic_light_timer_u::lamp_red},
    {traffic_light_timer_u::lamp_amber, traffic_light_timer_u::lamp_red | traffic_light_timer_u::lamp_amber},
};

}  // namespace

traffic_light_timer_u::traffic_light_timer_u() { apply_phase(); }

void traffic_light_timer_u::set_durations(float first, float second)
{
    durations[0] = first;
    durations[1] = second;
    elapsed = 0.0f;
    apply_phase();
}

void traffic_light_timer_u::update(float dt)
{
    elapsed += dt;
    // Negative or empty phases, or a step of many cycles, would keep the
    // loop from ending. Whole cycles end in the phase they began in, so all
    // but one of them are dropped before it runs.
    const float cycle = 2.0f * (durations[0] + durations[1]);
    if (!(durations[0] >= 0.0f && durations[1] >= 0.0f && cycle > 0.0f))
        return;
    if (elapsed > 2.0f * cycle)
        elapsed = std::fmod(elapsed, cycle) + cycle;
    while (durations[phase & 1] < elapsed) {
        elapsed -= durations[phase & 1];
        phase = (phase + 1) & 3;
        apply_phase();
    }
}

void traffic_light_timer_u::apply_phase()
{
    states[0] = phase_states[phase][0];
    states[1] = phase_states[phase][1];
}

}  // namespace zarel
