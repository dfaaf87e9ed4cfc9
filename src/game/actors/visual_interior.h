// The cab interior as the game draws it: both interior models get packet
// arrays of their own (a model packet, the cab camera packet, the truck
// light and the cab's own scene light), the cab camera follows the view, and
// the cab light is the scene's light seen from inside the turning cab. Its
// glasses are the game's, which draw their drops.
#pragma once

#include "game/management/scene_light.h"
#include "gamesup/vehicle/core_interior.h"
#include "render/game_effect_packets.h"

namespace zarel {

class visual_interior_u : public core_interior_u {
    ZL_UNIT_CLASS_CUSTOM(visual_interior_u, core_interior_u)

    void destroy_attributes() override;
    unit_base_t* clone() const override;

    // The interior's set-up, then the models' packets.
    bool init(physics_vehicle_actor_u* actor, interior_data_u* definition) override;
    // The cab camera takes the view's camera and the cab light is brought
    // up to date before the interior draws.
    void render(r_draw_context_t& view, const placement_t& placement) override;
    owner_ptr_ret_t<core_interior_glass_u> create_glass() override;

    // Colours from the truck's scene light (the scene's light until the
    // truck has one); the scene light's direction turned into the frame of
    // the truck with the given orientation and then into the cab camera's
    // eye space; the environment value the smallest of the scene light's
    // specular components.
    void update_cab_light(const quat_t& truck_orientation);

    owner_ptr_t<rynpp_scene_light_u> cab_light;
    // The truck's own light, which blends into the road looks' lights; the
    // actor links it once the truck has it.
    link_ptr_t<pp_scene_light_u> truck_scene_light;

private:
    void set_up_packets(model_object_u* model);
};

// Phase 1 registers the game's cab classes (the interior and its glass),
// 2 unregisters them; after the vehicle classes they derive from.
void register_cab_interior_unit_types(int phase);

}  // namespace zarel
