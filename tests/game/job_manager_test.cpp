#include "game/job_manager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "game/management/game_data.h"
#include "game/management/game_state.h"
#include "game/profile_manager.h"
#include "game/weather.h"
#include "game/weather_defs.h"
#include "game/world/career_types.h"
#include "game/world/cargo_data.h"
#include "game/world/job_data.h"
#include "game/world/location.h"
#include "game/world/resource_server.h"
#include "gamesup/vehicle/cargo_item.h"
#include "gamesup/vehicle/vehicle_data.h"
#include "render/resource_unit_tie.h"
#include "unit_file_fixture.h"

namespace zarel {
namespace {

// Four mission points of location "location.test" and the road lengths
// between them (metres, the same both ways): a-b 10 km, a-c 1.5 km, b-c
// 2.5 km, a-d 3 km, b-d 800 m, c-d 5 km.
class table_routes_t : public job_routes_t {
public:
    float route_length(const char* start, const char* end) override
    {
        ++searches;
        std::string a = start, b = end;
        if (b < a)
            std::swap(a, b);
        const auto found = lengths.find(a + "-" + b);
        return found == lengths.end() ? 0.0f : found->second;
    }
    std::map<std::string, float> lengths = {{"mp_a-mp_b", 10000.0f}, {"mp_a-mp_c", 1500.0f},
                                            {"mp_b-mp_c", 2500.0f},  {"mp_a-mp_d", 3000.0f},
                                            {"mp_b-mp_d", 800.0f},   {"mp_c-mp_d", 5000.0f}};
    uint32_t searches = 0;
};

// Levels at 100, 300 and 800 points, the professional jobs from level 2;
// an offer of 2 km earns 100 points; a-b pays 1.2 times as much. Daylight
// 06:00 to 20:00, 80 km/h.
const char* const location_text =
    "location : location.test {\n map_path: \"/map/none\"\n daylight_start: 360\n daylight_stop: 1200\n"
    " recommended_speed: 80\n progress_data: .levels\n}\n"
    "job_manager_data : .levels {\n level_name[]: \"l0\"\n level_name[]: \"l1\"\n level_name[]: \"l2\"\n"
    " level_name[]: \"l3\"\n level_up_limit[]: 100\n level_up_limit[]: 300\n level_up_limit[]: 800\n"
    " profi_level_start: 2\n job_points_base: 100\n reference_distance: 2000\n minimal_job_distance: 150\n"
    " job_custom_data[]: .a_to_b\n}\n"
    "job_custom_data : .a_to_b {\n start: \"mp_a\"\n end: \"mp_b\"\n reward_coef: 1.2\n}\n"
    "location : location.flat {\n map_path: \"/map/none\"\n}\n";

std::string mission_point(const char* name, const char* location, const char* produced, const char* accepted)
{
    return std::string("mission_point_data : ") + name + " {\n location: \"" + location + "\"\n produced_cargo[]: \"" +
           produced + "\"\n accepted_cargo[]: \"" + accepted + "\"\n}\n";
}

std::string regular_cargo(const char* name, uint32_t level, float rareness, const std::string& extra = "")
{
    return std::string("cargo_data : ") + name + " {\n suitable_truck[]: truck.t\n level: " + std::to_string(level) +
           "\n rareness_ratio: " + std::to_string(rareness) + "\n" + extra + "}\n";
}

std::string special_cargo(const char* name, uint32_t level, const char* start, const char* end)
{
    const std::string params = std::string(".") + name + "_job";
    return regular_cargo((std::string("cargo.") + name).c_str(), level, 1.0f,
                         " special_cargo_params: " + params + "\n") +
           "cargo_special_params : " + params + " {\n truck_name: \"truck.t\"\n start_point: \"" + start +
           "\"\n end_point: \"" + end + "\"\n reward_coef: 2\n start_time: 330\n weather_profile_name: \"storm\"\n}\n";
}

std::vector<const unit_descriptor_t*> job_test_types()
{
    std::vector<const unit_descriptor_t*> types(career_unit_types().begin(), career_unit_types().end());
    for (const unit_descriptor_t* d : weather_unit_types())
        types.push_back(d);
    for (const unit_descriptor_t* d :
         {&job_manager_u::descriptor, &core_vehicle_data_u::descriptor, &game_state_u::descriptor,
          &game_data_u::descriptor, &profile_u::descriptor, &cargo_item_u::descriptor,
          &cargo_trailer_item_u::descriptor})
        types.push_back(d);
    return types;
}

// Two weather profiles: fair (difficulty 0.5) and storm (0.9).
const char* const flow_text =
    "weather_flow : .flow {\n profiles[]: fair\n profiles[]: storm\n}\n"
    "weather_profile : fair {\n wstates[]: .a\n difficulty: 0.5\n}\n"
    "weather_profile : storm {\n wstates[]: .b\n difficulty: 0.9\n}\n"
    "weather_profile_state : .a {\n duration: 1440\n states[]: .wa\n}\n"
    "weather_profile_state : .b {\n duration: 1440\n states[]: .wb\n}\n"
    "weather_state : .wa {\n}\nweather_state : .wb {\n}\n";

class job_manager_test : public test::unit_file_fixture {
protected:
    job_manager_test() : unit_file_fixture(job_test_types()) {}

