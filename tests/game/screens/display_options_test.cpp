// The display page, its mode test and the low frame-rate dialog over their
// sample scripts, on a render context that lists a fixed table of display
// modes and multisampling levels and records the gamma it is given.
#include "game/screens/display_hdl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/screens/display_mode_text.h"
#include "game/screens/gfx_test_hdl.h"
#include "game/screens/low_framerate_hdl.h"
#include "render/render_context.h"
#include "support/menu_screens_fixture.h"
#include "support/null_render_context.h"
#include "system/cvar.h"
#include "ui/droplist.h"
#include "ui/list.h"
#include "ui/slider.h"
#include "ui/text_common.h"
#include "ui/text_view.h"

namespace zarel {
namespace {

constexpr uint16_t display_test_esc = 1;
constexpr uint16_t display_test_enter = 28;
constexpr uint16_t display_test_left = 203;

struct mode_table_context_t : test::null_render_context_t {
    uint32_t get_mode_count() override { return uint32_t(modes.size()); }
    bool get_mode(uint32_t index, r_display_mode_t& mode) override
    {
        if (index >= modes.size())
            return false;
        mode = modes[index];
        return true;
    }
    bool query_attribute(uint32_t kind, uint32_t& out) override
    {
        if (kind != r_attribute_multisample_mask)
            return false;
        out = mask;
        return true;
    }
    void set_gamma(float value) override { gamma = value; }

    std::vector<r_display_mode_t> modes;
    // One, two, four and eight samples.
    uint32_t mask = 0x8B;
    float gamma = -1.0f;
};

class display_options_test : public test::menu_screens_fixture {
protected:
    display_options_test()
        : menu_screens_fixture({&options_base_hdl_u::descriptor, &display_hdl_u::descriptor,
                                &gfx_test_hdl_u::descriptor, &low_framerate_hdl_u::descriptor})
    {
    }
    void SetUp() override
    {
        menu_screens_fixture::SetUp();
        context_.modes = {{800, 600, 32, 60},   {1024, 768, 16, 60}, {1280, 1024, 32, 60},
                          {1280, 1024, 32, 75}, {1920, 1080, 32, 60}, {1024, 768, 32, 0}};
        set_current_render_context(&context_);
        // The render module's own settings, which its start registers.
        for (const auto& [name, text] : {std::pair{"r_texture_detail", "0"}, std::pair{"r_anisotropy_factor", "0.25"}})
            if (!find_cvar(name))
                shadows_ = create_shadow_cvar(name, text) != nullptr || shadows_;
        set("r_device", "gl");
        set("r_mode", "1280x1024x32x75");
        set("r_fullscreen", "1");
        set("r_msaa", "4");
    }
    void TearDown() override
    {
        set_current_render_context(nullptr);
        if (shadows_)
            free_shadow_cvars();
        menu_screens_fixture::TearDown();
    }

    static void set(const char* name, const char* value) { ASSERT_TRUE(cvar_set_value(find_cvar(name), value)) << name; }
    static std::string value(const char* name) { return cvar_value_string(find_cvar(name)); }

