// The widgets of the sample screens in the whole program started headless:
// the main menu's web pages as a button row and its status line fading in,
// the loading screen playing its clip while the preview loads, and, after
// "quit", the widget and support types given back by the libraries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/game_proc.h"
#include "game/loading_screen.h"
#include "media/video_texture.h"
#include "support/game_loop_steps.h"
#include "support/game_program.h"
#include "system/console.h"
#include "system/cvar.h"
#include "system/frame_clock.h"
#include "system/log.h"
#include "ui/button_common.h"
#include "ui/button_row.h"
#include "ui/faded_text.h"
#include "ui/localizer.h"
#include "ui/video_view.h"
#include "ui/window_manager.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

constexpr uint32_t menu_row_view = 20;
constexpr uint32_t menu_status_view = 110;
constexpr uint32_t loading_video_view = 30;

TEST(menu_widgets_start, the_menu_row_and_status_line_the_loading_clip_and_the_types_gone_after_quit)
{
    test::game_program_t program;
    test::recording_handler_t log;
    frame_clock_set_fixed_step(0.05);
    game_proc_t* game = program.start({"-env", "g_lang=en", "g_detail_veg=0"});
    ASSERT_NE(game, nullptr);

    ASSERT_TRUE(test::step_until([] { return ui::ui_find_window("menu", "main", true) != nullptr; }, 400));
    ui::window_u* menu = ui::ui_find_window("menu", "main", true);

    // The web pages: one generated button each, in the script's order and
    // ids, side by side inside the row, captioned with their keys (localised
    // where they are laid out).
    auto* row = dynamic_cast<ui::button_row_u*>(menu->find_view_by_id(menu_row_view, false));
    ASSERT_NE(row, nullptr);
    const char* const keys[] = {"@@ui_link_developer@@", "@@ui_link_publisher@@", "@@ui_link_game@@"};
    ASSERT_EQ(row->buttons().size(), 3u);
    float last_right = row->coords_l;
    for (uint32_t i = 0; i < 3; ++i) {
        const ui::button_common_u* button = row->buttons()[i].get();
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->id, 2000 + i);
        EXPECT_EQ(std::string(button->name.c_str()), "button_row[" + std::to_string(i) + "]");
        EXPECT_TRUE(button->is_visible());
        EXPECT_STREQ(button->value.c_str(), keys[i]);
        EXPECT_EQ(std::string(localize(keys[i])).find("@@"), std::string::npos) << keys[i];
        EXPECT_GE(button->coords_l, last_right);
        EXPECT_LE(button->coords_r, row->coords_r);
        last_right = button->coords_r;
        EXPECT_EQ(menu->find_view_by_id(2000 + i, false), button);
    }

    // The status line fades in from invisible: 0.5 s at the speed of 2.
    auto* status = dynamic_cast<ui_faded_text_u*>(menu->find_view_by_id(menu_status_view, false));
    ASSERT_NE(status, nullptr);
    EXPECT_STREQ(status->get_value(), "@@ui_menu_status@@");
    test::game_seconds(*game, 0.6f);
    EXPECT_FLOAT_EQ(status->alpha(), 1.0f);
    EXPECT_FALSE(status->value_pending());

    // The preview's load shows the loading screen, whose video view plays
    // the clip: its planes made, its material set, its clock running.
    ASSERT_TRUE(post_command(command_queue_game, "preview sample"));
    ASSERT_TRUE(test::step_until([&] { return game->loading_window && game->loading_screen_shown(); }, 400));
    auto* video = dynamic_cast<ui::video_u*>(game->loading_window->find_view_by_id(loading_video_view, false));
    ASSERT_NE(video, nullptr);
    EXPECT_STREQ(video->video_stream.c_str(), "/video/loading.ogv");
    ASSERT_NE(video->video(), nullptr);
    EXPECT_NE(video->video()->y_texture(), nullptr);
    EXPECT_NE(video->video()->u_texture(), nullptr);
    EXPECT_NE(video->video()->v_texture(), nullptr);
    EXPECT_NE(video->video_material(), nullptr);
    EXPECT_NE(video->mask_material(), nullptr);
    EXPECT_TRUE(video->is_visible());
    const float started = video->video()->time();
    ASSERT_TRUE(test::step_until([&] { return video->video()->time() > started; }, 20));
    EXPECT_EQ(log.above_info(), std::vector<std::string>{});

    // "quit" during the load winds everything down; the libraries give
    // every type back as they stop, each found registered, and the type
    // bank goes with the default unit system.
    log.messages.clear();
    program.stop();
    EXPECT_FALSE(log.has_prefix("[unit] Attempt to unregister"));
    EXPECT_FALSE(log.has_prefix("[unit] Unregister unit type"));
    EXPECT_EQ(find_cvar("p_profile_draws"), nullptr);
    EXPECT_EQ(get_default_unit_system(), nullptr);
}

}  // namespace
}  // namespace zarel
