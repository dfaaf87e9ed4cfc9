/*
 * Passes the descriptors of the vehicle unit classes one by one to the module registration helper,
 * then calls the camera module for its own types. One function serves both directions: the phase
 * is wrapped in a step, and the helper receives that step with each descriptor. No state is kept
 * here between calls, so the list in the function is the whole record of what it registers
 * directly.
 */
#include "gamesup/vehicle/vehicle_unit_types.h"

#include "gamesup/camera/camera_unit_types.h"
#include "gamesup/camera/debug_camera.h"
#include "gamesup/camera/mirror_camera.h"
#include "gamesup/camera/vehicle_camera.h"
#include "gamesup/camera/vehicle_interior_camera.h"
#include "gamesup/vehicle/cargo_item.h"
#include "gamesup/vehicle/game_material.h"
#include "gamesup/vehicle/core_interior.h"
#include "gamesup/vehicle/core_interior_glass.h"
#include "gamesup/vehicle/history_stream.h"
#include "gamesup/vehicle/interior_data.h"
#include "gamesup/vehicle/owned_vehicle.h"
#include "gamesup/vehicle/physics_data.h"
#include "gamesup/vehicle/physics_friction.h"
#include "gamesup/vehicle/physics_gearbox.h"
#include "gamesup/vehicle/physics_trailer.h"
#include "gamesup/vehicle/physics_trailer_actor.h"
#include "gamesup/vehicle/physics_trailer_traffic.h"
#include "gamesup/vehicle/physics_vehicle.h"
#include "gamesup/vehicle/physics_vehicle_actor.h"
#include "gamesup/vehicle/sound_data.h"
#include "gamesup/vehicle/sound_group_data.h"
#include "gamesup/vehicle/vehicle_accessories.h"
#include "gamesup/vehicle/vehicle_data.h"
#include "gamesup/vehicle/vehicle_shared.h"
#include "model/cargo_anim_params.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

void register_vehicle_unit_types(int phase)
{
    // One step serves the whole walk, so the entries of a single call cannot end up in different
    // phases.
    const registration_step_t step{phase};
    // The loop deduces one element type from the braced list, so each entry must be the address of
    // the same descriptor type. Phase 2 walks the list in the same order as phase 1, not in
    // reverse. A new class needs its entry here to be registered by this loop.
    for (const unit_descriptor_t* descriptor :
         {&core_vehicle_data_u::descriptor, &driveable_vehicle_data_u::descriptor,
          &trailer_vehicle_data_u::descriptor, &traffic_vehicle_data_u::descriptor, &chasis_data_u::descriptor,
          &vehicle_accessory_u::descriptor, &pacejka_data_u::descriptor, &transmission_names_u::descriptor,
          &vehicle_engine_accessory_u::descriptor, &vehicle_transmission_accessory_u::descriptor,
          &vehicle_brakes_accessory_u::descriptor, &vehicle_tire_accessory_u::descriptor,
          &vehicle_head_lights_accessory_u::descriptor, &vehicle_hood_accessory_u::descriptor,
          &vehicle_addon_accessory_u::descriptor, &vehicle_hookup_accessory_u::descriptor,
          &game_material_data_u::descriptor, &sound_data_u::descriptor, &sound_engine_data_u::descriptor,
          &sound_group_data_u::descriptor, &interior_data_u::descriptor,
          &vehicle_camera_u::descriptor, &core_vehicle_u::descriptor, &vehicle_defaults_u::descriptor,
          &cargo_item_u::descriptor, &cargo_trailer_item_u::descriptor, &base_anim_param_u::descriptor,
          &anim_idle_u::descriptor, &anim_random_u::descriptor, &physics_friction_u::descriptor,
          &history_stream_set_u::descriptor, &vehicle_shared_u::descriptor, &physics_vehicle_u::descriptor,
          &physics_gearbox_u::descriptor, &physics_gearbox_manual_u::descriptor,
          &physics_gearbox_automatic_u::descriptor, &physics_trailer_u::descriptor,
          &physics_trailer_actor_u::descriptor, &physics_trailer_traffic_u::descriptor,
          // The player's actor, its interior and cameras.
          &physics_vehicle_actor_u::descriptor, &core_interior_u::descriptor, &core_interior_glass_u::descriptor,
          &debug_camera_u::descriptor,
          &mirror_camera_u::descriptor, &vehicle_interior_camera_u::descriptor})
        module_register_unit_types(step, descriptor);
    // The camera types come after the list in both phases and receive the bare phase number, not
    // the step.
    register_camera_unit_types(phase);
}

}  // namespace zarel