    display_hdl_u* show_page()
    {
        if (!page_)
            page_ = load_screen<display_hdl_u>("/ui/options/display.kul", "option_page", "display", 0);
        if (page_)
            ui::show_window(screen_.get(), 0);
        return page_;
    }
    ui::window_u* dialog() const { return page_->test_window.get(); }
    gfx_test_hdl_u* test() const { return dynamic_cast<gfx_test_hdl_u*>(dialog()->handler()); }
    ui::droplist_u* drop(uint32_t id) const
    {
        return dynamic_cast<ui::droplist_u*>(screen_->find_view_by_id(id, false));
    }
    // The rows' texts, the chosen one marked with "*".
    std::vector<std::string> rows(uint32_t id) const
    {
        std::vector<std::string> texts;
        ui::list_u* list = drop(id)->linked_list();
        for (int32_t row = 0; row < list->row_count(); ++row) {
            ui::list_item_t item;
            item.mask = ui::LIST_FIELD_TEXT;
            list->get_item(row, item);
            texts.push_back((row == list->selected_row ? "*" : "") + item.row.text);
        }
        return texts;
    }
    // The row chosen as the player does, through the drop list's list.
    void choose(uint32_t id, int32_t row) { ASSERT_TRUE(drop(id)->linked_list()->select_item(row, true)); }
    void slide(uint32_t id, int32_t position)
    {
        auto* slider = dynamic_cast<ui::slider_u*>(screen_->find_view_by_id(id, false));
        ASSERT_NE(slider, nullptr);
        slider->set_position(position, false);
        page_->on_event(slider, ui::UI_MSG_CLICKED, &position);
    }
    std::vector<std::string> take_posted()
    {
        std::vector<std::string> lines(posted().begin(), posted().end());
        game_->command_queue().lines.clear();
        return lines;
    }
    // Frames of the dialog's own update.
    void dialog_frames(float seconds)
    {
        for (float run = 0.0f; run < seconds - 1e-4f; run += 0.1f)
            if (ui::window_shown(dialog()))
                test()->step(0.1f);
    }
    std::string countdown() const
    {
        ui::view_u* view = dialog()->find_view_by_id(gfx_test_hdl_u::countdown_text, false);
        auto* text = dynamic_cast<ui::text_common_u*>(view);
        if (text)
            return text->get_value();
        auto* plain = dynamic_cast<ui::text_u*>(view);
        return plain ? plain->text.c_str() : "";
    }

