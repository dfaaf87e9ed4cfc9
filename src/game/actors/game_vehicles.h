// The game's own truck and trailer: the physical truck the player's actor
// drives and the trailer it pulls. They add the scene's packets to the
// engine's truck and trailer; the classes are where the game's job events
// and trailer checks will go.
#pragma once

#include "gamesup/vehicle/physics_trailer_actor.h"
#include "gamesup/vehicle/physics_vehicle.h"
#include "model/model_packets.h"

namespace zarel {

class model_object_u;

// The model draws with a copy of the scene's packets (the camera's among
// them) and a model packet of its own that keeps it at its placement: a
// model made without packets has no camera to be seen through and is drawn
// nowhere. Nothing without a model or without scene packets.
void give_scene_packets(model_object_u* model, const packet_array_t* scene);

class game_physics_vehicle_u : public physics_vehicle_u {
    ZL_UNIT_CLASS_CUSTOM(game_physics_vehicle_u, physics_vehicle_u)
    void destroy_attributes() override;
    unit_base_t* clone() const override;
    // The engine's truck, its models given the map's scene packets.
    bool init(physics_scene_t* in_scene, core_vehicle_u* vehicle, core_ctrl_u* map) override;
};

class game_trailer_actor_u : public physics_trailer_actor_u {
    ZL_UNIT_CLASS_CUSTOM(game_trailer_actor_u, physics_trailer_actor_u)
    void destroy_attributes() override;
    unit_base_t* clone() const override;
    // The engine's trailer, its models given the map's scene packets.
    bool init(physics_scene_t* in_scene, core_vehicle_u* vehicle, core_ctrl_u* map) override;
};

}  // namespace zarel
