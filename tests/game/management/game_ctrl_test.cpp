#include "game/management/game_ctrl.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../unit_file_fixture.h"
#include "controller_fixture.h"
#include "game/actors/game_actor.h"
#include "game/actors/game_traffic.h"
#include "game/game_proc.h"
#include "game/game_variables.h"
#include "game/management/drive_career.h"
#include "game/management/game_state.h"
#include "game/profile_manager.h"
#include "game/rain_texture.h"
#include "gamesup/physics/physics_server.h"
#include "input/input_events.h"
#include "media/radio.h"
#include "sound/sound_system.h"
#include "sound/sound_unit.h"
#include "system/frame_clock.h"
#include "system/process.h"
#include "ui/ui_view.h"

namespace zarel {
namespace {

// A player that ends when the test says; the test sees when it is gone.
class drive_player_t : public media::media_player_t {
public:
    ~drive_player_t() override { ++released(); }
    bool open_file(const char*, std::string&) override { return true; }
    bool open_url(const char*, std::string&) override { return true; }
    media::media_open_t poll_open(std::string&) override { return media::media_open_t::ready; }
    bool run() override { return running = true; }
    bool pause() override
    {
        running = false;
        return true;
    }
    bool is_running() const override { return running; }
    media::media_completion_t poll_completion() override
    {
        return ended ? media::media_completion_t::ended : media::media_completion_t::none;
    }
    void set_volume(int32_t) override {}
    std::string chain() const override { return "source -> sink"; }
    uint64_t frames_delivered() const override { return 0; }

