#include "game/management/base_ctrl.h"

#include "game/management/hinge_item.h"
#include "game/traffic_speed.h"
#include "game/world/resource_server.h"
#include "gamesup/management/core_resource_server.h"
#include "gamesup/management/item/area_items.h"
#include "gamesup/management/item/buildings_item.h"
#include "gamesup/management/item/core_prefab_item.h"
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/management/item/cut_plane_item.h"
#include "gamesup/management/item/kdop_item.h"
#include "gamesup/management/item/model_item.h"
#include "gamesup/management/item/mover_item.h"
#include "gamesup/management/item/sound_item.h"
#include "system/log.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(base_ctrl_u, "base_ctrl")

void base_ctrl_u::destroy_attributes()
{
    prefab_alterations.clear();
    special_cargo.clear();
    cargo.clear();
    destroy_unit_table(&descriptor, this);
    core_ctrl_u::destroy_attributes();
}

unit_base_t* base_ctrl_u::clone() const { return clone_unit_of_class(&descriptor, this); }

namespace {

// Kind code to class. The item classes enter here as they arrive; until then
// their kinds are refused like the unused codes.
struct item_class_t {
    uint32_t kind;
    const unit_descriptor_t* descriptor;
};
constexpr item_class_t item_classes[] = {
    {KIT_buildings, &buildings_item_u::descriptor},
    {KIT_road, &core_road_item_u::descriptor},
    {KIT_prefab, &core_prefab_item_u::descriptor},
    {KIT_model, &model_item_u::descriptor},
    {KIT_services, nullptr},
    {KIT_cut_plane, &cut_plane_item_u::descriptor},
    {KIT_mover, &mover_item_u::descriptor},
    {KIT_shadow_map, &shadow_map_item_u::descriptor},
    {KIT_no_weather, &no_weather_item_u::descriptor},
    {KIT_city, &city_item_u::descriptor},
    {KIT_hinge, &hinge_item_u::descriptor},
    {KIT_parking, nullptr},
    {KIT_animated_model, nullptr},
    {KIT_map_overlay, &map_overlay_item_u::descriptor},
    {KIT_mission_point, nullptr},
    {KIT_sound, &sound_item_u::descriptor},
};

}  // namespace

const unit_descriptor_t* game_item_descriptor(uint32_t kind)
{
    for (const item_class_t& entry : item_classes)
        if (entry.kind == kind)
            return entry.descriptor;
    return nullptr;
}

owner_ptr_ret_t<kdop_item_u> base_ctrl_u::new_item(uint32_t kind)
{
    const unit_descriptor_t* descriptor = game_item_descriptor(kind);
    if (!descriptor) {
        log_error("Unsupported item type !");
        return owner_ptr_ret_t<kdop_item_u>();
    }
    owner_ptr_ret_t<kdop_item_u> made(static_cast<kdop_item_u*>(create_unit_in_default_system(descriptor)));
    // A new road or prefab starts with the definitions the map's server holds
    // first.
    if (auto* road = dynamic_cast<core_road_item_u*>(made.get()))
        road->take_default_definitions(resource_server.get());
    else if (auto* prefab = dynamic_cast<core_prefab_item_u*>(made.get()))
        prefab->take_default_definitions(resource_server.get());
    else if (auto* row = dynamic_cast<buildings_item_u*>(made.get()))
        row->take_default_definitions(resource_server.get());
    else if (auto* model = dynamic_cast<model_item_u*>(made.get()))
        model->take_default_definitions(resource_server.get());
    else if (auto* mover = dynamic_cast<mover_item_u*>(made.get()))
        mover->take_default_definitions(resource_server.get());
    return made;
}

void base_ctrl_u::load_resources(bool definitions)
{
    owner_ptr_ret_t<resource_server_u> server = create_default_unit<resource_server_u>();
    resource_server.adopt(server);
    core_ctrl_u::load_resources(definitions);
}

void base_ctrl_u::switch_segment_materials(segment_t*) {}

float base_ctrl_u::get_traffic_speed_max() const { return location_traffic_speed(); }

}  // namespace zarel
