#include "game/management/drive_weather.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../unit_file_fixture.h"
#include "game/management/drive_career.h"
#include "game/profile_manager.h"
#include "game/weather.h"
#include "game/world/location.h"
#include "render/resource_unit_tie.h"
#include "zlcore/units/unit_writer.h"

namespace zarel {
namespace {

// Two named profiles of one whole-day slot each: a calm one and a storm
// that an easy job may not reach.
constexpr const char* calm_and_storm =
    "weather_flow : .flow {\n profiles[]: t.calm\n profiles[]: t.storm\n}\n"
    "weather_profile : t.calm {\n wstates[]: .c\n difficulty: 0.2\n}\n"
    "weather_profile_state : .c {\n duration: 1440\n states[]: .wc\n}\n"
    "weather_state : .wc {\n temperature: 15\n}\n"
    "weather_profile : t.storm {\n wstates[]: .s\n difficulty: 0.8\n}\n"
    "weather_profile_state : .s {\n duration: 1440\n states[]: .ws\n}\n"
    "weather_state : .ws {\n temperature: 5\n}\n";

std::vector<const unit_descriptor_t*> drive_weather_types()
{
    std::vector<const unit_descriptor_t*> types(weather_unit_types().begin(), weather_unit_types().end());
    types.push_back(&location_u::descriptor);
    types.push_back(&profile_u::descriptor);
    return types;
}

// The location of the flow above, daylight 06:00 to 20:00, and the profile
// 1 active with its folder.
class drive_weather : public test::unit_file_fixture {
protected:
    drive_weather() : unit_file_fixture(drive_weather_types()) {}

    void SetUp() override
    {
        unit_file_fixture::SetUp();
        put_units("/flow.kul", calm_and_storm);
        location_.move_assign(create_default_unit<location_u>());
        ASSERT_TRUE(location_);
        location_->weather_flow.assign_cstr("/flow.kul");
        location_->daylight_start = 360;
        location_->daylight_stop = 1200;
        owner_array_t<profile_u>& listed = profiles_.profiles;
        ASSERT_TRUE(listed.set_count(1));
        listed[0].move_assign(create_default_unit<profile_u>());
        ASSERT_TRUE(listed.at(0));
        listed.at(0)->id = 1;
        profiles_.active_profile_id = 1;
        std::filesystem::create_directories(folder_ / "home/profile01");
    }
    void TearDown() override
    {
        weather_.reset();
        location_.reset();
        profiles_.profiles.clear();
        unit_file_fixture::TearDown();
    }

    // The drive's weather made afresh: the flow's profiles bear names, which
    // one live weather at a time may hold, as in the game.
    void start_weather(float game_time, const drive_job_t& job, bool resume_saved)
    {
        weather_.reset();
        run_deferred_unit_destruction();
        load_drive_weather(weather_, &profiles_, *location_.get(), game_time, job, resume_saved);
    }

    std::string profile_name() const
    {
        string_dyn_t name;
        if (weather_ && weather_->flow && weather_->flow->current_profile)
            weather_->flow->current_profile->get_name(name);
        return name.c_str();
    }

    // Weather states tie their sky texture.
    resource_tie_installer_t ties_;
    owner_ptr_t<location_u> location_;
    profile_manager_t profiles_;
    owner_ptr_t<weather_u> weather_;
};

// A new job's weather runs the job's profile at the game clock's minute,
// no uglier than the job allows; without a job's profile it is drawn from
// the flow, and the window reaches the hardest weather.
TEST_F(drive_weather, a_new_drive_takes_the_jobs_profile_and_constraint)
{
    drive_job_t job;
    job.weather_profile = "t.storm";
    job.uglier_constraint = 0.1f;
    start_weather(725.7f, job, false);
    ASSERT_TRUE(weather_);
    EXPECT_FALSE(weather_->initialising);
    EXPECT_EQ(profile_name(), "t.storm");
    EXPECT_EQ(weather_->ptrans_min, 0.0f);
    EXPECT_FLOAT_EQ(weather_->ptrans_max, 0.9f);
    EXPECT_TRUE(log_.has("[weather] Time set to 12:05. Initialization completed - ready to run.", LOG_INFO));

    job.weather_profile = "t.calm";
    job.uglier_constraint = 0.3f;
    start_weather(60.0f, job, false);
    EXPECT_EQ(profile_name(), "t.calm");
    EXPECT_FLOAT_EQ(weather_->ptrans_max, 0.5f);

    // A preview's defaults: any profile, every difficulty above it allowed.
    start_weather(660.0f, drive_job_t{}, false);
    ASSERT_TRUE(weather_ && weather_->flow && weather_->flow->current_profile);
    EXPECT_EQ(weather_->ptrans_max, 1.0f);
}

// A resumed drive goes on in the weather the player left, whatever the job
// asks, ready to run; a saved weather that never had its time is used as
// read and keeps waiting; one that cannot be read gives way to the flow.
TEST_F(drive_weather, a_resumed_drive_keeps_its_saved_weather)
{
    drive_job_t storm;
    storm.weather_profile = "t.storm";
    start_weather(900.0f, storm, false);
    ASSERT_TRUE(weather_);
    weather_update(*weather_.get(), 30.0f, 10.0f);
    const float left = weather_->state_timer->decumulator;
    ASSERT_TRUE(save_profile_unit_tree(&profiles_, weather_.get()));

    drive_job_t calm;
    calm.weather_profile = "t.calm";
    log_.messages.clear();
    start_weather(100.0f, calm, true);
    ASSERT_TRUE(weather_);
    EXPECT_EQ(profile_name(), "t.storm");
    EXPECT_EQ(weather_->state_timer->decumulator, left);
    EXPECT_TRUE(weather_->is_day);
    EXPECT_FALSE(weather_->initialising);
    EXPECT_FALSE(log_.has_prefix("[weather] Time set to "));

    // Saved before its time was set: no weather to apply or step.
    weather_.reset();
    run_deferred_unit_destruction();
    owner_ptr_t<weather_u> waiting;
    waiting.move_assign(create_default_unit<weather_u>());
    ASSERT_TRUE(weather_load_flow(*waiting.get(), *location_.get(), "/flow.kul"));
    ASSERT_TRUE(save_profile_unit_tree(&profiles_, waiting.get()));
    waiting.reset();
    start_weather(100.0f, calm, true);
    ASSERT_TRUE(weather_ && weather_->flow);
    EXPECT_EQ(weather_->state_current.get(), nullptr);
    EXPECT_TRUE(weather_->initialising);

    folder_.put("home/profile01/weather.kul", "KulNunit {\nweather : .w {\n");
    log_.messages.clear();
    start_weather(100.0f, calm, true);
    EXPECT_TRUE(log_.has("[weather] The saved drive has no weather that could be read; the location's flow starts "
                         "anew.",
                         LOG_ERROR));
    ASSERT_TRUE(weather_);
    EXPECT_EQ(profile_name(), "t.calm");
    EXPECT_FALSE(weather_->initialising);
}

}  // namespace
}  // namespace zarel
