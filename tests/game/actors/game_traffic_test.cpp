#include "game/actors/game_traffic.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "../unit_file_fixture.h"
#include "game/world/location.h"
#include "gamesup/traffic/car_colors.h"
#include "render/resource_unit_tie.h"
#include "system/log.h"

namespace zarel {
namespace {

class game_traffic : public test::unit_file_fixture {
protected:
    game_traffic() : unit_file_fixture({&traffic_u::descriptor, &car_colors_u::descriptor, &location_u::descriptor}) {}

    void SetUp() override
    {
        unit_file_fixture::SetUp();
        install_render_resource_ties();
        owner_ptr_ret_t<traffic_u> made = create_default_unit<traffic_u>();
        traffic.adopt(made);
        owner_ptr_ret_t<location_u> place = create_default_unit<location_u>();
        location.adopt(place);
    }
    void TearDown() override
    {
        traffic.reset();
        location.reset();
        run_deferred_unit_destruction();
        uninstall_render_resource_ties();
        unit_file_fixture::TearDown();
    }

    owner_ptr_t<traffic_u> traffic;
    owner_ptr_t<location_u> location;
};

// Speeds from km/h to m/s, spawn distances squared, the daylight window;
// the table holds the location's vehicles and the player's record.
TEST_F(game_traffic, the_location_configures_the_traffic)
{
    location->ai_highway_speed_min = 90.0f;
    location->ai_city_speed_max = 36.0f;
    location->min_spawn_actor_distance = 80.0f;
    location->min_spawn_distance_vehicle = 200.0f;
    location->min_spawn_car_gap_distance = 55.0f;
    location->daylight_start = 300;
    location->daylight_stop = 1200;
    location->ai_vehicle_count = 5;
    traffic->configure(location.get());
    EXPECT_FLOAT_EQ(traffic->settings.highway_speed_min, 25.0f);
    EXPECT_FLOAT_EQ(traffic->settings.city_speed_max, 10.0f);
    EXPECT_EQ(traffic->spawn_min_actor_sq, 6400.0f);
    EXPECT_EQ(traffic->spawn_min_view_sq, 40000.0f);
    EXPECT_EQ(traffic->settings.car_spawn_gap, 55.0f);
    EXPECT_EQ(traffic->settings.daylight_start, 300u);
    EXPECT_EQ(traffic->settings.daylight_end, 1200u);
    EXPECT_EQ(traffic->vehicles.size(), 6u);
    EXPECT_EQ(traffic->actor_slot(), 5u);
    EXPECT_TRUE(traffic->enabled);
}

// "nil" gives the most; a count past what the table holds is cut to it,
// with a line naming the location's value.
TEST_F(game_traffic, the_vehicle_count_stays_within_the_table)
{
    const struct {
        uint32_t location_count;
        size_t records;
        bool logged;
    } cases[] = {{location_u::traffic_default_count, 100, false},
                 {0, 1, false},
                 {99, 100, false},
                 {100, 100, true},
                 {100000, 100, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location_count);
        log_.messages.clear();
        location->ai_vehicle_count = c.location_count;
        traffic->configure(location.get());
        EXPECT_EQ(traffic->vehicles.size(), c.records);
        EXPECT_EQ(traffic->slot_count, c.records);
        const std::string line = "[traffic_u] The location's ai_vehicle_count " + std::to_string(c.location_count) +
                                 " is more than the 99 AI vehicles the traffic holds: it drives 99.";
        EXPECT_EQ(log_.has(line, LOG_ERROR), c.logged);
    }
    traffic->configure(nullptr);
    EXPECT_EQ(traffic->vehicles.size(), 100u);
}

// The car colours load with the manager, from 0-255 to 0-1; a channel
// outside that range refuses the file.
TEST_F(game_traffic, car_colours_load_on_the_0_to_1_scale)
{
    put_units("/def/car_colors.kul", "car_colors : .c {\n color[]: (255, 0, 51)\n color[]: (0, 127.5, 255)\n}\n");
    traffic->configure(nullptr);
    ASSERT_TRUE(traffic->car_colors);
    ASSERT_EQ(traffic->car_colors->color.count(), 2u);
    EXPECT_FLOAT_EQ(traffic->car_colors->color[0].x, 1.0f);
    EXPECT_FLOAT_EQ(traffic->car_colors->color[0].z, 0.2f);
    EXPECT_FLOAT_EQ(traffic->car_colors->color[1].y, 0.5f);

    put_units("/def/car_colors.kul", "car_colors : .c {\n color[]: (255, 300, 0)\n}\n");
    traffic->configure(nullptr);
    EXPECT_FALSE(traffic->car_colors);
    EXPECT_TRUE(log_.has("[Traffic] The car colour 0 has a channel outside 0 to 255.", LOG_ERROR));

    // The game's own file.
    std::ifstream sample(std::string(TROVIK_SOURCE_DIR) + "/data/base/def/car_colors.kul");
    folder_.put("def/car_colors.kul", std::string(std::istreambuf_iterator<char>(sample), {}));
    traffic->configure(nullptr);
    ASSERT_TRUE(traffic->car_colors);
    EXPECT_EQ(traffic->car_colors->color.count(), 5u);
}

// Without a player's truck the truck's and trailers' records stay, but say
// nothing: no item, every value 0, all three lanes marked.
TEST_F(game_traffic, without_a_truck_the_players_records_are_reset)
{
    traffic->configure(nullptr);
    core_traffic_vehicle_t& player = traffic->get_vehicle(traffic->actor_slot());
    player.obstacles.resize(2);
    for (obstacle_info_t& record : player.obstacles) {
        record.points[2] = {1.0f, 2.0f, 3.0f};
        record.lanes[0] = -1.5f;
        record.flags = obstacle_info_t::third_valid;
    }
    traffic->update_actor_traffic_vehicle();
    ASSERT_EQ(player.obstacles.size(), 2u);
    for (const obstacle_info_t& record : player.obstacles) {
        EXPECT_EQ(record.flags, 7);
        EXPECT_EQ(record.item.get(), nullptr);
        EXPECT_EQ(record.lanes[0], 0.0f);
        EXPECT_EQ(record.points[2].z, 0.0f);
    }
}

using game_traffic_death = game_traffic;

TEST_F(game_traffic_death, a_vehicle_outside_the_table_ends_the_program)
{
    traffic->configure(nullptr);
    EXPECT_DEATH(traffic->get_vehicle(100), "Index outside array boundaries.");
}

}  // namespace
}  // namespace zarel