    static int& released()
    {
        static int count = 0;
        return count;
    }
    bool running = false;
    bool ended = false;
};

std::unique_ptr<media::media_player_t> make_drive_player(dsound::sound_t*, std::chrono::milliseconds)
{
    return std::make_unique<drive_player_t>();
}

class game_ctrl_test : public test::controller_fixture<game_ctrl_u> {
protected:
    void SetUp() override
    {
        sound_register_cvars(1);
        controller_fixture::SetUp();
        drive_player_t::released() = 0;
    }
    void TearDown() override
    {
        input_window_state().render_window_active = true;
        controller_fixture::TearDown();
        sound_register_cvars(2);
    }
    drive_player_t* player() const { return dynamic_cast<drive_player_t*>(controller_->radio->player.get()); }
};

// The drive's frame runs the radio: the next entry when one ends, and a
// player that waits while the game's window is not active.
TEST_F(game_ctrl_test, a_drive_makes_its_radio_and_runs_it_every_frame)
{
    EXPECT_EQ(controller_->prepare_budget_ms, 10.0f);
    radio_u* radio = controller_->radio.get();
    ASSERT_NE(radio, nullptr);
    radio->player_factory = &make_drive_player;
    radio->playlist = {"http://a|A", "http://b|B"};
    radio->play("http://a|A");
    ASSERT_TRUE(player()->running);

    input_window_state().render_window_active = false;
    controller_->update(0.02f);
    EXPECT_FALSE(player()->running);
    EXPECT_TRUE(radio->paused_while_inactive);
    input_window_state().render_window_active = true;
    controller_->update(0.02f);
    EXPECT_TRUE(player()->running);

    player()->ended = true;
    controller_->update(0.02f);
    EXPECT_EQ(radio->current_entry, "http://b|B");
    EXPECT_EQ(drive_player_t::released(), 1);

    // The radio goes with its drive, and what it played with it.
    controller_.reset();
    run_deferred_unit_destruction();
    EXPECT_EQ(drive_player_t::released(), 2);
}

// Until the drive has an actor with its truck the map's items have no
// player to measure or tell, and only show their symbols.
TEST_F(game_ctrl_test, a_drive_without_a_truck_gives_the_map_items_no_player)
{
    EXPECT_EQ(controller_->activation_player(), nullptr);
    controller_->update(0.02f);
    EXPECT_EQ(controller_->activation_player(), nullptr);
}

// A physics back end that only counts the world's steps.
class counting_server_t final : public physics_server_t {
public:
    std::unique_ptr<physics_scene_t> new_scene() override { return nullptr; }
    void step(float) override { ++steps; }
    int steps = 0;
};

// The order in which the drive's parts go.
std::vector<std::string>& destructions()
{
    static std::vector<std::string> names;
    return names;
}

// A part of the drive that writes its name down when it is destroyed.
#define RECORDED_PART(cls, parent, name)                                                   \
    class cls : public parent {                                                           \
        ZL_UNIT_CLASS_CUSTOM(cls, parent)                                                 \
        void destroy_attributes() override                                                \
        {                                                                                 \
            destructions().push_back(name);                                               \
            destroy_unit_table(&descriptor, this);                                        \
            parent::destroy_attributes();                                                 \
        }                                                                                 \
        unit_base_t* clone() const override { return clone_unit_of_class(&descriptor, this); } \
    };

RECORDED_PART(recorded_sound_u, sound_u, "faded sound")
RECORDED_PART(recorded_radio_u, radio_u, "radio")
RECORDED_PART(recorded_state_u, game_state_u, "game state")
RECORDED_PART(recorded_traffic_u, traffic_u, "traffic")
RECORDED_PART(recorded_rain_texture_u, rain_texture_u, "rain texture")

// An actor without a truck that stands still: its HUD is what the tests read.
class standing_actor_u : public game_actor_u {
    ZL_UNIT_CLASS_CUSTOM(standing_actor_u, game_actor_u)
    void destroy_attributes() override
    {
        destructions().push_back("actor");
        destroy_unit_table(&descriptor, this);
        game_actor_u::destroy_attributes();
    }
    unit_base_t* clone() const override { return clone_unit_of_class(&descriptor, this); }
    void update(float) override {}
};

}  // namespace

ZL_UNIT_ATTRIBUTES(recorded_sound_u, "test_recorded_sound")
ZL_UNIT_ATTRIBUTES(recorded_radio_u, "test_recorded_radio")
ZL_UNIT_ATTRIBUTES(recorded_state_u, "test_recorded_state")
ZL_UNIT_ATTRIBUTES(recorded_traffic_u, "test_recorded_traffic")
ZL_UNIT_ATTRIBUTES(recorded_rain_texture_u, "test_recorded_rain_texture")
ZL_UNIT_ATTRIBUTES(standing_actor_u, "test_standing_actor")

namespace {

// A drive of the game process with its profiles and a game state at 11:00,
// over a temporary root; the loading screen open with 46 steps, as the load
// leaves it.
class game_ctrl_frame : public test::unit_file_fixture {
protected:
    game_ctrl_frame()
        : unit_file_fixture({&game_ctrl_u::descriptor, &game_state_u::descriptor, &rain_texture_u::descriptor,
                             &profile_u::descriptor, &recorded_sound_u::descriptor, &recorded_radio_u::descriptor,
                             &recorded_state_u::descriptor, &recorded_traffic_u::descriptor,
                             &recorded_rain_texture_u::descriptor, &standing_actor_u::descriptor,
                             &ui::window_u::descriptor})
    {
    }
    void SetUp() override
    {
        sound_add_default_unit_classes();
        sound_register_cvars(1);
        unit_file_fixture::SetUp();
        frame_clock_init();
        reset_process_list();
        register_core_game_cvars(1);
        register_game_cvars(1);
        game_ = new game_proc_t;
        owner_ptr_ret_t<game_ctrl_u> made = create_default_unit<game_ctrl_u>();
        drive_.adopt(made);
        ASSERT_TRUE(drive_);
        drive_->process = game_;
        drive_->game_state.move_assign(create_default_unit<game_state_u>());
        ASSERT_TRUE(drive_->game_state);
        // A window of its own stands in for the loading script, which this
        // root does not hold; the screen's first step is taken at once.
        game_->loading_window.move_assign(create_default_unit<ui::window_u>());
        game_->show_loading_screen(46);
        ASSERT_EQ(game_->loading_steps_done, 1u);
    }
    void TearDown() override
    {
        drive_.reset();
        delete game_;
        run_deferred_unit_destruction();
        register_game_cvars(2);
        register_core_game_cvars(2);
        reset_process_list();
        frame_clock_release();
        unit_file_fixture::TearDown();
        sound_register_cvars(2);
    }
    game_state_u& state() { return *drive_->game_state.get(); }
    void select_profile(uint32_t id)
    {
        owner_array_t<profile_u>& profiles = game_->profile_manager.profiles;
        const uint32_t slot = profiles.count();
        ASSERT_TRUE(profiles.set_count(slot + 1));
        profiles[slot].move_assign(create_default_unit<profile_u>());
        ASSERT_NE(profiles.at(slot), nullptr);
        profiles.at(slot)->id = id;
        game_->profile_manager.active_profile_id = id;
    }

