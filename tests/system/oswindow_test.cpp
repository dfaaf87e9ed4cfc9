/*
 * Pushes made-up SDL events at a render window on SDL's offscreen driver and checks what the
 * window code makes of them: queued input events, window state, cursor position and process state.
 * A pushed event only waits in SDL's queue until pump_messages() handles it, so the tests push,
 * pump and then read. The input state and the event queue are shared by the whole program, which
 * is why the fixture sets them before a test and clears them after it. The tests at the end need
 * no open window and do without the fixture.
 */
#include <SDL.h>

#include <gtest/gtest.h>

#include <string>

#include "game/game_commands.h"
#include "input/input_events.h"
#include "input/input_triggers.h"
#include "platform/native_window.h"
#include "support/sdl_events.h"
#include "support/temp_folder.h"
#include "system/oswindow.h"
#include "system/process.h"

namespace {

using namespace zarel;

// The driver_ member is constructed before SetUp runs, so SDL finds the offscreen driver chosen
// when the first window is made.
class oswindow_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        input_window_state_t& state = input_window_state();
        state.window_input_enabled = true;
        state.window_events_wanted = true;
        state.relative_mouse = false;
        state.render_window_active = true;
        ASSERT_TRUE(create_application_window(nullptr, "Trovik"));
        open_render_window(false);
    }

    void TearDown() override
    {
        destroy_all_windows();
        input_window_state().relative_mouse = false;
        input_clear_events();
    }

    void open_render_window(bool full_screen)
    {
        // A test may ask for a second window. The system window of the old one goes first, while
        // its record still holds the handle, and the record is released after it.
        if (window) {
            destroy_os_window(window);
            release_oswindow(window);
        }
        window = create_window_of_kind(nullptr, OSWINDOW_RENDER, 800, 600, full_screen);
        ASSERT_NE(window, nullptr);
        activate_render_window();
        pump_messages();
        // Making and activating a window can queue events of its own; they are handled and dropped
        // here so that a test counts from zero.
        input_clear_events();
    }

    // The id is read anew for each event, because open_render_window() may have replaced the
    // window.
    uint32_t id() const { return platform_window_id(window->handle); }

    void key(uint32_t type, SDL_Scancode scan_code, uint16_t mod, bool repeat = false)
    {
        // A type other than SDL_KEYDOWN is sent as a release.
        test::push_sdl_key(id(), type == SDL_KEYDOWN, scan_code, mod, repeat);
    }
    void text(const char* characters) { test::push_sdl_text(id(), characters); }
    void window_event(SDL_WindowEventID what) { test::push_sdl_window_event(id(), what); }
    void motion(int32_t x, int32_t y) { test::push_sdl_motion(id(), x, y); }

    test::scoped_env_t driver_{"SDL_VIDEODRIVER", "offscreen"};
    oswindow_t* window = nullptr;
};

