// The player's truck actor of the game: the engine's vehicle actor with the
// truck and trailer built from the owned vehicles of a saved drive, the
// camera mode kept in "g_actor_cam", and its drawing by camera mode. The
// HUD, the job checks, the city areas and the projected shadow come with the
// game's screens and jobs.
#pragma once

#include <cstdint>

#include "game/actors/game_vehicles.h"
#include "gamesup/vehicle/physics_vehicle_actor.h"

namespace zarel {

class core_ctrl_u;
class vehicle_u;

class game_actor_u : public physics_vehicle_actor_u {
    ZL_UNIT_CLASS_CUSTOM(game_actor_u, physics_vehicle_actor_u)

    // The collision built around a new truck before its wheels settle.
    static constexpr vec3_t settle_extents{5.0f, 5.0f, 5.0f};

    void destroy_attributes() override;
    unit_base_t* clone() const override;

    // Sets the actor up for a drive on the controller's map: the truck at
    // placement 0, the first trailer at placement 1, coupled at once when
    // asked. False, with a logged line, when the saved drive has no truck
    // or too few placements, or the truck cannot be built: a broken save
    // file is refused rather than ending the program.
    bool init(core_ctrl_u& map, vehicle_u* vehicle, const owner_array_t<vehicle_u>& trailers,
              const array_dyn_t<placement_t>& placements, bool may_uncouple_trailers, bool couple_now);
    // Builds the truck in the map's physics world and places it.
    bool set_vehicle(vehicle_u* vehicle, const placement_t& placement);
    bool create_trailers(const owner_array_t<vehicle_u>& trailers, const array_dyn_t<placement_t>& placements,
                         bool couple_now);
    // Moves the trailer so that its hook meets the truck's, and couples it.
    void couple_trailer();
    // The camera manager switches to the mode at once, following the truck
    // and the trailer; "g_actor_cam" keeps the mode it reached.
    void set_camera_mode(uint32_t mode);
    void select_camera(uint32_t mode) override { set_camera_mode(mode); }
    // After each camera change, with the new mode (2 is the cab view): the
    // views, engine and rain sounds and the faded sound's volume follow it
    // once the player's truck has them.
    void on_camera_changed(uint32_t mode) {}
    // The trailer, the truck, and the driver, by camera mode: the cab and
    // cabin cameras see only an uncoupled trailer, the bumper camera the
    // truck's body and an uncoupled trailer.
    void draw(r_draw_context_t& view);
    // The mirrors show the trailer, coupled or not, and the truck's body.
    void draw_in_mirror(r_draw_context_t& view) override;
    // The game's cab: a visual_interior_u, which draws with packets.
    owner_ptr_ret_t<core_interior_u> make_interior() override;

    owner_ptr_t<game_trailer_actor_u> trailer;
    bool may_uncouple = true;
    // The map the actor drives on; set by init.
    core_ctrl_u* map = nullptr;
};

// The mode "g_actor_cam" names (C notation), 2 without the variable.
uint32_t actor_camera_setting();

}  // namespace zarel
