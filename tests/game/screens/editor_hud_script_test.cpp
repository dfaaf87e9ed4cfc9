// The editor's HUD and help over their sample scripts: the views the
// handlers look for, the lists filled and shown a page of rows, and the help
// closed by its button.
#include <gtest/gtest.h>

#include "gamesup/management/editor/editor_hud_hdl.h"
#include "support/menu_screens_fixture.h"
#include "ui/button.h"
#include "ui/list.h"

namespace zarel {
namespace {

class editor_hud_script_test : public test::menu_screens_fixture {
protected:
    editor_hud_script_test()
        : menu_screens_fixture({&editor_hud_hdl_u::descriptor, &editor_help_hdl_u::descriptor})
    {
    }
};

TEST_F(editor_hud_script_test, hud_lists_show_their_rows)
{
    editor_hud_hdl_u* hud = load_screen<editor_hud_hdl_u>("/ui/editor/editorhud.kul", "editorui_hud", "hud", 4);
    ASSERT_NE(hud, nullptr);
    EXPECT_TRUE(hud->has_view_area);
    ui::window_u* window = screen_.get();
    ui::show_window(window, 0);
    // The lists filled again, as a window attached anew fills them: the
    // rows keep their looks.
    hud->attached();
    hud->select_row_by_value(110, 0);
    hud->select_row_by_value(140, 10);
    for (int i = 0; i < 3; ++i)
        window->update();
    for (const uint32_t id : {10u, 20u, 30u, 35u, 50u, 70u, 80u, 100u, 130u, 1000u})
        EXPECT_NE(window->find_view_by_id(id, false), nullptr) << id;
    const struct {
        uint32_t id;
        int32_t rows;
    } lists[] = {{110, 14}, {140, 11}};
    for (const auto& l : lists) {
        auto* list = dynamic_cast<ui::list_u*>(window->find_view_by_id(l.id, false));
        ASSERT_NE(list, nullptr) << l.id;
        EXPECT_EQ(list->row_count(), l.rows) << l.id;
        EXPECT_GT(list->lines, 0u) << l.id;
        ASSERT_FALSE(list->row_buttons().empty()) << l.id;
        EXPECT_TRUE(list->row_buttons()[0]->is_visible()) << l.id;
        EXPECT_NE(*list->row_buttons()[1]->look_text(0).c_str(), '\0') << l.id;
    }
}

TEST_F(editor_hud_script_test, help_closes_on_its_button)
{
    editor_help_hdl_u* help = load_screen<editor_help_hdl_u>("/ui/editor/editorhelp.kul", "editorui_help", "help", 9);
    ASSERT_NE(help, nullptr);
    ui::window_u* window = screen_.get();
    ui::show_window(window, 0);
    EXPECT_TRUE(window->is_visible());
    EXPECT_TRUE(click(window, 100));
    EXPECT_FALSE(window->is_visible());
}

}  // namespace
}  // namespace zarel
