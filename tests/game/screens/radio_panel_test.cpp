// The radio panel over its sample script, in a drive whose radio lists two
// empty Ogg files of the test home's "/home/music" and the two stations of
// its "/home/live_streams.kul": the rows by name, the current entry's row,
// play, previous and next round the list, mute and the volume, the playing
// entry followed by the selection, and the drive given back on hiding.
#include "game/screens/radio_hdl.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game/management/game_ctrl.h"
#include "media/live_stream_def.h"
#include "media/radio.h"
#include "sound/sound_system.h"
#include "support/menu_screens_fixture.h"
#include "system/cvar.h"
#include "ui/list.h"
#include "ui/slider.h"
#include "ui/text_common.h"

namespace zarel {
namespace {

constexpr uint16_t radio_panel_test_esc = 1;
const char* const radio_panel_entries[] = {"/home/music/a.ogg", "/home/music/b.ogg",
                                           "http://127.0.0.1:9/one|Station One", "http://127.0.0.1:9/two| Two FM"};

// Opens at once and plays until paused: what a running station looks like.
class radio_panel_player_t : public media::media_player_t {
public:
    bool open_file(const char*, std::string&) override { return true; }
    bool open_url(const char*, std::string&) override { return true; }
    media::media_open_t poll_open(std::string&) override { return media::media_open_t::ready; }
    bool run() override { return running = true; }
    bool pause() override { return !(running = false); }
    bool is_running() const override { return running; }
    media::media_completion_t poll_completion() override { return media::media_completion_t::none; }
    void set_volume(int32_t) override {}
    std::string chain() const override { return "test"; }
    uint64_t frames_delivered() const override { return 0; }
    bool running = false;
};

std::unique_ptr<media::media_player_t> make_radio_panel_player(dsound::sound_t*, std::chrono::milliseconds)
{
    return std::make_unique<radio_panel_player_t>();
}

class radio_panel_test : public test::menu_screens_fixture {
protected:
    radio_panel_test() : menu_screens_fixture({&radio_hdl_u::descriptor, &live_stream_def_u::descriptor}) {}
    void SetUp() override
    {
        menu_screens_fixture::SetUp();
        if (!find_cvar("s_music_enabled")) {
            sound_register_cvars(1);
            registered_sound_cvars_ = true;
        }
        owner_ptr_ret_t<game_ctrl_u> made = create_default_unit<game_ctrl_u>();
        drive_ = made.get();
        game_->active_controller.move_assign(std::move(made));
        drive_->process = game_;
        radio_ = drive_->radio.get();
        ASSERT_NE(radio_, nullptr);
        radio_->player_factory = &make_radio_panel_player;
    }
    void TearDown() override
    {
        game_->active_controller.reset();
        if (registered_sound_cvars_)
            sound_register_cvars(2);
        menu_screens_fixture::TearDown();
    }
    // The two Ogg files and the two stations of the test home.
    void put_entries()
    {
        folder_.put("music/a.ogg", "");
        folder_.put("music/b.ogg", "");
        folder_.put("live_streams.kul", "KulNunit {\nlive_stream_def : .mine {\n"
                                        " stream_data[]: \"http://127.0.0.1:9/one|Station One\"\n"
                                        " stream_data[]: \"http://127.0.0.1:9/two| Two FM\"\n}\n}\n");
    }
    // Shown as the HUD shows it, over a drive paused by the HUD.
    radio_hdl_u* show_panel()
    {
        for (int32_t& counter : game_->pause_counts)
            counter = 1;
        if (!panel_)
            panel_ = load_screen<radio_hdl_u>("/ui/radio.kul", "radio", "hud", 0);
        if (panel_)
            ui::show_window(screen_.get(), 0);
        return panel_;
    }
    ui::list_u* list() const
    {
        return dynamic_cast<ui::list_u*>(screen_->find_view_by_id(radio_hdl_u::station_list, false));
    }
    std::vector<std::string> row_texts(bool second) const
    {
        std::vector<std::string> texts;
        for (int32_t row = 0; row < list()->row_count(); ++row) {
            ui::list_item_t item;
            item.mask = ui::LIST_FIELD_TEXT | ui::LIST_FIELD_SECOND_TEXT;
            list()->get_item(row, item);
            texts.push_back(second ? item.row.second_text : item.row.text);
        }
        return texts;
    }
    std::string now_playing() const
    {
        auto* view = dynamic_cast<ui::text_common_u*>(screen_->find_view_by_id(radio_hdl_u::now_playing_view, false));
        return view ? view->get_value() : "(none)";
    }
    bool view_visible(uint32_t id) const { return screen_->find_view_by_id(id, false)->visible; }
    int32_t slider_position() const
    {
        return dynamic_cast<ui::slider_u*>(screen_->find_view_by_id(radio_hdl_u::volume_slider, false))->get_value();
    }
    static void set_music(const char* enabled, const char* volume)
    {
        cvar_set_value(find_cvar("s_music_enabled"), enabled);
        cvar_set_value(find_cvar("s_music_volume"), volume);
    }
    static int32_t music_enabled() { return cvar_get_int(find_cvar("s_music_enabled")); }

