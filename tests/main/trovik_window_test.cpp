// The program on a real X server (Xvfb, started here on a free display): what
// a player's desktop lists is what counts, so the windows are asked of the X
// server itself, not of the program.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/spawned_program.h"
#include "support/temp_folder.h"
#include "support/xvfb_server.h"

extern char** environ;

namespace {

using zarel::test::read_text_file;
using zarel::test::spawned_program_t;
using zarel::test::temp_folder_t;
using zarel::test::xvfb_server_t;

// A window the program closes between the listing and the question about it
// answers BadWindow; Xlib's default handler would end the test for it.
int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

// The top-level windows named "Trovik" that the X server shows.
std::vector<Window> visible_trovik_windows(Display* display)
{
    std::vector<Window> found;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return found;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable)
            continue;
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) && name) {
            if (std::strcmp(name, "Trovik") == 0)
                found.push_back(children[i]);
            XFree(name);
        }
    }
    if (children)
        XFree(children);
    return found;
}

// The player's desktop shows one window of the game, the one it draws in;
// the game's own main window stays hidden. Closing it ends the program.
TEST(trovik_window_threads, the_program_shows_one_window_and_its_close_button_ends_it)
{
    if (!zarel::test::xvfb_installed())
        GTEST_SKIP() << "no Xvfb";
    xvfb_server_t server;
    ASSERT_FALSE(server.name().empty());
    Display* display = XOpenDisplay(server.name().c_str());
    ASSERT_NE(display, nullptr);
    XSetErrorHandler(ignore_x_errors);

    temp_folder_t home;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        bool dropped = false;
        for (const char* name :
             {"HOME=", "XDG_CONFIG_HOME=", "DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=", "ASAN_OPTIONS="})
            dropped = dropped || std::strncmp(*e, name, std::strlen(name)) == 0;
        if (!dropped)
            env.emplace_back(*e);
    }
    env.push_back("HOME=" + home.path());
    env.push_back("DISPLAY=" + server.name());
    env.push_back("SDL_VIDEODRIVER=x11");
    // The X libraries keep their display's allocations to the end; this
    // test is about the windows, the other program tests check the leaks.
    env.push_back("ASAN_OPTIONS=detect_leaks=0");
    const std::string console = home / "console.txt";
    spawned_program_t program({TROVIK_EXE}, env, console);
    ASSERT_TRUE(program.started());

    // The windows are made at start-up; a few frames later the game runs.
    std::vector<Window> shown;
    for (int i = 0; i < 600 && shown.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        shown = visible_trovik_windows(display);
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
    shown = visible_trovik_windows(display);
    ASSERT_EQ(shown.size(), 1u) << read_text_file(console);
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(display, shown[0], &attributes));
    // A first start takes the desktop's size in full screen: the display's
    // modes count a four-byte pixel as the 32 bits the mode asks for.
    EXPECT_EQ(attributes.width, 1024);
    EXPECT_EQ(attributes.height, 768);

    // The close button of a window manager sends this message.
    XEvent close = {};
    close.xclient.type = ClientMessage;
    close.xclient.window = shown[0];
    close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, shown[0], False, NoEventMask, &close);
    XFlush(display);
    EXPECT_EQ(program.wait(std::chrono::seconds(60)), 0) << read_text_file(console);
    const std::string text = read_text_file(console);
    EXPECT_NE(text.find("[gfx] Trying to set 1024x768 32bpp"), std::string::npos) << text;
    EXPECT_NE(text.find("(fullscreen)"), std::string::npos) << text;
    EXPECT_EQ(text.find("Trying to fall back"), std::string::npos) << text;
    XCloseDisplay(display);
}

}  // namespace
