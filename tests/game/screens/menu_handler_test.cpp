// The menu handler base and the message box over the sample scripts: the
// open and close animations by the formula, the press animation, the
// question and its one answer, and the box's answers, dimming and pauses.
#include "game/screens/base_menu_hdl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "game/game_proc.h"
#include "game/job_manager.h"
#include "game/management/game_ctrl.h"
#include "game/management/game_state.h"
#include "game/world/job_data.h"
#include "game/screens/msgbox_hdl.h"
#include "support/menu_screens_fixture.h"
#include "system/cvar.h"
#include "system/log.h"
#include "system/memory_server.h"
#include "ui/button_common.h"
#include "ui/localizer.h"
#include "ui/text_common.h"
#include "ui/text_view.h"
#include "ui/ui_event.h"
#include "ui/ui_view.h"
#include "ui/window_manager.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

// Tells what reached it: clicks by view id, answers by action.
class recording_menu_hdl_u : public base_menu_hdl_u {
    ZL_UNIT_CLASS(recording_menu_hdl_u, base_menu_hdl_u)

    bool on_event(ui::view_u* sender, int32_t code, const void*) override
    {
        if (code == ui::UI_MSG_CLICKED && sender)
            events.push_back("click " + std::to_string(sender->id));
        return code == ui::UI_MSG_CLICKED;
    }
    void on_confirmed(int32_t action) override { events.push_back("yes " + std::to_string(action)); }
    void on_declined(int32_t action) override { events.push_back("no " + std::to_string(action)); }

    std::vector<std::string> events;
};

ZL_UNIT_ATTRIBUTES(recording_menu_hdl_u, "recording_menu_hdl")

namespace {

constexpr uint32_t panel_id = 50;
constexpr uint32_t press_button_id = 60;

class menu_handler_test : public test::menu_screens_fixture {
protected:
    menu_handler_test() : menu_screens_fixture({&recording_menu_hdl_u::descriptor}) {}

    void TearDown() override
    {
        page_.reset();
        box_window_ = nullptr;
        menu_screens_fixture::TearDown();
    }

    // The test page with a recording handler in place of its own; the panel
    // animates with the type.
    recording_menu_hdl_u* load_page(int32_t anim_type)
    {
        page_.move_assign(load_ui_script("test", "menu", 0, "/ui/test/menu_animation.kul"));
        EXPECT_TRUE(page_);
        if (!page_)
            return nullptr;
        manager_->adopt_hidden(page_.get());
        owner_ptr_ret_t<recording_menu_hdl_u> made = create_default_unit<recording_menu_hdl_u>();
        recording_menu_hdl_u* handler = made.get();
        page_->window_handler.move_assign(std::move(made));
        handler->window_link.assign(page_.get());
        handler->anim_view_id = int32_t(panel_id);
        handler->anim_type = anim_type;
        handler->home_rect = panel()->coords();
        return handler;
    }
    ui::view_u* panel() const { return page_->find_view_by_id(panel_id, false); }

    // The sample message box as the game loads it, under the window manager.
    msgbox_hdl_u* load_box()
    {
        box_window_ = game_->message_box_window.get();
        manager_->adopt_hidden(box_window_);
        return box_;
    }
    // Asked and opened as the application does over two frames.
    void ask_box(int32_t kind, int32_t default_code)
    {
        ASSERT_TRUE(game_->show_message_box(kind, "@@ui_confirmation@@", "text", default_code, -1));
        game_->open_queued_message_box();
    }
    // Frames of 10 ms until the box is hidden (at most a second).
    void run_box_until_hidden(msgbox_hdl_u* box)
    {
        for (int i = 0; i < 100 && ui::window_shown(box_window_); ++i)
            box->step(0.01f);
    }

    static std::string value_of(const ui::view_u* view)
    {
        const auto* button = dynamic_cast<const ui::button_common_u*>(view);
        return button ? button->value.c_str() : "";
    }

