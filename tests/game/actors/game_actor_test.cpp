// The player actor's rules on posed bodies: the checks that end a job, the
// game's impulses, the trailer's coupling and the city areas.
#include <gtest/gtest.h>

#include <set>

#include "game/actors/game_actor_fixture.h"
#include "game/management/game_state.h"
#include "game/rain_effect.h"
#include "zlcore/units/unit_writer.h"
#include "game/management/base_ctrl.h"
#include "sound/sound_device.h"
#include "sound/sound_unit.h"
#include "ui/text_view.h"

namespace zarel {
namespace {

using test::posed_trailer_u;
using test::turned;

// Poses the fixture's truck and trailer by hand, sets wear, speed or impulses, lets the actor run
// for a stretch of frames and then reads what it left in the HUD, on the truck or in its own
// flags. Time limits are tested from both sides, with one stretch ending just short of the limit
// and a short one that crosses it. Where a test goes through several situations, it clears the
// fail reason between them, so that each result belongs to its own pose. The later cases call the
// camera, rain, HUD and save code directly, without running frames.
class game_actor : public test::game_actor_fixture {
protected:
    void SetUp() override
    {
        game_actor_fixture::SetUp();
        // The tank starts empty for the first test. The other tests that run frames fill it first,
        // or the fuel countdown could end the job before the rule they are about.
        vehicle_->fuel_relative = 0.0f;
    }
};

TEST_F(game_actor, an_empty_tank_fails_after_3_s_standing_and_keeps_its_time_while_rolling)
{
    set_speed_kmh_on(1.0f);
    // 2.95 s is just short of the limit, and the 0.06 s that follow bring it to 3.01 s.
    game_frames(2.95f);
    EXPECT_EQ(hud().fail_reason, FAIL_none);
    game_frames(0.06f);
    EXPECT_EQ(hud().fail_reason, FAIL_no_fuel);

    // Rolling faster than 2 km/h after 2 s: the last second is left for
    // when it stands again.
    hud().reset_fail_reason();
    // Cleared together with the HUD's reason, so that the second half starts with the full 3 s
    // again.
    game_->no_fuel_armed = false;
    game_frames(2.0f);
    set_speed_kmh_on(3.0f);
    // Longer than the whole limit, so a countdown that ran on while rolling would fail here.
    game_frames(4.0f);
    EXPECT_EQ(hud().fail_reason, FAIL_none);
    set_speed_kmh_on(1.0f);
    // 2.0 s from before plus 0.95 s make 2.95 s, and the next 0.06 s cross the limit. Had rolling
    // restarted the count, the job would not fail yet.
    game_frames(0.95f);
    EXPECT_EQ(hud().fail_reason, FAIL_none);
    game_frames(0.06f);
    EXPECT_EQ(hud().fail_reason, FAIL_no_fuel);
}

TEST_F(game_actor, an_overturned_truck_leaves_the_cabin_camera_and_fails_after_2_5_s)
{
    vehicle_->fuel_relative = 1.0f;
    use_cameras(3);
    // The truck's length runs along z, so this turn is a roll onto its side.
    posed_truck().placement.orientation = turned(60.0f, {0.0f, 0.0f, 1.0f});
    game_frames(0.01f);
    EXPECT_EQ(game_->camera_mode(), 1u);
    // With the first frame this makes 2.39 s, still under the limit; 0.12 s more make 2.51 s.
    game_frames(2.38f);
    EXPECT_EQ(hud().fail_reason, FAIL_none);
    game_frames(0.12f);
    EXPECT_EQ(hud().fail_reason, FAIL_overturn);

    // Upright again no countdown runs; on its roof it runs again.
    hud().reset_fail_reason();
    posed_truck().placement.orientation = {};
    game_frames(5.0f);
    EXPECT_EQ(hud().fail_reason, FAIL_none);
    posed_truck().placement.orientation = turned(180.0f, {0.0f, 0.0f, 1.0f});
    // Being upright has given back the full time: 2.45 s pass without a failure, and 2.51 s fail.
    game_frames(2.45f);
    EXPECT_EQ(hud().fail_reason, FAIL_none);
    game_frames(0.06f);
    EXPECT_EQ(hud().fail_reason, FAIL_overturn);
}

TEST_F(game_actor, broken_ice_fails_after_5_s_only_within_30_m)
{
    vehicle_->fuel_relative = 1.0f;
    for (const float distance : {20.0f, 40.0f}) {
        hud().reset_fail_reason();
        // With the truck at the origin, the x of the crack is its distance from the truck.
        posed_truck().placement.position = {0.0f, 0.0f, 0.0f};
        game_->crack_ice({distance, 0.0f, 0.0f});
        set_speed_kmh_on(10.0f);
        game_frames(0.01f);
        EXPECT_EQ(game_truck().service_brake, 2.0f) << "braked to a stop first";
        set_speed_kmh_on(0.0f);
        // Whether or not the braked frame counts, the sum stays under 5 s here (4.95 or 4.96) and
        // is over it after the next stretch (5.01 or 5.02).
        game_frames(4.95f);
        EXPECT_EQ(hud().fail_reason, FAIL_none) << distance;
        game_frames(0.06f);
        EXPECT_EQ(hud().fail_reason, distance < 30.0f ? FAIL_ice_break : FAIL_none) << distance;
        // The ice state is back at 0 in the far case too, where nothing failed, so the second pass
        // can crack the ice anew.
        EXPECT_EQ(game_->ice_state, 0);
    }
}

TEST_F(game_actor, a_worn_truck_is_totalled)
{
    vehicle_->fuel_relative = 1.0f;
    // The first row holds all three at values that are still accepted together, so wear is not
    // added up. Each other row puts one value over its limit with the rest at zero, which shows
    // that one part is enough.
    const struct {
        float body;
        float engine;
        float gears;
        bool totalled;
    } cases[] = {{0.8f, 0.97f, 0.97f, false},
                 {0.81f, 0.0f, 0.0f, true},
                 {0.0f, 0.98f, 0.0f, true},
                 {0.0f, 0.0f, 0.98f, true}};
    for (const auto& c : cases) {
        hud().reset_fail_reason();
        // The body column goes in through the vehicle's trailer_wear, while the engine and the
        // gears carry their own wear.
        vehicle_->trailer_wear = c.body;
        engine_->wear = c.engine;
        gears_->wear = c.gears;
        game_frames(0.01f);
        EXPECT_EQ(hud().fail_reason == FAIL_totalled, c.totalled) << c.body << " " << c.engine << " " << c.gears;
    }
}

TEST_F(game_actor, the_motor_brake_needs_the_engine_and_switches_off_below_10_kmh)
{
    vehicle_->fuel_relative = 1.0f;
    press("motorbrake");
    game_frames(0.01f);
    EXPECT_FALSE(game_->engine_brake) << "the engine is off";

    game_->engine_running = true;
    game_->ignition = true;
    set_speed_kmh_on(40.0f);
    press("motorbrake");
    game_frames(0.01f);
    EXPECT_TRUE(game_->engine_brake);
    EXPECT_EQ(game_truck().auxiliary_brake, 0.5f);
    EXPECT_TRUE(hud().is_view_visible(130));
    set_speed_kmh_on(9.0f);
    game_frames(0.01f);
    EXPECT_FALSE(game_->engine_brake);
    EXPECT_EQ(game_truck().auxiliary_brake, 0.0f);
    EXPECT_FALSE(hud().is_view_visible(130));

    add_trailer(true);
    // The drop to 9 km/h left the brake off, so this press switches it on again, now at half the
    // strength: 0.25 instead of 0.5.
    set_speed_kmh_on(40.0f);
    press("motorbrake");
    game_frames(0.01f);
    EXPECT_EQ(game_truck().auxiliary_brake, 0.25f) << "with a coupled trailer";
}

TEST_F(game_actor, the_parking_brake_and_the_beacons_follow_their_impulses)
{
    vehicle_->fuel_relative = 1.0f;
    press("parkingbrake");
    game_frames(0.01f);
    EXPECT_TRUE(game_->parking_brake);
    EXPECT_EQ(game_truck().parking_brake, 1.0f);
    EXPECT_TRUE(hud().is_view_visible(120));

    press("beacon");
    game_frames(0.01f);
    EXPECT_FALSE(game_->beacon);
    EXPECT_EQ(hud().line(game_actor_hud_u::first_timed_line), "@@ui_no_beacons@@");
    // The same impulse now works: what refused it before was the truck's lack of beacons, which
    // left the flag off and put a line on the HUD.
    posed_truck().has_beacons = true;
    press("beacon");
    game_frames(0.01f);
    EXPECT_TRUE(game_->beacon);
}

TEST_F(game_actor, teleport_needs_the_developer_camera)
{
    vehicle_->fuel_relative = 1.0f;
    set_cvar("g_developer", "1");
    use_cameras(1);
    // g_developer is already on and the camera is in its slot, but mode 0 is chosen only further
    // down, so the first press must leave the truck where it is.
    game_->cameras->set_camera(0, game_->developer_camera.get());
    press("teleport");
    game_frames(0.01f);
    EXPECT_EQ(posed_truck().placement.position.x, 0.0f);

    // The developer camera starts at the truck and flies off.
    game_->set_camera_mode(0);
    ASSERT_EQ(game_->camera_mode(), 0u);
    game_->developer_camera->view_offset = {100.0f, 5.0f, 50.0f};
    posed_trailer_u& trailer = add_trailer(false);
    // The trailer is not coupled, yet it moves along: its offset of 8 along z from the truck is
    // the same at the new place.
    trailer.placement.position = {0.0f, 0.0f, 8.0f};
    press("teleport");
    game_frames(0.01f);
    const vec3_t to = game_->developer_camera->get_placement().position;
    EXPECT_NEAR(posed_truck().placement.position.x, to.x, 1e-3f);
    EXPECT_NEAR(trailer.placement.position.x, to.x, 1e-3f);
    EXPECT_NEAR(trailer.placement.position.z, to.z + 8.0f, 1e-3f) << "the trailer keeps its place behind";
    set_cvar("g_developer", "0");
}

TEST_F(game_actor, attach_uncouples_only_below_5_kmh_and_then_hints_in_range)
{
    vehicle_->fuel_relative = 1.0f;
    posed_trailer_u& trailer = add_trailer(true);
    trailer.placement.position = {0.0f, 0.0f, 0.5f};
    set_speed_kmh_on(6.0f);
    press("attach");
    game_frames(0.01f);
    EXPECT_TRUE(trailer.attached);
    EXPECT_EQ(hud().map_resets, 1u);

    set_speed_kmh_on(2.0f);
    press("attach");
    game_frames(0.01f);
    EXPECT_FALSE(trailer.attached);
    EXPECT_TRUE(game_->trailer_lost_shown);
    EXPECT_TRUE(hud().attach_hint_shown()) << "the hook is still in range";
    // Only the trailer moves, from 0.5 to 3 along z, and one frame is enough to take the hint
    // away.
    trailer.placement.position = {0.0f, 0.0f, 3.0f};
    game_frames(0.01f);
    EXPECT_FALSE(hud().attach_hint_shown());
    EXPECT_EQ(hud().fail_reason, FAIL_none);
}

TEST_F(game_actor, a_trailer_that_comes_loose_fails_the_job_unless_it_may_be_uncoupled)
{
    vehicle_->fuel_relative = 1.0f;
    for (const bool may_uncouple : {true, false}) {
        hud().reset_fail_reason();
        // Lets the timed line of the first pass run out, since the second pass expects that line
        // to be empty.
        hud().update(10.0f);
        game_->may_uncouple = may_uncouple;
        // The first pass leaves this set, and the second checks that a failed job does not set it.
        game_->trailer_lost_shown = false;
        posed_trailer_u& trailer = add_trailer(true);
        trailer.placement.orientation = turned(55.0f, {0.0f, 0.0f, 1.0f});
        game_frames(0.01f);
        EXPECT_FALSE(trailer.attached);
        EXPECT_EQ(hud().fail_reason, may_uncouple ? FAIL_none : FAIL_cargo_lost);
        EXPECT_EQ(hud().line(game_actor_hud_u::first_timed_line), may_uncouple ? "@@ui_trailer_lost@@" : "");
        EXPECT_EQ(game_->trailer_lost_shown, may_uncouple);
    }
}

TEST_F(game_actor, a_road_train_that_parts_reports_the_lost_trailer)
{
    vehicle_->fuel_relative = 1.0f;
    owner_ptr_ret_t<test::posed_train_u> made = create_default_unit<test::posed_train_u>();
    auto* train = static_cast<test::posed_train_u*>(made.take());
    train->player = game_.get();
    train->add_further(1);
    train->attached = true;
    game_->trailer.assign(train);
    // A frame with the train in line comes first, so the failure after it can only come from the
    // turned trailer.
    game_frames(0.01f);
    EXPECT_EQ(hud().fail_reason, FAIL_none);
    // This turn is about the upright axis, so the trailer folds sideways instead of rolling over.
    train->trailer(0).placement.orientation = turned(120.0f, {0.0f, 1.0f, 0.0f});
    game_frames(0.01f);
    EXPECT_EQ(hud().fail_reason, FAIL_slave_trailer_lost);
    EXPECT_TRUE(train->attached) << "the train itself still hangs on the truck";
}

TEST_F(game_actor, the_city_loop_is_one_of_three_and_the_area_flags_follow_the_road)
{
    std::set<uint32_t> drawn;
    // With even draws, the chance that 300 of them miss one of three loops is far too small to
    // matter.
    for (int i = 0; i < 300; ++i) {
        const uint32_t index = game_->next_city_loop();
        ASSERT_LT(index, game_actor_u::city_loop_count);
        drawn.insert(index);
    }
    EXPECT_EQ(drawn.size(), 3u);
    // The index counts from 0 and the file names from 1, so index 2 is loop 3.
    EXPECT_STREQ(game_actor_u::city_loop_name(2), "/sound/environment/city_loop_3.ogg");

    game_->update_area_flags(game_actor_u::city_flag | game_actor_u::special_area_flag);
    EXPECT_TRUE(game_->in_city);
    EXPECT_TRUE(game_->in_special_area);
    // Flags missing from the new value are cleared, so the areas follow the latest road and do not
    // add up.
    game_->update_area_flags(0);
    EXPECT_FALSE(game_->in_city);
    EXPECT_FALSE(game_->in_special_area);
}

TEST_F(game_actor, the_camera_modes_switch_the_views)
{
    use_cameras(1);
    game_->set_camera_mode(2);
    EXPECT_FALSE(hud().is_view_visible(410));
    EXPECT_FALSE(hud().is_view_visible(900));
    game_->control_mode = CONTROL_mouse;
    // Hidden by hand, so that finding it visible below proves the switch to mode 1 showed it under
    // mouse control.
    hud().set_view_visible(401, false);
    game_->set_camera_mode(1);
    EXPECT_TRUE(hud().is_view_visible(410));
    EXPECT_TRUE(hud().is_view_visible(900));
    EXPECT_TRUE(hud().is_view_visible(401));
}

TEST_F(game_actor, a_drive_without_a_truck_is_refused_with_its_line)
{
    // The type has to be registered before a default unit of it can be created. At the end the map
    // is released first, while its descriptor is still registered, and then the second step runs.
    module_register_unit_types(registration_step_t{1}, &base_ctrl_u::descriptor);
    owner_ptr_t<base_ctrl_u> map;
    map.move_assign(create_default_unit<base_ctrl_u>());
    ASSERT_TRUE(map);
    owner_array_t<vehicle_u> trailers;
    array_dyn_t<placement_t> placements;
    EXPECT_FALSE(game_->init(*map.get(), nullptr, trailers, placements, true, true));
    EXPECT_TRUE(log_.has_prefix("[Actor] No vehicle data provided"));
    map.reset();
    module_register_unit_types(registration_step_t{2}, &base_ctrl_u::descriptor);
}

TEST_F(game_actor, the_camera_moves_the_rain_between_the_cab_and_the_outside)
{
    rain_effect_t rain;
    ASSERT_TRUE(rain.inside_sound && rain.outside_sound);
    rain.set_interior_view(true);
    EXPECT_FALSE(rain_effect_t::is_playing(rain.inside_sound.get())) << "no rain";
    rain.intensity = 0.5f;
    // The view was already the interior one, so the call must weigh the rain again even when its
    // argument has not changed.
    rain.set_interior_view(true);
    EXPECT_TRUE(rain.interior_view);
    EXPECT_TRUE(rain_effect_t::is_playing(rain.inside_sound.get()));
    rain.viewer_covered = true;
    rain.set_interior_view(false);
    EXPECT_FALSE(rain_effect_t::is_playing(rain.inside_sound.get()));
    EXPECT_FALSE(rain_effect_t::is_playing(rain.outside_sound.get())) << "under cover";
    // The test has not lifted the cover, yet the outside sound starts: cover holds it back in
    // set_interior_view, not here.
    rain.switch_sound(false);
    EXPECT_TRUE(rain_effect_t::is_playing(rain.outside_sound.get()));
}

}  // namespace
}  // namespace zarel