    void SetUp() override
    {
        unit_file_fixture::SetUp();
        install_render_resource_ties();
        put_units("/def/truck.kul", "core_vehicle_data : truck.t {\n}\n");
        owner_array_t<unit_base_t> trucks;
        ASSERT_TRUE(load_filtered_unit_array("/def/truck.kul", trucks));
        trucks_ = std::move(trucks);
        owner_ptr_ret_t<resource_server_u> made = create_default_unit<resource_server_u>();
        server_.adopt(made);
        put_units(resource_server_u::location_path, location_text);
        server_->reload_game_data();
        owner_ptr_ret_t<job_manager_u> manager = create_default_unit<job_manager_u>();
        jobs_.adopt(manager);
        jobs_->seed(1234);
        jobs_->location.assign_cstr("location.test");
        world_.server = server_.get();
        world_.cargo = &cargo_;
        world_.special_cargo = &special_;
        world_.routes = &routes_;
        world_.accept_command = "";
    }
    void TearDown() override
    {
        jobs_.reset();
        server_.reset();
        cargo_.clear();
        special_.clear();
        trucks_.clear();
        flow_.reset();
        run_deferred_unit_destruction();
        uninstall_render_resource_ties();
        unit_file_fixture::TearDown();
    }

    // The four mission points: a makes x and y, b and c take them, d
    // makes and takes z.
    void four_points(const char* location = "test")
    {
        put_units(resource_server_u::mission_point_path,
                  mission_point("mp_a", location, "cargo.x", "cargo.z") +
                      mission_point("mp_b", location, "cargo.z", "cargo.x") +
                      "mission_point_data : mp_c {\n location: \"" + location +
                      "\"\n produced_cargo[]: \"cargo.y\"\n accepted_cargo[]: \"cargo.x\"\n"
                      " accepted_cargo[]: \"cargo.y\"\n}\n" +
                      mission_point("mp_d", location, "cargo.x", "cargo.y"));
        ASSERT_TRUE(load_filtered_unit_array(resource_server_u::mission_point_path, server_->mission_points));
    }
    void cargo(const std::string& regular, const std::string& special = "")
    {
        put_units("/def/cargo.kul", regular);
        ASSERT_TRUE(load_filtered_unit_array("/def/cargo.kul", cargo_));
        if (special.empty())
            return;
        put_units("/def/special.kul", special);
        ASSERT_TRUE(load_filtered_unit_array("/def/special.kul", special_));
    }
    void live_flow()
    {
        put_units("/flow.kul", flow_text);
        owner_ptr_ret_t<weather_flow_u> flow = load_unit_tree<weather_flow_u>("/flow.kul");
        flow_.adopt(flow);
        ASSERT_NE(flow_.get(), nullptr);
        world_.weather_flow = flow_.get();
    }
    void active_profile()
    {
        owner_ptr_ret_t<profile_u> made = create_default_unit<profile_u>();
        made.get()->id = 1;
        profiles_.profiles.set_count(1);
        profiles_.profiles[0].adopt(made);
        profiles_.active_profile_id = 1;
        std::filesystem::create_directories(folder_ / "home/profile01");
        world_.profiles = &profiles_;
    }
    location_progress_u& progress() { return *jobs_->get_location_progress("location.test"); }
    uint32_t special_offers() const
    {
        uint32_t n = 0;
        for (uint32_t i = 0; i < jobs_->job_list.count(); ++i)
            n += jobs_->offer_at(i)->cargo_special ? 1 : 0;
        return n;
    }