TEST_F(oswindow_test, key_down_carries_scan_code_modifiers_and_the_characters_behind_it)
{
    // Left shift gives 0x03 and right control 0x30, and right control with right shift gives 0x33,
    // so the two shifts share their bits. Left alt gives 0x0C, but right alt gives nothing. Keys
    // such as the right arrow have 128 added to their scan code: 0x4D + 128 is 205. Text is cut
    // after three characters, and the UTF-8 pair C3 A9 arrives as the single byte E9.
    struct case_t {
        SDL_Scancode scan_code;
        uint16_t mod;
        const char* characters;  // null: no character message
        bool repeat;
        uint32_t code;
        uint32_t modifiers;
        const char* text;
    } cases[] = {
        {SDL_SCANCODE_A, KMOD_LSHIFT, "AB", false, 0x1E, 0x03, "AB"},
        {SDL_SCANCODE_1, KMOD_RCTRL | KMOD_RSHIFT, nullptr, false, 0x02, 0x33, ""},
        {SDL_SCANCODE_X, KMOD_LALT, nullptr, true, 0x2D, 0x0C, ""},
        {SDL_SCANCODE_X, KMOD_RALT, nullptr, false, 0x2D, 0x00, ""},
        {SDL_SCANCODE_RIGHT, KMOD_NONE, nullptr, false, 0x4D + 128, 0, ""},
        {SDL_SCANCODE_KP_ENTER, KMOD_NONE, nullptr, false, 0x1C + 128, 0, ""},
        {SDL_SCANCODE_RCTRL, KMOD_RCTRL, nullptr, false, 0x1D + 128, 0x30, ""},
        {SDL_SCANCODE_E, KMOD_NONE, "abcdef", false, 0x12, 0, "abc"},
        {SDL_SCANCODE_E, KMOD_NONE, "\xC3\xA9", false, 0x12, 0, "\xE9"},
    };
    for (const case_t& c : cases) {
        key(SDL_KEYDOWN, c.scan_code, c.mod, c.repeat);
        if (c.characters)
            text(c.characters);
        key(SDL_KEYUP, c.scan_code, c.mod);
        pump_messages();
        // Characters join the key-down event instead of queueing one of their own, so there are
        // two events with or without text. The release reports no modifiers, although they are
        // pushed with it.
        ASSERT_EQ(input_event_count(), 2u) << c.code;
        const ievent_t& down = input_event(0);
        EXPECT_EQ(down.kind, IEVENT_KEY_DOWN);
        EXPECT_EQ(down.data.key.key, c.code);
        EXPECT_EQ(down.modifiers, c.modifiers) << c.code;
        EXPECT_EQ(down.data.key.extra, c.repeat ? 1u : 0u);
        EXPECT_STREQ(down.data.key.text, c.text);
        const ievent_t& up = input_event(1);
        EXPECT_EQ(up.kind, IEVENT_KEY_UP);
        EXPECT_EQ(up.data.key.key, c.code);
        EXPECT_EQ(up.modifiers, 0u);
        input_clear_events();
    }
}

TEST_F(oswindow_test, buttons_and_wheel_carry_the_latest_key_modifiers)
{
    key(SDL_KEYDOWN, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT);
    SDL_Event event = {};
    event.type = SDL_MOUSEBUTTONDOWN;
    event.button.windowID = id();
    event.button.button = SDL_BUTTON_MIDDLE;
    SDL_PushEvent(&event);
    event.type = SDL_MOUSEBUTTONUP;
    event.button.button = SDL_BUTTON_RIGHT;
    SDL_PushEvent(&event);
    // SDL_Event is a union, so the wheel fields share storage with the button fields; clearing it
    // keeps remains of the button event out of the wheel event.
    event = {};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.windowID = id();
    event.wheel.y = 1;
    SDL_PushEvent(&event);
    event.wheel.y = -2;
    SDL_PushEvent(&event);
    pump_messages();

    ASSERT_EQ(input_event_count(), 5u);
    struct expected_t {
        uint32_t kind;
        uint32_t code;
        int32_t value;
    } expected[] = {{IEVENT_BUTTON_DOWN, 1, 0}, {IEVENT_BUTTON_UP, 2, 0}, {IEVENT_WHEEL_AWAY, 0, 120},
                    {IEVENT_WHEEL_TOWARDS, 0, 240}};
    // Event 0 is the shift press, hence the offset of one. One wheel step counts 120, and y = -2
    // gives 240: the direction lies in the kind, while the delta stays positive.
    for (uint32_t i = 0; i < 4; ++i) {
        const ievent_t& e = input_event(i + 1);
        EXPECT_EQ(e.kind, expected[i].kind) << i;
        if (e.kind == IEVENT_BUTTON_DOWN || e.kind == IEVENT_BUTTON_UP)
            EXPECT_EQ(e.data.button.button, expected[i].code) << i;
        else
            EXPECT_EQ(e.data.button.delta, expected[i].value) << i;
        EXPECT_EQ(e.modifiers, 0x03u) << i;
    }
}

