// The audio and gameplay pages over their sample scripts, in a drive whose
// radio plays a station through a media player that records its volume.
#include "game/screens/audio_hdl.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "game/management/game_ctrl.h"
#include "media/radio.h"
#include "sound/ds8_device.h"
#include "sound/sound_system.h"
#include "support/menu_screens_fixture.h"
#include "system/cvar.h"
#include "ui/droplist.h"
#include "ui/list.h"
#include "ui/localizer.h"
#include "ui/slider.h"

namespace zarel {
namespace {

// One string holds the address and the title, parted by the bar; the radio test passes it whole to
// play and later compares it whole with current_entry.
constexpr const char* option_station = "http://127.0.0.1:9/one|Station One";

// Opening succeeds at once and the first poll reports ready, so no sound or network is needed.
// Only the running flag and the volume change, and the tests read both directly.
class option_radio_player_t : public media::media_player_t {
public:
    bool open_file(const char*, std::string&) override { return true; }
    bool open_url(const char*, std::string&) override { return true; }
    media::media_open_t poll_open(std::string&) override { return media::media_open_t::ready; }
    bool run() override { return running = true; }
    // The inner assignment yields false, so its negation reports success, as run does with true.
    bool pause() override { return !(running = false); }
    bool is_running() const override { return running; }
    // The station never ends by itself, so running changes only through run and pause.
    media::media_completion_t poll_completion() override { return media::media_completion_t::none; }
    void set_volume(int32_t value) override { volume = value; }
    std::string chain() const override { return "test"; }
    uint64_t frames_delivered() const override { return 0; }
    bool running = false;
    // DirectSound volumes run from -10000 to 0, so the starting 1 cannot pass for a volume that
    // was set.
    int32_t volume = 1;
};

// A plain function whose address SetUp stores as the radio's player factory; the fake needs
// neither argument.
std::unique_ptr<media::media_player_t> make_option_radio_player(dsound::sound_t*, std::chrono::milliseconds)
{
    return std::make_unique<option_radio_player_t>();
}

class audio_gameplay_options_test : public test::menu_screens_fixture {
protected:
    audio_gameplay_options_test()
        : menu_screens_fixture({&options_base_hdl_u::descriptor, &settings_page_hdl_u::descriptor,
                                &audio_hdl_u::descriptor, &gameplay_hdl_u::descriptor})
    {
    }
    void SetUp() override
    {
        menu_screens_fixture::SetUp();
        // The sound settings are registered only when absent, and the flag makes TearDown
        // unregister them only if this SetUp added them.
        if (!find_cvar("s_music_enabled")) {
            sound_register_cvars(1);
            registered_sound_cvars_ = true;
        }
        owner_ptr_ret_t<game_ctrl_u> made = create_default_unit<game_ctrl_u>();
        // The raw pointer is taken before the move below hands ownership to the game.
        drive_ = made.get();
        game_->active_controller.move_assign(std::move(made));
        drive_->process = game_;
        game_->game_mode = GAME_MODE_drive;
        // The factory is replaced before any test calls play, so the radio builds the recording
        // player.
        drive_->radio->player_factory = &make_option_radio_player;
    }
    void TearDown() override
    {
        // The controller goes first, while the sound settings and the fixture's game still exist;
        // drive_ must not be used after this.
        game_->active_controller.reset();
        if (registered_sound_cvars_)
            sound_register_cvars(2);
        menu_screens_fixture::TearDown();
    }
    // A failed ASSERT here leaves only this helper, not the calling test, which runs on with the
    // failure recorded.
    static void set(const char* name, const char* value) { ASSERT_TRUE(cvar_set_value(find_cvar(name), value)) << name; }
    static std::string value(const char* name) { return cvar_value_string(find_cvar(name)); }
    // Returns null when the script does not load, and then shows nothing; callers assert on the
    // result before touching the page's views.
    template <typename T>
    T* show_page(const char* path, const char* window_class)
    {
        T* page = load_screen<T>(path, "option_page", window_class, 0);
        if (page)
            ui::show_window(screen_.get(), 0);
        return page;
    }
    // Moves the slider, then hands the handler the click message itself, with a pointer to the new
    // position as its data.
    void slide(uint32_t id, int32_t position)
    {
        auto* slider = dynamic_cast<ui::slider_u*>(screen_->find_view_by_id(id, false));
        ASSERT_NE(slider, nullptr);
        slider->set_position(position, false);
        screen_->handler()->on_event(slider, ui::UI_MSG_CLICKED, &position);
    }
    void toggle(uint32_t id, bool on)
    {
        auto* button = dynamic_cast<ui::button_u*>(screen_->find_view_by_id(id, false));
        ASSERT_NE(button, nullptr);
        // The new state is stored first because the message below carries a pointer to this very
        // field.
        button->checked = on;
        screen_->handler()->on_event(button, ui::UI_MSG_CLICKED, &button->checked);
    }
    // The id must name a slider on the loaded page, as the cast's result is used unchecked.
    int32_t slider_at(uint32_t id) const
    {
        return dynamic_cast<ui::slider_u*>(screen_->find_view_by_id(id, false))->get_value();
    }
    // The static cast holds because the factory set in SetUp makes only this type; a null player
    // stays null.
    option_radio_player_t* player() const { return static_cast<option_radio_player_t*>(drive_->radio->player.get()); }
    std::string config() const { return test::read_text_file(folder_.path() + "/config.cfg"); }
    // Reads the settings of profile 7, the id that the storing test makes active.
    std::string profile_config() const
    {
        // "/home/..." of the profile's file lies in the test home.
        return test::read_text_file(folder_.path() + profile_manager_t::config_path_of(7).substr(5));
    }

