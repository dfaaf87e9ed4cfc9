// The engine sound tool over its packed windows and a drive whose actor
// carries a sound set made here: the bars and dots the bands give, the
// engine speed line, Left Alt + D held, the numbers typed into the data
// window (before a band is chosen, half typed, whole), the export into the
// temporary home and into one that cannot take it, and the tool with no
// drive under it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "game/actors/game_actor.h"
#include "game/tools/engine_sound_hdl.h"
#include "gamesup/vehicle/sound_group_data.h"
#include "input/input_triggers.h"
#include "support/menu_screens_fixture.h"
#include "system/log.h"
#include "ui/input_line.h"
#include "ui/text_view.h"

namespace zarel {
namespace {

struct shape_t {
    int32_t x;
    int32_t vshift;
    int32_t height;
};

// The bars (before the dot colour) or the dots (after it) of a band's text.
std::vector<shape_t> shapes(const std::string& text, bool dots)
{
    const size_t split = text.find("<color value=", 1);
    const std::string part = dots ? text.substr(split == std::string::npos ? text.size() : split)
                                  : text.substr(0, split);
    static const std::regex piece(R"(<offset hshift=(-?\d+) vshift=(\d+)><img src=/material/ui/white.mat width=2 height=(\d+)><ret>)");
    std::vector<shape_t> out;
    for (auto it = std::sregex_iterator(part.begin(), part.end(), piece); it != std::sregex_iterator(); ++it)
        out.push_back({std::stoi((*it)[1]), std::stoi((*it)[2]), std::stoi((*it)[3])});
    return out;
}

class engine_sound_tool_test : public test::menu_screens_fixture {
protected:
    engine_sound_tool_test()
        : menu_screens_fixture({&engine_sound_hdl_u::descriptor, &engine_sound_data_hdl_u::descriptor,
                                &sound_data_u::descriptor, &sound_engine_data_u::descriptor,
                                &sound_group_data_u::descriptor, &game_actor_u::descriptor})
    {
    }
    void SetUp() override
    {
        menu_screens_fixture::SetUp();
        data_window_delay = 0.0f;
        set_.move_assign(create_default_unit<sound_group_data_u>());
        // Four bands of 800 rpm each, overlapping by 200: idle 600-1400 and
        // so on up to high 2400-3200.
        owner_ptr_t<sound_engine_data_u>* bands[] = {&set_.get()->idle, &set_.get()->low_freq, &set_.get()->mid_freq,
                                                     &set_.get()->high_freq};
        for (int i = 0; i < 4; ++i) {
            bands[i]->move_assign(create_default_unit<sound_engine_data_u>());
            bands[i]->get()->min_rpm = 600.0f + 600.0f * float(i);
            bands[i]->get()->max_rpm = 1400.0f + 600.0f * float(i);
        }
        set_up_engine_bands(*set_.get());
    }
    void TearDown() override
    {
        for (const char* name : {"lalt", "d"})
            input_release_trigger(*input_find_trigger_by_name(name));
        game_->active_controller.reset();
        screen_.reset();
        set_.reset();
        menu_screens_fixture::TearDown();
    }
    // A drive whose actor drives with the test's set at that engine speed.
    game_actor_u* start_drive(float rpm = 0.0f)
    {
        owner_ptr_ret_t<game_ctrl_u> made = create_default_unit<game_ctrl_u>();
        game_ctrl_u* drive = made.get();
        game_->active_controller.move_assign(std::move(made));
        drive->actor.move_assign(create_default_unit<game_actor_u>());
        drive->actor->sound_set.assign(set_.get());
        drive->actor->smoothed_engine_rpm = rpm;
        return drive->actor.get();
    }
    engine_sound_hdl_u* open_tool()
    {
        auto* tool = load_screen<engine_sound_hdl_u>("/ui/engine_sound.kul", "esound", "tool", 0);
        if (tool)
            ui::show_window(screen_.get());
        return tool;
    }
    std::string text_of(ui::window_u* window, uint32_t id) const
    {
        const auto* view = dynamic_cast<const ui::text_u*>(window->find_view_by_id(id, false));
        return view ? view->text.c_str() : "<no text view>";
    }
    engine_sound_data_hdl_u* data_of(engine_sound_hdl_u& tool) const
    {
        return tool.data_window ? dynamic_cast<engine_sound_data_hdl_u*>(tool.data_window->handler()) : nullptr;
    }
    // The player's keys typed into a data window's line.
    static void type(ui::window_u* window, uint32_t line, const char* text)
    {
        auto* input = dynamic_cast<ui::inputline_u*>(window->find_view_by_id(line, false));
        ASSERT_NE(input, nullptr) << line;
        input->set_text(text);
        window->handler()->on_event(input, ui::UI_MSG_TEXT_CHANGED, nullptr);
    }
    static void hold(const char* name, bool down)
    {
        input_trigger_t* trigger = input_find_trigger_by_name(name);
        ASSERT_NE(trigger, nullptr) << name;
        trigger->down = down;
        trigger->value = down ? 1.0f : 0.0f;
    }

