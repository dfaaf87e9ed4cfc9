/*
 * Checks how the loading screen's progress follows its steps, through free functions that share
 * one state between calls.
 */
#include "game/loading_screen.h"

#include <gtest/gtest.h>

namespace zarel {
namespace {

TEST(game_loading_step, moves_a_shown_screen_only_clamped_to_its_ends)
{
    game_loading_screen_hide();
    // With the screen hidden, 5 of 10 leaves the progress at 0, not 0.5.
    game_loading_step(5, 10);
    EXPECT_EQ(game_loading_progress(), 0.0f);

    game_loading_screen_show();
    // 30 of 10 stops at 1, and a total of 0 gives 0.
    const struct {
        uint64_t current;
        uint64_t total;
        float progress;
    } cases[] = {{5, 10, 0.5f}, {10000, 20000, 0.5f}, {30, 10, 1.0f}, {0, 10, 0.0f}, {3, 0, 0.0f}};
    for (const auto& c : cases) {
        game_loading_step(c.current, c.total);
        EXPECT_EQ(game_loading_progress(), c.progress) << c.current << " / " << c.total;
    }
    game_loading_screen_hide();
    EXPECT_FALSE(game_loading_screen_shown());
}

}  // namespace
}  // namespace zarel
