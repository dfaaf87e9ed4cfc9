// The lamps of the sample drive: the truck's light word carried over to the
// coupled trailer, the trailer's tail and brake lamps queued as light
// sprites where its rear stands in the view, and every traffic car's lamps
// working for the drive's sprite queue.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "game/actors/game_actor.h"
#include "game/actors/game_traffic.h"
#include "game/game_proc.h"
#include "game/management/game_ctrl.h"
#include "gamesup/hookup/flares.h"
#include "gamesup/vehicle/physics_trailer.h"
#include "gamesup/vehicle/physics_vehicle.h"
#include "model/model_object.h"
#include "support/game_loop_steps.h"
#include "support/game_program.h"
#include "support/recording_draw_context.h"
#include "zlcore/math/quat.h"

namespace zarel {
namespace {

constexpr uint32_t light_dipped = 1;
constexpr uint32_t light_brake = 2;

// The view 12 m behind the trailer's rear and a metre above its lamps,
// looking along the trailer, measured from an origin at the camera as the
// game's camera measures it.
void look_at_the_rear(test::recording_draw_context_t& view, const placement_t& trailer)
{
    const vec3_t eye = trailer.position + quat_rotate_vector(trailer.orientation, {0.0f, 2.0f, 18.0f});
    view.camera = placement_t{eye, trailer.orientation};
    view.camera_position = eye;
    view.view_origin[0] = int32_t(std::lround(eye.x * 256.0f));
    view.view_origin[1] = int32_t(std::lround(eye.y * 256.0f));
    view.view_origin[2] = int32_t(std::lround(eye.z * 256.0f));
}

void switch_on_and_brake_then_look_at_the_lamps()
{
    test::game_program_t program;
    game_proc_t* game = nullptr;
    game_ctrl_u* started = test::start_warmed_sample_preview(program, game, 0.05);
    ASSERT_NE(started, nullptr);
    game_ctrl_u& controller = *started;
    game->time_scale = 1.0f;
    game_actor_u* actor = controller.actor.get();
    ASSERT_TRUE(actor && actor->truck && actor->trailer);
    physics_vehicle_u& truck = *actor->truck.get();
    physics_trailer_u& trailer = *actor->trailer.get();
    ASSERT_TRUE(trailer.is_attached());

    // The lights switched on (dipped) and the brake applied as the pedal
    // leaves it: the frame's light parts follow the actor's state.
    if (!actor->ignition)
        actor->toggle_ignition();
    actor->lights_on = true;
    actor->dipped_beam = true;
    actor->applied_brake = 1.0f;
    test::game_seconds(*game, 0.05f);
    EXPECT_EQ(truck.part_light_mask & (light_dipped | light_brake), light_dipped | light_brake);
    EXPECT_EQ(trailer.part_light_mask, truck.part_light_mask) << "the coupled trailer takes the truck's light word";

    // The sample trailer's rear holds two tail and two brake lamps, 0.5 m
    // to 0.9 m either side of its middle, a metre below the eye: moved half
    // way to the camera they stand 6 m ahead of it, half a metre below its
    // eye, within half a metre of the middle. Met by the camera's map
    // position they would stand as far off as the camera is from the map's
    // zero point, or be too far away to be queued at all.
    test::recording_draw_context_t view;
    look_at_the_rear(view, trailer.get_placement());
    controller.light_sprites.clear();
    trailer.update_models(view, true);
    uint32_t at_the_rear = 0;
    for (const light_sprite_t& sprite : controller.light_sprites.queued())
        if (std::fabs(sprite.position.z + 6.0f) < 0.1f && std::fabs(sprite.position.y + 0.5f) < 0.1f &&
            std::fabs(sprite.position.x) < 0.5f)
            ++at_the_rear;
    EXPECT_EQ(at_the_rear, 4u) << "of " << controller.light_sprites.queued().size() << " queued";
    controller.light_sprites.clear();

    // A traffic car's lamps queue with the drive, as the truck's do.
    ASSERT_TRUE(controller.traffic);
    traffic_u& traffic = *controller.traffic.get();
    auto body_of = [](const traffic_vehicle_t& vehicle) {
        return dynamic_cast<const model_object_u*>(vehicle.model.get());
    };
    ASSERT_TRUE(test::step_until(
        [&] { return std::any_of(traffic.vehicles.begin(), traffic.vehicles.end(), body_of); }, 4000))
        << "no traffic car got its model";
    uint32_t lamps = 0;
    for (const traffic_vehicle_t& vehicle : traffic.vehicles) {
        const model_object_u* body = body_of(vehicle);
        for (uint32_t h = 0; body && h < body->hookups.count(); ++h)
            if (const auto* flare = dynamic_cast<const flare_vehicle_u*>(body->hookups[h].get())) {
                EXPECT_EQ(flare->controller, static_cast<hookup_controller_t*>(&controller));
                ++lamps;
            }
    }
    EXPECT_GT(lamps, 0u) << "no traffic car had a model with lamps";
}

TEST(vehicle_lamps_death, the_trailers_and_the_traffics_lamps_queue_where_they_stand)
{
    test::expect_drive_in_child([] { switch_on_and_brake_then_look_at_the_lamps(); });
}

}  // namespace
}  // namespace zarel