    // Not owned: the game's active_controller holds the object from SetUp until TearDown resets
    // it.
    game_ctrl_u* drive_ = nullptr;
    bool registered_sound_cvars_ = false;
};

// The page shows the sound settings; the music volume reaches the playing
// radio at once, and switching music off and on again pauses the station
// and resumes the same one.
TEST_F(audio_gameplay_options_test, audio_settings_reach_the_radio_at_once)
{
    set("s_music_volume", "0.5");
    set("s_sfx_volume", "0.29");
    set("s_reverse_stereo", "1");
    // The settings are written before the page is shown, since the checks below expect it to pick
    // them up: 0.5 puts the slider at 50.
    auto* page = show_page<audio_hdl_u>("/ui/options/audio.kul", "audio");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(slider_at(audio_hdl_u::music_volume_slider), 50);
    EXPECT_EQ(slider_at(audio_hdl_u::sfx_volume_slider), 28);  // truncated, as 0.29 x 100 reads
    EXPECT_TRUE(checked(screen_.get(), audio_hdl_u::reverse_stereo_toggle));
    EXPECT_TRUE(checked(screen_.get(), audio_hdl_u::music_toggle));
    // A toggle says which state it is in: "Off" unchecked, "On" checked.
    const auto* reverse = dynamic_cast<ui::button_u*>(screen_->find_view_by_id(audio_hdl_u::reverse_stereo_toggle, false));
    ASSERT_NE(reverse, nullptr);
    for (int32_t look : {0, 1, 4})
        EXPECT_NE(std::string(reverse->look_text(look).c_str()).find("@@ui_off@@"), std::string::npos) << look;
    for (int32_t look : {2, 3})
        EXPECT_NE(std::string(reverse->look_text(look).c_str()).find("@@ui_on@@"), std::string::npos) << look;

    drive_->radio->play(option_station);
    ASSERT_NE(player(), nullptr);
    // Position 75 is stored as 0.75, and the player must receive that gain converted to a
    // DirectSound volume.
    slide(audio_hdl_u::music_volume_slider, 75);
    EXPECT_EQ(value("s_music_volume"), "0.75");
    EXPECT_EQ(player()->volume, ds8_volume_from_gain(0.75f));

    toggle(audio_hdl_u::music_toggle, false);
    EXPECT_EQ(value("s_music_enabled"), "0");
    EXPECT_TRUE(drive_->radio->paused);
    // The same player is still there after switching off, only paused; a dropped one would fail
    // here.
    EXPECT_FALSE(player()->running);
    toggle(audio_hdl_u::music_toggle, true);
    EXPECT_EQ(value("s_music_enabled"), "1");
    EXPECT_FALSE(drive_->radio->paused);
    EXPECT_TRUE(player()->running);
    EXPECT_EQ(drive_->radio->current_entry, option_station);

    toggle(audio_hdl_u::sfx_toggle, false);
    // The slider still writes its setting while the effects are off: 40 becomes 0.4. Both values
    // now differ from what the defaults must restore.
    slide(audio_hdl_u::sfx_volume_slider, 40);
    EXPECT_EQ(value("s_sfx_enabled"), "0");
    EXPECT_EQ(value("s_sfx_volume"), "0.4");
    click(screen_.get(), audio_hdl_u::defaults_button);
    // Each setting is compared with its own registered default text, so this loop holds even if a
    // default changes; the slider check below does fix the music default, at 80.
    for (const char* name : {"s_music_enabled", "s_sfx_enabled", "s_reverse_stereo", "s_sfx_volume", "s_music_volume"})
        EXPECT_STREQ(cvar_value_string(find_cvar(name)), find_cvar(name)->default_text) << name;
    EXPECT_EQ(slider_at(audio_hdl_u::music_volume_slider), 80);
    EXPECT_EQ(player()->volume, ds8_volume_from_gain(0.75f));  // the radio is left as it was
}

// The transmission list, the toggles, the defaults; a "g_atrans" outside
// the rows chooses none.
TEST_F(audio_gameplay_options_test, gameplay_settings_and_a_transmission_outside_the_rows)
{
    set("g_atrans", "5");
    set("g_mirrors", "0");
    auto* page = show_page<gameplay_hdl_u>("/ui/options/gameplay.kul", "gameplay");
    ASSERT_NE(page, nullptr);
    auto* drop = dynamic_cast<ui::droplist_u*>(screen_->find_view_by_id(gameplay_hdl_u::transmission_list, false));
    ASSERT_NE(drop, nullptr);
    EXPECT_EQ(drop->linked_list()->row_count(), 2);
    // The value 5 has no row among the two, and -1 stands for no selection.
    EXPECT_EQ(drop->linked_list()->selected_row, -1);
    EXPECT_FALSE(checked(screen_.get(), gameplay_hdl_u::mirrors_toggle));
    EXPECT_TRUE(checked(screen_.get(), gameplay_hdl_u::reverse_beep_toggle));

    // The row index is the stored value: row 0 writes "0", and the default "1" later selects row
    // 1.
    ASSERT_TRUE(drop->linked_list()->select_item(0, true));
    EXPECT_EQ(value("g_atrans"), "0");
    toggle(gameplay_hdl_u::reverse_beep_toggle, false);
    EXPECT_EQ(value("g_rev_beep"), "0");
    toggle(gameplay_hdl_u::mirrors_toggle, true);
    EXPECT_EQ(value("g_mirrors"), "1");
    click(screen_.get(), gameplay_hdl_u::defaults_button);
    EXPECT_EQ(value("g_atrans"), "1");
    EXPECT_EQ(value("g_rev_beep"), "1");
    EXPECT_EQ(drop->linked_list()->selected_row, 1);
    EXPECT_TRUE(checked(screen_.get(), gameplay_hdl_u::reverse_beep_toggle));
}

// The sample data holds the one language the tests pack: no language
// button.
TEST_F(audio_gameplay_options_test, one_language_hides_the_language_button)
{
    ASSERT_NE(show_page<gameplay_hdl_u>("/ui/options/gameplay.kul", "gameplay"), nullptr);
    // The expectation follows the number of language folders found, so the test also holds with
    // data for several languages.
    if (list_language_folders().size() <= 1)
        EXPECT_FALSE(screen_->find_view_by_id(gameplay_hdl_u::language_button, false)->visible);
    else
        EXPECT_TRUE(screen_->find_view_by_id(gameplay_hdl_u::language_button, false)->visible);
}

// Every hiding stores "/home/config.cfg" and the active profile's settings,
// changed or not.
TEST_F(audio_gameplay_options_test, every_hiding_stores_both_files)
{
    // The id must match the one in config_path_of(7) below, and the profile must be active before
    // a page hides.
    add_active_profile(7, "Kim");
    for (const auto& [path, window_class] :
         {std::pair{"/ui/options/audio.kul", "audio"}, std::pair{"/ui/options/gameplay.kul", "gameplay"}}) {
        // Both files are removed in each round, so what is found afterwards was written by this
        // hiding and not by the previous page's. Removing a file that does not exist is no error
        // for std::filesystem.
        std::filesystem::remove(folder_.path() + "/config.cfg");
        std::filesystem::remove(folder_.path() + profile_manager_t::config_path_of(7).substr(5));
        // The shared base type lets one loop load either page; the window class in the pair tells
        // them apart.
        ASSERT_NE(show_page<options_base_hdl_u>(path, window_class), nullptr);
        ui::hide_window(screen_.get());
        // Each file is recognised by a setting this test never touches, which shows that hiding
        // alone stores it.
        EXPECT_NE(config().find("s_device"), std::string::npos) << path;
        EXPECT_NE(profile_config().find("g_atrans"), std::string::npos) << path;
    }
}

}  // namespace
}  // namespace zarel