    owner_ptr_t<resource_server_u> server_;
    owner_ptr_t<job_manager_u> jobs_;
    owner_array_t<cargo_data_u> cargo_;
    owner_array_t<cargo_data_u> special_;
    owner_array_t<unit_base_t> trucks_;
    owner_ptr_t<weather_flow_u> flow_;
    profile_manager_t profiles_;
    table_routes_t routes_;
    job_world_t world_;
};

// Level 0 without special cargo of its level makes one regular offer;
// maximum offers with three special cargo make three special and two
// regular; a pool of two at n = 5 leaves places 3 to 5 to regular cargo,
// and two regular cargo make at most two regular offers.
TEST_F(job_manager_test, the_number_and_kinds_of_offers_follow_the_level_and_the_pool)
{
    four_points();
    const std::string three_regular =
        regular_cargo("cargo.x", 0, 1.0f) + regular_cargo("cargo.y", 0, 1.0f) + regular_cargo("cargo.z", 0, 1.0f);
    const std::string specials = special_cargo("s1", 1, "mp_a", "mp_b") + special_cargo("s2", 1, "mp_b", "mp_c") +
                                 special_cargo("s3", 1, "mp_c", "mp_d") + special_cargo("s0", 2, "mp_a", "mp_d");
    cargo(three_regular, specials);

    jobs_->generate_jobs(world_, false);
    EXPECT_EQ(jobs_->job_list.count(), 1u);
    EXPECT_EQ(special_offers(), 0u);

    progress().exp_points = 100;  // level 1: three special cargo in the pool
    jobs_->generate_jobs(world_, true);
    EXPECT_EQ(jobs_->job_list.count(), 5u);
    EXPECT_EQ(special_offers(), 3u);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_TRUE(jobs_->offer_at(i)->cargo_special) << i;
    EXPECT_EQ(progress().special_cargo_pool.count(), 3u);

    progress().special_cargo_pool.remove(0u);
    jobs_->generate_jobs(world_, true);
    EXPECT_EQ(special_offers(), 2u);
    EXPECT_EQ(jobs_->job_list.count(), 5u);

    cargo_.remove(0u);
    jobs_->generate_jobs(world_, true);
    EXPECT_EQ(special_offers(), 2u);
    EXPECT_EQ(jobs_->job_list.count(), 4u);
    EXPECT_EQ(jobs_->last_job_idx, job_manager_u::no_job);
}

// last_cargo leaves the regular list only while another regular cargo
// remains.
TEST_F(job_manager_test, the_last_cargo_is_left_out_only_while_another_remains)
{
    four_points();
    cargo(regular_cargo("cargo.x", 0, 1.0f) + regular_cargo("cargo.y", 0, 1.0f));
    jobs_->last_cargo.assign_cstr("cargo.x");
    for (int run = 0; run < 40; ++run) {
        jobs_->generate_jobs(world_, false);
        ASSERT_EQ(jobs_->job_list.count(), 1u);
        EXPECT_STREQ(jobs_->offer_at(0)->cargo_name.c_str(), "cargo.y");
    }
    cargo_.remove(1u);
    jobs_->generate_jobs(world_, false);
    ASSERT_EQ(jobs_->job_list.count(), 1u);
    EXPECT_STREQ(jobs_->offer_at(0)->cargo_name.c_str(), "cargo.x");
}

// Weights of 20 (1.0) and 1 (0.05): over a seeded run the first comes about
// twenty times as often; 0.02 weighs nothing.
TEST_F(job_manager_test, rareness_weighs_the_regular_cargo)
{
    four_points();
    cargo(regular_cargo("cargo.x", 0, 1.0f) + regular_cargo("cargo.y", 0, 0.05f) +
          regular_cargo("cargo.z", 0, 0.02f));
    std::map<std::string, int> counts;
    for (int run = 0; run < 4200; ++run) {
        jobs_->generate_jobs(world_, false);
        ASSERT_EQ(jobs_->job_list.count(), 1u);
        ++counts[jobs_->offer_at(0)->cargo_name.c_str()];
    }
    EXPECT_EQ(counts["cargo.z"], 0);
    ASSERT_GT(counts["cargo.y"], 0);
    const double ratio = double(counts["cargo.x"]) / double(counts["cargo.y"]);
    EXPECT_GT(ratio, 15.0);
    EXPECT_LT(ratio, 27.0);
}

// Without a mission point of the location nothing is offered and nothing
// saved; a custom route "*" to "*" of 0 takes every regular route away, and
// that generation is saved with no offer.
TEST_F(job_manager_test, no_mission_point_and_a_closed_route_table_make_no_offer)
{
    active_profile();
    four_points("elsewhere");
    cargo(regular_cargo("cargo.x", 0, 1.0f));
    jobs_->generate_jobs(world_, true);
    EXPECT_TRUE(log_.has("No mission point for 'location.test' location!", LOG_ERROR));
    EXPECT_TRUE(jobs_->job_list.empty());
    EXPECT_FALSE(std::filesystem::exists(folder_ / "home/profile01/job_manager.kul"));

    server_->mission_points.clear();
    run_deferred_unit_destruction();
    four_points();
    job_manager_data_u* data = server_->find_location("location.test")->progress_data.get();
    job_custom_data_u* entry = data->job_custom_data.at(0);
    entry->start.assign_cstr("*");
    entry->end.assign_cstr("*");
    entry->reward_coef = 0.0f;
    jobs_->generate_jobs(world_, true);
    EXPECT_TRUE(jobs_->job_list.empty());
    EXPECT_TRUE(std::filesystem::exists(folder_ / "home/profile01/job_manager.kul"));
}

// At level 0 every offer is a day job: it starts between an hour after the
// daylight begins and the middle of the day, rounded to 10 minutes; a
// daylight that wraps midnight or ends before 01:00 keeps the window in
// signed minutes.
TEST_F(job_manager_test, day_offers_start_inside_the_day_window_rounded_to_ten_minutes)
{
    four_points();
    cargo(regular_cargo("cargo.x", 0, 1.0f));
    const struct {
        uint32_t start, stop;
        uint32_t lo, mid;
    } cases[] = {
        {360, 1200, 420, 780},   // 06:00-20:00: 07:00 to 13:00
        {1320, 300, 1380, 1530}, // 22:00-05:00: from 23:00 over midnight to 01:30
        {0, 0, 60, 60},          // no daylight: 01:00
    };
    location_u* here = server_->find_location("location.test");
    for (const auto& c : cases) {
        here->daylight_start = c.start;
        here->daylight_stop = c.stop;
        for (int run = 0; run < 50; ++run) {
            jobs_->generate_jobs(world_, false);
            ASSERT_EQ(jobs_->job_list.count(), 1u);
            const uint32_t t = jobs_->offer_at(0)->start_time;
            EXPECT_EQ(t % 10, 0u);
            const uint32_t unwrapped = t < c.lo % 1440 ? t + 1440 : t;
            EXPECT_GE(unwrapped + 5, c.lo) << c.start << " " << t;
            EXPECT_LE(unwrapped, c.mid + 5) << c.start << " " << t;
        }
    }
}

// From the professional level on, night jobs come too: early ones up to
// three hours before the day window (04:00 to 07:00) and evening ones
// between the middle of the day and an hour before its end (13:00 to
// 19:00); a daylight ending before 01:00 puts every evening job at its
// middle.
TEST_F(job_manager_test, professional_offers_also_start_early_or_in_the_evening)
{
    four_points();
    cargo(regular_cargo("cargo.x", 2, 1.0f));
    progress().exp_points = 300;
    uint32_t early = 0, evening = 0;
    for (int run = 0; run < 200; ++run) {
        jobs_->generate_jobs(world_, false);
        ASSERT_GE(jobs_->job_list.count(), 1u);
        const uint32_t t = jobs_->offer_at(0)->start_time;
        if (t < 420)
            ++early;
        else if (t > 780)
            ++evening;
        EXPECT_GE(t, 240u);
        EXPECT_LE(t, 1140u);
    }
    EXPECT_GT(early, 0u);
    EXPECT_GT(evening, 0u);

    location_u* here = server_->find_location("location.test");
    here->daylight_start = 0;
    here->daylight_stop = 30;
    for (int run = 0; run < 100; ++run) {
        jobs_->generate_jobs(world_, false);
        const uint32_t t = jobs_->offer_at(0)->start_time;
        // Day and evening at 01:00, early from 22:00 to 01:00.
        EXPECT_TRUE(t == 60 || t >= 1320 || t < 60) << t;
    }
}

// A day offer of cargo x (reward_coef 1.5) from a to b at level 0: λ 10 km,
// κ 1.2, τ 1; the weather ratio (0 + 1) / 2 = 0.5 admits fair (d 0.5).
// Reward trunc((1 + 0.15 x 0.25) x 1.5 x 1.2 x 1 x 100 x 10000 / 2000) =
// trunc(933.75) = 933; distance trunc(10000 x 0.001 x 0.6213712) = 6
// miles; time limit trunc(6 / (80 x 0.6213712) x 60 x 1.5) = trunc(10.86)
// = 10 minutes. The special offer s (level 0, reward_coef 2, storm d 0.9)
// from b to d (800 m): trunc((1 + 0.15 x 0.81) x 2 x 100 x 800 / 2000) =
// trunc(89.72) = 89, its weather allowance 0.5 - 0.9.
TEST_F(job_manager_test, rewards_follow_length_route_factor_time_factor_and_weather)
{
    live_flow();
    put_units(resource_server_u::mission_point_path,
              mission_point("mp_a", "test", "cargo.x", "cargo.q") + mission_point("mp_b", "test", "cargo.q", "cargo.x"));
    ASSERT_TRUE(load_filtered_unit_array(resource_server_u::mission_point_path, server_->mission_points));
    cargo(regular_cargo("cargo.x", 0, 1.0f, " reward_coef: 1.5\n"), special_cargo("s", 0, "mp_b", "mp_d"));
    jobs_->generate_jobs(world_, false);
    ASSERT_EQ(jobs_->job_list.count(), 1u);
    const job_data_u& special = *jobs_->offer_at(0);
    EXPECT_TRUE(special.cargo_special);
    EXPECT_EQ(special.reward, 89u);
    EXPECT_STREQ(special.weather_profile_name.c_str(), "storm");
    EXPECT_FLOAT_EQ(special.weather_uglier_constraint, 0.5f - 0.9f);
    EXPECT_EQ(special.start_time, 330u);

    special_.clear();
    progress().special_cargo_pool.clear();
    jobs_->generate_jobs(world_, false);
    ASSERT_EQ(jobs_->job_list.count(), 1u);
    const job_data_u& offer = *jobs_->offer_at(0);
    EXPECT_STREQ(offer.start_name.c_str(), "mp_a");
    EXPECT_STREQ(offer.end_name.c_str(), "mp_b");
    EXPECT_STREQ(offer.truck_name.c_str(), "truck.t");
    EXPECT_STREQ(offer.weather_profile_name.c_str(), "fair");
    EXPECT_FLOAT_EQ(offer.weather_uglier_constraint, 0.0f);
    EXPECT_EQ(offer.reward, 933u);
    EXPECT_EQ(offer.distance, 6u);
    EXPECT_EQ(offer.time_limit, 10u);
    EXPECT_GE(offer.odometer, job_manager_u::odometer_low);
    EXPECT_LT(offer.odometer, job_manager_u::odometer_high);
}

// A special cargo whose weather the flow lacks counts as difficulty 0 with
// a line; without a live weather offers name none.
TEST_F(job_manager_test, missing_weather_gives_difficulty_zero)
{
    four_points();
    cargo(regular_cargo("cargo.x", 0, 1.0f), special_cargo("s", 0, "mp_b", "mp_d"));
    jobs_->generate_jobs(world_, true);
    ASSERT_GE(jobs_->job_list.count(), 2u);
    for (uint32_t i = 0; i < jobs_->job_list.count(); ++i)
        EXPECT_STREQ(jobs_->offer_at(i)->weather_profile_name.c_str(), "") << i;
    // (1 + 0) x 2 x 100 x 800 / 2000 = 80.
    EXPECT_EQ(jobs_->offer_at(0)->reward, 80u);

    live_flow();
    special_.at(0)->special_cargo_params->weather_profile_name.assign_cstr("fog");
    progress().special_cargo_pool.clear();
    progress().special_cargo_recycle_delay = 0;
    jobs_->generate_jobs(world_, true);
    EXPECT_TRUE(log_.has("The weather profile 'fog' of the special cargo 'cargo.s' is not in the location's "
                         "weather flow.",
                         LOG_ERROR));
    EXPECT_EQ(jobs_->offer_at(0)->reward, 80u);
}

struct penalty_case_t {
    float damage;
    uint32_t time_taken;
    uint32_t damage_penalty, delay_penalty, points;
};

// Reward 100, time limit 60 minutes.
TEST_F(job_manager_test, penalties_for_damage_and_delay)
{
    owner_ptr_ret_t<job_data_u> made = create_default_unit<job_data_u>();
    made.get()->reward = 100;
    made.get()->time_limit = 60;
    jobs_->job_list.set_count(1);
    jobs_->job_list[0].adopt(made);
    EXPECT_EQ(jobs_->compute_job_points(0.0f, 0), 0u);  // no active job
    jobs_->accept_job(world_, 0);
    const penalty_case_t cases[] = {
        {0.0f, 0, 0, 0, 100},     // no time taken: no delay
        {0.0f, 60, 0, 0, 100},    // at the limit
        {0.0f, 66, 0, 9, 91},     // 1.1 times: 100 x (1 - 60/66) = 9.09
        {0.0f, 120, 0, 50, 50},   // twice: half
        {0.0f, 1000, 0, 50, 50},  // far later: still half
        {0.25f, 30, 25, 0, 75},   // early, a quarter broken
        {0.125f, 60, 13, 0, 87},  // 12.5: a half rounds up
        {0.004f, 61, 0, 1, 99},   // a minute late costs a point
        {1.0f, 120, 100, 50, 0},  // all broken and late: 0, not below
    };
    for (const penalty_case_t& c : cases) {
        SCOPED_TRACE(testing::Message() << c.damage << " " << c.time_taken);
        EXPECT_EQ(jobs_->damage_penalty(c.damage), c.damage_penalty);
        EXPECT_EQ(jobs_->delay_penalty(c.time_taken), c.delay_penalty);
        EXPECT_EQ(jobs_->compute_job_points(c.damage, c.time_taken), c.points);
    }
}

// One delivery of each cargo kind: road train (two trailers), oversized,
// rare (0.3: special), and by level regular (below 2), elite (level 2: the
// number of thresholds less one) or professional (any other, here 3).
TEST_F(job_manager_test, completion_counts_the_delivered_cargo)
{
    four_points();
    cargo(regular_cargo("cargo.train", 0, 1.0f, " items[]: .t1\n items[]: .t2\n") +
          "cargo_trailer_item : .t1 {\n}\ncargo_trailer_item : .t2 {\n}\n" +
          regular_cargo("cargo.big", 2, 1.0f, " oversized: true\n") + regular_cargo("cargo.rare", 3, 0.3f) +
          regular_cargo("cargo.x", 0, 1.0f));
    const struct {
        const char* cargo;
        uint32_t location_progress_u::*counter[3];
    } cases[] = {
        {"cargo.train", {&location_progress_u::road_trains, &location_progress_u::regular_loads, nullptr}},
        {"cargo.big", {&location_progress_u::oversized_loads, &location_progress_u::elite_loads, nullptr}},
        {"cargo.rare", {&location_progress_u::special_loads, &location_progress_u::profi_loads, nullptr}},
        {"cargo.x", {&location_progress_u::regular_loads, nullptr, nullptr}},
    };
    uint32_t location_progress_u::*const all[] = {
        &location_progress_u::road_trains,   &location_progress_u::oversized_loads,
        &location_progress_u::special_loads, &location_progress_u::regular_loads,
        &location_progress_u::profi_loads,   &location_progress_u::elite_loads};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cargo);
        progress().road_trains = progress().oversized_loads = progress().special_loads = 0;
        progress().regular_loads = progress().profi_loads = progress().elite_loads = 0;
        jobs_->job_list.clear();
        owner_ptr_ret_t<job_data_u> made = create_default_unit<job_data_u>();
        made.get()->cargo_name.assign_cstr(c.cargo);
        made.get()->odometer = 50000;
        jobs_->job_list.set_count(1);
        jobs_->job_list[0].adopt(made);
        jobs_->accept_job(world_, 0);
        world_.truck_odometer = 50120;
        world_.real_time_duration = 7;
        const uint32_t before = progress().finished_job_count;
        jobs_->complete_active_job(world_, 0.0f, 0);
        EXPECT_EQ(progress().finished_job_count, before + 1);
        EXPECT_STREQ(jobs_->last_cargo.c_str(), c.cargo);
        for (const auto member : all) {
            const bool expected = member == c.counter[0] || member == c.counter[1];
            EXPECT_EQ(progress().*member, expected ? 1u : 0u);
        }
    }
    EXPECT_EQ(progress().odometer, 4u * 120u);
    EXPECT_EQ(progress().time_spent, 4u * 7u);
    EXPECT_EQ(progress().total_job_count, 4u);
}

