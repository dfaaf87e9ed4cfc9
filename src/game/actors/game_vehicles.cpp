#include "game/actors/game_vehicles.h"

#include "gamesup/hookup/particle_set.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(game_physics_vehicle_u, "game_physics_vehicle")
ZL_UNIT_ATTRIBUTES(game_trailer_actor_u, "game_trailer_actor")

void game_physics_vehicle_u::destroy_attributes()
{
    destroy_unit_table(&descriptor, this);
    physics_vehicle_u::destroy_attributes();
}

unit_base_t* game_physics_vehicle_u::clone() const { return clone_unit_of_class(&descriptor, this); }

void game_trailer_actor_u::destroy_attributes()
{
    destroy_unit_table(&descriptor, this);
    physics_trailer_actor_u::destroy_attributes();
}

unit_base_t* game_trailer_actor_u::clone() const { return clone_unit_of_class(&descriptor, this); }

}  // namespace zarel
