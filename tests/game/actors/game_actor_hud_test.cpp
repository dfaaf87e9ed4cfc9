// The in-game HUD from small scripts in a temporary root: the message panel
// and its animation, the screens it opens over the frame's picture (and
// without one), the failure it keeps, the activations of the map's items,
// a script that lacks a view, and the picture filter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../unit_file_fixture.h"
#include "game/actors/game_actor_hud.h"
#include "game/screens/frame_picture_filter.h"
#include "input/input_manager.h"
#include "input/input_triggers.h"
#include "render/image_files.h"
#include "system/log.h"
#include "ufs/file.h"
#include "ufs/fs.h"
#include "ui/text_view.h"
#include "ui/ui_view.h"
#include "ui/window_manager.h"

namespace zarel {
namespace {

// Keeps the sounds it is asked for: the sound system's own would outlive
// the test's unit system.
struct sound_keeping_hud_t : game_actor_hud_u {
    // Each request is kept in order, repeats included, so a test can count them.
    void play_sound(const char* name) override { sounds.emplace_back(name); }
    std::vector<std::string> sounds;
};

// Writes one view as script text. The unit is named ".v" and its id, which is what a parent's
// my_children line must say; children holds such lines ready made, or nothing. The sides come as
// left, right, top, bottom, with top above bottom: 8, 328, 88, 8 is 320 wide and 80 high.
std::string view_line(const char* type, uint32_t id, const std::string& children, int l, int r, int t, int b)
{
    return std::string(type) + " : .v" + std::to_string(id) + " {\n id: " + std::to_string(id) +
           "\n coords_l: " + std::to_string(l) + "\n coords_r: " + std::to_string(r) +
           "\n coords_t: " + std::to_string(t) + "\n coords_b: " + std::to_string(b) + "\n" + children + "}\n";
}

// Each test writes its scripts into the temporary root, then calls loaded() for a HUD that has
// read them. The descriptors cover the script's view types and the gas station's display.
class game_actor_hud_test : public test::unit_file_fixture {
protected:
    game_actor_hud_test()
        : unit_file_fixture({&ui::view_u::descriptor, &ui::group_u::descriptor, &ui::window_u::descriptor,
                             &ui::text_u::descriptor, &gas_station_hud_u::descriptor})
    {
    }
    void SetUp() override
    {
        unit_file_fixture::SetUp();
        input_init();
        manager_ = std::make_unique<ui::window_manager_t>();
        // These two scripts are there for every test. There is none for the failed screen or the
        // debriefing, which the failure test relies on and the delivery test makes up for by
        // writing its own.
        put_units("/ui/pause_menu.kul", "ui::window : .w {\n}\n");
        // Both views fill the screen. The HUD shows view 10 when it has the frame's picture and
        // view 20 when it has none.
        put_units("/ui/pause_background.kul",
                  "ui::window : .w {\n my_children[]: .v10\n my_children[]: .v20\n}\n" +
                      view_line("ui::text", 10, "", 0, 1024, 768, 0) + view_line("ui::text", 20, "", 0, 1024, 768, 0));
    }
    void TearDown() override
    {
        // The HUD lets go of its windows first, their units are destroyed next, and the window
        // manager goes after them.
        hud_.reset();
        run_deferred_unit_destruction();
        manager_.reset();
        input_init();
        unit_file_fixture::TearDown();
    }

