#include "game/management/game_state.h"

#include <gtest/gtest.h>

#include "../unit_file_fixture.h"
#include "game/management/drive_career.h"
#include "support/owned_unit.h"
#include "zlcore/units/unit_writer.h"

namespace zarel {
namespace {

class game_state_clock : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(acquire_default_unit_system()); }
    void TearDown() override
    {
        run_deferred_unit_destruction();
        release_default_unit_system();
    }
};

// Hand-counted: 60 scaled seconds make one game minute of fake_slow_down
// minutes; 60 real seconds make one real minute.
TEST_F(game_state_clock, scaled_seconds_become_minutes_and_the_clock_wraps)
{
    const struct {
        float start;
        float coef;
        float slow_down;
        float dt;
        int frames;
        float time;
        uint32_t game_minutes;
        uint32_t real_minutes;
    } cases[] = {
        {660, 10, 1, 1, 5, 660, 0, 0},      // 50 scaled seconds: no minute yet
        {660, 10, 1, 1, 6, 661, 1, 0},      // 60: one
        {660, 10, 2, 1, 6, 662, 1, 0},      // one minute of two clock minutes
        {1439.5f, 1, 1, 60, 1, 0.5f, 1, 1},  // past midnight
        {0, 1, 1, 0.5f, 240, 2, 2, 2},      // 120 s in halves
    };
    for (const auto& c : cases) {
        owner_ptr_t<game_state_u> state = test::make_owned<game_state_u>();
        ASSERT_NE(state.get(), nullptr);
        state->game_time = c.start;
        state->time_compression_coef = c.coef;
        state->fake_slow_down = c.slow_down;
        for (int i = 0; i < c.frames; ++i)
            state->advance_time(c.dt);
        EXPECT_FLOAT_EQ(state->game_time, c.time) << c.start << " " << c.frames;
        EXPECT_EQ(state->game_duration, c.game_minutes) << c.start << " " << c.frames;
        EXPECT_EQ(state->real_time_duration, c.real_minutes) << c.start << " " << c.frames;
    }
}

// A frame of any length is taken in one step, never minute by minute.
TEST_F(game_state_clock, a_huge_frame_neither_hangs_nor_leaves_the_day)
{
    owner_ptr_t<game_state_u> state = test::make_owned<game_state_u>();
    state->time_compression_coef = 1e6f;
    state->advance_time(1e30f);
    EXPECT_GE(state->game_time, 0.0f);
    EXPECT_LT(state->game_time, 1440.0f);
    EXPECT_EQ(state->game_duration, UINT32_MAX);
}

// 23:00 plus 120 minutes is 01:00 with a day taken off; 1500 from midnight
// is 01:00 too.
TEST_F(game_state_clock, added_minutes_wrap_and_count)
{
    owner_ptr_t<game_state_u> state = test::make_owned<game_state_u>();
    state->game_time = 1380;
    EXPECT_EQ(state->add_minutes(120), 1440u);
    EXPECT_EQ(state->game_time, 60.0f);
    EXPECT_EQ(state->game_duration, 120u);
    state->game_time = 0;
    EXPECT_EQ(state->add_minutes(1500), 1440u);
    EXPECT_EQ(state->game_time, 60.0f);
    EXPECT_EQ(state->add_minutes(10), 0u);
    EXPECT_EQ(state->game_duration, 1630u);
}

}  // namespace
}  // namespace zarel

