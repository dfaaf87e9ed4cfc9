#include "game/weather.h"

#include <gtest/gtest.h>

#include <string>

#include "render/game_effect_packets.h"
#include "render/parameter_packet.h"
#include "game/world/location.h"
#include "render/resource_unit_tie.h"
#include "unit_file_fixture.h"
#include "zlcore/units/unit_writer.h"

namespace zarel {
namespace {

// Profile p: slot a (60 min, blend 10) then b (120 min, blend 10) from
// midnight, and a link to q; q: one slot c of a whole day.
constexpr const char* two_profiles =
    "weather_flow : .flow {\n profiles[]: .p\n profiles[]: .q\n}\n"
    "weather_profile : .p {\n wstates[]: .a\n wstates[]: .b\n nexts[]: .q\n transition_times[]: 30\n"
    " transition_probabilities[]: 1\n difficulty: 0.5\n}\n"
    "weather_profile_state : .a {\n duration: 60\n transition_time: 10\n states[]: .wa\n}\n"
    "weather_profile_state : .b {\n duration: 120\n transition_time: 10\n states[]: .wb\n}\n"
    "weather_state : .wa {\n temperature: 10\n skylight_ambient: (51, 51, 51)\n}\n"
    "weather_state : .wb {\n temperature: 20\n fog_density: 0.01\n wind: (2, 0, 4)\n fog_color: (255, 0, 0)\n"
    " precipitation[]: .rain\n}\n"
    "rain : .rain {\n intensity: 0.6\n}\n"
    "weather_profile : .q {\n wstates[]: .c\n difficulty: 0.5\n}\n"
    "weather_profile_state : .c {\n duration: 1440\n states[]: .wc\n}\n"
    "weather_state : .wc {\n precipitation[]: .snow\n precipitation[]: .snow2\n}\n"
    "snow : .snow {\n intensity: 0.25\n}\nsnow : .snow2 {\n intensity: 0.5\n}\n";

class weather_runtime : public test::unit_file_fixture {
protected:
    weather_runtime()
        : unit_file_fixture(weather_unit_types())
    {
    }

    void TearDown() override
    {
        weather_.reset();
        unit_file_fixture::TearDown();
    }

    // A new weather over the flow, daylight 06:00 to 20:00, seeded.
    weather_u& weather_over(const std::string& flow_text)
    {
        put_units("/flow.kul", flow_text);
        owner_ptr_ret_t<weather_u> made = create_default_unit<weather_u>();
        weather_.adopt(made);
        owner_ptr_ret_t<weather_flow_u> flow = load_unit_tree<weather_flow_u>("/flow.kul");
        weather_->flow.adopt(flow);
        EXPECT_NE(weather_->flow.get(), nullptr);
        weather_->day_start = 360;
        weather_->day_end = 1200;
        weather_->seed(1);
        return *weather_.get();
    }
    static std::string profile_name(const weather_u& w)
    {
        string_dyn_t name;
        if (const weather_profile_u* p = w.flow->current_profile.get())
            p->get_name(name);
        return name.c_str();
    }
    static std::string name_of(const weather_u& w, uint32_t i)
    {
        string_dyn_t name;
        return weather_flow_profile_name(w, i, name);
    }
    static float timer(const owner_ptr_t<timer_u>& t) { return t->decumulator; }

