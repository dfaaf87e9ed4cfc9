// The player's rig moved about the map from a whole-program test, and the
// "activate" key (Enter) pressed on the game's window.
#pragma once

#include <SDL.h>

#include "game/actors/game_actor.h"
#include "game/actors/game_vehicles.h"
#include "game/game_proc.h"
#include "gamesup/vehicle/physics_vehicle.h"
#include "platform/native_window.h"
#include "support/game_loop_steps.h"
#include "system/oswindow.h"
#include "zlcore/math/quat.h"

namespace zarel::test {

// The truck with its coupled trailer set down on the road at x, z (metres),
// heading +z, the rig moved as one so the coupling holds; the heights are
// kept (the sample's roads lie at 0) with a little air below.
inline void move_rig(game_actor_u& actor, float x, float z)
{
    physics_vehicle_u& truck = *actor.truck.get();
    const placement_t was = truck.get_placement();
    placement_t to;
    to.position = {x, was.position.y + 0.2f, z};
    to.orientation = quat_from_direction({0.0f, 0.0f, 1.0f});
    const quat_t turn = quat_product(to.orientation, quat_conjugate(was.orientation));
    if (game_trailer_actor_u* trailer = actor.trailer.get()) {
        placement_t behind = trailer->get_placement();
        behind.position = to.position + quat_rotate_vector(turn, behind.position - was.position);
        behind.orientation = quat_product(turn, behind.orientation);
        trailer->set_placement(behind);
    }
    truck.set_placement(to);
}

// Long enough for a rig set down to settle on its wheels.
constexpr float rig_settle_seconds = 2.0f;

inline void move_rig_and_settle(const game_proc_t& game, game_actor_u& actor, float x, float z)
{
    move_rig(actor, x, z);
    game_seconds(game, rig_settle_seconds);
}

inline void push_return_key(uint32_t window, bool down)
{
    SDL_Event event = {};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.windowID = window;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = SDL_SCANCODE_RETURN;
    SDL_PushEvent(&event);
}

// A press and release of Enter, the key bound to "activate", a frame apart.
inline void press_activate()
{
    const uint32_t window = platform_window_id(render_window()->handle);
    push_return_key(window, true);
    step_until([] { return false; }, 1);
    push_return_key(window, false);
    step_until([] { return false; }, 2);
}

}  // namespace zarel::test
