// A delivery at a depot of the sample world, played through the whole
// program: the preview drive of `trovik -preview sample`, an offer to
// "depot_b" made by the career's "cheat jobs max" and marked as the drive's
// target, the truck set down on the city road beside the depot. Once it
// stands there the HUD prompts for the delivery with the message sound and
// the actor is ready to deliver; the "activate" key (Enter) completes the
// activation. A preview books nothing; the same delivery in a drive that
// counts books the offer's points and brings new offers.
#include <SDL.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "game/actors/game_actor.h"
#include "game/weather.h"
#include "game/actors/game_vehicles.h"
#include "game/game_proc.h"
#include "game/job_manager.h"
#include "game/management/game_ctrl.h"
#include "game/management/game_state.h"
#include "game/management/mission_point_item.h"
#include "game/world/job_data.h"
#include "gamesup/management/item/kdop_link.h"
#include "gamesup/vehicle/physics_vehicle.h"
#include "platform/native_window.h"
#include "sound/sound_system.h"
#include "support/game_loop_steps.h"
#include "support/game_program.h"
#include "support/job_result_screens.h"
#include "support/rig_moves.h"
#include "support/temp_folder.h"
#include "system/console.h"
#include "system/frame_clock.h"
#include "system/log.h"
#include "system/oswindow.h"
#include "zlcore/math/quat.h"
#include "zlcore/units/unit_naming.h"

namespace zarel {
namespace {

using test::drive;
using test::move_rig;
using test::move_rig_and_settle;
using test::press_activate;
using test::step_until;

class preview_drive_delivery : public testing::Test {
protected:
    void deliver_at_the_depot();

    test::game_program_t program_;
};

using preview_drive_delivery_death = preview_drive_delivery;

TEST_F(preview_drive_delivery_death, the_truck_beside_the_target_depot_is_prompted_and_activate_completes_it)
{
    test::expect_drive_in_child([this] { deliver_at_the_depot(); });
}

void preview_drive_delivery::deliver_at_the_depot()
{
    test::recording_handler_t log;
    frame_clock_set_fixed_step(0.05);
    game_proc_t* game = program_.start({"-preview", "sample", "-env", "g_developer=1", "g_detail_veg=0"});
    ASSERT_NE(game, nullptr);
    ASSERT_TRUE(step_until([&] { return drive(game) != nullptr; }, 20));
    game_ctrl_u& controller = *drive(game);
    ASSERT_TRUE(controller.actor && controller.actor->truck && controller.actor->hud);
    game->time_scale = 8.0f;
    ASSERT_TRUE(step_until([&] { return !controller.warming; }, 20000));
    game->time_scale = 1.0f;
    game_actor_u& actor = *controller.actor.get();
    game_actor_hud_u& hud = *actor.hud;
    ASSERT_NE(controller.activation_player(), nullptr);

    // The career's offers of the sample location, reproducible, and one to
    // the depot taken as the active job.
    ASSERT_TRUE(game->job_manager);
    job_manager_u& jobs = *game->job_manager.get();
    jobs.location.assign_cstr("location.default");
    jobs.seed(7);
    post_command(command_queue_game, "cheat jobs max");
    ASSERT_TRUE(step_until([&] { return jobs.job_list.count() > 0; }, 5));
    job_data_u* offer = nullptr;
    for (uint32_t i = 0; i < jobs.job_list.count() && !offer; ++i)
        if (std::strcmp(jobs.offer_at(i)->end_name.c_str(), "depot_b") == 0)
            offer = jobs.offer_at(i);
    ASSERT_NE(offer, nullptr) << "no offer to depot_b among " << jobs.job_list.count();
    // The offers took the weather of the flow the drive runs.
    ASSERT_NE(offer->weather_profile_name.c_str()[0], '\0');
    EXPECT_NE(controller.weather->find_profile(offer->weather_profile_name.c_str()), nullptr);
    jobs.active_job.assign(offer);
    const uint32_t reward = offer->reward;
    job_manager_u::mark_job_target("depot_b");
    const auto* link = dynamic_cast<const kdop_link_u*>(find_unit_by_name("kdop_link.depot_b"));
    ASSERT_TRUE(link && link->item.get());
    const auto& depot = *static_cast<const mission_point_item_u*>(link->item.get());
    ASSERT_TRUE(depot.target);

    // The depot at (-2.25, 255) lies in the lane of the city road that
    // leads away from the gate: in the other lane at x = 3 the truck is
    // 5.25 m from it, within reach.
    physics_vehicle_u& truck = *actor.truck.get();
    // The message sound belongs to the sound system while it plays.
    const uint32_t owned_before = sound_owned_count();
    uint32_t most_owned = owned_before;
    move_rig(actor, 3.0f, 255.0f);
    for (float passed = 0.0f; passed < test::rig_settle_seconds;
         passed += float(game->frame_time) * game->time_scale) {
        ASSERT_NE(scheduler_tick(), 0);
        most_owned = std::max(most_owned, sound_owned_count());
    }
    ASSERT_TRUE(step_until([&] { return !hud.delivery_prompt().empty(); }, 20))
        << "no prompt; the truck stands at " << truck.get_placement().position.x << ", "
        << truck.get_placement().position.z << " at " << truck.speed << " m/s";
    EXPECT_TRUE(depot.in_range);
    EXPECT_TRUE(actor.activation_pending);
    // The prompt names the key bound to "activate" by default.
    EXPECT_EQ(hud.delivery_prompt(), hud_key_hint("@@ui_deliver@@", game_actor_hud_u::activate_impulse));
    EXPECT_NE(hud.delivery_prompt().find("@@i_enter@@"), std::string::npos);
    EXPECT_GT(most_owned, owned_before);
    EXPECT_FALSE(log.has("[ds8] Error opening sound file (/sound/ui/message.ogg)!", LOG_ERROR));

    // Driven 30 m off, the prompt and the flag go, and a press with nothing
    // ready does nothing; back beside the depot they come again.
    move_rig_and_settle(*game, actor, 3.0f, 225.0f);
    ASSERT_FALSE(depot.in_range);
    EXPECT_FALSE(actor.activation_pending);
    EXPECT_TRUE(hud.delivery_prompt().empty());
    press_activate();
    EXPECT_EQ(hud.completed_activations, 0u);
    move_rig_and_settle(*game, actor, 3.0f, 255.0f);
    ASSERT_TRUE(actor.activation_pending);
    EXPECT_FALSE(hud.delivery_prompt().empty());

    // The delivery opens the debriefing; a preview books nothing, and its
    // restart begins the preview again with the job as it was.
    press_activate();
    EXPECT_EQ(hud.completed_activations, 1u);
    EXPECT_FALSE(actor.activation_pending);
    EXPECT_TRUE(hud.delivery_prompt().empty());
    ASSERT_TRUE(step_until([] { return test::shown_result_screen() != nullptr; }, 200));
    EXPECT_FALSE(hud.hud_window->visible);
    EXPECT_EQ(hud.booked_deliveries, 0u);
    ASSERT_TRUE(test::finish_debriefing(true));
    EXPECT_TRUE(step_until([&] { return drive(game) != nullptr; }, 200));
    EXPECT_EQ(jobs.active_job.get(), offer);
    EXPECT_EQ(jobs.get_location_progress("location.default")->exp_points, 0u);
    (void)reward;
    game->game_mode = GAME_MODE_preview;
    program_.stop();
}

}  // namespace
}  // namespace zarel
