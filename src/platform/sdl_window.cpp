// Native windows on SDL2. Every SDL event becomes a window message here and
// nowhere else: scan codes, modifier values, the Alt-key messages and the
// character messages that follow a key. The same pump hands the input events
// to the DirectInput stand-in, which never reads SDL's queue itself.
#include <SDL.h>

#include <cstdlib>
#include <vector>

#include "platform/native_window.h"
#include "platform/sdl_input_feed.h"
#include "platform/sdl_key_table.h"
#include "platform/sdl_window_internal.h"

namespace zarel {

namespace {

constexpr const char* window_data_name = "zarel.window";

// Counts the successful platform_video_start calls not yet matched by a stop. SDL's video part
// runs while this is above zero.
int video_users = 0;
// The batch of events being delivered and the index of the current one. Both live outside the pump
// because the window procedure can call back in: platform_dispatch_waiting_characters moves the
// index on, and destroy_sdl_window edits the entries from that index.
constinit std::vector<SDL_Event> pending_events;
size_t pending_at = 0;
window_procedure_t current_procedure = nullptr;

// Either Shift sets both bits of 0x03 and either Ctrl both bits of 0x30, so the side is lost: left
// Shift with right Ctrl gives 0x33. The groups share no bits, so adding them works like OR. Right
// Alt adds nothing here.
uint32_t modifiers_of(uint16_t mod)
{
    uint32_t result = 0;
    if (mod & KMOD_SHIFT)
        result += 0x03;
    if (mod & KMOD_CTRL)
        result += 0x30;
    if (mod & KMOD_LALT)
        result += 0x0C;
    return result;
}

// The record hangs on the SDL window as named data. The result is null for an id SDL no longer
// knows and for a window without a record, so callers must check it.
native_window_t* window_of(uint32_t id)
{
    SDL_Window* sdl = SDL_GetWindowFromID(id);
    return sdl ? static_cast<native_window_t*>(SDL_GetWindowData(sdl, window_data_name)) : nullptr;
}

// Characters beyond Latin-1 have no single-byte form in the key event's text.
void dispatch_text(native_window_t* window, const char* text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    // Decodes UTF-8 by hand. The lead byte gives the number of continuation bytes and the mask
    // strips its length bits: C3 A9 becomes 0x03, then (0x03 << 6) | 0x29 = 0xE9. E2 82 AC becomes
    // 0x20AC, which is above 255 and goes out as '?'.
    while (*p) {
        uint32_t c = *p++;
        int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (more)
            c &= 0x3Fu >> more;
        // The terminating zero is no continuation byte, so a sequence cut short ends here without
        // reading past the text.
        for (; more > 0 && (*p & 0xC0) == 0x80; --more)
            c = (c << 6) | (*p++ & 0x3F);
        os_message_t message;
        message.kind = OS_MSG_CHAR;
        message.window = window;
        message.code = c < 256 ? c : '?';
        current_procedure(message);
    }
}

void dispatch_window_event(const SDL_WindowEvent& event)
{
    native_window_t* window = window_of(event.windowID);
    if (!window)
        return;
    os_message_t message;
    message.window = window;
    // The record is updated before the procedure runs, so a handler that asks
    // platform_window_is_active gets the new state. Focus, show, hide and minimise changes all
    // arrive as the same activation message; the receiver tells them apart by asking the record.
    switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE: message.kind = OS_MSG_CLOSE; break;
    case SDL_WINDOWEVENT_SIZE_CHANGED: message.kind = OS_MSG_SIZE; break;
    case SDL_WINDOWEVENT_MOVED: message.kind = OS_MSG_MOVE; break;
    case SDL_WINDOWEVENT_EXPOSED: message.kind = OS_MSG_PAINT; break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        window->focus = true;
        message.kind = OS_MSG_ACTIVATE;
        // A release made over a dialog of ours while it held the focus.
        sdl_release_stale_mouse_buttons(window);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST: window->focus = false; message.kind = OS_MSG_ACTIVATE; break;
    case SDL_WINDOWEVENT_SHOWN: window->shown = true; message.kind = OS_MSG_ACTIVATE; break;
    case SDL_WINDOWEVENT_HIDDEN: window->shown = false; message.kind = OS_MSG_ACTIVATE; break;
    case SDL_WINDOWEVENT_MINIMIZED: window->minimised = true; message.kind = OS_MSG_ACTIVATE; break;
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_RESTORED: window->minimised = false; message.kind = OS_MSG_ACTIVATE; break;
    default: return;
    }
    current_procedure(message);
}

void dispatch_key_event(const SDL_KeyboardEvent& event)
{
    native_window_t* window = window_of(event.windowID);
    // A zero code means the key has no entry to report, and the key then produces no message at
    // all.
    uint32_t code = window_scan_code(event.keysym.scancode);
    if (!window || code == 0)
        return;
    bool down = event.type == SDL_KEYDOWN;
    bool alt_key = event.keysym.scancode == SDL_SCANCODE_LALT || event.keysym.scancode == SDL_SCANCODE_RALT;
    // Keys pressed with Alt (and F10) are system keys; so is the release of
    // Alt itself, whose modifier bit is already gone by then.
    bool system = (event.keysym.mod & KMOD_ALT) || event.keysym.scancode == SDL_SCANCODE_F10 || (!down && alt_key);
    os_message_t message;
    // F10 alone is a system key both ways. When Alt is let go its modifier bit is clear, yet !down
    // && alt_key still makes it a system key up. Right Alt also makes a key a system key, although
    // modifiers_of reports no bit for it.
    message.kind = down ? (system ? OS_MSG_SYS_KEY_DOWN : OS_MSG_KEY_DOWN) : (system ? OS_MSG_SYS_KEY_UP : OS_MSG_KEY_UP);
    message.window = window;
    message.code = code;
    message.modifiers = modifiers_of(event.keysym.mod);
    message.repeat = event.repeat != 0;
    message.windows_key = (event.keysym.mod & KMOD_GUI) != 0;
    current_procedure(message);
}

void dispatch_event(const SDL_Event& event)
{
    os_message_t message;
    switch (event.type) {
    case SDL_WINDOWEVENT:
        dispatch_window_event(event.window);
        return;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        dispatch_key_event(event.key);
        return;
    case SDL_TEXTINPUT:
        if (native_window_t* window = window_of(event.text.windowID))
            dispatch_text(window, event.text.text);
        return;
    case SDL_MOUSEMOTION:
        message.kind = OS_MSG_MOUSE_MOVE;
        message.window = window_of(event.motion.windowID);
        message.x = event.motion.x;
        message.y = event.motion.y;
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        message.kind = event.type == SDL_MOUSEBUTTONDOWN ? OS_MSG_BUTTON_DOWN : OS_MSG_BUTTON_UP;
        message.window = window_of(event.button.windowID);
        message.x = event.button.x;
        message.y = event.button.y;
        // Buttons are renumbered to 0 left, 1 middle and 2 right. Further buttons give no window
        // message, but the pump has already handed them to the input feed.
        switch (event.button.button) {
        case SDL_BUTTON_LEFT: message.code = 0; break;
        case SDL_BUTTON_MIDDLE: message.code = 1; break;
        case SDL_BUTTON_RIGHT: message.code = 2; break;
        default: return;
        }
        break;
    case SDL_MOUSEWHEEL: {
        // A flipped wheel reports the opposite sign, so y = -1 counts as +1 here. A purely
        // sideways scroll has y = 0 and is dropped.
        int32_t notches = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
        if (notches == 0)
            return;
        message.kind = OS_MSG_WHEEL;
        message.window = window_of(event.wheel.windowID);
        message.wheel = notches * wheel_notch;
        break;
    }
    default:
        return;
    }
    // Mouse events can carry the id of no window, or of one destroyed since they were queued;
    // these end here.
    if (message.window)
        current_procedure(message);
}

}  // namespace