    // The HUD script with the message panel (its frame 705 at 8..328 x
    // 8..88 unless left out), the mirrors, view 402 and the map frame.
    void put_hud(bool with_panel_frame = true)
    {
        // The message panel is nested: 700 holds 710 and the frame 705, and 710 holds the text
        // 715. The views 400, 402, 600, 700 and 2000 hang side by side under 10, so hiding 10
        // takes the whole HUD away.
        std::string inside = " my_children[]: .v715\n";
        std::string panel = " my_children[]: .v710\n";
        if (with_panel_frame)
            panel += " my_children[]: .v705\n";
        std::string units = "ui::window : .w {\n my_children[]: .v10\n}\n" +
                            view_line("ui::group", 10, " my_children[]: .v400\n my_children[]: .v402\n"
                                                       " my_children[]: .v600\n my_children[]: .v700\n"
                                                       " my_children[]: .v2000\n",
                                      0, 1024, 768, 0) +
                            view_line("ui::group", 400, "", 0, 10, 10, 0) + view_line("ui::text", 402, "", 0, 10, 10, 0) +
                            view_line("ui::group", 600, "", 0, 10, 10, 0) + view_line("ui::group", 700, panel, 8, 328, 88, 8) +
                            view_line("ui::group", 710, inside, 8, 328, 88, 8) +
                            view_line("ui::text", 715, "", 16, 320, 84, 12) +
                            view_line("ui::group", 2000, "", 0, 10, 10, 0);
        // Added under the same condition as the child line above, so the script does not name a
        // unit it lacks.
        if (with_panel_frame)
            units += view_line("ui::text", 705, "", 8, 328, 88, 8);
        put_units("/ui/ghud.kul", units);
    }
    sound_keeping_hud_t& loaded(bool with_panel_frame = true)
    {
        // The script must be written before load_windows reads it. For the same reason a test that
        // needs a further screen puts its script before it calls this.
        put_hud(with_panel_frame);
        hud_ = std::make_unique<sound_keeping_hud_t>();
        hud_->load_windows(nullptr);
        return *hud_;
    }
    void put_picture()
    {
        // A grey picture of 4 x 4 pixels with three bytes each. Its contents do not matter to the
        // tests, just that the file has appeared.
        std::vector<uint8_t> pixels(4 * 4 * 3, 90);
        ASSERT_TRUE(ufs_write_replacing(game_actor_hud_u::preview_picture,
                                        [&](file_t& file) { return tga_write(&file, pixels.data(), 4, 4); }));
        // The texture and material are plain words. They are there so that the pause menu's test
        // can check that closing removes them along with the picture.
        folder_.put("home/preview.tobj", "texture object");
        folder_.put("home/preview.mat", "material");
    }
    // Marks the key as pressed without any device. The HUD looks at it in its next update, so a
    // press is followed by one.
    static void press(uint32_t impulse) { input_impulse(impulse).pressed = true; }
    // False for a window that was not loaded as well as for a hidden one.
    static bool shown(const owner_ptr_t<ui::window_u>& window) { return window && window->visible; }