TEST_F(job_manager_test, failure_counts_and_keeps_the_offers)
{
    four_points();
    cargo(regular_cargo("cargo.x", 0, 1.0f));
    jobs_->generate_jobs(world_, false);
    ASSERT_EQ(jobs_->job_list.count(), 1u);
    jobs_->accept_job(world_, 0);
    EXPECT_EQ(jobs_->last_job_idx, 0u);
    world_.truck_odometer = jobs_->offer_at(0)->odometer + 33;
    world_.real_time_duration = 12;
    jobs_->fail_active_job(world_);
    EXPECT_EQ(jobs_->active_job.get(), nullptr);
    EXPECT_EQ(jobs_->job_list.count(), 1u);
    EXPECT_EQ(progress().total_job_count, 1u);
    EXPECT_EQ(progress().failed_job_count, 1u);
    EXPECT_EQ(progress().finished_job_count, 0u);
    EXPECT_EQ(progress().odometer, 33u);
    EXPECT_EQ(progress().time_spent, 12u);
    EXPECT_DEATH(jobs_->accept_job(world_, 1), "Index outside array boundaries.");
}

// Two special cargo of level 0: each delivered leaves the pool; the empty
// pool waits three generations, then is filled again. A delivery that
// reaches 100 points raises the level: the next offers come from level 1's
// special cargo.
TEST_F(job_manager_test, special_cargo_rotates_and_a_level_up_brings_the_next_levels_cargo)
{
    four_points();
    cargo(regular_cargo("cargo.x", 0, 1.0f),
          special_cargo("s1", 0, "mp_a", "mp_c") + special_cargo("s2", 0, "mp_a", "mp_d") +
              special_cargo("s3", 1, "mp_b", "mp_c"));
    jobs_->generate_jobs(world_, true);
    ASSERT_EQ(special_offers(), 2u);
    for (int delivered = 0; delivered < 2; ++delivered) {
        jobs_->accept_job(world_, 0);
        ASSERT_TRUE(jobs_->active_job->cargo_special);
        jobs_->active_job->reward = 10;
        jobs_->complete_active_job(world_, 0.0f, 0);
    }
    EXPECT_TRUE(progress().special_cargo_pool.empty());
    EXPECT_EQ(progress().cargo_history.count(), 2u);
    EXPECT_FALSE(jobs_->level_up);
    // The second delivery's own generation was the first of the three.
    EXPECT_EQ(special_offers(), 0u);
    jobs_->generate_jobs(world_, true);
    EXPECT_EQ(special_offers(), 0u);
    jobs_->generate_jobs(world_, true);
    EXPECT_EQ(special_offers(), 0u);
    jobs_->generate_jobs(world_, true);
    EXPECT_EQ(special_offers(), 2u);

    jobs_->accept_job(world_, 2);
    ASSERT_FALSE(jobs_->active_job->cargo_special);
    jobs_->active_job->reward = 100;
    jobs_->complete_active_job(world_, 0.0f, 0);
    EXPECT_TRUE(jobs_->level_up);
    uint32_t exp = 0, next = 0;
    EXPECT_EQ(jobs_->get_location_level(world_, "location.test", exp, next), 1u);
    EXPECT_EQ(next, 300u);
    ASSERT_EQ(special_offers(), 1u);
    EXPECT_STREQ(jobs_->offer_at(0)->cargo_name.c_str(), "cargo.s3");
}