    game_proc_t* game_ = nullptr;
    owner_ptr_t<game_ctrl_u> drive_;
};

// From 6 s at 0.1 s a frame, the bar moves when trunc(time left x 5)
// changes: 30 -> 29 (5.9 x 5 = 29.5), then 29 stays (5.8 x 5), 28, 28 ...
// The warm-up takes the big preparation budget and the loading sounds.
TEST_F(game_ctrl_frame, the_warm_up_steps_the_loading_bar_every_fifth_of_a_second)
{
    drive_->start();
    EXPECT_TRUE(drive_->warming);
    EXPECT_EQ(sound_active_group(), 30);
    const uint32_t steps_after[] = {2, 2, 3, 3, 4, 4};
    for (uint32_t frame = 0; frame < 6; ++frame) {
        drive_->update(0.1f);
        EXPECT_EQ(game_->loading_steps_done, steps_after[frame]) << frame;
        EXPECT_EQ(drive_->prepare_budget_ms, game_ctrl_u::warm_up_prepare_budget_ms) << frame;
    }
    EXPECT_TRUE(drive_->warming);
}

// A frame longer than the time left ends the warm-up in that frame: the
// loading screen closes, the drive's sounds are heard; the next frame takes
// the drive's budget.
TEST_F(game_ctrl_frame, a_frame_beyond_the_time_left_ends_the_warm_up)
{
    drive_->start();
    drive_->warm_up_left = 0.05f;
    drive_->update(0.1f);
    EXPECT_FALSE(drive_->warming);
    EXPECT_EQ(drive_->warm_up_left, 0.0f);
    EXPECT_EQ(game_->loading_steps_done, 1u);
    EXPECT_FALSE(game_->loading_window);
    EXPECT_EQ(sound_active_group(), 10);
    drive_->update(0.1f);
    EXPECT_EQ(drive_->prepare_budget_ms, game_ctrl_u::drive_prepare_budget_ms);
}

// The clock runs on scaled time (dt x the "g_time warp" factor) and goes on
// while the second pause counter holds the physics; only the physics stops.
TEST_F(game_ctrl_frame, the_clock_runs_on_warped_time_and_a_pause_holds_only_the_physics)
{
    auto* server = new counting_server_t;
    drive_->physics_server.reset(server);
    drive_->game_time_factor = 4.0f;
    drive_->update(1.0f);
    EXPECT_EQ(server->steps, 1);
    EXPECT_FLOAT_EQ(state().game_time_secs, 4.0f);
    game_->pause_counts[PAUSE_physics] = 1;
    drive_->update(1.0f);
    EXPECT_EQ(server->steps, 1);
    EXPECT_FLOAT_EQ(state().game_time_secs, 8.0f);
    // The clock's "real" seconds are the warped frame time too.
    EXPECT_FLOAT_EQ(state().real_time_secs, 8.0f);
    game_->pause_counts[PAUSE_physics] = 0;
}

// "g_time set": 1500 absolute is 01:00 of the day; 120 relative at 23:00 is
// 01:00 too, counted in the drive's duration; a step back is not counted.
TEST_F(game_ctrl_frame, the_game_time_is_set_absolute_or_moved_on)
{
    const struct {
        float before;
        int64_t minutes;
        bool relative;
        float after;
        uint32_t duration;
    } cases[] = {{660.0f, 1500, false, 60.0f, 0},
                 {1380.0f, 120, true, 60.0f, 120},
                 {660.0f, -90, true, 570.0f, 0},
                 {660.0f, -30, false, 1410.0f, 0}};
    for (const auto& c : cases) {
        state().game_time = c.before;
        state().game_time_secs = 30.0f;
        state().game_duration = 0;
        drive_->set_game_time(c.minutes, c.relative);
        EXPECT_EQ(state().game_time, c.after) << c.minutes;
        EXPECT_EQ(state().game_duration, c.duration) << c.minutes;
        EXPECT_EQ(state().game_time_secs, c.relative ? 30.0f : 0.0f) << c.minutes;
    }
    EXPECT_EQ(drive_->get_game_time_minutes(), 1410);
    drive_->game_state.reset();
    EXPECT_EQ(drive_->get_game_time_minutes(), 0);
    drive_->set_game_time(60, false);
}

// A second sound asked for within the fade-out waits for it: the current one
// falls silent over 2 s and only the last name asked for follows.
TEST_F(game_ctrl_frame, faded_sounds_cross_over_two_seconds_and_only_the_last_queued_plays)
{
    drive_->play_faded_sound("/sound/city_a.ogg");
    ASSERT_TRUE(drive_->faded_sound);
    EXPECT_EQ(drive_->faded_sound->volume, 0.0f);
    drive_->update(1.0f);
    EXPECT_FLOAT_EQ(drive_->faded_sound->volume, 0.5f);
    drive_->update(1.0f);
    EXPECT_EQ(drive_->fade_state, game_ctrl_u::fade_idle);
    EXPECT_FLOAT_EQ(drive_->faded_sound->volume, 1.0f);

    drive_->play_faded_sound("/sound/city_b.ogg");
    drive_->update(0.5f);
    drive_->play_faded_sound("/sound/city_c.ogg");
    EXPECT_EQ(drive_->fade_time, 0.0f);
    EXPECT_EQ(drive_->faded_sound->sample_name, "/sound/city_a.ogg");
    drive_->update(1.5f);
    EXPECT_FLOAT_EQ(drive_->faded_sound->volume, 0.25f);
    drive_->update(0.5f);
    ASSERT_TRUE(drive_->faded_sound);
    EXPECT_EQ(drive_->faded_sound->sample_name, "/sound/city_c.ogg");
    EXPECT_EQ(drive_->fade_state, game_ctrl_u::fade_in);
    EXPECT_TRUE(drive_->queued_sound_name.empty());
}

// The fade's top (0.5 in the cab) is reached after 1 s and held until the
// fade ends at 2 s.
TEST_F(game_ctrl_frame, a_fade_in_is_capped_at_the_faded_volume)
{
    drive_->faded_sound_volume = 0.5f;
    drive_->play_faded_sound("/sound/city_a.ogg");
    const struct {
        float dt;
        float volume;
        int32_t state;
    } frames[] = {{0.5f, 0.25f, game_ctrl_u::fade_in},
                  {0.5f, 0.5f, game_ctrl_u::fade_in},
                  {0.5f, 0.5f, game_ctrl_u::fade_in},
                  {0.5f, 0.5f, game_ctrl_u::fade_idle}};
    for (const auto& f : frames) {
        drive_->update(f.dt);
        EXPECT_FLOAT_EQ(drive_->faded_sound->volume, f.volume) << drive_->fade_time;
        EXPECT_EQ(drive_->fade_state, f.state) << drive_->fade_time;
    }
}

// Roads flagged as without traffic never join the traffic's network.
TEST(game_ctrl_roads, only_roads_without_the_no_traffic_bit_carry_traffic)
{
    const struct {
        uint32_t flags;
        bool carries;
    } cases[] = {{0, true}, {0x8000, true}, {0x400000, false}, {0x400001, false}, {0xFFBFFFFF, true}};
    for (const auto& c : cases)
        EXPECT_EQ(game_ctrl_u::road_carries_traffic(c.flags), c.carries) << c.flags;
}

// Saving a drive without a weather writes its game state and keeps the
// profile's weather file as it was; without an active profile nothing is
// written and the file system refuses the empty path.
TEST_F(game_ctrl_frame, saving_without_a_weather_keeps_the_weather_file)
{
    select_profile(3);
    folder_.put("home/profile03/weather.kul", "the last good weather");
    EXPECT_FALSE(drive_->save_progress());
    EXPECT_TRUE(log_.has("[profile] There is no weather to save; the profile keeps its file.", LOG_ERROR));
    EXPECT_EQ(read_back("/home/profile03/weather.kul"), "the last good weather");
    state().game_time = 123.0f;
    owner_ptr_t<game_state_u> saved = load<game_state_u>("/home/profile03/game_state.kul");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->game_time, 660.0f);