    std::unique_ptr<ui::window_manager_t> manager_;
    std::unique_ptr<sound_keeping_hud_t> hud_;
};

TEST_F(game_actor_hud_test, the_same_message_twice_takes_one_line_and_one_sound)
{
    sound_keeping_hud_t& hud = loaded();
    // Drops whatever loading has asked for, so that the count below is the messages' alone.
    hud.sounds.clear();
    hud.show_message(-1, "@@a@@", 5.0f);
    hud.update(3.0f);
    hud.show_message(-1, "@@a@@", 5.0f);
    EXPECT_EQ(hud.line(4), "@@a@@");
    EXPECT_EQ(hud.line(5), "");
    EXPECT_EQ(hud.sounds.size(), 1u);
    // The second call restarted the time: 3 s later it is still there.
    hud.update(3.0f);
    EXPECT_EQ(hud.line(4), "@@a@@");
    // The restarted time has now run for 3 + 2.5 = 5.5 s of its 5, so the line is cleared. Counted
    // from the first call, the message would have gone at the check before.
    hud.update(2.5f);
    EXPECT_EQ(hud.line(4), "");
}

TEST_F(game_actor_hud_test, a_timed_message_covers_the_attach_hint_until_it_ends)
{
    sound_keeping_hud_t& hud = loaded();
    hud.show_attach_hint(true);
    const std::string hint = hud.panel_text();
    // Only the start is compared, as the rest depends on the key's hint.
    EXPECT_EQ(hint.find("@@ui_attach_load@@<br offset=30>"), 0u) << hint;
    hud.show_message(-1, "@@m@@", 1.0f);
    EXPECT_EQ(hud.panel_text(), "@@m@@");
    // The time runs out exactly at its end: 1 s of 1 s is enough. The hint was kept underneath and
    // comes back unchanged.
    hud.update(1.0f);
    EXPECT_EQ(hud.panel_text(), hint);
}

TEST_F(game_actor_hud_test, the_offset_marker_moves_a_single_line_only)
{
    sound_keeping_hud_t& hud = loaded();
    // A time of 0 keeps the line until its text is replaced.
    hud.show_message(0, "a<br $OFFSET$>b", 0.0f);
    EXPECT_EQ(hud.panel_text(), "a<br offset=30>b");
    // With a second line the marker is replaced by nothing, which leaves "<br >" in the first. The
    // lines are then joined by a white rule of 280 x 2 with a break on either side.
    hud.show_message(1, "c", 0.0f);
    EXPECT_EQ(hud.panel_text(), "a<br >b<br offset=10><img src=/material/ui/white.mat width=280 height=2>"
                                "<br offset=-8>c");
    // The panel's text goes to view 715 as it is.
    EXPECT_EQ(hud.view_value(715), hud.panel_text());
}

// The frame unfolds from the screen's corner on 3c^2 - 2c^3 in 0.2 s and
// folds back when the last line goes.
TEST_F(game_actor_hud_test, the_panel_opens_and_closes_in_a_fifth_of_a_second)
{
    sound_keeping_hud_t& hud = loaded();
    ui::view_u* frame = hud.hud_view(705);
    ASSERT_NE(frame, nullptr);
    hud.show_message(0, "@@m@@", 0.0f);
    // The state changes within show_message, before any update, while the inside of the panel
    // stays hidden until the frame has its full size.
    EXPECT_EQ(hud.panel_state, game_actor_hud_u::PANEL_opening);
    EXPECT_FALSE(hud.is_view_visible(710));
    struct step_t {
        float dt;
        ui::ui_rect_t rect;
    };
    // c = 0.25: s = 0.15625; c = 0.5: s = 0.5.
    for (const step_t& s : {step_t{0.05f, {1, 51, 13, 1}}, step_t{0.05f, {4, 164, 44, 4}}}) {
        // Each side is the full one times s, cut to a whole number. After 0.05 s of 0.2, 328 *
        // 0.15625 = 51.25 gives 51, 88 gives 13.75 and so 13, and 8 gives 1.25 and so 1. After 0.1
        // s it is half: 164, 44 and 4.
        hud.update(s.dt);
        EXPECT_EQ(frame->coords().left, s.rect.left);
        EXPECT_EQ(frame->coords().right, s.rect.right);
        EXPECT_EQ(frame->coords().top, s.rect.top);
        EXPECT_EQ(frame->coords().bottom, s.rect.bottom);
    }
    // The steps now add up to 0.2 s, so the frame has its script size and the text appears.
    hud.update(0.1f);
    EXPECT_EQ(hud.panel_state, game_actor_hud_u::PANEL_open);
    EXPECT_TRUE(hud.is_view_visible(710));
    EXPECT_EQ(frame->coords().right, 328.0f);

    // Empty text clears the line. It was the last one, so the panel starts to close at once.
    hud.show_message(0, "", 0.0f);
    EXPECT_EQ(hud.panel_state, game_actor_hud_u::PANEL_closing);
    // Half way through, the curve gives 0.5 in both directions, so the right side is at 164 again.
    hud.update(0.1f);
    EXPECT_EQ(frame->coords().right, 164.0f);
    hud.update(0.1f);
    EXPECT_EQ(hud.panel_state, game_actor_hud_u::PANEL_closed);
    // Once closed, the outer view 700 is hidden, and not just the text.
    EXPECT_FALSE(hud.is_view_visible(700));
}

TEST_F(game_actor_hud_test, the_first_failure_is_kept)
{
    sound_keeping_hud_t& hud = loaded();
    hud.set_fail_reason(FAIL_overturn);
    // A later reason must not replace the first, or the player would be told of a consequence
    // instead of the cause.
    hud.set_fail_reason(FAIL_no_fuel);
    EXPECT_EQ(hud.fail_reason, FAIL_overturn);
    EXPECT_EQ(hud.pending_screen, game_actor_hud_u::SCREEN_failed);
    EXPECT_STREQ(fail_reason_key(hud.fail_reason), "overturn");
    // Several reasons may share a key: the snow's is plain "got_stuck".
    EXPECT_STREQ(fail_reason_key(FAIL_got_stuck_snow), "got_stuck");
    EXPECT_STREQ(fail_reason_key(FAIL_none), "");
    // Without the failed screen's window the drive goes on: nothing waits.
    hud.update(0.01f);
    EXPECT_EQ(hud.pending_screen, game_actor_hud_u::SCREEN_none);
    EXPECT_TRUE(shown(hud.hud_window));
}

TEST_F(game_actor_hud_test, escape_opens_the_pause_menu_over_the_picture_and_again_closes_it)
{
    sound_keeping_hud_t& hud = loaded();
    ASSERT_TRUE(hud.pause_menu_window && hud.pause_background_window);
    press(107);
    // The first update takes the key and just notes the screen. It opens in a later update, once
    // the picture is there.
    hud.update(0.01f);
    EXPECT_EQ(hud.pending_screen, game_actor_hud_u::SCREEN_pause);
    hud.update(0.01f);
    EXPECT_FALSE(shown(hud.pause_menu_window)) << "no picture yet";
    put_picture();
    // One update after the file has appeared, the menu and its background replace the HUD's window
    // and the wait is over.
    hud.update(0.01f);
    EXPECT_EQ(hud.pending_screen, game_actor_hud_u::SCREEN_none);
    EXPECT_TRUE(shown(hud.pause_menu_window));
    EXPECT_TRUE(shown(hud.pause_background_window));
    EXPECT_FALSE(shown(hud.hud_window));
    EXPECT_FALSE(hud.opened_without_picture);
    EXPECT_TRUE(hud.pause_background_window->find_view_by_id(10, false)->visible);

    // The same key closes the menu. Its files must go as well: the HUD takes an existing picture
    // as its sign to open, so an old one would be shown at the next pause.
    press(107);
    hud.update(0.01f);
    hud.update(0.01f);
    EXPECT_FALSE(shown(hud.pause_background_window));
    EXPECT_FALSE(fs_file_exists(game_actor_hud_u::preview_picture));
    EXPECT_FALSE(fs_file_exists(game_actor_hud_u::preview_texture));
    EXPECT_FALSE(fs_file_exists(game_actor_hud_u::preview_material));
}

TEST_F(game_actor_hud_test, a_picture_that_never_comes_opens_the_menu_over_a_dim_background)
{
    sound_keeping_hud_t& hud = loaded();
    press(107);
    hud.update(0.01f);
    // 19 updates of 0.1 s make 1.9 s, still short of the limit.
    for (int frame = 0; frame < 19; ++frame)
        hud.update(0.1f);
    EXPECT_FALSE(shown(hud.pause_menu_window)) << "waits up to 2 s";
    // Two more steps bring the wait to 2.1 s, so the result does not hang on how the sum of tenths
    // rounds at 2 s.
    hud.update(0.1f);
    hud.update(0.1f);
    EXPECT_TRUE(shown(hud.pause_menu_window));
    EXPECT_TRUE(hud.opened_without_picture);
    // The background's views change places: the one for the picture is hidden, as there is nothing
    // to show in it.
    EXPECT_FALSE(hud.pause_background_window->find_view_by_id(10, false)->visible);
    EXPECT_TRUE(hud.pause_background_window->find_view_by_id(20, false)->visible);
}

// A delivery taken with the activate key opens the debriefing over the
// frame's picture when its script is there.
TEST_F(game_actor_hud_test, a_taken_delivery_opens_the_debriefing)
{
    // Written before loaded(), since the HUD makes its windows from the scripts it finds while
    // loading.
    put_units("/ui/debriefing.kul", "ui::window : .w {\n}\n");
    sound_keeping_hud_t& hud = loaded();
    ASSERT_TRUE(hud.debriefing_window);
    // Completing with no offer must do nothing, or a stray key would open the debriefing.
    hud.complete_activation();
    EXPECT_EQ(hud.pending_screen, game_actor_hud_u::SCREEN_none) << "no delivery was offered";
    hud.show_deliver_hint(true);
    EXPECT_EQ(hud.delivery_prompt(), hud_key_hint("@@ui_deliver@@", game_actor_hud_u::activate_impulse));
    // Taking the delivery withdraws the prompt, so it cannot be taken twice, and leaves the screen
    // waiting for its picture as the pause menu does.
    hud.complete_activation();
    EXPECT_TRUE(hud.delivery_prompt().empty());
    EXPECT_EQ(hud.pending_screen, game_actor_hud_u::SCREEN_debriefing);
    put_picture();
    hud.update(0.01f);
    EXPECT_TRUE(shown(hud.debriefing_window));
    EXPECT_TRUE(shown(hud.pause_background_window));
    EXPECT_EQ(hud.booked_deliveries, 0u);
}

// The parking place shows its hint and opens nothing, and an unknown type
// neither hides the HUD nor opens a window; the type is logged once.
TEST_F(game_actor_hud_test, activations_without_a_window_leave_the_drive_running)
{
    sound_keeping_hud_t& hud = loaded();
    // The parking place is a known type without a window; 7 stands for a type the HUD does not
    // know.
    for (const int32_t type : {int32_t(game_actor_hud_u::parking_activation), 7}) {
        hud.start_activation(type, nullptr);
        // Starting the same activation again must leave it as it is.
        hud.start_activation(type, nullptr);
        EXPECT_EQ(hud.activation_type, type);
        press(game_actor_hud_u::activate_impulse);
        hud.update(0.01f);
        // The longer second update gives a window that opens with a delay the time to show itself.
        hud.update(0.3f);
        EXPECT_FALSE(hud.activation_window) << type;
        EXPECT_TRUE(shown(hud.hud_window)) << type;
        // Ending resets the type to 0 and clears the hint's line, so the next round starts clean.
        hud.end_activation();
        EXPECT_EQ(hud.activation_type, 0);
        EXPECT_EQ(hud.line(game_actor_hud_u::activation_line), "");
    }
    uint32_t logged = 0;
    for (const auto& [text, level] : log_.messages)
        logged += text.find("Activation type 3") != std::string::npos;
    EXPECT_EQ(logged, 1u);

    // The hint is checked by its start, as the loop saw the line only after it had been cleared.
    hud.start_activation(game_actor_hud_u::parking_activation, nullptr);
    EXPECT_EQ(hud.line(game_actor_hud_u::activation_line).find("@@ui_parking@@"), 0u);
}

TEST_F(game_actor_hud_test, refuelling_runs_the_display_and_hides_view_402)
{
    sound_keeping_hud_t& hud = loaded();
    hud.start_activation(game_actor_hud_u::refuel_activation, nullptr);
    EXPECT_TRUE(hud.gas_station->active());
    // View 402 makes room for the display for as long as the refuelling lasts.
    EXPECT_FALSE(hud.is_view_visible(402));
    EXPECT_TRUE(hud.is_view_visible(gas_station_hud_u::display_view));
    EXPECT_EQ(hud.view_value(2010), "0");
    hud.update(0.3f);
    EXPECT_EQ(hud.fuel_truck(), nullptr);
    // Closing ends the display; the call after it asks for the views it had covered. This script
    // has no view 401, and the call must cope with that.
    hud.close_activation_window();
    hud.show_views_401_402();
    EXPECT_FALSE(hud.gas_station->active());
    EXPECT_FALSE(hud.is_view_visible(gas_station_hud_u::display_view));
    EXPECT_TRUE(hud.is_view_visible(402));
}

TEST_F(game_actor_hud_test, a_script_without_the_panel_frame_is_named_once_and_works)
{
    sound_keeping_hud_t& hud = loaded(false);
    uint32_t named = 0;
    // One error line must name both the lack and the id, so the two searches are made on the same
    // message.
    for (const auto& [text, level] : log_.messages)
        named += level == LOG_ERROR && text.find("lacks the views") != std::string::npos &&
                 text.find("705") != std::string::npos;
    EXPECT_EQ(named, 1u);
    hud.show_message(-1, "@@m@@", 1.0f);
    // With no frame to unfold, the panel must still reach its open state.
    hud.update(0.5f);
    EXPECT_EQ(hud.panel_state, game_actor_hud_u::PANEL_open);
    // 0.5 + 0.6 = 1.1 s is past the message's 1 s, and the same update also takes the panel to
    // closed.
    hud.update(0.6f);
    EXPECT_EQ(hud.panel_state, game_actor_hud_u::PANEL_closed);
}

TEST_F(game_actor_hud_test, mirrors_hud_and_map_keys)
{
    sound_keeping_hud_t& hud = loaded();
    // Key 145 turns the mirrors off, which are view 400, and 146 the HUD as a whole, which is view
    // 10. Both start out on.
    press(145);
    hud.update(0.01f);
    EXPECT_FALSE(hud.mirrors_shown);
    EXPECT_FALSE(hud.is_view_visible(400));
    press(146);
    hud.update(0.01f);
    EXPECT_FALSE(hud.hud_visible);
    EXPECT_FALSE(hud.is_view_visible(10));
    // Key 160 steps the map through 1 and 2 and back to 0, one press a step; its frame, view 600,
    // shows in the first two. View 10 was hidden just before, so the answer is about the view's
    // own state and not its parent's.
    for (const int32_t mode : {1, 2, 0}) {
        press(160);
        hud.update(0.01f);
        EXPECT_EQ(hud.map_mode, mode);
        EXPECT_EQ(hud.is_view_visible(600), mode != 0);
    }
}

// Two blur passes over seven taps held to the picture, then half grey; the
// file keeps its rows in order through the filter.
TEST_F(game_actor_hud_test, the_picture_filter_on_three_by_three)
{
    const uint8_t red[9] = {0, 50, 100, 150, 200, 250, 30, 60, 90};
    const uint8_t green[9] = {10, 0, 0, 0, 0, 0, 0, 0, 40};
    std::vector<uint8_t> pixels(27, 0);
    // Blue stays 0 in the whole picture.
    for (int i = 0; i < 9; ++i) {
        pixels[i * 3] = red[i];
        pixels[i * 3 + 1] = green[i];
    }
    // Three bytes a pixel, red, green and blue, row by row. Since blue comes in as 0, its results,
    // from 12 to 23, are the share of grey alone.
    const uint8_t expected[27] = {49, 14, 12, 64, 17, 15, 80, 20, 19, 53, 15, 13, 68, 21,
                                  17, 84, 26, 21, 54, 14, 13, 68, 23, 18, 84, 31, 23};
    // The filter works in place, so it gets a copy; the file test below needs the unfiltered
    // pixels.
    std::vector<uint8_t> filtered = pixels;
    filter_frame_picture(filtered.data(), 3, 3);
    EXPECT_EQ(filtered, std::vector<uint8_t>(expected, expected + 27));

    ASSERT_TRUE(ufs_write_replacing("/home/picture.tga",
                                    [&](file_t& file) { return tga_write(&file, pixels.data(), 3, 3); }));
    ASSERT_TRUE(filter_frame_picture_file("/home/picture.tga")) << (log_.messages.empty() ? "" : log_.messages.back().first);
    std::vector<uint8_t> bytes;
    ASSERT_NE(load_file_to_memory("/home/picture.tga", bytes), nullptr);
    // The TGA header takes 18 bytes, followed by 9 pixels of 3 bytes.
    ASSERT_EQ(bytes.size(), 18u + 27u);
    for (int i = 0; i < 9; ++i) {
        // The file stores each pixel as blue, green, red, so red is at offset 2 of its three bytes
        // where the array has it at 0.
        EXPECT_EQ(bytes[18 + i * 3 + 2], expected[i * 3]) << i;
        EXPECT_EQ(bytes[18 + i * 3 + 1], expected[i * 3 + 1]) << i;
    }
    folder_.put("home/broken.tga", "no picture");
    // A file that is no picture and one that does not exist are both refused with false.
    EXPECT_FALSE(filter_frame_picture_file("/home/broken.tga"));
    EXPECT_FALSE(filter_frame_picture_file("/home/missing.tga"));
}

}  // namespace
}  // namespace zarel
