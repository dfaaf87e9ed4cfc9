// The activation rule on a real X server, where the focus moves between
// clients as on a desktop: a full-screen render window that loses the focus
// to another program is minimised; one that loses it to a window of its own
// program (an editor dialog) stays, so the dialog is seen over the map.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include "input/input_events.h"
#include "platform/native_window.h"
#include "support/temp_folder.h"
#include "support/xvfb_server.h"
#include "system/oswindow.h"

namespace {

using namespace zarel;

class oswindow_focus_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::xvfb_installed())
            GTEST_SKIP() << "no Xvfb";
        server_.emplace();
        ASSERT_FALSE(server_->name().empty());
        display_env_.emplace("DISPLAY", server_->name().c_str());
        display_ = XOpenDisplay(server_->name().c_str());
        ASSERT_NE(display_, nullptr);

        input_window_state_t& state = input_window_state();
        state.window_input_enabled = true;
        state.window_events_wanted = true;
        state.render_window_active = false;
        ASSERT_TRUE(create_application_window(nullptr, "Trovik"));
        window_ = create_window_of_kind(nullptr, OSWINDOW_RENDER, 640, 480, true);
        ASSERT_NE(window_, nullptr);
        ASSERT_TRUE(take_the_focus());
        // SDL would minimise a full-screen window on any focus loss by
        // itself; without a window manager here the test would not see it.
        ASSERT_FALSE(SDL_GetHintBoolean(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, SDL_TRUE));
    }

    void TearDown() override
    {
        destroy_all_windows();
        input_clear_events();
        if (display_)
            XCloseDisplay(display_);
    }

    // A top-level window as another client makes it, "_NET_WM_PID" naming
    // the process, with the focus on an input window inside it as toolkits
    // keep one.
    void focus_a_window_of(pid_t process)
    {
        const Window root = DefaultRootWindow(display_);
        const Window top = XCreateSimpleWindow(display_, root, 10, 10, 200, 100, 0, 0, 0);
        const long pid = process;
        XChangeProperty(display_, top, XInternAtom(display_, "_NET_WM_PID", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
        const Window input = XCreateSimpleWindow(display_, top, 0, 0, 1, 1, 0, 0, 0);
        XMapWindow(display_, input);
        XMapRaised(display_, top);
        XSync(display_, False);
        XSetInputFocus(display_, input, RevertToParent, CurrentTime);
        XSync(display_, False);
    }

    // SDL holds a focus change back for a moment, and one that follows
    // within it replaces it: the render window is let take the focus in
    // SDL's eyes too before it loses it.
    static bool take_the_focus()
    {
        activate_render_window();
        return pump_until([] { return input_window_state().render_window_active && SDL_GetKeyboardFocus(); });
    }

    // SDL hands on a lost focus a moment after the X server reports it.
    static bool pump_until(const std::function<bool()>& done)
    {
        for (int i = 0; i < 300 && !done(); ++i) {
            pump_messages();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return done();
    }

    // A press of the left button as the X server hands one to the window,
    // the server's own state of the buttons left as it is (none held).
    void press_left_in_the_window()
    {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        SDL_Window* sdl = SDL_GetWindowFromID(platform_window_id(window_->handle));
        ASSERT_TRUE(sdl && SDL_GetWindowWMInfo(sdl, &info));
        XEvent press{};
        press.xbutton.type = ButtonPress;
        press.xbutton.window = info.info.x11.window;
        press.xbutton.root = DefaultRootWindow(display_);
        press.xbutton.time = CurrentTime;
        press.xbutton.x = press.xbutton.y = 20;
        press.xbutton.button = Button1;
        press.xbutton.same_screen = True;
        XSendEvent(display_, info.info.x11.window, False, ButtonPressMask, &press);
        XSync(display_, False);
    }

    test::scoped_env_t driver_{"SDL_VIDEODRIVER", "x11"};
    std::optional<test::xvfb_server_t> server_;
    std::optional<test::scoped_env_t> display_env_;
    Display* display_ = nullptr;
    oswindow_t* window_ = nullptr;
};

TEST_F(oswindow_focus_test, a_full_screen_window_stays_for_its_own_dialog_and_is_minimised_for_another_program)
{
    focus_a_window_of(getpid());
    ASSERT_TRUE(pump_until([] { return !input_window_state().render_window_active; }));
    EXPECT_FALSE(input_window_state().window_input_enabled);
    EXPECT_TRUE(platform_window_visible(window_->handle));

    ASSERT_TRUE(take_the_focus());
    EXPECT_TRUE(input_window_state().window_input_enabled);

    focus_a_window_of(getppid());
    ASSERT_TRUE(pump_until([] { return !input_window_state().render_window_active; }));
    EXPECT_FALSE(input_window_state().window_input_enabled);
    EXPECT_FALSE(platform_window_visible(window_->handle));
}

// A press that opens a dialog is let go over the dialog, out of the
// window's sight: when the window has the focus again, the button is let go
// for it too, or the next press of it would count as no change and be lost.
TEST_F(oswindow_focus_test, a_button_let_go_over_our_own_dialog_is_let_go_when_the_focus_comes_back)
{
    // SDL drops a press that follows a focus change too closely.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    press_left_in_the_window();
    ASSERT_TRUE(pump_until([] { return (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK) != 0; }));
    focus_a_window_of(getpid());
    ASSERT_TRUE(pump_until([] { return !input_window_state().render_window_active; }));

    ASSERT_TRUE(take_the_focus());
    EXPECT_TRUE(pump_until([] { return SDL_GetMouseState(nullptr, nullptr) == 0; }));
}

}  // namespace