// The game's cache asks its source once a pair (each direction its own),
// so a second generation searches nothing; forgotten, it asks again.
TEST_F(job_manager_test, the_route_cache_asks_each_pair_once_until_it_forgets)
{
    cached_job_routes_t cached(routes_);
    EXPECT_EQ(cached.route_length("mp_a", "mp_b"), 10000.0f);
    EXPECT_EQ(cached.route_length("mp_a", "mp_b"), 10000.0f);
    EXPECT_EQ(cached.route_length("mp_b", "mp_a"), 10000.0f);
    EXPECT_EQ(cached.route_length("mp_a", "mp_x"), 0.0f);
    EXPECT_EQ(routes_.searches, 3u);
    four_points();
    cargo(regular_cargo("cargo.x", 2, 1.0f) + regular_cargo("cargo.y", 2, 1.0f));
    progress().exp_points = 300;
    world_.routes = &cached;
    jobs_->generate_jobs(world_, true);
    const uint32_t searched = routes_.searches;
    EXPECT_GT(searched, 3u);
    jobs_->generate_jobs(world_, true);
    EXPECT_EQ(routes_.searches, searched);
    cached.forget();
    EXPECT_EQ(cached.pair_count(), 0u);
    cached.route_length("mp_a", "mp_b");
    EXPECT_EQ(routes_.searches, searched + 1);
}

