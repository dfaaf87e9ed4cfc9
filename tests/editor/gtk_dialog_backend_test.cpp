// Smoke tests of the GTK back end, on the desktop's display or an Xvfb of
// their own (skipped when neither is there).
#include "platform/gtk_dialog_backend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "game/management/controller_fixture.h"
#include "game/management/edit_ctrl.h"
#include "gamesup/management/editor/core_editor.h"
#include "gamesup/management/editor/dialog/editor_dialog.h"
#include "support/dialog_templates.h"
#include "support/gtk_test_display.h"

namespace zarel {
namespace {

// Notes what reaches it; its fill relabels and fills a combo, which must
// reach no handler.
class noting_dialog_t : public editor_dialog_t {
public:
    explicit noting_dialog_t(int32_t id) : editor_dialog_t(id) {}
    void fill() override
    {
        set_text(1000, "1.00000");
        combo_add(1020, "Beta", 2);
        combo_add(1020, "alpha", 1);
        combo_select_data(1020, 2);
    }
    void apply() override
    {
        float value = 0.0f;
        applied = get_float(1000, value) ? value : -1.0f;
    }
    void on_edit_change(int control) override { seen.push_back("edit " + std::to_string(control)); }
    void on_button(int control) override { seen.push_back("button " + std::to_string(control)); }
    void on_select_end_ok(int control) override { seen.push_back("select_end_ok " + std::to_string(control)); }
    void on_close_up(int control) override { seen.push_back("close_up " + std::to_string(control)); }
    void on_selection_change(int control) override { seen.push_back("selection " + std::to_string(control)); }
    void on_check(int control) override { seen.push_back("check " + std::to_string(control)); }

    std::vector<std::string> seen;
    float applied = 0.0f;
};

class gtk_dialog_backend_test : public test::controller_fixture<edit_ctrl_u> {
protected:
    void SetUp() override
    {
        controller_fixture::SetUp();
        backend_ = test::make_test_gtk_backend();
        if (!backend_)
            GTEST_SKIP() << test::no_test_display;
        previous_ = set_dialog_backend(backend_.get());
        register_editor_dialog_template(templates_.modeless);
        register_editor_dialog_template(templates_.modal);
    }
    void TearDown() override
    {
        controller_fixture::TearDown();
        if (backend_) {
            clear_editor_dialog_templates();
            set_dialog_backend(previous_);
        }
    }