    mode_table_context_t context_;
    display_hdl_u* page_ = nullptr;
    bool shadows_ = false;
};

// 800x600 and the 16-bit 1024x768 are left out, the rows sorted by size;
// the refresh rows are those of the pending size, the pending rate chosen.
TEST_F(display_options_test, lists_the_32_bit_modes_from_960_wide_and_the_pending_sizes_rates)
{
    ASSERT_NE(show_page(), nullptr);
    EXPECT_EQ(rows(display_hdl_u::resolution_list),
              (std::vector<std::string>{"1024 x 768", "*1280 x 1024", "1920 x 1080"}));
    EXPECT_EQ(rows(display_hdl_u::refresh_list),
              (std::vector<std::string>{"@@ui_default_refresh@@", "60 @@ui_hz@@", "*75 @@ui_hz@@"}));
    EXPECT_EQ(rows(display_hdl_u::msaa_list), (std::vector<std::string>{"@@ui_off@@", "2x", "*4x", "8x"}));
    EXPECT_EQ(rows(display_hdl_u::reflection_list),
              (std::vector<std::string>{"@@ui_low@@", "*@@ui_medium@@", "@@ui_high@@"}));
    EXPECT_EQ(rows(display_hdl_u::texture_detail_list),
              (std::vector<std::string>{"@@ui_low@@", "@@ui_medium@@", "*@@ui_high@@"}));
    EXPECT_EQ(rows(display_hdl_u::vegetation_list),
              (std::vector<std::string>{"@@ui_low@@", "@@ui_medium@@", "*@@ui_high@@"}));
    EXPECT_TRUE(checked(screen_.get(), display_hdl_u::fullscreen_toggle));
    EXPECT_TRUE(take_posted().empty());
}

// What the lists choose for settings they do not offer, and for mode texts
// of other than four numeric parts.
TEST_F(display_options_test, settings_outside_the_rows_choose_none)
{
    struct case_t {
        const char* name;
        const char* value;
        uint32_t list;
        const char* chosen;  // "" for none
    };
    const case_t cases[] = {
        {"g_reflection", "2", display_hdl_u::reflection_list, ""},
        {"g_reflection", "3", display_hdl_u::reflection_list, "@@ui_high@@"},
        {"g_detail_veg", "7", display_hdl_u::vegetation_list, ""},
        {"g_detail_veg", "-1", display_hdl_u::vegetation_list, ""},
        {"r_mode", "1024x768", display_hdl_u::resolution_list, "1024 x 768"},
        {"r_mode", "1024x768", display_hdl_u::refresh_list, "@@ui_default_refresh@@"},
        {"r_mode", "abc", display_hdl_u::resolution_list, ""},
        {"r_mode", "abc", display_hdl_u::refresh_list, "@@ui_default_refresh@@"},
        {"r_mode", "1920x1080x32x99999999999999", display_hdl_u::refresh_list, "@@ui_default_refresh@@"},
    };
    ASSERT_NE(show_page(), nullptr);
    for (const case_t& c : cases) {
        const std::string kept = value(c.name);
        set(c.name, c.value);
        ui::hide_window(screen_.get());
        show_page();
        std::string chosen;
        for (const std::string& row : rows(c.list))
            if (row[0] == '*')
                chosen = row.substr(1);
        EXPECT_EQ(chosen, c.chosen) << c.name << " " << c.value;
        set(c.name, kept.c_str());
    }
}

TEST_F(display_options_test, mode_texts_split_into_four_numbers_and_sort_by_width_then_height)
{
    struct case_t {
        const char* text;
        mode_parts_t parts;
    };
    const case_t cases[] = {
        {"1280x1024x32x60", {1280, 1024, 32, 60}},
        {"1024x768", {1024, 768, 0, 0}},
        {"abc", {0, 0, 0, 0}},
        {"", {0, 0, 0, 0}},
        {"800xx32x", {800, 0, 32, 0}},
        {"1x2x3x4x5x6", {1, 2, 3, 4}},
        {"1e3x7 x-5x+9", {0, 0, -5, 9}},
        {"99999999999x1", {0, 1, 0, 0}},
    };
    for (const case_t& c : cases) {
        const mode_parts_t parts = split_mode_text(c.text);
        EXPECT_EQ((std::vector<int32_t>{parts.width, parts.height, parts.bits, parts.refresh}),
                  (std::vector<int32_t>{c.parts.width, c.parts.height, c.parts.bits, c.parts.refresh}))
            << c.text;
    }
    EXPECT_LT(compare_resolution_rows("1024x768", "1280x720"), 0);
    EXPECT_LT(compare_resolution_rows("1280x720", "1280x1024"), 0);
    EXPECT_GT(compare_resolution_rows("1920x1080", "1280x1024"), 0);
    EXPECT_EQ(compare_resolution_rows("1280x1024", "1280x1024"), 0);
}

// Another size keeps the pending rate even where the size has no such rate;
// apply posts the pending mode and opens the test, and with nothing changed
// does neither.
TEST_F(display_options_test, apply_posts_the_pending_mode_only_when_something_changed)
{
    ASSERT_NE(show_page(), nullptr);
    click(screen_.get(), display_hdl_u::apply_button);
    EXPECT_TRUE(take_posted().empty());
    EXPECT_FALSE(ui::window_shown(dialog()));

    choose(display_hdl_u::resolution_list, 2);
    EXPECT_EQ(page_->pending_mode, "1920x1080x32x75");
    choose(display_hdl_u::msaa_list, 3);
    click(screen_.get(), display_hdl_u::apply_button);
    EXPECT_EQ(take_posted(), std::vector<std::string>{"g_mode gl 1920x1080x32x75 1 8"});
    EXPECT_TRUE(ui::window_shown(dialog()));
    // One of the dialogs, of which one shows at a time.
    EXPECT_STREQ(dialog()->window_class.c_str(), "dialog");
    EXPECT_EQ(value("r_mode"), "1280x1024x32x75");  // written by the command when it switches
}

// A device or mode text from a config file that would carry a second
// command, or none at all, is never posted.
TEST_F(display_options_test, a_device_or_mode_that_is_no_single_word_posts_nothing)
{
    const struct {
        const char* device;
        const char* mode;
    } cases[] = {{"gl;quit", "1920x1080x32x60"}, {"gl quit", "1920x1080x32x60"}, {"", "1920x1080x32x60"},
                 {"gl", "1920x1080x32x60;quit"}, {"gl", "1920x1080 32"}, {"gl", ""}};
    for (const auto& c : cases) {
        set("r_device", c.device);
        log_.messages.clear();
        ASSERT_NE(show_page(), nullptr);
        page_->pending_mode = c.mode;
        page_->pending_fullscreen = false;
        click(screen_.get(), display_hdl_u::apply_button);
        EXPECT_TRUE(take_posted().empty()) << c.device << " " << c.mode;
        EXPECT_FALSE(ui::window_shown(dialog()));
        EXPECT_EQ(log_.above_info().size(), 1u) << c.device << " " << c.mode;
        ui::hide_window(screen_.get());
    }
    EXPECT_TRUE(is_mode_word("gl"));
    EXPECT_TRUE(is_mode_word("1024x768x32x0"));
    EXPECT_TRUE(is_mode_word("soft_gl-2"));
}

// Gamma and anisotropy take effect at once; the gamma slider works only in
// full screen; the defaults put gamma back with its ramp but leave the
// multisampling pending.
TEST_F(display_options_test, quality_sliders_and_defaults)
{
    ASSERT_NE(show_page(), nullptr);
    slide(display_hdl_u::gamma_slider, 150);
    EXPECT_EQ(value("r_gamma"), "1.5");
    EXPECT_FLOAT_EQ(context_.gamma, 1.5f);
    slide(display_hdl_u::anisotropy_slider, 4);
    EXPECT_EQ(value("r_anisotropy_factor"), "0.25");
    EXPECT_TRUE(screen_->find_view_by_id(display_hdl_u::gamma_slider, false)->is_enabled());

    set("r_msaa", "2");
    set("r_fullscreen", "0");
    ui::hide_window(screen_.get());
    show_page();
    EXPECT_FALSE(screen_->find_view_by_id(display_hdl_u::gamma_slider, false)->is_enabled());
    click(screen_.get(), display_hdl_u::defaults_button);
    EXPECT_EQ(value("r_gamma"), "1");
    EXPECT_FLOAT_EQ(context_.gamma, 1.0f);
    EXPECT_EQ(value("r_anisotropy_factor"), "0.25");
    EXPECT_EQ(value("r_msaa"), "4");
    EXPECT_EQ(page_->pending_msaa, 4);
    EXPECT_EQ(page_->applied_msaa, 2);
    EXPECT_TRUE(take_posted().empty());
}

// A quality list change lets the low frame-rate warning come again when the
// page hides; gamma and anisotropy alone do not. Every hiding stores the
// settings.
TEST_F(display_options_test, a_quality_change_rearms_the_frame_rate_warning_on_hiding)
{
    set("g_ignore_low_fps", "1");
    ASSERT_NE(show_page(), nullptr);
    slide(display_hdl_u::gamma_slider, 120);
    ui::hide_window(screen_.get());
    EXPECT_EQ(value("g_ignore_low_fps"), "1");
    EXPECT_NE(test::read_text_file(folder_.path() + "/config.cfg").find("r_gamma"), std::string::npos);

    show_page();
    choose(display_hdl_u::reflection_list, 0);
    EXPECT_EQ(value("g_reflection"), "0");
    EXPECT_EQ(value("g_ignore_low_fps"), "1");
    ui::hide_window(screen_.get());
    EXPECT_EQ(value("g_ignore_low_fps"), "0");
    EXPECT_FALSE(page_->settings_changed);
}

// Doing nothing counts down from 20 to 0 and posts the applied mode once;
// ESC and ENTER with nothing hovered revert, LEFT then ENTER keeps and
// stores the mode.
TEST_F(display_options_test, the_mode_test_reverts_by_itself_and_keeps_only_on_request)
{
    ASSERT_NE(show_page(), nullptr);
    const auto start_test = [&] {
        choose(display_hdl_u::resolution_list, 2);
        click(screen_.get(), display_hdl_u::apply_button);
        ASSERT_EQ(take_posted(), std::vector<std::string>{"g_mode gl 1920x1080x32x75 1 4"});
        ASSERT_TRUE(ui::window_shown(dialog()));
    };
    const std::string revert = "g_mode gl 1280x1024x32x75 1 4";

    start_test();
    dialog_frames(0.4f);
    EXPECT_NE(countdown().find(": 20 @@ui_sec@@."), std::string::npos) << countdown();
    test()->step(19.3f);
    EXPECT_NE(countdown().find(": 0 @@ui_sec@@."), std::string::npos) << countdown();
    EXPECT_TRUE(take_posted().empty());
    test()->step(0.5f);
    test()->step(0.1f);
    EXPECT_FALSE(ui::window_shown(dialog()));
    EXPECT_EQ(take_posted(), std::vector<std::string>{revert});
    EXPECT_EQ(page_->pending_mode, "1280x1024x32x75");
    EXPECT_EQ(rows(display_hdl_u::resolution_list)[1], "*1280 x 1024");

    start_test();
    EXPECT_TRUE(key(dialog(), display_test_esc));
    EXPECT_EQ(take_posted(), std::vector<std::string>{revert});
    EXPECT_FALSE(ui::window_shown(dialog()));

    start_test();
    EXPECT_TRUE(key(dialog(), display_test_enter));
    EXPECT_EQ(take_posted(), std::vector<std::string>{revert});

    start_test();
    EXPECT_TRUE(key(dialog(), display_test_left));
    EXPECT_TRUE(key(dialog(), display_test_enter));
    EXPECT_TRUE(take_posted().empty());
    EXPECT_FALSE(ui::window_shown(dialog()));
    EXPECT_EQ(value("r_mode"), "1920x1080x32x75");
    EXPECT_EQ(value("r_fullscreen"), "1");
    EXPECT_EQ(value("r_msaa"), "4");
    EXPECT_EQ(page_->applied_mode, "1920x1080x32x75");
    EXPECT_TRUE(page_->settings_changed);
}

class low_framerate_test : public display_options_test {
protected:
    low_framerate_hdl_u* show_dialog()
    {
        if (!dialog_)
            dialog_ = load_screen<low_framerate_hdl_u>("/ui/low_framerate.kul", "dialog", "fps_drop", 9);
        if (dialog_)
            dialog_->open();
        return dialog_;
    }
    bool visible(uint32_t id) const { return screen_->find_view_by_id(id, false)->visible; }
    std::string notice() const
    {
        ui::view_u* view = screen_->find_view_by_id(low_framerate_notice, false);
        auto* text = dynamic_cast<ui::text_common_u*>(view);
        if (text)
            return text->get_value();
        auto* plain = dynamic_cast<ui::text_u*>(view);
        return plain ? plain->text.c_str() : "";
    }
    low_framerate_hdl_u* dialog_ = nullptr;
};

// Each lowering goes one step down the ladder; a step posts a mode change
// only when the multisampling must fall.
TEST_F(low_framerate_test, lowering_walks_the_ladder)
{
    struct case_t {
        const char* reflection;
        const char* vegetation;
        const char* msaa;
        const char* want_reflection;
        const char* want_vegetation;
        const char* want_msaa;
        const char* posted;  // "" for none
    };
    const case_t cases[] = {
        {"1", "2", "8", "0", "2", "4", "g_mode gl 1280x1024x32x75 1 4"},
        {"0", "2", "4", "0", "0", "2", "g_mode gl 1280x1024x32x75 1 2"},
        {"3", "2", "2", "0", "2", "2", ""},
        {"0", "1", "2", "0", "0", "2", ""},
        {"0", "0", "8", "0", "0", "8", ""},
    };
    for (const case_t& c : cases) {
        set("g_reflection", c.reflection);
        set("g_detail_veg", c.vegetation);
        set("r_msaa", c.msaa);
        lower_graphics_settings();
        EXPECT_EQ(value("g_reflection"), c.want_reflection) << c.reflection << c.vegetation << c.msaa;
        EXPECT_EQ(value("g_detail_veg"), c.want_vegetation) << c.reflection << c.vegetation << c.msaa;
        EXPECT_EQ(value("r_msaa"), c.want_msaa) << c.reflection << c.vegetation << c.msaa;
        const std::vector<std::string> lines = take_posted();
        EXPECT_EQ(lines, *c.posted ? std::vector<std::string>{c.posted} : std::vector<std::string>{});
    }
}

// The lower button and ENTER lower and close; with nothing left the notice
// changes, the warning goes off by the showing alone, and ENTER only closes.
// The toggle writes the setting at once and the hiding stores it.
TEST_F(low_framerate_test, the_dialog_lowers_or_tells_that_nothing_is_left)
{
    set("g_reflection", "1");
    set("g_detail_veg", "2");
    ASSERT_NE(show_dialog(), nullptr);
    EXPECT_EQ(notice(), "@@ui_framerate_drop@@");
    EXPECT_TRUE(visible(low_framerate_lower_button));
    EXPECT_FALSE(visible(low_framerate_done_button));
    EXPECT_FALSE(checked(screen_.get(), low_framerate_ignore_toggle));
    click(screen_.get(), low_framerate_lower_button);
    EXPECT_FALSE(ui::window_shown(screen_.get()));
    EXPECT_EQ(value("g_reflection"), "0");

    show_dialog();
    EXPECT_TRUE(key(screen_.get(), display_test_enter));
    EXPECT_EQ(value("g_detail_veg"), "0");
    EXPECT_FALSE(ui::window_shown(screen_.get()));

    set("g_ignore_low_fps", "0");
    show_dialog();
    EXPECT_EQ(notice(), "@@ui_framerate_drop_last@@");
    EXPECT_FALSE(visible(low_framerate_lower_button));
    EXPECT_FALSE(visible(low_framerate_close_button));
    EXPECT_TRUE(visible(low_framerate_done_button));
    EXPECT_TRUE(checked(screen_.get(), low_framerate_ignore_toggle));
    EXPECT_EQ(value("g_ignore_low_fps"), "1");
    take_posted();
    EXPECT_TRUE(key(screen_.get(), display_test_enter));
    EXPECT_TRUE(take_posted().empty());

    show_dialog();
    const bool off = false;
    dialog_->on_event(screen_->find_view_by_id(low_framerate_ignore_toggle, false), ui::UI_MSG_CLICKED, &off);
    EXPECT_EQ(value("g_ignore_low_fps"), "0");
    click(screen_.get(), low_framerate_done_button);
    EXPECT_NE(test::read_text_file(folder_.path() + "/config.cfg").find("g_ignore_low_fps \"0\""),
              std::string::npos);
}

// In a drive the dialog holds the drive up while shown; outside one the
// pause counts are left alone.
TEST_F(low_framerate_test, pauses_a_drive_only)
{
    for (int32_t mode : {int32_t(GAME_MODE_drive), int32_t(GAME_MODE_menu)}) {
        game_->game_mode = mode;
        ASSERT_NE(show_dialog(), nullptr);
        const int32_t raised = mode == GAME_MODE_drive ? 1 : 0;
        EXPECT_EQ(game_->pause_counts[PAUSE_controller], raised) << mode;
        EXPECT_EQ(game_->pause_counts[PAUSE_physics], raised);
        EXPECT_EQ(game_->pause_counts[PAUSE_world_render], 0);
        EXPECT_TRUE(key(screen_.get(), display_test_esc));
        EXPECT_EQ(game_->pause_counts[PAUSE_controller], 0);
    }
}

}  // namespace
}  // namespace zarel
