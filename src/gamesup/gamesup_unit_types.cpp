/*
 * Enters the layer's unit classes in the registry and takes them out again, with one function
 * serving both ends of the library's life. The phase decides the direction: it is handed on for
 * every descriptor in the list, and to the hookup and vehicle functions, which look after their
 * own classes. Between the two it also installs or clears the functions through which segments get
 * their model packets and their copies of neighbouring roads.
 */
#include "gamesup/gamesup_unit_types.h"

#include "gamesup/camera/camera_manager.h"
#include "gamesup/camera/core_camera.h"
#include "gamesup/hookup/hookup_unit_types.h"
#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/core_projected_texture.h"
#include "gamesup/management/core_resource_server.h"
#include "gamesup/management/editor/core_editor.h"
#include "gamesup/management/editor/edit_camera.h"
#include "gamesup/management/editor/editor_data.h"
#include "gamesup/management/editor/editor_hud_hdl.h"
#include "gamesup/management/kdop_visitors.h"
#include "gamesup/management/item/area_items.h"
#include "gamesup/management/item/buildings_item.h"
#include "gamesup/management/item/core_hinge_item.h"
#include "gamesup/management/item/core_prefab_item.h"
#include "gamesup/management/item/model_item.h"
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/management/item/cut_plane_item.h"
#include "gamesup/management/item/kdop_segment_item.h"
#include "gamesup/management/item/kdop_link.h"
#include "gamesup/management/item/mover_item.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/management/item/sign_item.h"
#include "gamesup/management/item/sound_item.h"
#include "gamesup/management/item/stamp_item.h"
#include "gamesup/management/item/tr_light_item.h"
#include "gamesup/management/item/traffic_light_timer.h"
#include "gamesup/segment/segment_cache.h"
#include "gamesup/segment/segment_pp_model.h"
#include "gamesup/traffic/car_colors.h"
#include "gamesup/traffic/core_traffic.h"
#include "gamesup/vehicle/physics_data.h"
#include "gamesup/vehicle/vehicle_storage.h"
#include "gamesup/vehicle/vehicle_unit_types.h"
#include "gamesup/world/building_defs.h"
#include "gamesup/world/core_environment.h"
#include "gamesup/world/model_defs.h"
#include "gamesup/world/place_defs.h"
#include "gamesup/world/road_defs.h"
#include "gamesup/world/sign_defs.h"
#include "gamesup/world/vegetation_defs.h"
#include "media/live_stream_def.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

// Call it with phase 1 before units of these classes are needed, and with phase 2 at shutdown. The
// order of the work is the same in both phases; shutdown does not run it backwards. Any other
// phase is still passed on to the registrations but leaves the segment functions as they are.
void register_gamesup_unit_types(int phase)
{
    // One step object is shared by all the registrations of the loop, so every descriptor is
    // handled in the same phase.
    const registration_step_t step{phase};
    // The list holds the addresses of the classes' static descriptors, so no unit is created here.
    // A new class of this layer needs its header included above and its descriptor added here,
    // once; the same entry then serves both phases, so the two cannot drift apart.
    for (const unit_descriptor_t* descriptor :
         {&kdop_item_u::descriptor, &node_item_u::descriptor, &kdop_link_u::descriptor, &core_ctrl_u::descriptor,
          &segment_cache_base_u::descriptor, &segment_cache_u::descriptor, &segment_cache_cube_u::descriptor,
         &kdop_segment_item_u::descriptor, &cut_plane_item_u::descriptor, &sign_item_u::descriptor, &traffic_light_timer_u::descriptor,
         &tr_light_item_u::descriptor, &segment_pp_model_u::descriptor,
         &core_resource_server_u::descriptor, &core_editor_u::descriptor, &core_camera_u::descriptor,
         &editor_data_u::descriptor, &editor_hud_hdl_u::descriptor, &editor_help_hdl_u::descriptor,
         &edit_camera_u::descriptor, &top_camera_u::descriptor, &free_camera_u::descriptor,
         &sound_item_u::descriptor, &stamp_item_u::descriptor, &core_road_item_u::descriptor,
         &core_prefab_item_u::descriptor, &model_item_u::descriptor, &buildings_item_u::descriptor, &node_area_item_u::descriptor, &city_item_u::descriptor,
         &no_weather_item_u::descriptor, &shadow_map_item_u::descriptor, &map_overlay_item_u::descriptor,
         &camera_manager_u::descriptor, &core_traffic_u::descriptor, &car_colors_u::descriptor,
         &physics_data_u::descriptor,
         &vehicle_storage_u::descriptor, &core_projected_texture_u::descriptor,
         &core_hinge_item_u::descriptor, &mover_item_u::descriptor,
         // The world definitions.
         &road_look_u::descriptor, &road_def_u::descriptor, &terrain_materials_u::descriptor,
         &terrain_profile_u::descriptor, &railing_model_u::descriptor, &model_def_u::descriptor,
         &prefab_desc_u::descriptor, &prefab_model_u::descriptor, &animated_model_data_u::descriptor,
         &mover_model_u::descriptor, &hinge_model_u::descriptor, &stamp_data_u::descriptor,
         &sound_item_data_u::descriptor, &sign_model_u::descriptor, &tr_lights_model_u::descriptor,
         &overlay_def_u::descriptor, &vegetation_model_u::descriptor, &vegetation_data_u::descriptor,
         &detail_vegetation_data_u::descriptor, &detail_vegetation_def_u::descriptor,
         &building_model_u::descriptor, &building_scheme_u::descriptor, &city_data_u::descriptor,
         &country_data_u::descriptor, &ferry_data_u::descriptor, &live_stream_def_u::descriptor,
         &sun_profile_u::descriptor, &env_profile_u::descriptor, &core_environment_u::descriptor})
        module_register_unit_types(step, descriptor);
    // Segments take their model packet from the class registered here, and
    // their builds look at copies of the roads around them.
    if (phase == 1) {
        // These two are set only after the loop has registered the classes above, the segment and
        // road items among them.
        set_segment_packet_maker(make_segment_model_packet);
        // The copy maker is kept per kind of item, and roads are the only kind given one here.
        set_neighbour_copy_maker(KIT_road, make_road_neighbour_copy);
    } else if (phase == 2) {
        // Both are cleared at shutdown so that the segment code does not go on holding pointers to
        // functions of this layer. Whatever is set in phase 1 needs its counterpart here.
        set_segment_packet_maker(nullptr);
        set_neighbour_copy_maker(KIT_road, nullptr);
    }
    // Called in both phases, outside the branches, because these functions must see the shutdown
    // as well as the start.
    register_hookup_unit_types(phase);
    register_vehicle_unit_types(phase);
}

}  // namespace zarel