bool platform_display_available()
{
    // Only looks at the environment and opens no connection, so true means a display is
    // configured, not that it works. A variable set to an empty string counts as unset.
    for (const char* name : {"SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return true;
    }
    return false;
}

bool platform_video_start()
{
    // The hints must be set before SDL starts its video part. A failed start leaves the count
    // alone, so it must not be paired with a stop.
    if (video_users == 0) {
        // Interrupts keep their usual meaning; the close button is the way out.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        // The window procedure's activation rule decides when a full-screen
        // window gives way; SDL's own would minimise it for our dialogs too.
        SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            return false;
    }
    ++video_users;
    return true;
}

void platform_video_stop()
{
    // A surplus stop at zero does nothing. When the last stop comes from inside a window
    // procedure, the emptied list also ends the pump's loop.
    if (video_users > 0 && --video_users == 0) {
        pending_events.clear();
        // Only video: the input and sound stand-ins may hold other parts of SDL.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
}

bool platform_screen_size(int32_t& width, int32_t& height)
{
    // Needs video to be running already. On failure width and height keep their old values.
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0)
        return false;
    width = mode.w;
    height = mode.h;
    return true;
}

bool platform_desktop_mode(uint32_t& width, uint32_t& height, uint32_t& bits_per_pixel, uint32_t& refresh_rate)
{
    // Takes a video use only for the length of the query: with video already running the count
    // goes up and back down and nothing restarts. The outputs are written only on success, and a
    // refresh rate of 0 means unknown.
    if (!platform_display_available() || !platform_video_start())
        return false;
    SDL_DisplayMode mode;
    bool found = SDL_GetDesktopDisplayMode(0, &mode) == 0;
    if (found) {
        width = uint32_t(mode.w);
        height = uint32_t(mode.h);
        bits_per_pixel = SDL_BITSPERPIXEL(mode.format);
        refresh_rate = mode.refresh_rate > 0 ? uint32_t(mode.refresh_rate) : 0;
    }
    platform_video_stop();
    return found;
}

native_window_t* platform_window_create(const char* title, int32_t x, int32_t y, uint32_t width, uint32_t height,
                                        bool full_screen, bool hidden, void* user_data)
{
    uint32_t flags = SDL_WINDOW_ALLOW_HIGHDPI;
    if (full_screen)
        flags |= SDL_WINDOW_FULLSCREEN;
    if (hidden)
        flags |= SDL_WINDOW_HIDDEN;
    SDL_Window* sdl = SDL_CreateWindow(title, x, y, int(width), int(height), flags);
    if (!sdl)
        return nullptr;
    auto* window = new native_window_t;
    window->sdl = sdl;
    window->user_data = user_data;
    // The starting state is read back from SDL, since no event has been delivered for this window
    // yet; later events keep it up to date.
    uint32_t state = SDL_GetWindowFlags(sdl);
    window->focus = (state & SDL_WINDOW_INPUT_FOCUS) != 0;
    window->shown = (state & SDL_WINDOW_SHOWN) != 0;
    window->minimised = (state & SDL_WINDOW_MINIMIZED) != 0;
    SDL_SetWindowData(sdl, window_data_name, window);
    return window;
}

namespace {

void destroy_sdl_window(SDL_Window* sdl)
{
    // The id has to be read while the window still exists, because the queued events are matched
    // by it below.
    uint32_t id = SDL_GetWindowID(sdl);
    SDL_DestroyWindow(sdl);
    // Events still queued for the window must not reach a freed record.
    for (size_t i = pending_at; i < pending_events.size(); ++i) {
        SDL_Event& event = pending_events[i];
        // Retyped entries fall through to the default case of dispatch_event. Key, text and mouse
        // events need no such mark, as window_of finds nothing for the dead id.
        if (event.type == SDL_WINDOWEVENT && event.window.windowID == id)
            event.type = SDL_FIRSTEVENT;
    }
}

}  // namespace

void platform_window_destroy(native_window_t* window)
{
    if (!window)
        return;
    // The input side lets go of the window while the record and its SDL window are still whole;
    // the record is deleted last because both earlier steps use it.
    sdl_input_forget_window(window);
    destroy_sdl_window(window->sdl);
    delete window;
}

bool sdl_window_remake(native_window_t* window, uint32_t extra_flags)
{
    constexpr uint32_t kept_flags = SDL_WINDOW_FULLSCREEN | SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS |
                                    SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_MINIMIZED;
    SDL_Window* old = window->sdl;
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    SDL_GetWindowPosition(old, &x, &y);
    SDL_GetWindowSize(old, &w, &h);
    // Only lasting properties are carried over; passing states such as input focus are masked out.
    // Hidden is also taken from the record, so a window it holds as not shown does not appear when
    // remade.
    uint32_t flags = (SDL_GetWindowFlags(old) & kept_flags) | extra_flags;
    if (!window->shown)
        flags |= SDL_WINDOW_HIDDEN;
    SDL_Window* made = SDL_CreateWindow(SDL_GetWindowTitle(old), x, y, w, h, flags);
    if (!made)
        return false;
    // The old window goes only after the new one exists and the record points to it, so a failed
    // creation changes nothing. The SDL window and its id are new afterwards, so a stored
    // platform_window_id value or SDL_Window pointer is stale.
    SDL_SetWindowData(made, window_data_name, window);
    window->sdl = made;
    destroy_sdl_window(old);
    return true;
}

void* platform_window_user_data(const native_window_t* window) { return window->user_data; }

uint32_t platform_window_id(const native_window_t* window) { return SDL_GetWindowID(window->sdl); }

void platform_window_client_size(const native_window_t* window, uint32_t& width, uint32_t& height)
{
    int w = 0;
    int h = 0;
    // This is the size in window units. With high-DPI allowed, the drawable surface can have more
    // pixels than this.
    SDL_GetWindowSize(window->sdl, &w, &h);
    width = uint32_t(w);
    height = uint32_t(h);
}

void platform_window_show(native_window_t* window, window_show_t how)
{
    // The record is set at once instead of waiting for SDL's events, so queries made before the
    // next pump already agree.
    switch (how) {
    case WINDOW_SHOW_NORMAL:
        SDL_ShowWindow(window->sdl);
        window->shown = true;
        break;
    case WINDOW_SHOW_MINIMISED_NO_ACTIVATE:
        SDL_ShowWindow(window->sdl);
        SDL_MinimizeWindow(window->sdl);
        window->shown = true;
        window->minimised = true;
        break;
    case WINDOW_HIDE:
        SDL_HideWindow(window->sdl);
        window->shown = false;
        break;
    }
}

void platform_window_minimise(native_window_t* window)
{
    SDL_MinimizeWindow(window->sdl);
    window->minimised = true;
}

void platform_window_bring_to_front(native_window_t* window)
{
    SDL_ShowWindow(window->sdl);
    SDL_RestoreWindow(window->sdl);
    SDL_RaiseWindow(window->sdl);
    SDL_SetWindowInputFocus(window->sdl);
    // Focus is recorded as gained before the event confirms it, so platform_window_is_active is
    // true right after this call; a later focus-lost event sets it back.
    window->shown = true;
    window->minimised = false;
    window->focus = true;
}

bool platform_window_is_active(const native_window_t* window)
{
    return window->focus && window->shown && !window->minimised;
}

bool platform_window_has_focus(const native_window_t* window) { return window->focus; }

bool platform_window_visible(const native_window_t* window) { return window->shown && !window->minimised; }

bool platform_window_minimised(const native_window_t* window) { return window->minimised; }

void platform_cursor_screen_position(int32_t& x, int32_t& y)
{
    int cx = 0;
    int cy = 0;
    SDL_GetGlobalMouseState(&cx, &cy);
    x = cx;
    y = cy;
}

void platform_cursor_set_screen_position(int32_t x, int32_t y) { SDL_WarpMouseGlobal(x, y); }

void platform_screen_to_client(const native_window_t* window, int32_t& x, int32_t& y)
{
    int left = 0;
    int top = 0;
    // With the window at (400, 300), the screen point (450, 310) becomes (50, 10). Points left of
    // or above the window come out negative.
    SDL_GetWindowPosition(window->sdl, &left, &top);
    x -= left;
    y -= top;
}

void platform_cursor_set_client_position(native_window_t* window, int32_t x, int32_t y)
{
    SDL_WarpMouseInWindow(window->sdl, x, y);
}

void platform_window_capture_mouse(native_window_t* window, bool capture)
{
    // The cursor is hidden and kept near the centre by the re-centring
    // alone: a pointer grab of the display would also take the clicks meant
    // for other windows and the window's own frame, so the player could
    // neither close the window nor click elsewhere to leave it.
    (void)window;
    SDL_ShowCursor(capture ? SDL_DISABLE : SDL_ENABLE);
}

void platform_pump_messages(window_procedure_t procedure)
{
    // Input can be listened to without any window, so the pump also runs with no video user as
    // long as the input side is listening.
    if (video_users == 0 && !sdl_input_listening())
        return;
    // Everything pending is taken first, so that a key down can look at the
    // character messages queued behind it.
    SDL_PumpEvents();
    pending_events.clear();
    SDL_Event event;
    while (SDL_PollEvent(&event))
        pending_events.push_back(event);
    // Kept for the nested calls: platform_dispatch_waiting_characters takes no procedure and sends
    // through this one.
    current_procedure = procedure;
    for (pending_at = 0; pending_at < pending_events.size(); ++pending_at) {
        // A copy, because the procedure may destroy windows or stop video, which alters or empties
        // the list during the call. The input feed sees the event before the window procedure
        // does.
        SDL_Event taken = pending_events[pending_at];
        sdl_input_feed(taken);
        dispatch_event(taken);
    }
    pending_events.clear();
    pending_at = 0;
}

void platform_dispatch_waiting_characters(native_window_t* window)
{
    // Meant to be called while a key down is being handled. With key down, text "a" and key up
    // queued, the text is sent now and the index moves onto it, so the pump goes on with the key
    // up and does not send the character twice. Any other event, or text for another window, stops
    // the run.
    while (pending_at + 1 < pending_events.size()) {
        const SDL_Event& next = pending_events[pending_at + 1];
        if (next.type != SDL_TEXTINPUT || window_of(next.text.windowID) != window)
            break;
        ++pending_at;
        dispatch_text(window, next.text.text);
    }
}

}  // namespace zarel