TEST_F(oswindow_test, mouse_position_in_pixels_and_in_the_unit_square)
{
    motion(200, 150);
    pump_messages();
    ASSERT_EQ(input_event_count(), 1u);
    const ievent_t& e = input_event(0);
    EXPECT_EQ(e.kind, IEVENT_MOUSE_POSITION);
    EXPECT_FLOAT_EQ(e.data.position.x, 200.0f);
    EXPECT_FLOAT_EQ(e.data.position.y, 150.0f);
    // In the 800 by 600 window, 200 / 800 * 2 - 1 is -0.5 and 1 - 150 / 600 * 2 is 0.5. The
    // vertical axis is turned over, so up is positive.
    EXPECT_FLOAT_EQ(e.data.position.nx, -0.5f);
    EXPECT_FLOAT_EQ(e.data.position.ny, 0.5f);
}

TEST_F(oswindow_test, relative_motion_and_the_cursor_brought_back_to_the_centre)
{
    input_window_state().relative_mouse = true;
    // Input is switched off and on again after relative_mouse is set, and the window must then
    // hold the capture exactly once.
    input_set_active(false);
    input_set_active(true);
    EXPECT_EQ(window->capture_count, 1);
    oswindow_t::center_cursor(window);

    // From the centre at (400, 300) this is a motion of (200, 0). The cursor is then put back in
    // the centre, so the next motion is measured from there and not from 600.
    motion(600, 300);
    pump_messages();
    ASSERT_EQ(input_event_count(), 1u);
    EXPECT_EQ(input_event(0).kind, IEVENT_MOUSE_MOTION);
    EXPECT_FLOAT_EQ(input_event(0).data.motion.dx, 200.0f);
    EXPECT_FLOAT_EQ(input_event(0).data.motion.dy, 0.0f);
    int32_t x = 0;
    int32_t y = 0;
    last_cursor_position(x, y);
    EXPECT_EQ(x, 400);
    EXPECT_EQ(y, 300);

    // A small move stays where it is; the same position again is no motion.
    input_clear_events();
    motion(450, 300);
    motion(450, 300);
    pump_messages();
    EXPECT_EQ(input_event_count(), 1u);
    last_cursor_position(x, y);
    EXPECT_EQ(x, 450);
}

TEST_F(oswindow_test, losing_the_focus_turns_input_off_and_clears_the_triggers)
{
    input_window_state_t& state = input_window_state();
    input_trigger_t& held = input_trigger(7);
    held.down = held.active = held.suppressed = true;
    // This press is queued before the focus is lost and goes when the queue is emptied. The press
    // of B arrives while input is off, so neither is left to read.
    key(SDL_KEYDOWN, SDL_SCANCODE_A, KMOD_NONE);
    window_event(SDL_WINDOWEVENT_FOCUS_LOST);
    key(SDL_KEYDOWN, SDL_SCANCODE_B, KMOD_NONE);
    pump_messages();
    EXPECT_FALSE(state.window_input_enabled);
    EXPECT_FALSE(state.render_window_active);
    EXPECT_FALSE(held.down);
    EXPECT_FALSE(held.active);
    EXPECT_FALSE(held.suppressed);
    // The queue was emptied and the key after it was not taken.
    EXPECT_EQ(input_event_count(), 0u);
    // A windowed window is left as it is.
    EXPECT_TRUE(platform_window_visible(window->handle));

    window_event(SDL_WINDOWEVENT_FOCUS_GAINED);
    key(SDL_KEYDOWN, SDL_SCANCODE_C, KMOD_NONE);
    pump_messages();
    EXPECT_TRUE(state.window_input_enabled);
    EXPECT_TRUE(state.render_window_active);
    EXPECT_EQ(input_event_count(), 1u);
}

TEST_F(oswindow_test, a_full_screen_window_is_minimised_when_it_loses_the_foreground_or_on_alt_tab)
{
    open_render_window(true);
    window_event(SDL_WINDOWEVENT_FOCUS_LOST);
    pump_messages();
    EXPECT_FALSE(input_window_state().window_input_enabled);
    EXPECT_FALSE(platform_window_visible(window->handle));

    activate_render_window();
    EXPECT_TRUE(input_window_state().window_input_enabled);
    // The press of Alt alone leaves the window up; the release of Tab with left Alt held is what
    // minimises it. The release of M with the left GUI key held does the same below.
    key(SDL_KEYDOWN, SDL_SCANCODE_LALT, KMOD_LALT);
    key(SDL_KEYUP, SDL_SCANCODE_TAB, KMOD_LALT);
    pump_messages();
    EXPECT_FALSE(platform_window_visible(window->handle));

    activate_render_window();
    key(SDL_KEYUP, SDL_SCANCODE_M, KMOD_LGUI);
    pump_messages();
    EXPECT_FALSE(platform_window_visible(window->handle));
}