    game_->profile_manager.active_profile_id = 0;
    owner_ptr_ret_t<game_state_u> none = load_profile_unit_tree<game_state_u>(drive_->profiles());
    EXPECT_EQ(none.get(), nullptr);
    EXPECT_TRUE(log_.has_prefix("[fs] fs_open called with invalid path"));
    EXPECT_TRUE(log_.has("load_unit_tree() - Failed to open file ()", LOG_ERROR));
}

// The drive goes in its order: what is heard and shown first, then the saved
// state, the map's segments, the traffic their roads feed, the actor, and
// last the raindrops that fall on its glass.
TEST_F(game_ctrl_frame, a_drive_is_torn_down_in_its_order)
{
    drive_->faded_sound.move_assign(create_default_unit<recorded_sound_u>());
    drive_->radio.move_assign(create_default_unit<recorded_radio_u>());
    drive_->game_state.move_assign(create_default_unit<recorded_state_u>());
    drive_->traffic.move_assign(create_default_unit<recorded_traffic_u>());
    drive_->actor.move_assign(create_default_unit<standing_actor_u>());
    drive_->rain_texture.move_assign(create_default_unit<recorded_rain_texture_u>());
    destructions().clear();
    drive_.reset();
    run_deferred_unit_destruction();
    const std::vector<std::string> order = {"faded sound", "radio", "game state", "traffic", "actor", "rain texture"};
    EXPECT_EQ(destructions(), order);
}

// At the warm-up's end a new job's random fuel is told once on the HUD, in a
// free message slot; a drive without it shows nothing.
TEST_F(game_ctrl_frame, the_refuel_message_is_shown_once_when_the_drive_begins)
{
    drive_->actor.move_assign(create_default_unit<standing_actor_u>());
    ASSERT_TRUE(drive_->actor && drive_->actor->hud);
    const game_actor_hud_u& hud = *drive_->actor->hud;
    const auto shown = [&hud] {
        uint32_t count = 0;
        for (uint32_t line = 0; line < game_actor_hud_u::message_lines; ++line)
            count += hud.line(line) == "@@ui_msg_refuel@@";
        return count;
    };
    drive_->start();
    drive_->refuel_message_pending = true;
    drive_->update(1.0f);
    EXPECT_EQ(shown(), 0u);
    drive_->update(5.5f);
    EXPECT_FALSE(drive_->warming);
    EXPECT_FALSE(drive_->refuel_message_pending);
    EXPECT_EQ(shown(), 1u);
    drive_->update(0.1f);
    EXPECT_EQ(shown(), 1u);
}

// The clock runs compressed by the area the truck is in: the city's rate in
// a special area, the normal one elsewhere; the map runs at the same rate.
TEST_F(game_ctrl_frame, the_time_compression_follows_the_special_areas)
{
    drive_->actor.move_assign(create_default_unit<standing_actor_u>());
    state().time_compression_normal = 10.0f;
    state().time_compression_city = 3.0f;
    for (const bool special : {true, false, true}) {
        drive_->actor->in_special_area = special;
        drive_->update(0.1f);
        const float expected = special ? 3.0f : 10.0f;
        EXPECT_EQ(state().time_compression_coef, expected) << special;
        EXPECT_EQ(drive_->time_compression, expected) << special;
    }
}

// A normal drive reads the active profile's state, its clock brought into
// the day; without an active profile there is none, said once.
TEST_F(game_ctrl_frame, a_normal_drive_reads_the_active_profiles_state)
{
    owner_ptr_t<game_state_u> none;
    none.move_assign(load_profile_game_state(game_->profile_manager));
    EXPECT_EQ(none.get(), nullptr);
    EXPECT_TRUE(log_.has("[game_state] There is no active profile whose drive could be read.", LOG_ERROR));

    select_profile(1);
    put_units("/home/profile01/game_state.kul", "game_state : .s {\n game_time: 1500\n actor_beacon_active: true\n}\n");
    owner_ptr_t<game_state_u> read;
    read.move_assign(load_profile_game_state(game_->profile_manager));
    ASSERT_NE(read.get(), nullptr);
    EXPECT_EQ(read->game_time, 60.0f);
    EXPECT_TRUE(read->actor_beacon_active);
}

}  // namespace
}  // namespace zarel
