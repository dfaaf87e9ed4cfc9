#include "gamesup/gamesup_unit_types.h"

#include "gamesup/camera/camera_manager.h"
#include "gamesup/camera/core_camera.h"
#include "gamesup/hookup/hookup_unit_types.h"
#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/core_projected_texture.h"
#include "gamesup/management/core_resource_server.h"
#include "gamesup/management/editor/core_editor.h"
#include "gamesup/management/item/cut_plane_item.h"
#include "gamesup/management/item/kdop_segment_item.h"
#include "gamesup/management/item/kdop_link.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/management/item/sign_item.h"
#include "gamesup/management/item/traffic_light_timer.h"
#include "gamesup/segment/segment_cache.h"
#include "gamesup/traffic/core_traffic.h"
#include "gamesup/vehicle/physics_data.h"
#include "gamesup/vehicle/vehicle_storage.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

void register_gamesup_unit_types(int phase)
{
    const registration_step_t step{phase};
    for (const unit_descriptor_t* descriptor :
         {&kdop_item_u::descriptor, &node_item_u::descriptor, &kdop_link_u::descriptor, &core_ctrl_u::descriptor,
          &segment_cache_base_u::descriptor, &segment_cache_u::descriptor, &segment_cache_cube_u::descriptor,
         &kdop_segment_item_u::descriptor, &cut_plane_item_u::descriptor, &sign_item_u::descriptor, &traffic_light_timer_u::descriptor,
         &core_resource_server_u::descriptor, &core_editor_u::descriptor, &core_camera_u::descriptor,
         &camera_manager_u::descriptor, &core_traffic_u::descriptor, &physics_data_u::descriptor,
         &vehicle_storage_u::descriptor, &core_projected_texture_u::descriptor})
        module_register_unit_types(step, descriptor);
    register_hookup_unit_types(phase);
}

}  // namespace zarel
