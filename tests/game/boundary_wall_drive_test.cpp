// A truck driven along the back of a city road's boundary wall, through the
// whole program: the preview drive of `trovik -preview sample`, the rig set
// down in the strip beyond the inner city road's right wall (x = 6.5), its
// left side against the wall, and driven at full throttle along it. The
// wall is a row of quads 14.3 m long; the rig slides past their seams
// instead of catching on them and being thrown.
#include <SDL.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "game/actors/game_actor.h"
#include "game/game_proc.h"
#include "game/management/game_ctrl.h"
#include "gamesup/physics/physics_actor.h"
#include "gamesup/physics/physics_scene.h"
#include "gamesup/vehicle/physics_vehicle.h"
#include "platform/native_window.h"
#include "support/game_loop_steps.h"
#include "support/game_program.h"
#include "support/rig_moves.h"
#include "system/oswindow.h"

namespace zarel {
namespace {

class boundary_wall_drive : public testing::Test {
protected:
    void drive_along_the_wall();

    test::game_program_t program_;
};

using boundary_wall_drive_death = boundary_wall_drive;

// The up arrow, bound to "forward".
void hold_throttle(bool down)
{
    SDL_Event event = {};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.windowID = platform_window_id(render_window()->handle);
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = SDL_SCANCODE_UP;
    SDL_PushEvent(&event);
}

TEST_F(boundary_wall_drive_death, a_rig_driven_along_the_back_of_a_boundary_wall_slides_past_its_seams)
{
    test::expect_drive_in_child([this] { drive_along_the_wall(); });
}

void boundary_wall_drive::drive_along_the_wall()
{
    game_proc_t* game = nullptr;
    game_ctrl_u* controller =
        test::start_warmed_drive(program_, game, 1.0 / 60.0, {"-preview", "sample", "-env", "g_detail_veg=0"});
    ASSERT_NE(controller, nullptr);
    game_actor_u& actor = *controller->actor.get();
    physics_vehicle_u& truck = *actor.truck.get();

    // The wall's quads meet at z = 49.3, 63.6 and 77.9: the trailer starts
    // across the first seam, the truck reaches the next ones.
    test::move_rig_and_settle(*game, actor, 8.0f, 55.0f);
    hold_throttle(true);
    float fastest = 0.0f;
    float highest = 0.0f;
    for (int frame = 0; frame < 60 * 15; ++frame) {
        ASSERT_NE(scheduler_tick(), 0);
        const vec3_t velocity = truck.chassis_body->linear_velocity() * truck.scene->scale;
        fastest = std::max(fastest, vec3_t::length(velocity));
        highest = std::max(highest, truck.get_placement().position.y);
    }
    hold_throttle(false);
    const vec3_t at = truck.get_placement().position;
    // The sample truck pulls the rig to about 7 m/s in that time; the road
    // and the strip lie at 0.
    EXPECT_LT(fastest, 15.0f) << "thrown; it ended at " << at.x << ", " << at.y << ", " << at.z;
    EXPECT_LT(highest, 1.0f) << "thrown; it ended at " << at.x << ", " << at.y << ", " << at.z;
    EXPECT_GT(at.z, 80.0f) << "held at a seam; it ended at " << at.x << ", " << at.z;
    program_.stop();
}

}  // namespace
}  // namespace zarel