    owner_ptr_t<sound_group_data_u> set_;
};

// Bars stand 2 + 250 x volume high on the floor of the 252-unit strip; a
// silent band has only its 2-unit floor and no dots. Pitch 0.5 to 1.5
// spans the height: 1.0 to 1.5 runs the dots from 127 up to 252.
TEST_F(engine_sound_tool_test, bars_follow_the_volume_and_dots_the_pitch)
{
    struct case_t {
        float volume, min_frequency, max_frequency;
        int32_t bar_height;  // inside the band away from its fades
        int32_t first_dot, last_dot;  // -1: no dots
    };
    const case_t cases[] = {
        {1.0f, 1.0f, 1.5f, 252, 127, 252},
        {0.0f, 1.0f, 1.5f, 2, -1, -1},
        {0.5f, 0.5f, 0.5f, 127, 2, 2},
        // Typed beyond the scale, the shapes stay inside the strip.
        {3.0f, 2.5f, 2.5f, 252, 252, 252},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.volume);
        sound_engine_data_u band;
        band.min_rpm = 1000.0f;
        band.max_rpm = 2000.0f;
        band.volume = c.volume;
        band.min_frequency = c.min_frequency;
        band.max_frequency = c.max_frequency;
        band.reset_fades();
        const std::string text = engine_sound_hdl_u::curve_markup(band, 840.0f, "8000FFFF", "FF00FFFF");
        EXPECT_EQ(text.rfind("<color value=8000FFFF>", 0), 0u);
        EXPECT_NE(text.find("<color value=FF00FFFF>"), std::string::npos);
        const std::vector<shape_t> bars = shapes(text, false);
        // 0 to 4200 rpm in steps of 10, one bar each.
        ASSERT_EQ(bars.size(), 421u);
        EXPECT_EQ(bars[420].x, 840);
        for (const shape_t& bar : bars) {
            const bool inside = bar.x >= 200 && bar.x <= 400;
            EXPECT_EQ(bar.height, inside ? c.bar_height : 2) << bar.x;
            EXPECT_EQ(bar.vshift + bar.height, 252) << bar.x;
        }
        const std::vector<shape_t> dots = shapes(text, true);
        if (c.first_dot < 0) {
            EXPECT_TRUE(dots.empty());
            continue;
        }
        ASSERT_FALSE(dots.empty());
        EXPECT_EQ(dots.front().x, 200);
        EXPECT_EQ(252 - dots.front().vshift, c.first_dot);
        EXPECT_EQ(252 - dots.back().vshift, c.last_dot);
        for (size_t i = 1; i < dots.size(); ++i)
            EXPECT_GE(dots[i - 1].vshift, dots[i].vshift);
    }
}

// A view too narrow for one bar (or a broken width) draws nothing rather
// than walking the rpm forever.
TEST_F(engine_sound_tool_test, a_width_without_room_for_a_bar_draws_nothing)
{
    sound_engine_data_u band;
    band.max_rpm = 4200.0f;
    band.reset_fades();
    for (float width : {0.0f, 1.0f, -840.0f, std::nanf(""), INFINITY})
        EXPECT_EQ(engine_sound_hdl_u::curve_markup(band, width, "8000FFFF", "FF00FFFF"), "") << width;
    EXPECT_EQ(shapes(engine_sound_hdl_u::curve_markup(band, 2.0f, "8000FFFF", "FF00FFFF"), false).size(), 2u);
}

// Shown over a drive, every band's view gets its curve in its colours and
// the line stands at the engine speed on the same scale.
TEST_F(engine_sound_tool_test, the_window_draws_the_drive_bands_and_the_engine_speed)
{
    start_drive(2100.0f);
    engine_sound_hdl_u* tool = open_tool();
    ASSERT_NE(tool, nullptr);
    const char* colors[] = {"8000FFFF", "80FF0000", "8000FF00", "800000FF"};
    for (int i = 0; i < 4; ++i) {
        const std::string text = text_of(screen_.get(), engine_sound_hdl_u::band_views[i]);
        EXPECT_EQ(text.rfind(std::string("<color value=") + colors[i] + ">", 0), 0u) << i;
        EXPECT_EQ(shapes(text, false).size(), 421u) << i;
    }
    tool->update();
    // Half of 4200 rpm across the 840-unit strip.
    EXPECT_EQ(text_of(screen_.get(), engine_sound_hdl_u::rpm_view),
              "<offset hshift=420><img src=/material/ui/white.mat width=2 height=252><ret>");
    EXPECT_EQ(tool->drawn_sound_group.get(), set_.get());
    // A new sound set (the truck changed) is drawn at the next update.
    owner_ptr_t<sound_group_data_u> other;
    other.move_assign(create_default_unit<sound_group_data_u>());
    static_cast<game_ctrl_u*>(game_->active_controller.get())->actor->sound_set.assign(other.get());
    tool->update();
    EXPECT_EQ(tool->drawn_sound_group.get(), other.get());
    EXPECT_EQ(text_of(screen_.get(), 100), "");
}

// Held down, Left Alt + D opens the data window at once and then not
// before 101 further updates: the 102nd opens it again.
TEST_F(engine_sound_tool_test, the_shortcut_opens_the_data_window_once_every_102_updates)
{
    start_drive();
    engine_sound_hdl_u* tool = open_tool();
    ASSERT_NE(tool, nullptr);
    ASSERT_TRUE(tool->data_window);
    tool->update();
    EXPECT_FALSE(ui::window_shown(tool->data_window.get()));
    hold("lalt", true);
    tool->update();
    EXPECT_FALSE(ui::window_shown(tool->data_window.get())) << "D is not held";
    hold("d", true);
    std::vector<int> openings;
    for (int update = 1; update <= 250; ++update) {
        tool->update();
        if (ui::window_shown(tool->data_window.get())) {
            openings.push_back(update);
            EXPECT_EQ(data_of(*tool)->tuner.get(), tool);
            ui::hide_window(tool->data_window.get());
        }
    }
    EXPECT_EQ(openings, (std::vector<int>{1, 103, 205}));
    // The close button hides it and lets go of the tuner.
    tool->update();
    hold("d", false);
    data_window_delay = 0.0f;
    hold("d", true);
    tool->update();
    ASSERT_TRUE(ui::window_shown(tool->data_window.get()));
    EXPECT_FALSE(click(tool->data_window.get(), engine_sound_data_hdl_u::close_button));
    EXPECT_FALSE(ui::window_shown(tool->data_window.get()));
    EXPECT_EQ(data_of(*tool)->tuner.get(), nullptr);
}

// A band chosen fills the lines with its numbers; typing into a line
// stores the number in that band and redraws the curves. Before a band is
// chosen, and while the text is no number yet, the band keeps its value.
TEST_F(engine_sound_tool_test, typed_numbers_change_the_chosen_band_live)
{
    start_drive();
    engine_sound_hdl_u* tool = open_tool();
    ASSERT_NE(tool, nullptr);
    ui::window_u* data = tool->data_window.get();
    ASSERT_NE(data, nullptr);
    data_of(*tool)->tuner.assign(tool);
    ui::show_window(data);
    ASSERT_TRUE(ui::window_shown(data));

    type(data, 110, "900");
    EXPECT_EQ(set_.get()->low_freq->min_rpm, 1200.0f) << "no band chosen yet";
    EXPECT_EQ(set_.get()->idle->min_rpm, 600.0f);

    EXPECT_FALSE(click(data, 210));
    EXPECT_EQ(data_of(*tool)->selected_band, 1);
    const auto line = [&](uint32_t id) {
        return dynamic_cast<ui::inputline_u*>(data->find_view_by_id(id, false))->get_text();
    };
    EXPECT_EQ(line(110), "1200");
    EXPECT_EQ(line(120), "2000");
    EXPECT_EQ(line(130), "1");
    EXPECT_EQ(line(150), "1");

    const std::string low_before = text_of(screen_.get(), 110);
    const std::string idle_before = text_of(screen_.get(), 100);
    type(data, 110, "900");
    EXPECT_EQ(set_.get()->low_freq->min_rpm, 900.0f);
    EXPECT_EQ(set_.get()->low_freq->band_width, 1100.0f);
    // Idle (600-1400) now fades out from 900, where low_freq begins.
    EXPECT_EQ(set_.get()->idle->fade_out_start, 900.0f);
    EXPECT_EQ(set_.get()->low_freq->fade_in_width, set_.get()->low_freq->fade_in_end - 900.0f);
    EXPECT_NE(text_of(screen_.get(), 110), low_before);
    EXPECT_NE(text_of(screen_.get(), 100), idle_before);

    struct typed_t {
        const char* text;
        float volume;
    };
    const typed_t typing[] = {{"0.5", 0.5f}, {"", 0.5f}, {"-", 0.5f}, {".", 0.5f}, {"abc", 0.5f},
                              {"nan", 0.5f}, {"1e99", 0.5f}, {".7", 0.7f}, {"0.25x", 0.25f}};
    for (const typed_t& t : typing) {
        type(data, 150, t.text);
        EXPECT_EQ(set_.get()->low_freq->volume, t.volume) << '"' << t.text << '"';
    }
    EXPECT_EQ(set_.get()->idle->volume, 1.0f);
}

// The export writes the four bands as unit text into the home; a home
// that cannot take the file logs the error and writes nothing.
TEST_F(engine_sound_tool_test, the_export_writes_the_four_bands_or_says_why_not)
{
    start_drive();
    engine_sound_hdl_u* tool = open_tool();
    ASSERT_NE(tool, nullptr);
    ui::window_u* data = tool->data_window.get();
    ASSERT_NE(data, nullptr);
    set_.get()->mid_freq->volume = 0.75f;

    EXPECT_FALSE(click(data, engine_sound_data_hdl_u::export_button));
    const std::filesystem::path file = std::filesystem::path(folder_.path()) / "sound_data_export.kul";
    std::ifstream in(file);
    ASSERT_TRUE(in.good());
    std::stringstream read;
    read << in.rdbuf();
    const std::string text = read.str();
    size_t blocks = 0;
    for (size_t at = text.find("sound_engine_data"); at != std::string::npos;
         at = text.find("sound_engine_data", at + 1))
        ++blocks;
    EXPECT_EQ(blocks, 4u) << text;
    // Floats are written as their bits where a decimal would round.
    EXPECT_NE(text.find("volume: &3f400000"), std::string::npos) << text;
    EXPECT_NE(text.find("2400"), std::string::npos) << text;

    in.close();
    std::filesystem::remove(file);
    // A folder in the file's place: the file cannot be made.
    std::filesystem::create_directory(file);
    EXPECT_FALSE(data_of(*tool)->export_bands());
    EXPECT_TRUE(log_.has("Unable to create the save file (/home/sound_data_export.kul) ...", LOG_ERROR));
    EXPECT_TRUE(std::filesystem::is_directory(file));
}

// Outside a drive there is no truck: the window, its updates, the band
// buttons, the lines and the export leave everything as it was.
TEST_F(engine_sound_tool_test, outside_a_drive_the_tool_does_nothing)
{
    engine_sound_hdl_u* tool = open_tool();
    ASSERT_NE(tool, nullptr);
    hold("lalt", true);
    hold("d", true);
    for (int i = 0; i < 3; ++i)
        tool->update();
    EXPECT_EQ(text_of(screen_.get(), 100), "");
    EXPECT_EQ(text_of(screen_.get(), engine_sound_hdl_u::rpm_view), "");
    ui::window_u* data = tool->data_window.get();
    ASSERT_NE(data, nullptr);
    EXPECT_FALSE(ui::window_shown(data));
    EXPECT_FALSE(click(data, 200));
    type(data, 110, "900");
    EXPECT_FALSE(data_of(*tool)->export_bands());
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(folder_.path()) / "sound_data_export.kul"));
    EXPECT_EQ(set_.get()->idle->min_rpm, 600.0f);
}

}  // namespace
}  // namespace zarel