// The sum of all points against the unlock limits, with the locations
// already unlocked.
TEST_F(job_manager_test, an_unlockable_location_needs_points_past_a_limit_not_yet_used)
{
    owner_ptr_t<game_data_u> data;
    owner_ptr_ret_t<game_data_u> made = create_default_unit<game_data_u>();
    data.adopt(made);
    data->unlock_limit.set_count(2);
    data->unlock_limit[0] = 500;
    data->unlock_limit[1] = 1500;
    world_.game_data = data.get();
    EXPECT_TRUE(jobs_->find_unlockable_location(world_));  // no progress yet
    const struct {
        uint32_t first, second;
        bool second_unlocked;
        bool unlockable;
    } cases[] = {
        {200, 200, false, false}, {300, 200, false, true},  {300, 200, true, false},
        {1000, 499, true, false}, {1000, 500, true, true},  {5000, 0, false, true},
    };
    for (const auto& c : cases) {
        jobs_->get_location_progress("location.test")->exp_points = c.first;
        location_progress_u* other = jobs_->get_location_progress("location.flat");
        other->exp_points = c.second;
        other->unlocked = c.second_unlocked;
        EXPECT_EQ(jobs_->find_unlockable_location(world_), c.unlockable) << c.first << " " << c.second;
    }
    EXPECT_FALSE(jobs_->is_location_unlocked("location.flat"));
    jobs_->get_location_progress("location.flat")->unlocked = true;
    EXPECT_TRUE(jobs_->is_location_unlocked("location.flat"));
    EXPECT_FALSE(jobs_->is_location_unlocked("location.none"));
}