namespace zarel {
namespace {

TEST_F(game_actor, the_game_state_keeps_its_cargo_before_the_truck)
{
    for (const unit_descriptor_t* type : {&game_state_u::descriptor, &cargo_data_u::descriptor})
        module_register_unit_types(registration_step_t{1}, type);
    // The text names no cargo and links the truck by its unit name, so the loaded state has a null
    // cargo and a truck of its own.
    game_state_u* state = load_tree<game_state_u>("/state.kul", "game_state : .state {\n game_time: 600\n"
                                                                 " truck: .truck\n trailer_connected: true\n}\n"
                                                                 "vehicle : .truck {\n fuel_relative: 0.5\n}\n");

    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->cargo.get(), nullptr);
    ASSERT_NE(state->truck.get(), nullptr);
    EXPECT_EQ(state->truck->fuel_relative, 0.5f);
    EXPECT_TRUE(state->trailer_connected);
    ASSERT_TRUE(save_unit_tree("/saved.kul", state));
    const std::string saved = test::read_text_file(scene_.folder.path() + "/saved.kul");
    // find returns npos, the largest value, for a key that is absent, so the empty cargo must
    // still be written for this to hold.
    EXPECT_LT(saved.find("cargo:"), saved.find("truck:"));
    EXPECT_LT(saved.find("time_compression_coef:"), saved.find("cargo:"));
    // The loaded units go before their types are unregistered.
    tree_.reset();
    for (const unit_descriptor_t* type : {&game_state_u::descriptor, &cargo_data_u::descriptor})
        module_register_unit_types(registration_step_t{2}, type);
}

}  // namespace
}  // namespace zarel

