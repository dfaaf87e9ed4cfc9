/*
 * Passes the activation items' questions and requests on to the drive's current actor. Nearly
 * every method first calls actor(), which looks the actor up afresh, and then reads its truck or
 * trailer or calls its HUD. Without a usable actor the queries give neutral values and the
 * requests do nothing; they are not kept for a later actor.
 */
#include "game/management/drive_activation_player.h"

#include "game/actors/game_actor.h"
#include "game/actors/game_vehicles.h"
#include "game/management/game_ctrl.h"
#include "gamesup/vehicle/physics_vehicle.h"

namespace zarel {

// The parking item reads the HUD's kind through the player side.
static_assert(activation_player_t::parking_activation == game_actor_hud_u::parking_activation);

game_actor_u* drive_activation_player_t::actor() const
{
    // Truck and HUD are tested together here, so the other methods use both without testing them
    // again. The trailer is not part of this test.
    game_actor_u* actor = drive_.actor.get();
    return actor && actor->truck && actor->hud ? actor : nullptr;
}

// Read from the drive itself, so it needs no actor.
float drive_activation_player_t::frame_time() const { return drive_.item_frame_time; }

vec3_t drive_activation_player_t::truck_position() const
{
    const game_actor_u* player = actor();
    // Without a player this is the origin, which a caller cannot tell from a truck standing there.
    return player ? player->truck->get_placement().position : vec3_t{0.0f, 0.0f, 0.0f};
}

float drive_activation_player_t::truck_speed() const
{
    const game_actor_u* player = actor();
    return player ? player->truck->speed : 0.0f;
}

bool drive_activation_player_t::trailer_ready() const
{
    const game_actor_u* player = actor();
    // Having no trailer counts as ready; a trailer that is present but not attached does not, and
    // neither does a missing player.
    return player && (!player->trailer || player->trailer->is_attached());
}

void drive_activation_player_t::set_ready_to_deliver(bool ready)
{
    if (game_actor_u* player = actor())
        player->activation_pending = ready;
}

void drive_activation_player_t::request_activation(kdop_item_u* item)
{
    // The kind is refuel whatever item is passed; parking goes through start_activation, which
    // hands the HUD no item.
    if (game_actor_u* player = actor())
        player->hud->start_activation(game_actor_hud_u::refuel_activation, item);
}

void drive_activation_player_t::close_activation_window()
{
    if (game_actor_u* player = actor()) {
        player->hud->close_activation_window();
    }
}

void drive_activation_player_t::show_views_401_402()
{
    if (game_actor_u* player = actor())
        player->hud->show_views_401_402();
}

void drive_activation_player_t::show_delivery_prompt(bool shown)
{
    if (game_actor_u* player = actor())
        player->hud->show_deliver_hint(shown);
}

void drive_activation_player_t::start_activation()
{
    // The static_assert above keeps this number equal to the HUD's own parking kind.
    if (game_actor_u* player = actor())
        player->hud->start_activation(int32_t(parking_activation), nullptr);
}

void drive_activation_player_t::end_activation()
{
    if (game_actor_u* player = actor())
        player->hud->end_activation();
}

uint32_t drive_activation_player_t::activation_kind() const
{
    const game_actor_u* player = actor();
    // 0 is also what a HUD with an activation_type of 0 gives, so it does not prove that the
    // player is missing.
    return player ? uint32_t(player->hud->activation_type) : 0u;
}

}  // namespace zarel
