#include "game/actors/game_vehicles.h"

#include "gamesup/hookup/particle_set.h"
#include "gamesup/management/core_ctrl.h"
#include "model/model_object.h"
#include "render/game_effect_packets.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(game_physics_vehicle_u, "game_physics_vehicle")
ZL_UNIT_ATTRIBUTES(game_trailer_actor_u, "game_trailer_actor")

void give_scene_packets(model_object_u* model, const packet_array_t* scene)
{
    if (!model || !scene)
        return;
    owner_ptr_ret_t<rynpp_model_u> packet = create_default_unit<rynpp_model_u>();
    // The model owns its packet from here on.
    model->set_parameter_packets(copy_packet_array(*scene), static_cast<rynpp_model_u*>(packet.take()));
}

namespace {
void give_scene_packets(owner_array_t<model_object_u>& models, const packet_array_t* scene)
{
    for (uint32_t i = 0; i < models.count(); ++i)
        give_scene_packets(models.at(i), scene);
}
}  // namespace

void game_physics_vehicle_u::destroy_attributes()
{
    destroy_unit_table(&descriptor, this);
    physics_vehicle_u::destroy_attributes();
}

unit_base_t* game_physics_vehicle_u::clone() const { return clone_unit_of_class(&descriptor, this); }

bool game_physics_vehicle_u::init(physics_scene_t* in_scene, core_vehicle_u* vehicle, core_ctrl_u* map)
{
    if (!physics_vehicle_u::init(in_scene, vehicle, map))
        return false;
    const packet_array_t* scene = map ? map->get_world_packets() : nullptr;
    for (model_object_u* model :
         {chassis_model.get(), cargo_model.get(), cabin_model.get(), wiper_model.get(), interior_hood_model.get()})
        give_scene_packets(model, scene);
    for (owner_array_t<model_object_u>* models : {&addon_models, &hookup_models, &front_wheel_models, &rear_wheel_models})
        give_scene_packets(*models, scene);
    return true;
}

void game_trailer_actor_u::destroy_attributes()
{
    destroy_unit_table(&descriptor, this);
    physics_trailer_actor_u::destroy_attributes();
}

unit_base_t* game_trailer_actor_u::clone() const { return clone_unit_of_class(&descriptor, this); }

bool game_trailer_actor_u::init(physics_scene_t* in_scene, core_vehicle_u* vehicle, core_ctrl_u* map)
{
    if (!physics_trailer_actor_u::init(in_scene, vehicle, map))
        return false;
    const packet_array_t* scene = map ? map->get_world_packets() : nullptr;
    for (model_object_u* model : {chassis_model.get(), alternative_body.get(), second_model.get(), cargo_model.get()})
        give_scene_packets(model, scene);
    give_scene_packets(wheel_models, scene);
    return true;
}

}  // namespace zarel
