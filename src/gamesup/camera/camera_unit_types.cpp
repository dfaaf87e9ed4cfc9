/*
 * Hands the unit system the descriptors of the orbit camera, the animation units and the vehicle
 * cameras, one after another, for the phase the caller asks for.
 */
#include "gamesup/camera/camera_unit_types.h"

#include "gamesup/camera/camera_animation.h"
#include "gamesup/camera/orbit_camera.h"
#include "gamesup/camera/vehicle_behind_camera.h"
#include "gamesup/camera/vehicle_free_rotation_camera.h"
#include "gamesup/camera/vehicle_interior_camera.h"
#include "gamesup/camera/vehicle_mounted_cameras.h"
#include "gamesup/camera/vehicle_side_camera.h"
#include "gamesup/camera/vehicle_tv_camera.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

void register_camera_unit_types(int phase)
{
    const registration_step_t step{phase};
    // One list serves both phases, so a class added here is registered and unregistered alike. The
    // order is the same in both phases, not reversed for the second.
    for (const unit_descriptor_t* descriptor :
         {&orbit_camera_u::descriptor, &event_info_u::descriptor, &camera_animation_info_u::descriptor,
          &transition_info_u::descriptor, &camera_animation_list_u::descriptor,
          &vehicle_behind_rotation_camera_u::descriptor, &vehicle_bumper_camera_u::descriptor,
          &vehicle_cabin_camera_u::descriptor, &vehicle_top_camera_u::descriptor,
          &camera_azimuth_range_u::descriptor, &vehicle_tv_camera_u::descriptor,
          &vehicle_side_camera_u::descriptor, &vehicle_free_rotation_camera_u::descriptor})
        module_register_unit_types(step, descriptor);
}

}  // namespace zarel