// A location without thresholds is at its top level 0; one that is not
// loaded counts as below its top.
TEST_F(job_manager_test, levels_and_the_top_of_every_location)
{
    uint32_t exp = 1, next = 1;
    EXPECT_EQ(jobs_->get_location_level(world_, "location.gone", exp, next), 0u);
    EXPECT_EQ(exp, 0u);
    EXPECT_EQ(next, 0u);
    EXPECT_TRUE(jobs_->all_locations_at_max_level(world_));
    jobs_->get_location_progress("location.flat");
    EXPECT_TRUE(jobs_->all_locations_at_max_level(world_));
    jobs_->get_location_progress("location.test")->exp_points = 800;
    EXPECT_EQ(jobs_->get_location_level(world_, "location.test", exp, next), 3u);
    EXPECT_EQ(next, 800u);
    EXPECT_TRUE(jobs_->all_locations_at_max_level(world_));
    jobs_->get_location_progress("location.gone");
    EXPECT_FALSE(jobs_->all_locations_at_max_level(world_));

    EXPECT_TRUE(jobs_->set_location_level(world_, 2));
    EXPECT_EQ(progress().exp_points, 300u);
    EXPECT_TRUE(jobs_->set_location_level(world_, 9));
    EXPECT_EQ(progress().exp_points, 800u);
    jobs_->location.assign_cstr("location.flat");
    EXPECT_FALSE(jobs_->set_location_level(world_, 1));
    EXPECT_TRUE(log_.has("cheat: the location 'location.flat' has no levels.", LOG_ERROR));
}

