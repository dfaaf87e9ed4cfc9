#include "gamesup/hookup/hookup_unit_types.h"

#include "gamesup/hookup/flares.h"
#include "gamesup/hookup/particle_set.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

void register_hookup_unit_types(int phase)
{
    const registration_step_t step{phase};
    for (const unit_descriptor_t* descriptor : {&flare_vehicle_u::descriptor, &flare_lamp_u::descriptor,
                                                &flare_blink_u::descriptor, &flare_traffic_light_u::descriptor,
                                                &particle_gen_u::descriptor, &particle_set_u::descriptor,
                                                &vehicle_particle_u::descriptor, &model_particle_u::descriptor,
                                                &wheel_particles_u::descriptor})
        module_register_unit_types(step, descriptor);
}

}  // namespace zarel
