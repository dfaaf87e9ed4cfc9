// The HUD as the actor uses it before the game's screens give it windows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/actors/game_actor_hud.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

TEST(game_actor_hud, keeps_the_first_failure_until_the_reason_is_reset)
{
    game_actor_hud_u hud;
    EXPECT_EQ(hud.fail_reason, FAIL_none);
    hud.set_fail_reason(FAIL_no_fuel);
    hud.set_fail_reason(FAIL_overturn);
    EXPECT_EQ(hud.fail_reason, FAIL_no_fuel);
    EXPECT_STREQ(fail_reason_key(hud.fail_reason), "no_fuel");
    hud.reset_fail_reason();
    hud.set_fail_reason(FAIL_overturn);
    EXPECT_STREQ(fail_reason_key(hud.fail_reason), "overturn");
    EXPECT_STREQ(fail_reason_key(FAIL_got_stuck_snow), "got_stuck");
    EXPECT_STREQ(fail_reason_key(FAIL_none), "");
    EXPECT_STREQ(fail_reason_key(-1), "");
}

TEST(game_actor_hud, messages_take_free_slots_around_the_hint_and_run_out)
{
    game_actor_hud_u hud;
    hud.show_attach_hint(true);
    // The hint's slot stays the hint's; the others fill in order.
    EXPECT_EQ(hud.show_message(-1, "@@a@@", 5.0f), 0);
    EXPECT_EQ(hud.show_message(-1, "@@b@@", 2.0f), 1);
    EXPECT_EQ(hud.show_message(-1, "@@c@@", 7.0f), 3);
    // All taken: the one with the least time left goes.
    EXPECT_EQ(hud.show_message(-1, "@@d@@", 5.0f), 1);
    EXPECT_EQ(hud.show_message(0, "", 5.0f), -1);
    hud.update(5.0f);
    EXPECT_EQ(hud.message(0), "");
    EXPECT_EQ(hud.message(1), "");
    EXPECT_EQ(hud.message(3), "@@c@@");
    EXPECT_EQ(hud.message(game_actor_hud_u::attach_hint_slot), "@@ui_attach_load@@");
    hud.update(100.0f);
    EXPECT_TRUE(hud.attach_hint_shown());
    hud.show_attach_hint(false);
    EXPECT_EQ(hud.message(game_actor_hud_u::attach_hint_slot), "");
}

TEST(game_actor_hud, views_dashboard_and_activation)
{
    game_actor_hud_u hud;
    EXPECT_TRUE(hud.is_view_visible(410));
    hud.set_views_140_150(true, true);
    EXPECT_TRUE(hud.is_view_visible(140));
    EXPECT_FALSE(hud.is_view_visible(150));
    hud.set_views_140_150(true, false);
    EXPECT_TRUE(hud.is_view_visible(150));

    hud.update_dashboard(1400.0f, false, 100.0f, 0.25f);
    EXPECT_EQ(hud.engine_value, 0.0f);
    EXPECT_FLOAT_EQ(hud.speed_mph, 62.13712f);
    EXPECT_EQ(hud.fuel_value, 0.25f);
    hud.update_dashboard(1400.0f, true, 0.0f, 0.25f);
    EXPECT_EQ(hud.engine_value, 1400.0f);

    hud.reset_view_610();
    for (float value : hud.view_610_values)
        EXPECT_FLOAT_EQ(value, 666666.66f);
    hud.complete_activation();
    EXPECT_EQ(hud.activation_state, 4);
}

// A gas station's activation hides the indicator under its window until it
// closes; the parking activation is the kind the parking item waits for
// before it ends one, and ending it leaves no kind running.
TEST(game_actor_hud, activations_of_the_map_items)
{
    game_actor_hud_u hud;
    EXPECT_EQ(hud.activation_kind, game_actor_hud_u::no_activation);
    hud.request_activation(nullptr);
    EXPECT_EQ(hud.activation_kind, game_actor_hud_u::services_activation);
    EXPECT_FALSE(hud.is_view_visible(402));
    EXPECT_TRUE(hud.is_view_visible(401));
    hud.close_activation_window();
    hud.drop_pending_activation();
    hud.show_views_401_402();
    EXPECT_FALSE(hud.is_view_visible(game_actor_hud_u::activation_window_view));
    EXPECT_TRUE(hud.is_view_visible(402));
    EXPECT_EQ(hud.pending_activation_id, -1);

    hud.start_activation();
    EXPECT_EQ(hud.activation_kind, game_actor_hud_u::parking_activation);
    EXPECT_EQ(hud.parking_activations, 1u);
    hud.end_activation();
    EXPECT_EQ(hud.activation_kind, game_actor_hud_u::no_activation);

    // Without a delivery prompt, completing books nothing.
    hud.show_delivery_prompt(false);
    hud.complete_activation();
    EXPECT_EQ(hud.completed_activations, 1u);
    EXPECT_EQ(hud.booked_deliveries, 0u);
}

// With its windows loaded the HUD owns the refuelling display: a gas
// station's activation starts it (the display's view shown, its digits
// drawn) and closing the window stops it. Without a player's truck nothing
// is pumped.
// Keeps the sounds it is asked for: the sound system's own would outlive
// the test's unit system.
struct sound_keeping_hud_t : game_actor_hud_u {
    void play_sound(const char* name) override { sounds.emplace_back(name); }
    std::vector<std::string> sounds;
};

TEST(game_actor_hud, a_gas_station_runs_the_refuelling_display)
{
    ASSERT_TRUE(acquire_default_unit_system());
    {
        sound_keeping_hud_t hud;
        hud.load_windows(nullptr, 0);
        ASSERT_TRUE(hud.gas_station);
        hud.request_activation(nullptr);
        EXPECT_TRUE(hud.gas_station->active());
        EXPECT_TRUE(hud.is_view_visible(gas_station_hud_u::display_view));
        EXPECT_EQ(hud.view_value(2010), "0");
        EXPECT_EQ(hud.view_value(2002), "on");
        EXPECT_EQ(hud.sounds, std::vector<std::string>{"/sound/ui/message.ogg"});
        hud.update(0.3f);
        EXPECT_EQ(hud.fuel_truck(), nullptr);
        hud.close_activation_window();
        EXPECT_FALSE(hud.gas_station->active());
        EXPECT_FALSE(hud.is_view_visible(gas_station_hud_u::display_view));
    }
    release_default_unit_system();
}

}  // namespace
}  // namespace zarel
