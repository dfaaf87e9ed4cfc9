// The game's language from the command line: the German tables chosen at
// start, the sample windows' texts localised through them, and the look
// templates loaded when the UI starts.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "game/loading_screen.h"
#include "game/screens/lang_sel_hdl.h"
#include "game/screens/msgbox_hdl.h"
#include "render/zml_layout.h"
#include "system/cvar.h"
#include "ui/button_common.h"
#include "ui/ui_event.h"
#include "ui/window_manager.h"
#include "support/game_program.h"
#include "support/temp_folder.h"
#include "system/log.h"
#include "ui/localizer.h"
#include "ui/template_manager.h"
#include "ui/text_view.h"
#include "ui/ui_view.h"
#include "zlcore/units/unit_reader.h"

namespace zarel {
namespace {

TEST(language_start, german_from_the_command_line_localises_the_pause_window)
{
    test::game_program_t program;
    test::recording_handler_t log;
    game_proc_t* game = program.start({"-env", "g_lang=de"});
    ASSERT_NE(game, nullptr);
    ASSERT_TRUE(test::step_until([&] { return game->game_mode == GAME_MODE_menu; }, 30));
    EXPECT_TRUE(log.has("Selected language: de", LOG_INFO));
    // The windows' keys are translated wherever they are laid out.
    EXPECT_EQ(text_translation_flag, 1);

    owner_ptr_t<ui::window_u> pause;
    owner_ptr_ret_t<ui::window_u> read = load_unit_tree<ui::window_u>("/ui/pause.kul");
    pause.adopt(read);
    ASSERT_TRUE(pause);
    const auto* notice = dynamic_cast<const ui::text_u*>(pause->find_view_by_id(10, false));
    ASSERT_NE(notice, nullptr);
    EXPECT_STREQ(localize(notice->text.c_str()), "Pause");
    // A translation holding keys of its own.
    EXPECT_STREQ(localize("@@ui_paused_title@@"), "Trovik: Pause");
    EXPECT_STREQ(localize("@@ui_pause_hint@@"), "Druecken Sie P, um weiterzufahren.");
    pause.reset();

    // The UI's start loaded the sample look templates into the manager.
    const ui::template_manager_u* templates = ui::find_template_manager();
    ASSERT_NE(templates, nullptr);
    for (const owner_array_t<ui::common_template_u>* kind :
         {&templates->text_templates, &templates->button_templates, &templates->frame_templates,
          &templates->slider_templates, &templates->inputline_templates})
        EXPECT_GE(kind->count(), 1u);
    EXPECT_FALSE(log.has_prefix("/ui/template/"));
    EXPECT_FALSE(log.has("Cannot find template manager unit !", LOG_ERROR));
    program.stop();
}

// The sample dialogs of the game process's services as the player gets
// them: the message box with its handler and the set's buttons, the loading
// screen's bar and fill, and, with two languages to choose from, the
// language window whose choice changes the texts.
TEST(language_start, the_sample_dialogs_answer_through_their_handlers)
{
    test::game_program_t program;
    test::recording_handler_t log;
    game_proc_t* game = program.start({"-env", "g_lang=en"});
    ASSERT_NE(game, nullptr);
    ASSERT_TRUE(test::step_until([&] { return game->game_mode == GAME_MODE_menu; }, 30));

    ui::window_u* box = game->message_box_window.get();
    ASSERT_NE(box, nullptr);
    auto* handler = dynamic_cast<msgbox_hdl_u*>(box->handler());
    ASSERT_NE(handler, nullptr);
    ASSERT_TRUE(game->show_message_box(msgbox_hdl_u::kind_yes_no, "@@ui_confirmation@@", "@@ui_wanna_quit@@",
                                       msgbox_hdl_u::result_third, -1));
    ASSERT_TRUE(test::step_until([&] { return ui::window_shown(box); }, 3));
    EXPECT_FALSE(game->show_message_box(msgbox_hdl_u::kind_close, "t", "b", msgbox_hdl_u::result_second, -1));
    auto* yes = dynamic_cast<ui::button_common_u*>(box->find_view_by_id(msgbox_hdl_u::first_button, false));
    const ui::view_u* middle = box->find_view_by_id(msgbox_hdl_u::second_button, false);
    ASSERT_NE(yes, nullptr);
    ASSERT_NE(middle, nullptr);
    EXPECT_STREQ(yes->value.c_str(), "@@ui_yes@@");
    EXPECT_FALSE(middle->is_visible());
    // The row shows once the zoom has run.
    ASSERT_TRUE(test::step_until([&] { return yes->is_visible(); }, 60));
    EXPECT_TRUE(handler->on_event(yes, ui::UI_MSG_CLICKED, nullptr));
    EXPECT_EQ(handler->msgbox_result, 3);
    ASSERT_TRUE(test::step_until([&] { return !ui::window_shown(box); }, 60));
    EXPECT_EQ(handler->msgbox_result, 2);

    game->show_loading_screen(4);
    ASSERT_TRUE(game->loading_window);
    EXPECT_TRUE(game->loading_screen_shown());
    const ui::view_u* bar = game->loading_window->find_view_by_id(loading_bar_view, false);
    const ui::view_u* fill = game->loading_window->find_view_by_id(loading_fill_view, false);
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(fill->coords_r, fill->coords_l);
    game->loading_step();
    game->loading_step();
    EXPECT_FLOAT_EQ(fill->coords_r - fill->coords_l, (bar->coords_r - bar->coords_l) * 0.5f);
    game->show_loading_screen(0);
    EXPECT_FALSE(game->loading_window);

    game->choose_language();
    ui::window_u* languages = game->language_window.get();
    ASSERT_NE(languages, nullptr);
    EXPECT_TRUE(ui::window_shown(languages));
    auto* chooser = dynamic_cast<lang_sel_hdl_u*>(languages->handler());
    ASSERT_NE(chooser, nullptr);
    std::vector<std::string> offered = chooser->languages;
    std::sort(offered.begin(), offered.end());
    EXPECT_EQ(offered, (std::vector<std::string>{"de", "en"}));
    // From English the next language of two is German, whichever way.
    ASSERT_EQ(std::string(cvar_value_string(find_cvar("g_lang"))), "en");
    chooser->step(true);
    EXPECT_TRUE(ui::window_shown(languages));
    EXPECT_EQ(std::string(cvar_value_string(find_cvar("g_lang"))), "de");
    EXPECT_STREQ(localize("@@ui_cancel@@"), "Abbrechen");
    EXPECT_EQ(log.above_info(), std::vector<std::string>{});
    program.stop();
}

}  // namespace
}  // namespace zarel