TEST_F(job_manager_test, a_missing_link_is_logged_by_the_target_and_destination_helpers)
{
    job_manager_u::mark_job_target("depot_x");
    EXPECT_TRUE(log_.has("Kdop link 'depot_x' not found!", LOG_ERROR));
    owner_ptr_ret_t<job_data_u> made = create_default_unit<job_data_u>();
    made.get()->end_name.assign_cstr("depot_y");
    jobs_->job_list.set_count(1);
    jobs_->job_list[0].adopt(made);
    int32_t position[3] = {1, 2, 3};
    jobs_->get_destination_position(position);
    EXPECT_EQ(position[0] | position[1] | position[2], 0);
    EXPECT_FALSE(log_.has("Kdop link 'depot_y' not found!", LOG_ERROR));  // no active job
    jobs_->accept_job(world_, 0);
    jobs_->get_destination_position(position);
    EXPECT_TRUE(log_.has("Kdop link 'depot_y' not found!", LOG_ERROR));
}

// Generation, acceptance and completion write the profile's file through a
// temporary one; it reads back equal, with a fresh game state beside it.
TEST_F(job_manager_test, the_saved_career_reads_back_equal)
{
    active_profile();
    four_points();
    cargo(regular_cargo("cargo.x", 0, 1.0f) + regular_cargo("cargo.y", 0, 1.0f));
    jobs_->generate_jobs(world_, true);
    ASSERT_EQ(jobs_->job_list.count(), 2u);
    jobs_->accept_job(world_, 1);
    jobs_->last_cargo.assign_cstr("cargo.y");
    jobs_->level_up = true;
    progress().special_cargo_pool.set_count(1);
    progress().special_cargo_pool[0].assign_cstr("cargo.s");
    ASSERT_TRUE(jobs_->save(world_));
    EXPECT_FALSE(std::filesystem::exists(folder_ / "home/profile01/job_manager.kul.tmp"));
    EXPECT_TRUE(std::filesystem::exists(folder_ / "home/profile01/game_state.kul"));

    owner_ptr_t<job_manager_u> read = load<job_manager_u>("/home/profile01/job_manager.kul");
    ASSERT_NE(read.get(), nullptr);
    EXPECT_STREQ(read->location.c_str(), "location.test");
    EXPECT_EQ(read->last_job_idx, 1u);
    EXPECT_EQ(read->rnd_seed, jobs_->rnd_seed);
    EXPECT_STREQ(read->last_cargo.c_str(), "cargo.y");
    EXPECT_TRUE(read->level_up);
    ASSERT_EQ(read->job_list.count(), 2u);
    EXPECT_EQ(read->active_job.get(), read->job_list.at(1));
    for (uint32_t i = 0; i < 2; ++i) {
        const job_data_u& a = *jobs_->offer_at(i);
        const job_data_u& b = *read->offer_at(i);
        EXPECT_STREQ(a.cargo_name.c_str(), b.cargo_name.c_str());
        EXPECT_STREQ(a.start_name.c_str(), b.start_name.c_str());
        EXPECT_EQ(a.reward, b.reward);
        EXPECT_EQ(a.start_time, b.start_time);
        EXPECT_EQ(a.odometer, b.odometer);
        EXPECT_EQ(a.time_limit, b.time_limit);
    }
    ASSERT_EQ(read->progress.count(), 1u);
    EXPECT_EQ(read->progress.at(0)->special_cargo_pool.count(), 1u);
    EXPECT_EQ(read->progress.at(0)->special_cargo_recycle_delay, progress().special_cargo_recycle_delay);

    // Without an active job the index is written "nil".
    jobs_->fail_active_job(world_);
    jobs_->generate_jobs(world_, false);
    EXPECT_NE(read_back("/home/profile01/job_manager.kul").find("last_job_idx: nil"), std::string::npos);
}

}  // namespace
}  // namespace zarel
