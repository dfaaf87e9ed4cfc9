#include "gamesup/vehicle/core_interior.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(core_interior_u, "core_interior")

bool core_interior_u::init(physics_vehicle_actor_u*, interior_data_u*) { return true; }
void core_interior_u::update(float) {}
void core_interior_u::render(r_draw_context_t&, const placement_t&) {}
void core_interior_u::render_mirrors() {}
void core_interior_u::load_models(interior_data_u*) {}
void core_interior_u::set_up_animations(interior_data_u*) {}

void core_interior_u::set_gauge(uint32_t, float) {}
void core_interior_u::set_lamp(uint32_t lamp, bool on)
{
    if (lamp < lamp_count)
        lamps[lamp] = on;
}
void core_interior_u::set_loop(uint32_t, bool) {}
void core_interior_u::halt_loop(uint32_t) {}
bool core_interior_u::is_gadget_idle() const { return true; }
void core_interior_u::set_display_mode(int32_t mode) { display_mode = mode; }
void core_interior_u::set_day_night(bool) {}
void core_interior_u::set_mirrors_shown(bool on) { mirrors_shown = on; }

}  // namespace zarel
