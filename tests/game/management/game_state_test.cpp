#include "game/management/game_state.h"

#include <gtest/gtest.h>

#include "support/owned_unit.h"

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