    game_ctrl_u* drive_ = nullptr;
    radio_u* radio_ = nullptr;
    radio_hdl_u* panel_ = nullptr;
    bool registered_sound_cvars_ = false;
};

// Rows by display name (a station's leading blank kept) with the entry as
// second text, the current entry's row selected and named; with nothing to
// play the notice shows and play, previous and next start nothing.
TEST_F(radio_panel_test, lists_the_entries_by_name_and_shows_the_notice_only_without_any)
{
    struct case_t {
        bool entries;
        const char* current;
        std::vector<std::string> names;
        int32_t selected;
    };
    const case_t cases[] = {
        {false, "", {}, -1},
        {true, radio_panel_entries[3], {"a.ogg", "b.ogg", "Station One", " Two FM"}, 3},
        {true, radio_panel_entries[1], {"a.ogg", "b.ogg", "Station One", " Two FM"}, 1},
    };
    for (const case_t& c : cases) {
        if (c.entries)
            put_entries();
        radio_->current_entry = c.current;
        ASSERT_NE(show_panel(), nullptr);
        EXPECT_EQ(row_texts(false), c.names) << c.current;
        if (c.entries)
            EXPECT_EQ(row_texts(true), std::vector<std::string>(std::begin(radio_panel_entries),
                                                                std::end(radio_panel_entries)));
        EXPECT_EQ(list()->selected_row, c.selected) << c.current;
        EXPECT_EQ(now_playing(), radio_entry_display_name(c.current)) << c.current;
        EXPECT_EQ(view_visible(radio_hdl_u::empty_notice), !c.entries) << c.current;
        if (!c.entries) {
            for (uint32_t button : {radio_hdl_u::play_button, radio_hdl_u::previous_button, radio_hdl_u::next_button})
                EXPECT_TRUE(click(screen_.get(), button));
            EXPECT_EQ(radio_->current_entry, "");
        }
        ui::hide_window(screen_.get());
    }
}

// Next and previous go round the list from the selected row, row 0 without
// a selection, and leave the selection to follow what plays; play takes
// the selected row, nothing without one; with music off none of them plays.
TEST_F(radio_panel_test, play_previous_and_next_go_round_the_list_and_nothing_plays_while_muted)
{
    put_entries();
    ASSERT_NE(show_panel(), nullptr);
    struct case_t {
        int32_t selected;
        uint32_t button;
        const char* music_enabled;
        const char* played;  // null: nothing
    };
    const case_t cases[] = {
        {3, radio_hdl_u::next_button, "1", radio_panel_entries[0]},
        {0, radio_hdl_u::previous_button, "1", radio_panel_entries[3]},
        {1, radio_hdl_u::next_button, "1", radio_panel_entries[2]},
        {-1, radio_hdl_u::next_button, "1", radio_panel_entries[0]},
        {-1, radio_hdl_u::previous_button, "1", radio_panel_entries[0]},
        {2, radio_hdl_u::play_button, "1", radio_panel_entries[2]},
        {-1, radio_hdl_u::play_button, "1", nullptr},
        {2, radio_hdl_u::play_button, "0", nullptr},
        {2, radio_hdl_u::next_button, "0", nullptr},
    };
    for (const case_t& c : cases) {
        radio_->stop();
        set_music(c.music_enabled, "0.5");
        list()->select_item(c.selected, false);
        EXPECT_TRUE(click(screen_.get(), c.button));
        EXPECT_EQ(radio_->current_entry, c.played ? c.played : "") << c.selected << " " << c.button;
        EXPECT_EQ(list()->selected_row, c.selected) << c.selected << " " << c.button;
    }
    // A double click on a row plays it and is left to the list.
    list()->select_item(1, false);
    const ui::list_message_t row{"b.ogg", radio_panel_entries[1], 0, 1};
    set_music("1", "0.5");
    EXPECT_FALSE(panel_->on_event(list(), ui::UI_MSG_LIST_DOUBLE_CLICK, &row));
    EXPECT_EQ(radio_->current_entry, radio_panel_entries[1]);
}

// Once the radio plays another entry (a station, or a file by its path),
// the next frame names it and selects the row holding that entry.
TEST_F(radio_panel_test, the_selection_follows_the_playing_entry)
{
    put_entries();
    folder_.put("music/c.mp3", "");
    ASSERT_NE(show_panel(), nullptr);
    set_music("1", "0.5");
    struct case_t {
        const char* entry;
        const char* name;
        int32_t row;
    };
    const case_t cases[] = {
        {"http://127.0.0.1:9/two| Two FM", " Two FM", 4},
        {"/home/music/c.mp3", "c.mp3", 2},
        {"http://127.0.0.1:9/one|Station One", "Station One", 3},
    };
    for (const case_t& c : cases) {
        list()->select_item(0, false);
        radio_->play(c.entry);
        ASSERT_TRUE(radio_->is_playing()) << c.entry;
        panel_->step(0.01f);
        EXPECT_EQ(now_playing(), c.name);
        EXPECT_EQ(list()->selected_row, c.row) << c.entry;
    }
}

// Mute switches music off and pauses the radio; the slider then reads 0.
// Raising the volume un-mutes; the volume is written as a fraction.
TEST_F(radio_panel_test, mute_and_volume_follow_each_other)
{
    put_entries();
    set_music("1", "0.8");
    ASSERT_NE(show_panel(), nullptr);
    EXPECT_EQ(slider_position(), 80);
    EXPECT_FALSE(checked(screen_.get(), radio_hdl_u::mute_toggle));
    radio_->play(radio_panel_entries[2]);

    EXPECT_TRUE(click(screen_.get(), radio_hdl_u::mute_toggle));
    EXPECT_EQ(music_enabled(), 0);
    EXPECT_TRUE(radio_->paused);
    EXPECT_EQ(slider_position(), 0);
    EXPECT_TRUE(checked(screen_.get(), radio_hdl_u::mute_toggle));

    auto* slider = dynamic_cast<ui::slider_u*>(screen_->find_view_by_id(radio_hdl_u::volume_slider, false));
    const int32_t position = 40;
    EXPECT_TRUE(panel_->on_event(slider, ui::UI_MSG_CLICKED, &position));
    EXPECT_EQ(music_enabled(), 1);
    EXPECT_FLOAT_EQ(cvar_get_float(find_cvar("s_music_volume")), 0.4f);
    EXPECT_FALSE(checked(screen_.get(), radio_hdl_u::mute_toggle));
    EXPECT_EQ(slider_position(), 40);

    // Down to 0 leaves music on: only the toggle mutes.
    const int32_t silent = 0;
    EXPECT_TRUE(panel_->on_event(slider, ui::UI_MSG_CLICKED, &silent));
    EXPECT_EQ(music_enabled(), 1);
}

// Back (after its press) and ESC hide the panel at once and lower the
// four pause counts the HUD raised.
TEST_F(radio_panel_test, back_and_esc_hide_the_panel_and_resume_the_drive)
{
    for (const bool by_key : {false, true}) {
        ASSERT_NE(show_panel(), nullptr);
        if (by_key) {
            EXPECT_TRUE(key(screen_.get(), radio_panel_test_esc));
        } else {
            EXPECT_TRUE(click(screen_.get(), radio_hdl_u::back_button));
            EXPECT_TRUE(ui::window_shown(screen_.get()));
            frames(*panel_, 0.3f);
        }
        EXPECT_FALSE(ui::window_shown(screen_.get())) << by_key;
        for (const int32_t counter : game_->pause_counts)
            EXPECT_EQ(counter, 0) << by_key;
    }
}

}  // namespace
}  // namespace zarel
