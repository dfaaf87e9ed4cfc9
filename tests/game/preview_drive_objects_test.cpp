// The sample world's objects in the whole program's preview drive, by day:
// the crossroads shows the gas station its spawn point made; the village
// row beside the road into Velden has vehicles parked at its houses' locators,
// drawn when the truck comes near; and the barrier on that road opens once
// as the truck drives from the crossroads towards it, past its trigger node.
#include <SDL.h>

#include <gtest/gtest.h>

#include <cmath>

#include "game/actors/game_actor.h"
#include "game/actors/game_vehicles.h"
#include "game/actors/parked_car.h"
#include "game/game_proc.h"
#include "game/management/animated_model_item.h"
#include "game/management/game_ctrl.h"
#include "game/management/services_item.h"
#include "gamesup/management/item/buildings_item.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/vehicle/physics_vehicle.h"
#include "model/model_anim.h"
#include "model/model_object.h"
#include "platform/native_window.h"
#include "support/game_loop_steps.h"
#include "support/game_program.h"
#include "support/rig_moves.h"
#include "support/sdl_events.h"
#include "system/frame_clock.h"
#include "system/log.h"
#include "system/oswindow.h"
#include "zlcore/math/quat.h"

namespace zarel {
namespace {

using test::drive;
using test::game_seconds;
using test::step_until;

// The truck and its trailer set down at x, z heading -z (towards the city
// from the crossroads), moved as one so the coupling holds.
void set_rig_down_heading_north(game_actor_u& actor, float x, float z)
{
    physics_vehicle_u& truck = *actor.truck.get();
    const placement_t was = truck.get_placement();
    placement_t to;
    to.position = {x, was.position.y + 0.2f, z};
    to.orientation = quat_from_direction({0.0f, 0.0f, -1.0f});
    const quat_t turn = quat_product(to.orientation, quat_conjugate(was.orientation));
    if (game_trailer_actor_u* trailer = actor.trailer.get()) {
        placement_t behind = trailer->get_placement();
        behind.position = to.position + quat_rotate_vector(turn, behind.position - was.position);
        behind.orientation = quat_product(turn, behind.orientation);
        trailer->set_placement(behind);
    }
    truck.set_placement(to);
}

class preview_drive_objects : public testing::Test {
protected:
    void drive_past_the_city_objects();

    test::game_program_t program_;
};

using preview_drive_objects_death = preview_drive_objects;

TEST_F(preview_drive_objects_death, the_station_the_parked_vehicles_and_the_barrier_show_in_the_drive)
{
    test::expect_drive_in_child([this] { drive_past_the_city_objects(); });
}

void preview_drive_objects::drive_past_the_city_objects()
{
    test::recording_handler_t log;
    frame_clock_set_fixed_step(0.05);
    game_proc_t* game = program_.start({"-preview", "sample", "-env", "g_actor_cam=1", "g_detail_veg=0"});
    ASSERT_NE(game, nullptr);
    ASSERT_TRUE(step_until([&] { return drive(game) != nullptr; }, 20));
    game_ctrl_u& controller = *drive(game);
    ASSERT_TRUE(controller.actor && controller.actor->truck);
    game->time_scale = 8.0f;
    ASSERT_TRUE(step_until([&] { return !controller.warming; }, 20000));
    game->time_scale = 2.0f;
    // The preview's 11:00.
    EXPECT_FALSE(controller.night);
    game_actor_u& actor = *controller.actor.get();

    services_item_u* station = nullptr;
    animated_model_item_u* barrier = nullptr;
    buildings_item_u* village = nullptr;
    for (uint32_t i = 0; i < controller.items.count(); ++i) {
        kdop_item_u* item = controller.items.at(i);
        if (auto* found = dynamic_cast<services_item_u*>(item); found && (found->item_flags & 0x80000000u))
            station = found;
        if (auto* found = dynamic_cast<animated_model_item_u*>(item))
            barrier = found;
        // The village row along the road into Velden, 15 m east of it (the
        // rows across the town roads' ends stand within 8 m).
        if (auto* found = dynamic_cast<buildings_item_u*>(item); found && found->get_node(0) &&
                                                                  found->get_node(0)->position_metres().x > 10.0f)
            village = found;
    }
    ASSERT_NE(station, nullptr);
    ASSERT_NE(barrier, nullptr);
    ASSERT_NE(village, nullptr);

    // On the crossroads, facing the road into Velden.
    set_rig_down_heading_north(actor, 2.0f, 172.0f);
    game_seconds(*game, test::rig_settle_seconds);
    // The crossroads' gas station shows its symbol at its corner.
    EXPECT_EQ(station->kind(), services_item_u::gas_station);
    EXPECT_NE(station->symbol.get(), nullptr);
    // The barrier's model stands closed, its opening resting at frame 0.
    ASSERT_NE(barrier->model.get(), nullptr);
    ASSERT_GE(barrier->animation_slot, 0);
    const uint32_t slot = uint32_t(barrier->animation_slot);
    const auto resting = [&] { return (barrier->model->get_animation_flags(slot) & anim_paused) != 0; };
    EXPECT_TRUE(resting());
    EXPECT_FALSE(barrier->played);

    // By day a truck stands at a house's locator nearly every time and a
    // car at nearly every other (halved at this vegetation detail); the
    // village's houses hold some of both kinds, each 20 m or more from the
    // truck, and every vehicle standing there is drawn from the drive.
    uint32_t hookups = 0, standing = 0;
    for (uint32_t i = 0; i < village->hookups.count(); ++i) {
        const auto* parked = dynamic_cast<const parked_car_u*>(village->hookups.at(i));
        if (!parked)
            continue;
        ++hookups;
        if (!parked->has_vehicle())
            continue;
        ++standing;
        EXPECT_EQ(parked->controller, &controller);
    }
    EXPECT_GE(hookups, 6u);
    EXPECT_GT(standing, 0u) << "of " << hookups;

    // Driving towards the barrier: the trigger node 40 m before it opens it
    // once the truck is within 20 m.
    const uint32_t window = platform_window_id(render_window()->handle);
    test::push_sdl_key(window, true, SDL_SCANCODE_W);
    const bool opened = step_until([&] { return !resting(); }, 2000);
    const vec3_t at_opening = actor.truck->get_placement().position;
    test::push_sdl_key(window, false, SDL_SCANCODE_W);
    ASSERT_TRUE(opened) << "the truck stands at " << at_opening.x << ", " << at_opening.z;
    const vec3_t trigger = barrier->get_node(1)->position_metres();
    EXPECT_LT(std::hypot(at_opening.x - trigger.x, at_opening.z - trigger.z), 20.5f);
    EXPECT_GT(std::hypot(at_opening.x - trigger.x, at_opening.z - trigger.z), 15.0f);
    EXPECT_TRUE(barrier->played);
    // It plays out and stays open: driving on past the trigger node does not
    // play it again.
    test::push_sdl_key(window, true, SDL_SCANCODE_S);
    game_seconds(*game, 6.0f);
    test::push_sdl_key(window, false, SDL_SCANCODE_S);
    ASSERT_NE(barrier->model.get(), nullptr);
    EXPECT_TRUE(resting());
    const uint32_t frames = barrier->model->get_animation_frames_played(slot);
    game_seconds(*game, 1.0f);
    EXPECT_EQ(barrier->model->get_animation_frames_played(slot), frames);

    for (const auto& [text, level] : log.messages)
        EXPECT_NE(level, LOG_ERROR) << text;
    program_.stop();
}

}  // namespace
}  // namespace zarel