    owner_ptr_t<ui::window_u> page_;
    ui::window_u* box_window_ = nullptr;
};

// Where each animation type starts the 100-unit panel that rests at
// (412, 612, 434, 334): below the screen, above it, as an empty rectangle
// in the centre, or where it is.
TEST_F(menu_handler_test, each_animation_type_starts_the_view_away_from_home)
{
    struct case_t {
        int32_t type;
        ui::ui_rect_t away;
        uint32_t state;
        float speed;
    };
    const case_t cases[] = {
        {base_menu_hdl_u::anim_from_below, {412, 612, 0, -100}, 1, base_menu_hdl_u::slide_speed},
        {base_menu_hdl_u::anim_from_above, {412, 612, 868, 768}, 1, base_menu_hdl_u::slide_speed},
        {base_menu_hdl_u::anim_zoom, {512, 512, 384, 384}, 0x10000001, base_menu_hdl_u::zoom_speed},
        {7, {412, 612, 434, 334}, 1, base_menu_hdl_u::slide_speed},
    };
    for (const case_t& c : cases) {
        recording_menu_hdl_u* handler = load_page(c.type);
        ASSERT_NE(handler, nullptr);
        handler->open();
        EXPECT_TRUE(ui::window_shown(page_.get())) << c.type;
        const ui::ui_rect_t at = panel()->coords();
        EXPECT_EQ(at.left, c.away.left) << c.type;
        EXPECT_EQ(at.right, c.away.right) << c.type;
        EXPECT_EQ(at.top, c.away.top) << c.type;
        EXPECT_EQ(at.bottom, c.away.bottom) << c.type;
        EXPECT_EQ(handler->anim_state, c.state) << c.type;
        EXPECT_FLOAT_EQ(handler->anim_speed, c.speed) << c.type;
        ui::hide_window(page_.get());
    }
}

// From below: about 10 % past home near 0.27 s, by the formula; exactly home
// and focused once 0.35 s have run; the close slides back down and hides.
TEST_F(menu_handler_test, the_slide_overshoots_then_rests_exactly_at_home)
{
    recording_menu_hdl_u* handler = load_page(base_menu_hdl_u::anim_from_below);
    ASSERT_NE(handler, nullptr);
    handler->open();
    handler->step(0.27f);
    const float t = 0.27f * base_menu_hdl_u::slide_speed;
    const float expected = -100.0f + (334.0f + 100.0f) * std::sin(2.0f * t) / std::sin(2.0f);
    EXPECT_NEAR(panel()->coords_b, expected, 0.01f);
    EXPECT_GT(panel()->coords_b, 334.0f + 0.09f * 434.0f);
    EXPECT_EQ(panel()->coords_t - panel()->coords_b, 100.0f);
    handler->step(0.07f);
    EXPECT_EQ(handler->anim_state, base_menu_hdl_u::anim_opening);
    handler->step(0.02f);
    EXPECT_EQ(handler->anim_state, 0u);
    EXPECT_EQ(panel()->coords_b, 334.0f);
    EXPECT_EQ(panel()->coords_l, 412.0f);
    EXPECT_EQ(manager_->focus_window(), page_.get());

    handler->close();
    handler->step(0.2f);
    EXPECT_TRUE(ui::window_shown(page_.get()));
    handler->step(0.16f);
    EXPECT_FALSE(ui::window_shown(page_.get()));
    EXPECT_EQ(panel()->coords_b, -100.0f);
}

// The zoom runs 0.175 s out of the centre and back; a close without an
// animated view hides in the same call.
TEST_F(menu_handler_test, the_zoom_takes_half_the_time_and_a_plain_close_hides_at_once)
{
    recording_menu_hdl_u* handler = load_page(base_menu_hdl_u::anim_zoom);
    ASSERT_NE(handler, nullptr);
    handler->open();
    handler->step(0.17f);
    EXPECT_NE(handler->anim_state, 0u);
    handler->step(0.01f);
    EXPECT_EQ(handler->anim_state, 0u);
    const ui::ui_rect_t home = panel()->coords();
    EXPECT_EQ(home.left, 412.0f);
    EXPECT_EQ(home.right, 612.0f);
    EXPECT_EQ(home.top, 434.0f);
    handler->close();
    EXPECT_EQ(handler->anim_state, base_menu_hdl_u::anim_closing | base_menu_hdl_u::anim_whole_rect);
    handler->step(0.18f);
    EXPECT_FALSE(ui::window_shown(page_.get()));
    EXPECT_EQ(panel()->coords_r - panel()->coords_l, 0.0f);

    handler->anim_view_id = -1;
    handler->open();
    EXPECT_TRUE(ui::window_shown(page_.get()));
    handler->close();
    EXPECT_FALSE(ui::window_shown(page_.get()));
}

// The button shows frames 2 to 6 over 0.2 s, then rests on 2 and clicks.
TEST_F(menu_handler_test, the_press_shows_its_frames_then_clicks_once)
{
    recording_menu_hdl_u* handler = load_page(base_menu_hdl_u::anim_from_below);
    ASSERT_NE(handler, nullptr);
    const ui::view_u* button = page_->find_view_by_id(press_button_id, false);
    ASSERT_NE(button, nullptr);
    handler->start_press(press_button_id);
    std::vector<std::string> frames;
    for (int i = 0; i < 25 && handler->press_view_id != 0; ++i) {
        handler->step(0.01f);
        if (frames.empty() || frames.back() != value_of(button))
            frames.push_back(value_of(button));
        EXPECT_TRUE(handler->events.empty() || handler->press_view_id == 0) << i;
    }
    EXPECT_EQ(frames, (std::vector<std::string>{"2", "3", "4", "5", "6", "2"}));
    EXPECT_EQ(handler->events, (std::vector<std::string>{"click 60"}));
    handler->step(0.1f);
    EXPECT_EQ(handler->events.size(), 1u);
}

// A window shown on top of the others (as the console is) and holding the
// keys keeps them when a page finishes opening under it; without it the
// page takes them.
TEST_F(menu_handler_test, a_page_opening_under_a_topmost_window_leaves_it_the_keys)
{
    recording_menu_hdl_u* handler = load_page(base_menu_hdl_u::anim_from_below);
    ASSERT_NE(handler, nullptr);
    owner_ptr_t<ui::window_u> console;
    console.move_assign(load_ui_script("console", "system_02", ui::UI_SHOW_TOPMOST, "/ui/test/menu_animation.kul"));
    ASSERT_TRUE(console);
    manager_->adopt_hidden(console.get());
    ui::show_window(console.get(), ui::UI_SHOW_TOPMOST);
    ASSERT_TRUE(ui::window_shown(console.get()));
    manager_->set_focus(console.get());

    handler->open();
    handler->step(0.5f);
    EXPECT_EQ(handler->anim_state, 0u);
    EXPECT_EQ(manager_->focus_window(), console.get());

    handler->close();
    handler->step(0.5f);
    ui::hide_window(console.get());
    handler->open();
    handler->step(0.5f);
    EXPECT_EQ(manager_->focus_window(), page_.get());
}

// A view or button gone while its animation runs ends it as if it had run
// out: the window is focused or hidden, the press is dropped.
TEST_F(menu_handler_test, a_vanished_view_ends_its_animation_as_finished)
{
    recording_menu_hdl_u* handler = load_page(base_menu_hdl_u::anim_from_below);
    ASSERT_NE(handler, nullptr);
    handler->open();
    handler->anim_view_id = 77;
    handler->step(0.01f);
    EXPECT_EQ(handler->anim_state, 0u);
    EXPECT_EQ(manager_->focus_window(), page_.get());
    handler->anim_view_id = int32_t(panel_id);
    handler->close();
    handler->anim_view_id = 77;
    handler->step(0.01f);
    EXPECT_FALSE(ui::window_shown(page_.get()));

    handler->start_press(77);
    handler->step(0.01f);
    EXPECT_EQ(handler->press_view_id, 0u);
    EXPECT_TRUE(handler->events.empty());
}

// The answer arrives once, after the box has gone; a second question while
// one is pending is not asked.
TEST_F(menu_handler_test, a_question_is_answered_once_when_the_box_has_gone)
{
    recording_menu_hdl_u* page = load_page(base_menu_hdl_u::anim_from_below);
    msgbox_hdl_u* box = load_box();
    ASSERT_TRUE(page && box);
    page->ask_confirmation("@@ui_wanna_quit@@", 7);
    page->ask_confirmation("@@ui_other@@", 8);
    EXPECT_EQ(page->confirm_action, 7);
    EXPECT_EQ(box->msgbox_kind, msgbox_hdl_u::kind_yes_no);
    EXPECT_EQ(box->default_button, 3);
    page->step(0.01f);  // queued: still open
    EXPECT_TRUE(page->events.empty());
    game_->open_queued_message_box();
    ASSERT_TRUE(ui::window_shown(box_window_));
    EXPECT_TRUE(box->on_event(box_window_->find_view_by_id(msgbox_hdl_u::first_button, false), ui::UI_MSG_CLICKED, nullptr));
    EXPECT_EQ(box->msgbox_result, 3);
    page->step(0.01f);
    EXPECT_TRUE(page->events.empty());
    run_box_until_hidden(box);
    EXPECT_EQ(box->msgbox_result, 2);
    page->step(0.01f);
    page->step(0.01f);
    EXPECT_EQ(page->events, (std::vector<std::string>{"yes 7"}));
}

// Another screen's box on screen: this question is refused, logged and
// declined at the next step, and never takes that box's "Yes".
TEST_F(menu_handler_test, a_refused_question_is_declined_not_given_another_answer)
{
    recording_menu_hdl_u* page = load_page(base_menu_hdl_u::anim_from_below);
    msgbox_hdl_u* box = load_box();
    ASSERT_TRUE(page && box);
    ask_box(msgbox_hdl_u::kind_yes_no, msgbox_hdl_u::result_third);
    page->ask_confirmation("@@ui_wanna_quit@@", 5);
    EXPECT_TRUE(log_.has_prefix("[menu] The message box is busy;"));
    page->step(0.01f);
    EXPECT_EQ(page->events, (std::vector<std::string>{"no 5"}));
    box->on_event(box_window_->find_view_by_id(msgbox_hdl_u::first_button, false), ui::UI_MSG_CLICKED, nullptr);
    run_box_until_hidden(box);
    EXPECT_EQ(box->msgbox_result, 2);
    page->step(0.01f);
    EXPECT_EQ(page->events, (std::vector<std::string>{"no 5"}));
}

// Kind, default code and what the player does, to the answer while the box
// zooms out and once it is hidden.
TEST_F(menu_handler_test, the_box_answers_keys_and_clicks_by_its_button_set)
{
    msgbox_hdl_u* box = load_box();
    ASSERT_NE(box, nullptr);
    constexpr uint16_t esc = 1, enter = 28, keypad_enter = 156;
    struct case_t {
        int32_t kind;
        int32_t default_code;
        uint16_t key;        // 0: a click
        uint32_t clicked;    // the button clicked
        int32_t closing;
        int32_t answer;
    };
    const case_t cases[] = {
        {3, 4, enter, 0, 5, 4},  {3, 4, esc, 0, 5, 4},   {2, 8, esc, 0, 9, 8},   {2, 8, enter, 0, 9, 8},
        {4, 4, enter, 0, 5, 4},  {4, 8, keypad_enter, 0, 9, 8}, {4, 4, 0, 20, 9, 8}, {3, 4, 0, 10, 3, 2},
        {1, 2, enter, 0, 3, 2},  {1, 4, esc, 0, 5, 4},
    };
    for (const case_t& c : cases) {
        ask_box(c.kind, c.default_code);
        ASSERT_TRUE(ui::window_shown(box_window_));
        EXPECT_EQ(box->msgbox_result, 1);
        if (c.key != 0) {
            const ui::ui_key_message_t key{c.key, 0};
            EXPECT_TRUE(box->on_event(box_window_, ui::UI_MSG_KEY_DOWN, &key));
        } else {
            EXPECT_TRUE(box->on_event(box_window_->find_view_by_id(c.clicked, false), ui::UI_MSG_CLICKED, nullptr));
        }
        EXPECT_EQ(box->msgbox_result, c.closing) << c.kind << " " << c.key << " " << c.clicked;
        run_box_until_hidden(box);
        EXPECT_EQ(box->msgbox_result, c.answer) << c.kind << " " << c.key << " " << c.clicked;
    }
    // A kind outside 1-4 keeps the last buttons; other keys do nothing but
    // are consumed.
    ask_box(9, 2);
    EXPECT_TRUE(box_window_->find_view_by_id(msgbox_hdl_u::third_button, false)->visible);
    EXPECT_EQ(value_of(box_window_->find_view_by_id(msgbox_hdl_u::third_button, false)), "@@ui_cancel@@");
    const ui::ui_key_message_t other{30, 0};
    EXPECT_TRUE(box->on_event(box_window_, ui::UI_MSG_KEY_DOWN, &other));
    EXPECT_EQ(box->msgbox_result, 1);
}

// The shade goes from "0" to "4C" as the box zooms in, and back as it
// zooms out; the buttons' row shows only between.
TEST_F(menu_handler_test, the_box_dims_the_screen_while_it_zooms)
{
    for (const auto& [dim, text] : {std::pair{0.0f, "0"}, {0.3f, "4C"}, {1.0f, "FF"}, {2.0f, "FF"}, {-1.0f, "0"}})
        EXPECT_EQ(msgbox_hdl_u::dim_text(dim), text) << dim;
    msgbox_hdl_u* box = load_box();
    ASSERT_NE(box, nullptr);
    ask_box(msgbox_hdl_u::kind_close, 8);
    const ui::view_u* row = box_window_->find_view_by_id(msgbox_hdl_u::button_row_view, false);
    const auto* shade = dynamic_cast<const ui::text_u*>(box_window_->find_view_by_id(msgbox_hdl_u::dim_view, false));
    ASSERT_TRUE(row && shade);
    EXPECT_FALSE(row->is_visible());
    std::vector<std::string> dims;
    for (int i = 0; i < 30; ++i) {
        box->step(0.01f);
        if (dims.empty() || dims.back() != box->dim_value)
            dims.push_back(box->dim_value);
    }
    ASSERT_GE(dims.size(), 3u);
    EXPECT_EQ(dims.front(), msgbox_hdl_u::dim_text(0.3f * 0.01f * msgbox_hdl_u::zoom_speed));
    EXPECT_EQ(dims.back(), "4C");
    EXPECT_TRUE(row->is_visible());
    EXPECT_EQ(shade->packed_colour() >> 24, 0x4Cu);
    const ui::ui_key_message_t esc{1, 0};
    box->on_event(box_window_, ui::UI_MSG_KEY_DOWN, &esc);
    EXPECT_FALSE(row->is_visible());
    box->step(0.17f);
    EXPECT_EQ(box->dim_value, msgbox_hdl_u::dim_text(0.3f * (1.0f - 0.17f * msgbox_hdl_u::zoom_speed)));
}

// During a drive the box stops the map cache, physics and controller but
// not the world's drawing, and gives them back as it hides, also when the
// drive ended meanwhile.
TEST_F(menu_handler_test, the_box_pauses_the_drive_but_not_its_drawing)
{
    msgbox_hdl_u* box = load_box();
    ASSERT_NE(box, nullptr);
    const auto counts = [&] {
        return std::vector<int32_t>(std::begin(game_->pause_counts), std::end(game_->pause_counts));
    };
    for (const int32_t mode_at_hide : {GAME_MODE_drive, GAME_MODE_menu}) {
        game_->game_mode = GAME_MODE_drive;
        ask_box(msgbox_hdl_u::kind_close, 8);
        EXPECT_EQ(counts(), (std::vector<int32_t>{1, 0, 1, 1}));
        game_->game_mode = mode_at_hide;
        ui::hide_window(box_window_);
        EXPECT_EQ(counts(), (std::vector<int32_t>{0, 0, 0, 0}));
    }
    game_->game_mode = GAME_MODE_menu;
    ask_box(msgbox_hdl_u::kind_close, 8);
    EXPECT_EQ(counts(), (std::vector<int32_t>{0, 0, 0, 0}));
}

// A box whose script lacks its views names each once and still answers
// ESC and ENTER.
TEST_F(menu_handler_test, a_box_without_its_views_still_answers)
{
    owner_ptr_t<ui::window_u> bare;
    bare.move_assign(create_default_unit<ui::window_u>());
    manager_->adopt_hidden(bare.get());
    owner_ptr_ret_t<msgbox_hdl_u> made = create_default_unit<msgbox_hdl_u>();
    msgbox_hdl_u* box = made.get();
    bare->window_handler.move_assign(std::move(made));
    box->window_link.assign(bare.get());
    box->attached();
    for (uint32_t id : {110, 120, 130, 140, 10, 20, 30})
        EXPECT_TRUE(log_.has("[msgbox] The message box has no view " + std::to_string(id) + "; it goes without.",
                             LOG_ERROR))
            << id;
    for (const auto& [key, answer] : {std::pair<uint16_t, int32_t>{28, 4}, {1, 8}}) {
        box->setup("t", "x", msgbox_hdl_u::kind_yes_no, 4);
        box->open();
        EXPECT_TRUE(ui::window_shown(bare.get()));
        const ui::ui_key_message_t message{key, 0};
        EXPECT_TRUE(box->on_event(bare.get(), ui::UI_MSG_KEY_DOWN, &message));
        EXPECT_FALSE(ui::window_shown(bare.get())) << key;
        EXPECT_EQ(box->msgbox_result, answer) << key;
    }
    ui::hide_window(bare.get());
}

// The restart books the drive's real time to the location and posts the
// drive again; a preview posts its map only when the name cannot add to the
// console line.
TEST_F(menu_handler_test, a_restart_books_the_time_and_posts_the_drive_or_a_safe_preview)
{
    game_->job_manager.move_assign(create_default_unit<job_manager_u>());
    game_->job_manager->location.assign_cstr("loc.a");
    game_->job_manager->get_location_progress("loc.a")->time_spent = 5;
    game_->active_controller.move_assign(create_default_unit<game_ctrl_u>());
    auto* drive = static_cast<game_ctrl_u*>(game_->active_controller.get());
    drive->game_state.move_assign(create_default_unit<game_state_u>());
    drive->game_state->real_time_duration = 17;
    const std::deque<std::string>& posted = game_->command_queue().lines;
    struct case_t {
        int32_t mode;
        const char* map;
        const char* command;  // null: nothing posted
    };
    const case_t cases[] = {
        {GAME_MODE_drive, "/map/sample.mbd", "game"},
        {GAME_MODE_preview, "/map/sample.mbd", "preview sample"},
        {GAME_MODE_preview, "/map/my-map_2.mbd", "preview my-map_2"},
        {GAME_MODE_preview, "/map/a b;quit.mbd", nullptr},
        {GAME_MODE_preview, "/map/x\"y.mbd", nullptr},
    };
    uint32_t spent = 5;
    for (const case_t& c : cases) {
        game_->command_queue().lines.clear();
        game_->game_mode = c.mode;
        game_->current_map_path = c.map;
        restart_drive();
        spent += 17;
        EXPECT_EQ(game_->job_manager->get_location_progress("loc.a")->time_spent, spent) << c.map;
        if (c.command) {
            ASSERT_EQ(posted.size(), 1u) << c.map;
            EXPECT_EQ(posted.front(), c.command);
        } else {
            EXPECT_TRUE(posted.empty()) << c.map;
            EXPECT_TRUE(log_.has_prefix("The map name '")) << c.map;
        }
    }
    game_->active_controller.reset();
}

// A window holding the rank panel's views 300-308 (301, the bar, 200 units
// wide) under a recording handler. The level (308) and the note (304) are
// look-driven texts, as on the offers page, which take their values apart.
owner_ptr_t<ui::window_u> rank_panel_window()
{
    owner_ptr_t<ui::window_u> window;
    window.move_assign(create_default_unit<ui::window_u>());
    const auto add = [&window](auto view, uint32_t id) {
        view.get()->id = id;
        view.get()->set_coords(id == 301 ? ui::ui_rect_t{100, 300, 60, 40} : ui::ui_rect_t{0, 90, 30, 0});
        window->append_child(std::move(view));
    };
    for (uint32_t id = 300; id <= 308; ++id) {
        if (id == 308 || id == 304)
            add(create_default_unit<ui::text_common_u>(), id);
        else
            add(create_default_unit<ui::text_u>(), id);
    }
    owner_ptr_ret_t<recording_menu_hdl_u> made = create_default_unit<recording_menu_hdl_u>();
    recording_menu_hdl_u* handler = made.get();
    window->window_handler.move_assign(std::move(made));
    handler->window_link.assign(window.get());
    return window;
}

// What a rank panel view was given: a look-driven text's value, another
// text's text.
std::string rank_panel_value(ui::window_u& window, uint32_t id)
{
    ui::view_u* shown = window.find_view_by_id(id, false);
    if (auto* common = dynamic_cast<ui::text_common_u*>(shown))
        return common->get_value();
    return static_cast<ui::text_u*>(shown)->text.c_str();
}

// The rank panel: a level past the location's rank names gives an empty
// name, points at the threshold show the finished texts and a full bar.
TEST_F(menu_handler_test, the_rank_panel_fills_its_bar_and_survives_short_name_lists)
{
    owner_ptr_t<ui::window_u> window = rank_panel_window();
    auto* handler = static_cast<recording_menu_hdl_u*>(window->window_handler.get());
    const auto text = [&](uint32_t id) { return rank_panel_value(*window.get(), id); };
    const auto view = [&](uint32_t id) { return window->find_view_by_id(id, false); };
    array_dyn_t<string_dyn_t> names;
    names.set_count(2);
    names[0].assign_cstr("Rookie");
    names[1].assign_cstr("Driver");
    struct case_t {
        uint32_t level, points, next;
        const char* rank;
        float fill_right;
        bool finished;
    };
    const case_t cases[] = {
        {1, 250, 1000, "Driver", 150.0f, false},  // the next rank is past the names
        {5, 10, 10, "", 300.0f, true},
        {0, 5, 0, "Rookie", 300.0f, true},
    };
    for (const case_t& c : cases) {
        show_rank_progress(*handler, names, c.level, c.points, c.next, false);
        EXPECT_EQ(text(308), std::to_string(c.level) + "|current");
        EXPECT_EQ(text(303), c.rank);
        EXPECT_EQ(text(306), std::to_string(c.points));
        EXPECT_EQ(view(307)->visible, c.finished) << c.level;
        EXPECT_EQ(view(301)->visible, !c.finished) << c.level;
        if (c.finished) {
            EXPECT_EQ(text(304), "@@ui_master_finished@@|top");
        }
        EXPECT_EQ(view(302)->coords_l, 100.0f);
        EXPECT_EQ(view(302)->coords_r, c.fill_right) << c.level;
        EXPECT_EQ(view(306)->coords_l, c.fill_right - float(std::to_string(c.points).size() * 9 / 2)) << c.level;
    }
    show_rank_progress(*handler, names, 5, 10, 10, true);
    EXPECT_EQ(text(303), "@@ui_level_max@@");
    EXPECT_EQ(text(304), "@@ui_legend_finished@@|top");
}


// Sub-windows: the next one opens only in the first frame in which the one
// before is invisible (it slides out first); asking for the one shown
// changes nothing; null only closes.
TEST_F(menu_handler_test, one_sub_window_opens_once_the_one_before_has_slid_away)
{
    recording_menu_hdl_u* owner = load_page(base_menu_hdl_u::anim_from_below);
    ASSERT_NE(owner, nullptr);
    owner_ptr_t<ui::window_u> first;
    owner_ptr_t<ui::window_u> second;
    first.move_assign(load_ui_script("sub_a", "menu", 0, "/ui/test/menu_animation.kul"));
    second.move_assign(load_ui_script("sub_b", "menu", 0, "/ui/test/menu_animation.kul"));
    ASSERT_TRUE(first && second);
    manager_->adopt_hidden(first.get());
    manager_->adopt_hidden(second.get());
    auto* sliding = dynamic_cast<base_menu_hdl_u*>(first->handler());
    auto* plain = dynamic_cast<base_menu_hdl_u*>(second->handler());
    ASSERT_TRUE(sliding && plain);
    ASSERT_EQ(sliding->window_link.get(), first.get());
    sliding->anim_view_id = int32_t(panel_id);
    sliding->home_rect = first->find_view_by_id(panel_id, false)->coords();

    owner->open_sub_window(first.get());
    EXPECT_FALSE(ui::window_shown(first.get()));
    owner->step(0.01f);
    EXPECT_TRUE(ui::window_shown(first.get()));
    EXPECT_EQ(owner->sub_window.get(), first.get());
    EXPECT_FALSE(owner->next_sub_window);
    for (int i = 0; i < 50 && sliding->anim_state != 0; ++i)
        sliding->step(0.01f);
    ASSERT_EQ(sliding->anim_state, 0u);

    owner->open_sub_window(first.get());
    EXPECT_EQ(sliding->anim_state, 0u);
    EXPECT_FALSE(owner->next_sub_window);

    owner->open_sub_window(second.get());
    EXPECT_NE(sliding->anim_state & base_menu_hdl_u::anim_closing, 0u);
    int frames = 0;
    while (ui::window_shown(first.get()) && frames < 50) {
        owner->step(0.01f);
        EXPECT_FALSE(ui::window_shown(second.get())) << frames;
        sliding->step(0.01f);
        ++frames;
    }
    EXPECT_GT(frames, 30);  // the 0.35 s slide
    ASSERT_FALSE(ui::window_shown(first.get()));
    owner->step(0.01f);
    EXPECT_TRUE(ui::window_shown(second.get()));
    EXPECT_EQ(owner->sub_window.get(), second.get());

    // Null closes the shown one (no animation: at once) and opens nothing.
    owner->open_sub_window(nullptr);
    EXPECT_FALSE(ui::window_shown(second.get()));
    EXPECT_FALSE(owner->next_sub_window);
    owner->step(0.01f);
    EXPECT_FALSE(ui::window_shown(first.get()));
    EXPECT_FALSE(ui::window_shown(second.get()));
}

int flag_writes = 0;
bool count_write(cvar_t*, const char*)
{
    ++flag_writes;
    return true;
}

// A flag is written only when it changes; a percentage is written as its
// fraction with "%g"; a variable that does not exist is left alone.
TEST_F(menu_handler_test, cvar_flags_and_percentages)
{
    static cvar_t flag = make_cvar("t_menu_flag", "0", CVAR_INT, 0, 0, count_write);
    static cvar_t share = make_cvar("t_menu_share", "1", CVAR_FLOAT, 0, 0);
    cvar_register(&flag, false);
    cvar_register(&share, false);
    struct flag_case_t {
        const char* before;
        bool on;
        const char* after;
        int writes;
    };
    const flag_case_t flags[] = {
        {"0", true, "1", 1}, {"1", true, "1", 0}, {"1", false, "0", 1}, {"0", false, "0", 0},
        {"7", true, "1", 1},  // any number but 1 is not on
        {"7", false, "0", 1},
    };
    for (const flag_case_t& c : flags) {
        cvar_set_value(&flag, c.before);
        flag_writes = 0;
        set_cvar_flag("t_menu_flag", c.on);
        EXPECT_STREQ(cvar_value_string(&flag), c.after) << c.before << " " << c.on;
        EXPECT_EQ(flag_writes, c.writes) << c.before << " " << c.on;
    }
    struct percent_case_t {
        float percent;
        const char* text;
    };
    const percent_case_t percents[] = {{75.0f, "0.75"}, {100.0f, "1"}, {0.0f, "0"}, {12.5f, "0.125"}, {150.0f, "1.5"}};
    for (const percent_case_t& c : percents) {
        set_cvar_percent("t_menu_share", c.percent);
        EXPECT_STREQ(cvar_value_string(&share), c.text) << c.percent;
    }
    set_cvar_flag("t_menu_missing", true);
    set_cvar_percent("t_menu_missing", 50.0f);
    EXPECT_EQ(find_cvar("t_menu_missing"), nullptr);
    cvar_unregister(&flag);
    cvar_unregister(&share);
}

// The rank panel's lines through the English and German tables: the rank
// name of the next level and the points still missing, or the points
// reached, put into the translated sentence.
TEST_F(menu_handler_test, the_rank_lines_fill_level_and_points_into_the_translation)
{
    // The language tables load as resources.
    auto* server = new memory_server_t(1u << 20);
    spawn_process(server);
    create_localizer();
    const translation_callback_t before = set_translation_callback(translate_token);
    owner_ptr_t<ui::window_u> window = rank_panel_window();
    auto* handler = static_cast<recording_menu_hdl_u*>(window->window_handler.get());
    const auto text = [&](uint32_t id) { return rank_panel_value(*window.get(), id); };
    array_dyn_t<string_dyn_t> names;
    names.set_count(3);
    names[0].assign_cstr("Rookie");
    names[1].assign_cstr("Long hauler");
    names[2].assign_cstr("Road king");
    struct case_t {
        const char* language;
        uint32_t level, points, next;
        uint32_t view;
        const char* line;
    };
    const case_t cases[] = {
        {"en", 0, 250, 1000, 304, "750 points to Long hauler|center"},
        {"de", 1, 999, 1000, 304, "Noch 1 Punkte bis Road king|center"},
        {"en", 2, 10, 400, 304, "390 points to |center"},  // no name for level 3
        {"en", 2, 1200, 1000, 307, "1200 points"},
        {"de", 2, 1000, 1000, 307, "1000 Punkte"},
    };
    for (const case_t& c : cases) {
        ASSERT_EQ(set_language(c.language), c.language);
        show_rank_progress(*handler, names, c.level, c.points, c.next, false);
        EXPECT_EQ(text(c.view), c.line) << c.language << " " << c.level << " " << c.points;
    }
    window.reset();
    release_language();
    set_translation_callback(before);
    destroy_localizer();
    kill_process(server);
}

}  // namespace
}  // namespace zarel
