/*
 * Hands the descriptors of the hookup classes one by one to the unit registration, wrapped in a
 * step that carries the phase. One list serves both registering and unregistering, so a class
 * added to it is covered in both directions.
 */
#include "gamesup/hookup/hookup_unit_types.h"

#include "gamesup/hookup/area_markers.h"
#include "gamesup/hookup/flares.h"
#include "gamesup/hookup/model_hookups.h"
#include "gamesup/hookup/particle_set.h"
#include "gamesup/hookup/sign_hookups.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

void register_hookup_unit_types(int phase)
{
    // The step only carries the phase; the loop below is the same for each phase. In the list
    // placed_hookup_u comes before the flares and tree_leaf_base_u before tree_leaf_u, so these
    // bases are handed over ahead of their derived classes.
    const registration_step_t step{phase};
    for (const unit_descriptor_t* descriptor : {&placed_hookup_u::descriptor, &flare_vehicle_u::descriptor, &flare_lamp_u::descriptor,
                                                &flare_blink_u::descriptor, &flare_traffic_light_u::descriptor,
                                                &particle_gen_u::descriptor, &particle_set_u::descriptor,
                                                &vehicle_particle_u::descriptor, &model_particle_u::descriptor,
                                                &wheel_particles_u::descriptor, &billboard_manager_u::descriptor,
                                                &sign_overlay_u::descriptor, &shadow_map_u::descriptor,
                                                &no_weather_area_u::descriptor, &tree_leaf_base_u::descriptor,
                                                &tree_leaf_u::descriptor, &animated_hookup_u::descriptor,
                                                &core_parked_car_u::descriptor})
        module_register_unit_types(step, descriptor);
}

}  // namespace zarel
