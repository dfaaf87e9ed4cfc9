// The game's own truck and trailer: the physical truck the player's actor
// drives and the trailer it pulls. Nothing is added to the engine's truck
// and trailer yet; the classes are where the game's scene packets, job
// events and trailer checks will go.
#pragma once

#include "gamesup/vehicle/physics_trailer_actor.h"
#include "gamesup/vehicle/physics_vehicle.h"

namespace zarel {

class game_physics_vehicle_u : public physics_vehicle_u {
    ZL_UNIT_CLASS_CUSTOM(game_physics_vehicle_u, physics_vehicle_u)
    void destroy_attributes() override;
    unit_base_t* clone() const override;
};

class game_trailer_actor_u : public physics_trailer_actor_u {
    ZL_UNIT_CLASS_CUSTOM(game_trailer_actor_u, physics_trailer_actor_u)
    void destroy_attributes() override;
    unit_base_t* clone() const override;
};

}  // namespace zarel
