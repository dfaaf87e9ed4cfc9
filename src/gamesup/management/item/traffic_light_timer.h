// The one clock of every traffic light of the map: two signal groups cycle
// through four phases, each group's state word holding its lit lamps (1
// amber, 2 red, 4 green). Lamp flares and traffic vehicles read the words.
#pragma once

#include <cstdint>

#include "zlcore/units/unit_class.h"

namespace zarel {

class traffic_light_timer_u : public unit_t {
    ZL_UNIT_CLASS(traffic_light_timer_u, unit_t)

    static constexpr uint32_t lamp_amber = 1;
    static constexpr uint32_t lamp_red = 2;
    static constexpr uint32_t lamp_green = 4;

    traffic_light_timer_u();

    // [0] lasts phases 0 and 2, [1] phases 1 and 3. Starts the current phase
    // over.
    void set_durations(float first, float second);
    // Several phases can pass in one long step.
    void update(float dt);

    uint32_t states[2];
    float durations[2] = {0.0f, 0.0f};
    float elapsed = 0.0f;
    uint32_t phase = 0;

private:
    void apply_phase();
};

}  // namespace zarel
