// The live cab interior the player's vehicle actor owns: the interior
// models with their gauges, loops and lamps, the dashboard display, the
// windscreen glasses and the mirror views.
//
// Stand-in: the operations the actor calls exist and do nothing yet (the
// display mode, the mirror switch and the lamps are kept, and the wiper and
// turn-signal timings are plain fields); the cab interior brings the models,
// gauges, glasses and the dashboard.
#pragma once

#include <array>
#include <cstdint>

#include "zlcore/math/placement.h"
#include "zlcore/units/unit_class.h"

namespace zarel {

class interior_data_u;
class physics_vehicle_actor_u;
class r_draw_context_t;

class core_interior_u : public unit_t {
    ZL_UNIT_CLASS(core_interior_u, unit_t)

    virtual bool init(physics_vehicle_actor_u* actor, interior_data_u* definition);
    virtual void update(float dt);
    virtual void render(r_draw_context_t& view, const placement_t& placement);
    virtual void render_mirrors();
    virtual void load_models(interior_data_u* definition);
    virtual void set_up_animations(interior_data_u* definition);

    void set_gauge(uint32_t gauge, float value);
    void set_lamp(uint32_t lamp, bool on);
    void set_loop(uint32_t loop, bool on);
    void halt_loop(uint32_t loop);
    bool is_gadget_idle() const;
    // Mode -1 switches the display off.
    void set_display_mode(int32_t mode);
    void set_day_night(bool lights_on);
    void set_mirrors_shown(bool on);

    // Lamps: 0 left signal, 1 right signal, 2 water temperature, 3 lights,
    // 4 main beam, 5 low air pressure, 6 battery, 7 low fuel, 13 hazard.
    static constexpr uint32_t lamp_count = 14;

    int32_t display_mode = -1;
    bool mirrors_shown = true;
    std::array<bool, lamp_count> lamps{};
    // The wiper's two limit angles in degrees (the first is where it
    // rests) and the time of a sweep there and back; 0 without a wiper
    // animation.
    std::array<float, 2> wiper_angle_limits{0.0f, 0.0f};
    float wiper_sweep_time = 0.0f;
    // Half the turn signals' period: lit this long, then dark as long.
    float blinker_delay = 0.5f;
    bool has_hazard_lamp = true;
};

}  // namespace zarel