TEST_F(oswindow_test, events_are_not_queued_unless_wanted_and_a_full_queue_drops_the_rest)
{
    input_window_state().window_events_wanted = false;
    key(SDL_KEYDOWN, SDL_SCANCODE_A, KMOD_NONE);
    motion(10, 10);
    pump_messages();
    EXPECT_EQ(input_event_count(), 0u);

    input_window_state().window_events_wanted = true;
    // Of the 300 releases 255 are kept and the last 45 are dropped, without overwriting or
    // failing.
    for (int i = 0; i < 300; ++i)
        key(SDL_KEYUP, SDL_SCANCODE_A, KMOD_NONE);
    pump_messages();
    EXPECT_EQ(input_event_count(), 255u);
}

TEST_F(oswindow_test, the_close_button_posts_quit_and_leaves_the_window)
{
    register_core_game_commands(1);
    auto* process = new vprocess;
    spawn_process(process);

    window_event(SDL_WINDOWEVENT_CLOSE);
    pump_messages();
    // Closing only asks the process to quit; the window keeps its handle until someone destroys
    // it. It was made as OSWINDOW_RENDER, yet a search for OSWINDOW_RENDER_ALT finds it too.
    EXPECT_EQ(process->state, PROCESS_QUIT_REQUESTED);
    EXPECT_NE(window->handle, nullptr);
    EXPECT_EQ(find_oswindow(OSWINDOW_RENDER_ALT), window);

    reset_process_list();
    register_core_game_commands(2);
}

TEST_F(oswindow_test, the_main_window_takes_the_application_title_and_the_table_is_searched_in_order)
{
    oswindow_t* main = create_window_of_kind("", OSWINDOW_MAIN, 320, 200, false);
    ASSERT_NE(main, nullptr);
    EXPECT_STREQ(main->title.c_str(), "Trovik");
    EXPECT_EQ(main->client_width, 320u);
    EXPECT_EQ(find_oswindow(OSWINDOW_MAIN), main);
    EXPECT_EQ(find_oswindow(OSWINDOW_APPLICATION), application_window());
    // No window of this kind was made, and the search answers with null instead of another kind.
    EXPECT_EQ(find_oswindow(OSWINDOW_PROBE), nullptr);
}

TEST(oswindow, a_windowed_window_is_centred_on_the_screen)
{
    // The margins are half of what the window leaves free: (1024 - 640) / 2 is 192 and (768 - 480)
    // / 2 is 144. Adding the window's size gives 832 and 624.
    client_rect_t rect = centred_client_rect(1024, 768, 640, 480);
    EXPECT_EQ(rect.left, 192);
    EXPECT_EQ(rect.top, 144);
    EXPECT_EQ(rect.right, 832);
    EXPECT_EQ(rect.bottom, 624);
}

TEST(oswindow, a_ninth_window_record_is_fatal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The records are made in the child process, so the parent's table is not filled for later
    // tests.
    EXPECT_DEATH(
        {
            for (int i = 0; i < 9; ++i)
                construct_oswindow(OSWINDOW_PROBE);
        },
        "\\[sys\\] Can not create more windows - already 8 windows exist\\.");
}

TEST(oswindow, without_a_display_no_window_is_made)
{
    // SDL cannot start video with an unknown driver. The failure is reported by the return value,
    // and no half-made application window may stay behind in the table.
    test::scoped_env_t driver("SDL_VIDEODRIVER", "no_such_driver");
    EXPECT_FALSE(create_application_window(nullptr, "Trovik"));
    EXPECT_EQ(application_window(), nullptr);
    EXPECT_EQ(find_oswindow(OSWINDOW_APPLICATION), nullptr);
}

}  // namespace