namespace zarel {
namespace {

// The odometer's drums take a turn only when it changes: parked, none is set
// again; rolling, the lowest follows while the higher ones stand.
TEST_F(game_actor, odometer_drums_are_set_only_when_their_turn_changes)
{
    owner_ptr_t<ui::text_u> drums[2];
    for (uint32_t i = 0; i < 2; ++i) {
        drums[i].move_assign(create_default_unit<ui::text_u>());
        hud().view_table[i].assign(drums[i].get());
    }
    vehicle_->odometer = 12;
    hud().update(0.1f);
    const std::string first = drums[0]->text.c_str();
    EXPECT_FALSE(first.empty());
    EXPECT_FALSE(std::string(drums[1]->text.c_str()).empty());
    // The marker text shows whether a drum was written: an update that sets it replaces "kept".
    for (owner_ptr_t<ui::text_u>& drum : drums)
        drum->text.assign_cstr("kept");
    hud().update(0.1f);
    EXPECT_STREQ(drums[0]->text.c_str(), "kept");
    EXPECT_STREQ(drums[1]->text.c_str(), "kept");
    // The reading goes from 12 to 12.5, which turns the lowest drum and leaves the next one
    // standing.
    vehicle_->odometer_float_part = 0.5f;
    hud().update(0.1f);
    EXPECT_STRNE(drums[0]->text.c_str(), "kept");
    EXPECT_STRNE(drums[0]->text.c_str(), first.c_str());
    EXPECT_STREQ(drums[1]->text.c_str(), "kept");
    // The drums are locals and go before the fixture's HUD, so its links to them are cleared while
    // they still exist.
    for (link_ptr_t<ui::view_u>& entry : hud().view_table)
        entry.reset();
}

}  // namespace
}  // namespace zarel