    std::unique_ptr<dialog_backend_t> backend_;
    dialog_backend_t* previous_ = nullptr;
    test::dialog_templates_t templates_;
};

// A modeless window shows beside the game's; typing, picking, clicking and
// OK through GTK's own signals reach the dialog in the scripted back end's
// order, and the fill's own changes reach nothing.
TEST_F(gtk_dialog_backend_test, a_modeless_dialog_gets_the_desktops_events_in_order)
{
    core_editor_u* editor = controller_->get_editor();
    auto* dialog = static_cast<noting_dialog_t*>(editor->open_dialog(std::make_unique<noting_dialog_t>(100)));
    ASSERT_NE(dialog, nullptr);
    const dialog_handle_t w = dialog->window();
    ASSERT_NE(w, 0u);
    EXPECT_TRUE(gtk_dialog_shown(*backend_, w));
    EXPECT_TRUE(dialog->seen.empty());
    std::string text;
    EXPECT_TRUE(backend_->entry_text(w, 1020, 0, text));
    EXPECT_EQ(text, "alpha");
    EXPECT_EQ(backend_->selection(w, 1020), 1);

    EXPECT_TRUE(gtk_dialog_type(*backend_, w, 1000, "2.5"));
    EXPECT_TRUE(gtk_dialog_pick(*backend_, w, 1020, 0));
    EXPECT_TRUE(gtk_dialog_click(*backend_, w, 1050));
    backend_->set_check(w, 1130, dialog_check_t::indeterminate);
    EXPECT_TRUE(gtk_dialog_click(*backend_, w, 1130));
    EXPECT_EQ(backend_->check_state(w, 1130), dialog_check_t::unchecked);
    EXPECT_TRUE(gtk_dialog_click(*backend_, w, 1));
    backend_->pump();
    const std::vector<std::string> expected = {"edit 1000",   "select_end_ok 1020", "close_up 1020",
                                               "selection 1020", "button 1050",     "check 1130"};
    EXPECT_EQ(dialog->seen, expected);
    EXPECT_EQ(dialog->applied, 2.5f);
    editor->close_dialog();
}

// A dialog taller than the screen scrolls inside a window the screen holds,
// so that the buttons at its bottom stay within reach, even where the editor
// kept a place far down for its dialogs.
TEST_F(gtk_dialog_backend_test, a_dialog_taller_than_the_screen_fits_on_it)
{
    constexpr int tall_units = 2000;
    dialog_template_t tall = templates_.modeless;
    tall.height = tall_units;
    for (dialog_control_t& control : tall.controls)
        if (control.id == 1)
            control.y = tall_units - 20;
    register_editor_dialog_template(tall);

    core_editor_u* editor = controller_->get_editor();
    editor->dialog_position[0] = 10;
    editor->dialog_position[1] = 5000;
    auto* dialog = static_cast<noting_dialog_t*>(editor->open_dialog(std::make_unique<noting_dialog_t>(tall.id)));
    ASSERT_NE(dialog, nullptr);
    int width = 0;
    int height = 0;
    ASSERT_TRUE(gtk_dialog_size(*backend_, dialog->window(), width, height));
    EXPECT_GT(height, 100);
    EXPECT_LT(height, tall_units);
    // No test screen is 2000 pixels high.
    int x = 0;
    int y = 0;
    ASSERT_TRUE(backend_->window_position(dialog->window(), x, y));
    EXPECT_LT(y + height, 2000);
    EXPECT_TRUE(gtk_dialog_click(*backend_, dialog->window(), 1));
    EXPECT_EQ(dialog->applied, 1.0f);
    editor->close_dialog();
}

// OK pressed inside a modal run ends it with 1.
TEST_F(gtk_dialog_backend_test, ok_ends_a_modal_run)
{
    class pressing_t : public editor_dialog_t {
    public:
        pressing_t() : editor_dialog_t(111) {}
        void fill() override { gtk_dialog_click(editor_dialog_backend(), window(), 1); }
    };
    pressing_t dialog;
    EXPECT_EQ(dialog.run_modal(), 1);
}

// Escape is the Cancel command and Enter the default button's, as on a
// desktop's dialogs: each ends a modal run with its code.
TEST_F(gtk_dialog_backend_test, escape_cancels_and_enter_presses_the_default_button)
{
    class keyed_t : public editor_dialog_t {
    public:
        explicit keyed_t(bool escape) : editor_dialog_t(111), escape_(escape) {}
        void fill() override { gtk_dialog_key(editor_dialog_backend(), window(), escape_); }

    private:
        bool escape_;
    };
    // A key that ends nothing leaves the run to this wait, which ends it
    // with a code of its own.
    constexpr int unanswered = 7;
    editor_dialog_t* running = nullptr;
    int waits = 0;
    backend_->set_modal_wait([&] {
        if (running && ++waits == 50)
            backend_->end_modal(running->window(), unanswered);
    });
    keyed_t escaped(true);
    running = &escaped;
    EXPECT_EQ(escaped.run_modal(), 0);
    keyed_t entered(false);
    running = &entered;
    waits = 0;
    EXPECT_EQ(entered.run_modal(), 1);
    backend_->set_modal_wait(nullptr);
}

// A modal run serves the owner's windows while it waits for the user: the
// game's window reads there that it lost the focus and lets the pointer go,
// so that the dialog can be clicked.
TEST_F(gtk_dialog_backend_test, a_modal_run_serves_the_owners_windows_while_it_waits)
{
    class waiting_t : public editor_dialog_t {
    public:
        waiting_t() : editor_dialog_t(111) {}
    };
    waiting_t dialog;
    int waits = 0;
    backend_->set_modal_wait([&] {
        if (++waits == 3)
            gtk_dialog_click(*backend_, dialog.window(), 1);
    });
    EXPECT_EQ(dialog.run_modal(), 1);
    EXPECT_EQ(waits, 3);
    backend_->set_modal_wait(nullptr);
}

// Owner-drawn combo entries are measured and drawn by the dialog, not shown
// as text; a combo the focus leaves sends its kill-focus.
TEST_F(gtk_dialog_backend_test, owner_drawn_combo_entries_and_kill_focus)
{
    class drawing_t : public editor_dialog_t {
    public:
        drawing_t() : editor_dialog_t(100) {}
        void on_measure_item(dialog_measure_t& measure) override
        {
            measure.height = 18;
            ++measured;
        }
        void on_draw_item(const dialog_draw_t& draw) override
        {
            if (draw.control == 1022 && draw.entry >= 0 && draw.canvas) {
                draw.canvas->fill(0, 0, draw.canvas->width(), draw.canvas->height(), 0x808080);
                drawn.push_back(draw.entry);
            }
        }
        void on_kill_focus(int control) override { left.push_back(control); }
        int measured = 0;
        std::vector<int> drawn, left;
    };
    drawing_t dialog;
    ASSERT_TRUE(dialog.create_modeless(true));
    const dialog_handle_t w = dialog.window();
    dialog.combo_add(1022, "Gravel", 4);
    dialog.combo_add(1022, "Asphalt", 3);
    EXPECT_EQ(dialog.measured, 2);
    EXPECT_TRUE(dialog.combo_select_data(1022, 4));
    // The desktop draws on its frame clock.
    for (int i = 0; i < 200 && dialog.drawn.empty(); ++i) {
        backend_->pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(dialog.drawn.empty());

    // An owner-drawn list's rows are the dialog's drawing too.
    class list_drawing_t : public editor_dialog_t {
    public:
        list_drawing_t() : editor_dialog_t(111) {}
        void on_draw_item(const dialog_draw_t& draw) override
        {
            if (draw.control == 1071 && draw.entry >= 0)
                drawn.push_back(draw.entry);
        }
        std::vector<int> drawn;
    };
    list_drawing_t list;
    ASSERT_TRUE(list.create_modeless(true));
    list.combo_add(1071, "Grass", 1);
    list.combo_add(1071, "Sand", 2);
    for (int i = 0; i < 200 && list.drawn.size() < 2; ++i) {
        backend_->pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_NE(std::find(list.drawn.begin(), list.drawn.end(), 1), list.drawn.end());

    EXPECT_TRUE(gtk_dialog_focus(*backend_, w, 1022));
    backend_->pump();
    EXPECT_TRUE(gtk_dialog_focus(*backend_, w, 1000));
    backend_->pump();
    EXPECT_EQ(dialog.left, std::vector<int>{1022});
}

}  // namespace
}  // namespace zarel