namespace zarel {
namespace {

class game_state_file : public test::unit_file_fixture {
protected:
    game_state_file() : unit_file_fixture({&game_state_u::descriptor, &vehicle_u::descriptor}) {}
};

// The keys in their order, the high beam stored as itself; read back whole.
TEST_F(game_state_file, a_saved_state_reads_back_with_its_keys_in_order)
{
    owner_ptr_t<game_state_u> state = test::make_owned<game_state_u>();
    state->game_time = 75.5f;
    state->actor_lights_on = true;
    state->actor_lights_high_beam = true;
    state->actor_parking_brake = true;
    state->target_pos = {1.0f, 2.0f, 3.0f};
    ASSERT_TRUE(save_unit_tree("/state.kul", state.get()));
    const std::string text = read_back("/state.kul");
    const char* keys[] = {"game_time:", "game_time_secs:", "game_duration:", "real_time_duration:",
                          "real_time_secs:", "time_compression_normal:", "time_compression_city:",
                          "fake_slow_down:", "time_compression_coef:", "game_type: 2", "trailer_connected:",
                          "actor_wipers_active:", "actor_lights_on: true", "actor_lights_high_beam: true",
                          "actor_parking_brake: true", "actor_engine_electrics:", "target_pos:"};
    size_t at = 0;
    for (const char* key : keys) {
        const size_t found = text.find(key, at);
        ASSERT_NE(found, std::string::npos) << key << "\n" << text;
        at = found;
    }
    owner_ptr_t<game_state_u> back = load<game_state_u>("/state.kul");
    ASSERT_NE(back.get(), nullptr);
    EXPECT_EQ(back->game_time, 75.5f);
    EXPECT_TRUE(back->actor_lights_high_beam);
    EXPECT_TRUE(back->actor_parking_brake);
    EXPECT_FALSE(back->actor_wipers_active);
    EXPECT_EQ(back->target_pos, (vec3_t{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(back->game_type, 2);
}

// An edited file's clock: not a number takes 11:00, any other is brought
// into the day by whole days.
TEST_F(game_state_file, a_loaded_clock_is_brought_into_the_day)
{
    const struct {
        const char* text;
        float time;
    } cases[] = {{"&7fc00000", 660.0f}, {"&7f800000", 660.0f}, {"&ff800000", 660.0f}, {"1e30", -1.0f},
                 {"1e39", 660.0f},
                 {"1500", 60.0f}, {"-60", 1380.0f}, {"720", 720.0f}};
    for (const auto& c : cases) {
        put_units("/s.kul", std::string("game_state : .s {\n game_time: ") + c.text + "\n}\n");
        owner_ptr_t<game_state_u> state = load<game_state_u>("/s.kul");
        ASSERT_NE(state.get(), nullptr) << c.text;
        state->check_loaded_time();
        if (c.time >= 0.0f)
            EXPECT_EQ(state->game_time, c.time) << c.text;
        EXPECT_TRUE(state->game_time >= 0.0f && state->game_time < 1440.0f) << c.text << " " << state->game_time;
        state.reset();
        run_deferred_unit_destruction();
    }
}

// Outside a drive nothing is captured; a node's position is in 1/256 m.
TEST_F(game_state_file, capture_outside_a_drive_changes_nothing)
{
    owner_ptr_t<game_state_u> state = test::make_owned<game_state_u>();
    state->truck.move_assign(create_default_unit<vehicle_u>());
    state->actor_lights_high_beam = true;
    state->capture();
    EXPECT_TRUE(state->actor_lights_high_beam);
    EXPECT_TRUE(state->vehicle_positions.empty());

    const int32_t node[3] = {256, -512, 128};
    const placement_t placement = placement_from_node_position(node);
    EXPECT_EQ(placement.position, (vec3_t{1.0f, -2.0f, 0.5f}));
    EXPECT_EQ(placement.orientation, quat_t{});
}

// An edited profile's drive with one placement for a truck and two
// trailers starts with the missing two at the map's start; a whole one is
// left as it is.
TEST_F(game_state_file, missing_placements_of_a_saved_drive_take_the_start)
{
    put_units("/s.kul", "game_state : .s {\n truck: .t\n trailers[]: .x\n trailers[]: .y\n"
                        " vehicle_positions[]: (1, 2, 3) (1; 0, 0, 0)\n}\n"
                        "vehicle : .t {\n}\nvehicle : .x {\n}\nvehicle : .y {\n}\n");
    owner_ptr_t<game_state_u> state = load<game_state_u>("/s.kul");
    ASSERT_NE(state.get(), nullptr);
    ASSERT_EQ(state->vehicle_positions.count(), 1u);
    placement_t start;
    start.position = {7.0f, 0.0f, -4.0f};
    complete_saved_placements(*state.get(), start);
    ASSERT_EQ(state->vehicle_positions.count(), 3u);
    EXPECT_EQ(state->vehicle_positions[0].position, (vec3_t{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(state->vehicle_positions[1].position, start.position);
    EXPECT_EQ(state->vehicle_positions[2].position, start.position);
    EXPECT_TRUE(log_.has_prefix("[game_state] The saved drive places 1 of its 3 vehicles"));

    log_.messages.clear();
    complete_saved_placements(*state.get(), placement_t{});
    EXPECT_EQ(state->vehicle_positions[1].position, start.position);
    EXPECT_TRUE(log_.messages.empty());
}

}  // namespace
}  // namespace zarel