    // Weather states tie their sky texture.
    resource_tie_installer_t ties_;
    owner_ptr_t<weather_u> weather_;
};

// Without the sky's model the start-up stops at its first step, the settings
// file present or not: every weather made after it reads the built-in
// settings (all 0) rather than half a start-up.
TEST_F(weather_runtime, a_failed_start_up_leaves_weathers_the_built_in_settings)
{
    put_units(weather_def_u::path, "weather_def : .def {\n skybox_spr_default: 600\n light_fade_duration: 30\n}\n");
    EXPECT_FALSE(weather_init());
    EXPECT_TRUE(log_.has("[weather] Cannot load skybox ['/model/skybox/skybox.zmd'; look='default'; "
                         "variant='background'] - initialization aborted!",
                         LOG_ERROR));
    EXPECT_FALSE(weather_started());
    EXPECT_EQ(weather_sky_layer(false), nullptr);
    weather_u& w = weather_over(two_profiles);
    EXPECT_EQ(w.light_fade_duration, 0u);
    EXPECT_EQ(w.settings.skybox_spr_default, 0.0f);
    weather_set_time(w, name_of(w, 0).c_str(), 0, 1, 1);
    EXPECT_EQ(w.state_current->skybox_spr, 0.0f);

    weather_shutdown();
    EXPECT_TRUE(log_.has("[weather] Shutting down weather subsystem...", LOG_INFO));
}

// A flow goes from its file through the location's holder into the weather,
// which takes the location's daylight and sun; a missing file leaves the
// weather waiting. The time line says it is ready only the first time.
TEST_F(weather_runtime, a_flow_loads_into_a_new_location_or_reports_its_path)
{
    owner_ptr_t<location_params_u> location;
    location.move_assign(create_default_unit<location_params_u>());
    location->daylight_start = 360;
    location->daylight_stop = 1200;
    location->sun_inclination = 30;
    location->sun_scale_base = 1.5f;
    location->water_reflection_sun_scale = 3;
    weather_.move_assign(create_default_unit<weather_u>());
    weather_u& w = *weather_.get();

    EXPECT_FALSE(weather_load_flow(w, *location.get(), "/missing.kul"));
    EXPECT_TRUE(log_.has("[weather] Failed to load weather flow '/missing.kul'! Location not inited.", LOG_ERROR));
    EXPECT_TRUE(w.initialising);
    EXPECT_EQ(w.flow.get(), nullptr);

    put_units("/flow.kul", two_profiles);
    log_.messages.clear();
    ASSERT_TRUE(weather_load_flow(w, *location.get(), "/flow.kul"));
    EXPECT_EQ(location->flow.get(), nullptr);
    ASSERT_NE(w.flow.get(), nullptr);
    EXPECT_EQ(w.day_start, 360u);
    EXPECT_EQ(w.day_end, 1200u);
    EXPECT_FLOAT_EQ(w.celestial_inclination, 30 * 3.14159265f / 180);
    EXPECT_EQ(w.sun_scale_base, 1.5f);
    EXPECT_EQ(w.water_reflection_sun_scale, 3.0f);
    ASSERT_EQ(log_.messages.size(), 1u);
    const std::string& line = log_.messages[0].first;
    EXPECT_EQ(line.rfind("[weather] New location set (flow='", 0), 0u) << line;
    EXPECT_NE(line.find("'; daylight: from 6:00 to 20:00; sun/moon inclination=30.00 degrees). Waiting for time "
                        "init..."),
              std::string::npos)
        << line;

    weather_update(w, 100, 1);  // waits for the time
    EXPECT_EQ(w.state_current.get(), nullptr);
    weather_set_time(w, "", 660, 1, 1);
    EXPECT_TRUE(log_.has("[weather] Time set to 11:00. Initialization completed - ready to run.", LOG_INFO));
    weather_set_time(w, "", 750 + 1440, 1, 1);
    EXPECT_TRUE(log_.has("[weather] Time set to 12:30.", LOG_INFO));
}

// An empty or unknown name keeps the profile in force; a known one wins.
TEST_F(weather_runtime, setting_the_time_keeps_the_profile_unless_one_is_named)
{
    weather_u& w = weather_over(two_profiles);
    const std::string p = name_of(w, 0), q = name_of(w, 1);
    w.flow->current_profile.assign(w.flow->profiles.at(1));
    for (const char* name : {"", "nowhere"}) {
        weather_set_time(w, name, 600, 1, 1);
        EXPECT_EQ(profile_name(w), q) << name;
    }
    weather_set_time(w, p.c_str(), 600, 1, 1);
    EXPECT_EQ(profile_name(w), p);
    EXPECT_FALSE(w.initialising);
}

// Daylight from 360 to 1200; the fade lasts 30 minutes.
TEST_F(weather_runtime, the_time_sets_day_night_and_the_light_fade)
{
    const struct {
        uint32_t minute;
        bool day;
        float daylight;  // seconds to the next switch
        float fade;      // -1: untouched
        bool fade_in;
    } cases[] = {
        {300, false, 3600, -1, true},     // 60 minutes to sunrise, 540 into the night
        {1200, false, 36000, 1800, true}, // the night of 600 minutes begins: 30 minutes of fade in
        {600, true, 36000, -1, true},     // 600 minutes to sunset, 240 into the day
        {1190, true, 600, 600, false},    // 10 minutes before sunset: the fade out over them
        {370, true, 49800, 1200, true},   // 10 minutes after sunrise: 20 minutes of fade in left
        {720, true, 28800, -1, true},     // noon
    };
    weather_u& w = weather_over(two_profiles);
    w.settings.light_fade_duration = 30;
    for (const auto& c : cases) {
        w.light_fade_timer->decumulator = -1;
        w.light_fade_in = true;
        weather_set_time(w, "", c.minute, 1, 1);
        EXPECT_EQ(w.is_day, c.day) << c.minute;
        EXPECT_EQ(timer(w.daylight_timer), c.daylight) << c.minute;
        EXPECT_EQ(timer(w.light_fade_timer), c.fade) << c.minute;
        EXPECT_EQ(w.light_fade_in, c.fade_in) << c.minute;
    }
    EXPECT_EQ(w.light_fade_duration, 30u);
}

// A frame starts the fade out once the whole minutes left, trunc(s / 60),
// are within the fade: on both sides of that edge, and far beyond it.
TEST_F(weather_runtime, a_frame_starts_the_fade_out_at_the_whole_minute)
{
    const struct {
        uint32_t fade;
        float left;
        bool begins;
    } cases[] = {
        {30, 1860.0f, false},    // 31 whole minutes
        {30, 1859.999f, true},   // 30.99998 minutes
        {30, 1860.002f, false},  // just past the edge
        {30, 1800.0f, true},
        {30, 86400.0f, false},
        {0, 60.0f, false},
        {0, 59.99f, true},
        {4000000000u, 86400.0f, true},  // a fade longer than any day
    };
    weather_u& w = weather_over(two_profiles);
    weather_set_time(w, "", 600, 1, 1);
    for (const auto& c : cases) {
        w.light_fade_duration = c.fade;
        w.daylight_timer->decumulator = c.left;
        w.light_fade_timer->decumulator = -1;
        w.light_fade_in = true;
        weather_update(w, 0, 1);
        EXPECT_EQ(timer(w.light_fade_timer), c.begins ? c.left : -1.0f) << c.fade << " " << c.left;
        EXPECT_EQ(w.light_fade_in, !c.begins) << c.fade << " " << c.left;
    }
}

// Minute 65 lies in the 10-minute blend from a into b, 300 s before its
// end; a frame of 150 s leaves 150 s: t = 1 - 150 / 600 = 0.75.
TEST_F(weather_runtime, a_transition_blends_and_carries_its_overrun_into_the_slot)
{
    weather_u& w = weather_over(two_profiles);
    w.settings.profile_change_interval = 60;  // no change at slot ends
    weather_set_time(w, name_of(w, 0).c_str(), 65, 1, 1);
    ASSERT_NE(w.transition_current.get(), nullptr);
    EXPECT_EQ(timer(w.state_timer), 300.0f);
    EXPECT_EQ(w.flow->next_state_idx, 1u);
    // The entered weather's rain joins at once.
    EXPECT_FLOAT_EQ(w.get_rain_intensity(), 0.6f);

    weather_update(w, 150, 1);  // 150 s left of 600: t = 0.75
    const weather_state_u& c = *w.state_current.get();
    EXPECT_FLOAT_EQ(c.temperature, 17.5f);        // 10 + 0.75 (20 - 10)
    EXPECT_FLOAT_EQ(c.fog_density, 0.0075f);      // 0.75 x 0.01
    EXPECT_FLOAT_EQ(c.wind.z, 3.0f);              // 0.75 x 4
    EXPECT_FLOAT_EQ(c.fog_color.x, 0.25f / 255 + 0.75f);  // from white / 255 to red

    weather_update(w, 155, 1);  // 5 s past the end
    EXPECT_EQ(w.transition_current.get(), nullptr);
    EXPECT_EQ(timer(w.state_timer), 120 * 60 - 5.0f);
    EXPECT_EQ(w.flow->current_state.get(), w.flow->current_profile->wstates.at(1));
    EXPECT_EQ(w.flow->next_state_idx, 0u);
    EXPECT_FLOAT_EQ(w.state_current->temperature, 20.0f);
}

// With no interval the profile changes only where a slot ends; with one, a
// change never starts during a transition.
TEST_F(weather_runtime, profile_changes_wait_for_slot_ends_or_their_timer)
{
    {
        weather_u& w = weather_over(two_profiles);
        const std::string p = name_of(w, 0), q = name_of(w, 1);
        weather_set_time(w, p.c_str(), 0, 1, 1);  // slot a, 60 minutes left
        weather_update(w, 59 * 60, 1);
        EXPECT_EQ(profile_name(w), p);
        weather_update(w, 61, 1);  // a ends: the change to q (probability 1)
        EXPECT_EQ(profile_name(w), q);
        ASSERT_NE(w.transition_current.get(), nullptr);
        // Changing at 60 with 30 minutes of blend ends at 90, inside q's one
        // slot from midnight: 1440 - 90 minutes are left of it.
        EXPECT_EQ(w.transition_current->duration, 30u);
        EXPECT_EQ(w.transition_current->next_duration, 1350u);
        EXPECT_EQ(timer(w.state_timer), 30 * 60.0f);
        // q's snow merged into a's weather, blended in from none: halfway
        // through, half of q's first snow unit.
        EXPECT_EQ(w.get_snow_intensity(), 0.0f);
        weather_update(w, 15 * 60, 1);
        EXPECT_FLOAT_EQ(w.get_snow_intensity(), 0.125f);
    }
    {
        weather_u& w = weather_over(two_profiles);
        const std::string p = name_of(w, 0), q = name_of(w, 1);
        w.settings.profile_change_interval = 1;
        weather_set_time(w, p.c_str(), 65, 1, 1);  // in the blend a -> b, 5 minutes left
        weather_update(w, 240, 1);  // the timer runs out during the blend
        EXPECT_EQ(profile_name(w), p);
        weather_update(w, 61, 1);  // the blend is over, the timer is due
        EXPECT_EQ(profile_name(w), q);
    }
}

// Probabilities (0.2, 0.3), the first link outside the difficulty window:
// weights 0, 0.3 and 0.5 to stay, normalised 0, 0.375, 0.625. The second
// profile comes when the draw is at least 0.625.
TEST_F(weather_runtime, a_profile_change_weighs_only_profiles_in_the_window)
{
    const std::string flow =
        "weather_flow : .flow {\n profiles[]: .p\n profiles[]: .hard\n profiles[]: .easy\n}\n"
        "weather_profile : .p {\n wstates[]: .a\n nexts[]: .hard\n nexts[]: .easy\n"
        " transition_times[]: 10\n transition_times[]: 10\n transition_probabilities[]: 0.2\n"
        " transition_probabilities[]: 0.3\n difficulty: 0.5\n}\n"
        "weather_profile : .hard {\n wstates[]: .b\n difficulty: 0.9\n}\n"
        "weather_profile : .easy {\n wstates[]: .c\n difficulty: 0.55\n}\n"
        "weather_profile_state : .a {\n duration: 1440\n states[]: .wa\n}\nweather_state : .wa {\n}\n"
        "weather_profile_state : .b {\n duration: 1440\n states[]: .wb\n}\nweather_state : .wb {\n}\n"
        "weather_profile_state : .c {\n duration: 1440\n states[]: .wc\n}\nweather_state : .wc {\n}\n";
    // Seeds whose first fraction lies just below and just above 0.625.
    uint32_t below = 0, above = 0;
    for (uint32_t seed = 1; seed < 200000 && (!below || !above); ++seed) {
        mt_random_t g;
        mt_random_t::seed(g, seed);
        const float f = random_float01(g);
        if (f >= 0.62f && f < 0.624f)
            below = seed;
        if (f >= 0.626f && f <= 0.63f)
            above = seed;
    }
    ASSERT_TRUE(below && above);
    for (const auto& [seed, changes] : {std::pair{below, false}, std::pair{above, true}}) {
        weather_u& w = weather_over(flow);
        const std::string p = name_of(w, 0), easy = name_of(w, 2);
        weather_set_time(w, p.c_str(), 600, 0.1f, 0.1f);
        EXPECT_FLOAT_EQ(w.ptrans_min, 0.4f);
        EXPECT_FLOAT_EQ(w.ptrans_max, 0.6f);
        w.seed(seed);
        EXPECT_EQ(weather_try_profile_change(w), changes) << seed;
        EXPECT_EQ(profile_name(w), changes ? easy : p) << seed;
    }
}

// All weights zero (probabilities summing to 1, every link outside the
// window): the profile stays, with no division by zero.
TEST_F(weather_runtime, a_weighting_without_a_total_keeps_the_profile)
{
    weather_u& w = weather_over(two_profiles);
    const std::string p = name_of(w, 0);
    weather_set_time(w, p.c_str(), 0, 1, 1);
    w.ptrans_min = 0.9f;
    for (uint32_t seed = 1; seed < 50; ++seed) {
        w.seed(seed);
        EXPECT_FALSE(weather_try_profile_change(w));
    }
    EXPECT_EQ(profile_name(w), p);
}

// A timed change whose transition lasts 0 minutes blends with t = 1: the
// values are the entered weather's, never 0 / 0.
TEST_F(weather_runtime, a_transition_of_no_length_blends_to_its_end)
{
    std::string flow = two_profiles;
    flow.replace(flow.find("transition_times[]: 30"), 22, "transition_times[]: 0");
    flow.replace(flow.find("weather_profile : .q {\n"), 0, "");
    weather_u& w = weather_over(flow);
    w.settings.profile_change_interval = 1;
    const std::string p = name_of(w, 0);
    // q starts at midnight: minute 30 of a ends the change at once inside q.
    weather_set_time(w, p.c_str(), 30, 1, 1);
    weather_update(w, 61, 1);
    ASSERT_NE(w.transition_current.get(), nullptr);
    EXPECT_EQ(w.transition_current->duration, 0u);
    EXPECT_EQ(w.state_current->temperature, 0.0f);  // q's weather
    EXPECT_EQ(w.state_current->fog_density, 0.0f);
}

// Lightning twice a minute tries every 30 real seconds whatever the time
// scale; the thunder follows 5 to 15 s later, quieter the later.
TEST_F(weather_runtime, lightning_tries_on_real_time_and_thunder_follows)
{
    std::string flow = two_profiles;
    flow.replace(flow.find("temperature: 10\n"), 16,
                 "temperature: 10\n lightning_freq: 2\n lightning_probability: 1\n");
    weather_u& w = weather_over(flow);
    w.settings.thunder_count = 2;
    w.settings.lightning_duration = 0.2f;
    w.settings.profile_change_interval = 600;
    weather_set_time(w, name_of(w, 0).c_str(), 0, 1, 1);
    EXPECT_EQ(w.sky_light_ambient, (vec4_t{0.2f, 0.2f, 0.2f, 0}));
    for (int i = 0; i < 29; ++i)
        weather_update(w, 1, 100);
    EXPECT_EQ(w.lightning_timer, 0.0f);
    weather_update(w, 1, 100);
    EXPECT_EQ(w.sky_light_ambient, (vec4_t{1.5f, 1.5f, 1.5f, 1}));
    EXPECT_FLOAT_EQ(w.lightning_timer, 0.2f);
    // The delay has lost this frame's second already: 10 f + 5 - 1.
    const float f = (w.thunder_delay + 1.0f - 5.0f) / 10.0f;
    EXPECT_GE(f, 0.0f);
    EXPECT_LT(f, 1.0f);
    EXPECT_FLOAT_EQ(w.thunder_volume, 1.0f - 0.5f * f);
    weather_update(w, 0.25f, 100);
    EXPECT_EQ(w.sky_light_ambient, (vec4_t{0.2f, 0.2f, 0.2f, 0}));
}

// A weather saved as "weather.kul" and read back is in the same state after
// one frame of no time.
TEST_F(weather_runtime, a_saved_weather_reads_back_the_same)
{
    weather_u& w = weather_over(two_profiles);
    weather_set_time(w, name_of(w, 0).c_str(), 65, 1, 1);
    weather_update(w, 100, 1);
    ASSERT_TRUE(save_unit_tree("/weather.kul", &w));
    owner_ptr_t<weather_u> again = load<weather_u>("/weather.kul");
    ASSERT_NE(again.get(), nullptr);
    again->initialising = false;
    weather_update(*again.get(), 0, 1);
    // Nameless profiles: the same place in the flow.
    EXPECT_EQ(again->flow->find_profile(profile_name(*again.get()).c_str()), w.flow->find_profile(profile_name(w).c_str()));
    EXPECT_EQ(timer(again->state_timer), timer(w.state_timer));
    EXPECT_EQ(timer(again->daylight_timer), timer(w.daylight_timer));
    EXPECT_EQ(again->is_day, w.is_day);
    EXPECT_EQ(again->flow->current_state_idx, w.flow->current_state_idx);
    EXPECT_EQ(again->flow->next_state_idx, w.flow->next_state_idx);
    ASSERT_NE(again->transition_current.get(), nullptr);
    EXPECT_EQ(again->transition_current->stop_state_idx, w.transition_current->stop_state_idx);
    EXPECT_FLOAT_EQ(again->state_current->temperature, w.state_current->temperature);
    EXPECT_FLOAT_EQ(again->state_current->fog_color.x, w.state_current->fog_color.x);
    EXPECT_FLOAT_EQ(again->state_current->wind.z, w.state_current->wind.z);
    EXPECT_FLOAT_EQ(again->get_rain_intensity(), w.get_rain_intensity());
}

// A saved weather whose indices leave its arrays is refused at load.
TEST_F(weather_runtime, a_saved_weather_with_indices_outside_its_flow_is_refused)
{
    weather_u& w = weather_over(two_profiles);
    weather_set_time(w, name_of(w, 0).c_str(), 65, 1, 1);
    ASSERT_TRUE(save_unit_tree("/weather.kul", &w));
    const std::string saved = read_back("/weather.kul");
    const struct {
        const char* key;
        const char* value;
    } cases[] = {
        {"current_state_idx: ", "current_state_idx: 7"},
        {"next_state_idx: ", "next_state_idx: 2"},
        {"stop_state_idx: ", "stop_state_idx: 1"},
        {"start_state_idx: ", "start_state_idx: nil"},
    };
    for (const auto& c : cases) {
        std::string text = saved;
        const size_t at = text.find(c.key);
        ASSERT_NE(at, std::string::npos) << c.key;
        text.replace(at, text.find('\n', at) - at, c.value);
        folder_.put("broken.kul", text);
        log_.messages.clear();
        EXPECT_EQ(load<weather_u>("/broken.kul").get(), nullptr) << c.value;
        EXPECT_TRUE(log_.has_prefix("[weather] The saved weather")) << c.value;
        run_deferred_unit_destruction();
    }
}

// The profile's own shadow, or the lightness of the diffuse light above the
// profile's start.
TEST_F(weather_runtime, shadow_intensity_follows_the_profile)
{
    weather_u& w = weather_over(two_profiles);
    weather_set_time(w, "", 600, 1, 1);
    weather_profile_u& p = *w.flow->current_profile.get();
    const struct {
        float start;
        vec3_t diffuse;
        float own;
        float expected;
    } cases[] = {
        {-1, {1, 1, 1}, 0.4f, 0.4f},     // the weather's own value
        {0.2f, {0.2f, 0.2f, 0.2f}, 0, 0},      // half 0.1, lightness 0.1, v 0.2: at the start
        {0.2f, {2, 2, 2}, 0, 1},               // v clamped to 1
        {0.2f, {1.2f, 0.0f, 1.2f}, 0, 0.25f},  // lightness (0.6 + 0) / 2, v 0.6: (0.4 / 0.8)^2
        {1.0f, {2, 2, 2}, 0, 0},
    };
    for (const auto& c : cases) {
        p.shadow_autointensity_start = c.start;
        w.state_current->light_diffuse = c.diffuse;
        w.state_current->shadow_intensity = c.own;
        EXPECT_FLOAT_EQ(weather_get_shadow_intensity(w), c.expected) << c.start;
    }
}

// The fog packet takes the current fog, or none while fog is off.
TEST_F(weather_runtime, the_fog_packet_takes_the_current_fog)
{
    weather_u& w = weather_over(two_profiles);
    weather_set_time(w, name_of(w, 0).c_str(), 65, 1, 1);
    weather_update(w, 150, 1);  // t = 0.75 of the blend into b
    owner_ptr_t<pp_fog_u> fog;
    fog.move_assign(create_default_unit<pp_fog_u>());
    ASSERT_TRUE(fog);
    weather_update_fog(w, *fog.get());
    EXPECT_FLOAT_EQ(fog->fog_density, 0.0075f);
    EXPECT_FLOAT_EQ(fog->fog_color.x, 0.25f / 255 + 0.75f);
    w.fog_enabled = false;
    weather_update_fog(w, *fog.get());
    EXPECT_EQ(fog->fog_color, (vec3_t{0, 0, 0}));
    EXPECT_EQ(fog->fog_density, 0.0f);

}

}  // namespace
}  // namespace zarel
