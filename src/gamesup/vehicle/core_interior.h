// The live cab interior the player's vehicle actor owns: the interior
// models with their gauges, loops and lamps, the dashboard display, the
// windscreen glasses and the mirror views.
//
// Stand-in: the operations the actor calls exist and do nothing yet (the
// display mode and the mirror switch are kept); the cab interior brings the
// models, gauges, glasses and the dashboard.
#pragma once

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

    int32_t display_mode = -1;
    bool mirrors_shown = true;
};

}  // namespace zarel
