/*
 * Tracks the program's windows in a fixed table and turns their operating system messages into
 * input events. A record is claimed from the table, gets a native window that carries it as user
 * data, and returns to the table when that window is given up. pump_messages drives the message
 * path: window_procedure finds the record and passes the message to the keyboard, mouse or
 * activation code. Those handlers share the gates in the input window state and the last cursor
 * position, from which relative motion is measured. The window class must be registered before a
 * window is created.
 */
#include "system/oswindow.h"

#include <cstdlib>

#include "input/input_events.h"
#include "platform/dialog_backend.h"
#include "platform/native_window.h"
#include "system/console.h"
#include "system/log.h"

namespace zarel {

namespace {

constexpr uint32_t scan_code_tab = 0x0F;
constexpr uint32_t scan_code_m = 0x32;
constexpr uint32_t max_key_text = 3;

// Records are handed out by address and never move, so pointers to them stay valid. Bit n of the
// mask marks slot n as taken.
constinit oswindow_t window_table[oswindow_table_size];
uint8_t window_mask = 0;
oswindow_t* application_record = nullptr;
oswindow_t* render_record = nullptr;
native_window_t* modeless_dialog = nullptr;
bool class_registered = false;
int32_t last_cursor_x = 0;
int32_t last_cursor_y = 0;
// Modifiers of the latest key message; mouse events carry them too.
uint32_t key_modifiers = 0;
// -1 while no system key is down; otherwise whether the render window was
// active when it went down.
int alt_state = -1;
// The key-down event that the character messages behind it are appended to.
ievent_t* assembling_key = nullptr;

bool is_render_kind(oswindow_type_t kind) { return kind == OSWINDOW_RENDER || kind == OSWINDOW_RENDER_ALT; }

size_t slot_of(const oswindow_t* record) { return size_t(record - window_table); }

void update_client_size(oswindow_t* record)
{
    if (record->handle)
        platform_window_client_size(record->handle, record->client_width, record->client_height);
}

// Brings the input state in line with the window. Input needs both activation and focus: an active
// window without focus has its input switched off and its triggers cleared, but keeps alt_state.
void activation_update(oswindow_t* record)
{
    input_window_state_t& state = input_window_state();
    bool active = platform_window_is_active(record->handle);
    if (active && platform_window_has_focus(record->handle)) {
        input_set_active(true);
    } else {
        input_set_active(false);
        input_clear_triggers();
        if (!active)
            alt_state = -1;
    }
    // The old value is taken before it is overwritten, so only the change from active to inactive
    // can minimise; a second message for an inactive window does not minimise it again.
    bool was_active = state.render_window_active;
    state.render_window_active = active;
    // A full-screen window that lost the foreground to another program would
    // otherwise stay on top of it. One of our own dialogs taking the focus
    // leaves it in place: minimised, it would hide the map the dialog edits.
    if (record->full_screen && was_active && !active && platform_window_visible(record->handle) &&
        !platform_focus_went_to_own_window(record->handle))
        platform_window_minimise(record->handle);
}

void keyboard_handler(oswindow_t* record, const os_message_t& message)
{
    bool key_up = message.kind == OS_MSG_KEY_UP || message.kind == OS_MSG_SYS_KEY_UP;
    // Comes before the input gates, so Windows+M works even while window input is switched off.
    if (is_render_kind(record->kind) && key_up && message.code == scan_code_m && message.windows_key) {
        platform_window_minimise(record->handle);
        return;
    }
    const input_window_state_t& state = input_window_state();
    if (!state.window_input_enabled || !state.window_events_wanted)
        return;
    if (message.kind == OS_MSG_CHAR) {
        // Outside the dispatch below, a character has no key to belong to and is dropped. Inside
        // it, up to three bytes are appended at the first zero; a fourth is dropped.
        if (assembling_key) {
            char* text = assembling_key->data.key.text;
            size_t length = 0;
            while (length < max_key_text && text[length])
                ++length;
            if (length < max_key_text)
                text[length] = char(message.code);
        }
        return;
    }
    key_modifiers = message.modifiers;
    ievent_t event;
    if (key_up) {
        event.kind = IEVENT_KEY_UP;
        event.data.key.key = message.code;
        input_push_event(event);
        return;
    }
    event.kind = IEVENT_KEY_DOWN;
    event.modifiers = key_modifiers;
    event.data.key.key = message.code;
    event.data.key.extra = message.repeat ? 1 : 0;
    // The characters this key produced are already queued behind it.
    assembling_key = &event;
    // Characters delivered here come back through window_procedure and find the event by the
    // pointer. It leads to a local variable, so it is cleared before the function returns, and the
    // event is pushed only once its text is complete.
    platform_dispatch_waiting_characters(record->handle);
    assembling_key = nullptr;
    input_push_event(event);
}

void alt_tab_handler(oswindow_t* record, const os_message_t& message)
{
    if (message.kind == OS_MSG_SYS_KEY_DOWN) {
        // Remembers whether the render window was active when the key went down. activation_update
        // sets -1 when activation is lost, so a key-up arriving after that does not minimise.
        alt_state = input_window_state().render_window_active ? 1 : 0;
        return;
    }
    bool was_active = alt_state == 1;
    alt_state = -1;
    if (was_active && message.code == scan_code_tab && record->full_screen)
        platform_window_minimise(record->handle);
}

void mouse_button_handler(const os_message_t& message)
{
    const input_window_state_t& state = input_window_state();
    if (!state.window_input_enabled || !state.window_events_wanted)
        return;
    ievent_t event;
    event.modifiers = key_modifiers;
    // The direction goes into the kind and the size into delta: a wheel value of -120 gives
    // IEVENT_WHEEL_TOWARDS with 120.
    if (message.kind == OS_MSG_WHEEL) {
        event.kind = message.wheel > 0 ? IEVENT_WHEEL_AWAY : IEVENT_WHEEL_TOWARDS;
        event.data.button.delta = message.wheel > 0 ? message.wheel : -message.wheel;
    } else {
        event.kind = message.kind == OS_MSG_BUTTON_DOWN ? IEVENT_BUTTON_DOWN : IEVENT_BUTTON_UP;
        event.data.button.button = message.code;
    }
    input_push_event(event);
}

void mouse_move_handler(oswindow_t* record, const os_message_t& message)
{
    const input_window_state_t& state = input_window_state();
    if (!state.window_input_enabled)
        return;
    ievent_t event;
    if (state.relative_mouse) {
        int32_t dx = message.x - last_cursor_x;
        int32_t dy = message.y - last_cursor_y;
        // Updated even when no event goes out, so motion made while events are unwanted does not
        // arrive later as one big jump.
        last_cursor_x = message.x;
        last_cursor_y = message.y;
        // A move message that only reports the centring done by center_cursor has no difference
        // and produces no event.
        if (state.window_events_wanted && (dx != 0 || dy != 0)) {
            event.kind = IEVENT_MOUSE_MOTION;
            event.data.motion.dx = float(dx);
            event.data.motion.dy = float(dy);
            input_push_event(event);
        }
        return;
    }
    if (!state.window_events_wanted)
        return;
    event.kind = IEVENT_MOUSE_POSITION;
    event.data.position.x = float(message.x);
    event.data.position.y = float(message.y);
    // A size of zero is replaced by 1, so the division below stays defined.
    float width = record->client_width ? float(record->client_width) : 1.0f;
    float height = record->client_height ? float(record->client_height) : 1.0f;
    // Maps the client area to -1..1 with y pointing up: in 800x600 the point (200, 150) gives nx =
    // -0.5 and ny = 0.5.
    event.data.position.nx = 2.0f * float(message.x) / width - 1.0f;
    event.data.position.ny = 1.0f - 2.0f * float(message.y) / height;
    input_push_event(event);
}

void window_procedure(const os_message_t& message)
{
    auto* record = static_cast<oswindow_t*>(platform_window_user_data(message.window));
    if (!record)
        return;
    bool render = is_render_kind(record->kind);
    switch (message.kind) {
    case OS_MSG_SIZE:
        update_client_size(record);
        if (render)
            activation_update(record);
        break;
    case OS_MSG_MOVE:
        update_client_size(record);
        break;
    case OS_MSG_ACTIVATE:
        if (render)
            activation_update(record);
        break;
    case OS_MSG_PAINT:
        break;
    case OS_MSG_CLOSE:
        // The window stays; the game winds down and destroys it.
        if (render || record->kind == OSWINDOW_MAIN)
            post_command(command_queue_immediate, "quit");
        break;
    case OS_MSG_SYS_KEY_DOWN:
    case OS_MSG_SYS_KEY_UP:
        // System keys go to the Alt+Tab check first and then on as ordinary keys, so they become
        // input events too.
        if (render)
            alt_tab_handler(record, message);
        keyboard_handler(record, message);
        break;
    case OS_MSG_KEY_DOWN:
    case OS_MSG_KEY_UP:
    case OS_MSG_CHAR:
        keyboard_handler(record, message);
        break;
    case OS_MSG_MOUSE_MOVE:
        mouse_move_handler(record, message);
        break;
    case OS_MSG_BUTTON_DOWN:
    case OS_MSG_BUTTON_UP:
    case OS_MSG_WHEEL:
        mouse_button_handler(message);
        break;
    case OS_MSG_ENTER_SIZE_MOVE:
        input_set_active(false);
        break;
    case OS_MSG_EXIT_SIZE_MOVE:
        input_set_active(true);
        break;
    }
}

}  // namespace

// A 1280x720 window on a 1920x1080 screen gets left 320, top 180, right 1600 and bottom 900.
client_rect_t centred_client_rect(uint32_t screen_width, uint32_t screen_height, uint32_t width, uint32_t height)
{
    client_rect_t rect;
    rect.left = int32_t(uint32_t(screen_width - width) / 2);
    rect.top = int32_t(uint32_t(screen_height - height) / 2);
    rect.right = int32_t(uint32_t(screen_width + width) / 2);
    rect.bottom = int32_t(uint32_t(screen_height + height) / 2);
    return rect;
}

// Starts the platform's video once; later calls just succeed until unregister_window_class stops
// it. The name passed in is not used.
bool register_window_class(const char*)
{
    if (!class_registered) {
        if (!platform_video_start()) {
            log_error("[win] Window class registration failed.");
            return false;
        }
        class_registered = true;
    }
    modeless_dialog = nullptr;
    return true;
}

void unregister_window_class()
{
    if (class_registered) {
        class_registered = false;
        platform_video_stop();
    }
}

// Takes the lowest free slot: with mask binary 101, slot 1 is chosen and the mask becomes 111. The
// fields are reset because a slot keeps the values of its former user. Callers need no null check,
// since a full table is a fatal error.
oswindow_t* construct_oswindow(oswindow_type_t kind)
{
    for (uint32_t slot = 0; slot < oswindow_table_size; ++slot) {
        if (window_mask & (1u << slot))
            continue;
        window_mask = uint8_t(window_mask | (1u << slot));
        oswindow_t& record = window_table[slot];
        record.title = string_dyn_t();
        record.handle = nullptr;
        record.saved_cursor_x = record.saved_cursor_y = 0;
        record.attached = 0;
        record.capture_count = 0;
        record.client_width = record.client_height = 0;
        record.full_screen = 0;
        record.pixel_format_set = 0;
        record.kind = kind;
        return &record;
    }
    ZL_FATAL("[sys] Can not create more windows - already 8 windows exist.");
}

// Only gives the slot back. A native window is not destroyed here, so callers destroy or detach it
// first.
void release_oswindow(oswindow_t* record)
{
    if (!record)
        return;
    record->title = string_dyn_t();
    // A released record must not stay reachable as one of the special windows.
    if (record == render_record)
        render_record = nullptr;
    if (record == application_record)
        application_record = nullptr;
    window_mask = uint8_t(window_mask & ~(1u << slot_of(record)));
}

// The record must already be claimed; on failure it stays claimed and the caller releases it. The
// record travels to the platform as user data, which is how window_procedure finds it later.
bool create_os_window(bool full_screen, uint32_t width, uint32_t height, oswindow_t* record, const char* title)
{
    record->client_width = width;
    record->client_height = height;
    record->full_screen = full_screen ? 1 : 0;
    record->pixel_format_set = 0;

    int32_t x = 0;
    int32_t y = 0;
    if (!full_screen) {
        // If the query leaves these start values alone, the screen equals the window and the
        // position comes out as 0, 0.
        int32_t screen_width = int32_t(width);
        int32_t screen_height = int32_t(height);
        platform_screen_size(screen_width, screen_height);
        client_rect_t rect = centred_client_rect(uint32_t(screen_width), uint32_t(screen_height), width, height);
        x = rect.left;
        y = rect.top;
    }
    // The application window is never seen: it is made hidden rather than
    // shown far off the screen, where a desktop would still list it. Nor is
    // a back end's probe window, which lives only while the driver is asked,
    // nor the game's main window, which the display set-up keeps hidden
    // (shown first, it would flash up as a second, empty window).
    bool hidden = record->kind == OSWINDOW_APPLICATION || record->kind == OSWINDOW_PROBE ||
                  record->kind == OSWINDOW_MAIN;
    native_window_t* handle = nullptr;
    // Without a successful register_window_class the handle stays null and this ends as a failed
    // creation.
    if (class_registered)
        handle = platform_window_create(title ? title : "", x, y, width, height, full_screen, hidden, record);
    if (!handle) {
        log_error("[win] Window creation failed.");
        return false;
    }
    record->handle = handle;
    record->title = string_dyn_t(title ? title : "");
    record->attached = 0;
    // The size asked for may differ from the one the window got, so the client size is read back.
    update_client_size(record);
    return true;
}

void destroy_os_window(oswindow_t* record)
{
    if (!record)
        return;
    // Undoes nested captures while the handle still exists. With a count of 2 the first call only
    // counts down; the second restores the cursor and frees the mouse.
    while (record->capture_count > 0)
        oswindow_t::release_mouse(record);
    platform_window_destroy(record->handle);
    record->handle = nullptr;
    record->title = string_dyn_t();
}

// Forgets an attached window without destroying it and frees its slot; other records are left
// untouched. Null means the render window.
void detach_oswindow(oswindow_t* record)
{
    if (!record)
        record = render_record;
    if (!record || !record->attached)
        return;
    if (record == render_record)
        render_record = nullptr;
    record->handle = nullptr;
    record->title = string_dyn_t();
    release_oswindow(record);
}

oswindow_t* find_oswindow(oswindow_type_t kind)
{
    for (uint32_t slot = 0; slot < oswindow_table_size; ++slot) {
        if (!(window_mask & (1u << slot)))
            continue;
        oswindow_type_t found = window_table[slot].kind;
        // A request for OSWINDOW_RENDER_ALT also accepts OSWINDOW_RENDER, but not the reverse. The
        // lowest matching slot wins.
        if (found == kind || (kind == OSWINDOW_RENDER_ALT && found == OSWINDOW_RENDER))
            return &window_table[slot];
    }
    return nullptr;
}

bool create_application_window(const char* module_name, const char* title)
{
    if (!register_window_class(module_name))
        return false;
    if (!title || !*title)
        title = "Zarel3d";
    oswindow_t* record = construct_oswindow(OSWINDOW_APPLICATION);
    if (!create_os_window(false, 1, 1, record, title)) {
        release_oswindow(record);
        return false;
    }
    application_record = record;
    return true;
}

oswindow_t* create_window_of_kind(const char* title, oswindow_type_t kind, uint32_t width, uint32_t height,
                                  bool full_screen)
{
    oswindow_t* record = construct_oswindow(kind);
    if (!title || !*title)
        title = application_record ? application_record->title.c_str() : "";
    if (!create_os_window(full_screen, width, height, record, title)) {
        release_oswindow(record);
        return nullptr;
    }
    // Set only after creation succeeded. A later render window takes this place without the
    // earlier one being destroyed.
    if (is_render_kind(kind))
        render_record = record;
    return record;
}

void show_os_window(oswindow_t* record)
{
    if (!record)
        record = render_record;
    if (!record || !record->handle)
        return;
    // The main window is shown minimised and without activation, so showing it does not take the
    // focus from another window.
    platform_window_show(record->handle,
                         record->kind == OSWINDOW_MAIN ? WINDOW_SHOW_MINIMISED_NO_ACTIVATE : WINDOW_SHOW_NORMAL);
}

void activate_render_window()
{
    oswindow_t* record = render_record;
    if (!record || !record->handle || !is_render_kind(record->kind))
        return;
    platform_window_bring_to_front(record->handle);
    update_client_size(record);
    activation_update(record);
}

// Brings the render window to the front before the other two are hidden. Either of those may not
// exist and is then skipped. The closing pump handles the messages these changes have queued.
void hide_main_window()
{
    if (render_record)
        activate_render_window();
    for (oswindow_t* record : {application_record, find_oswindow(OSWINDOW_MAIN)}) {
        if (!record || !record->handle)
            continue;
        // Minimising a window that was never shown would map it.
        if (record->kind == OSWINDOW_MAIN && platform_window_visible(record->handle))
            platform_window_minimise(record->handle);
        platform_window_show(record->handle, WINDOW_HIDE);
    }
    pump_messages();
}

// Leaves the application window for last. Attached windows are detached, the others destroyed and
// released, and the window class goes only after them.
void destroy_all_windows()
{
    for (uint32_t slot = 0; slot < oswindow_table_size; ++slot) {
        oswindow_t* record = &window_table[slot];
        if (!(window_mask & (1u << slot)) || record == application_record)
            continue;
        if (record->attached) {
            detach_oswindow(record);
            continue;
        }
        destroy_os_window(record);
        release_oswindow(record);
    }
    if (oswindow_t* last = application_record ? application_record : render_record) {
        destroy_os_window(last);
        release_oswindow(last);
    }
    application_record = nullptr;
    render_record = nullptr;
    unregister_window_class();
}

void oswindow_t::capture_mouse(oswindow_t* record)
{
    // Captures nest, and only the first takes the mouse. The screen position is saved for
    // release_mouse, and the client position becomes the base for relative motion, so the first
    // move does not jump.
    if (!record || ++record->capture_count != 1 || !record->handle)
        return;
    platform_window_capture_mouse(record->handle, true);
    platform_cursor_screen_position(record->saved_cursor_x, record->saved_cursor_y);
    last_cursor_x = record->saved_cursor_x;
    last_cursor_y = record->saved_cursor_y;
    platform_screen_to_client(record->handle, last_cursor_x, last_cursor_y);
}

void oswindow_t::release_mouse(oswindow_t* record)
{
    // The order of the tests matters: a count of zero is left alone, so an extra release does
    // nothing, and the count goes down even without a handle, which lets the loop in
    // destroy_os_window end.
    if (!record || record->capture_count <= 0 || --record->capture_count != 0 || !record->handle)
        return;
    platform_cursor_set_screen_position(record->saved_cursor_x, record->saved_cursor_y);
    platform_window_capture_mouse(record->handle, false);
}

// Records the centre before moving the cursor there, so the move message that follows shows no
// difference. The record must not be null.
void oswindow_t::center_cursor(oswindow_t* record)
{
    last_cursor_x = int32_t(record->client_width / 2);
    last_cursor_y = int32_t(record->client_height / 2);
    if (record->handle)
        platform_cursor_set_client_position(record->handle, last_cursor_x, last_cursor_y);
}

// In an 800x600 client area the centre is (400, 300) and the limits are 200 and 150: x = 599
// stays, x = 600 recentres.
void recenter_captured_cursor(oswindow_t* record)
{
    int32_t centre_x = int32_t(record->client_width / 2);
    int32_t centre_y = int32_t(record->client_height / 2);
    // A quarter away already counts: a move of exactly a quarter must not
    // leave the cursor where the next move could reach the window's edge.
    if (std::abs(last_cursor_x - centre_x) >= int32_t(record->client_width / 4) ||
        std::abs(last_cursor_y - centre_y) >= int32_t(record->client_height / 4))
        oswindow_t::center_cursor(record);
}

void pump_window_messages() { platform_pump_messages(window_procedure); }

void pump_messages()
{
    pump_window_messages();
    // The editor's dialog windows, beside the game's, once a frame.
    if (dialog_backend_t* dialogs = dialog_backend())
        dialogs->pump();
    // Checked after the messages are handled, so the newest cursor position decides.
    const input_window_state_t& state = input_window_state();
    if (state.window_input_enabled && state.relative_mouse && render_record)
        recenter_captured_cursor(render_record);
}

oswindow_t* application_window() { return application_record; }
oswindow_t* render_window() { return render_record; }
void set_modeless_dialog(native_window_t* dialog) { modeless_dialog = dialog; }

void last_cursor_position(int32_t& x, int32_t& y)
{
    x = last_cursor_x;
    y = last_cursor_y;
}

}  // namespace zarel
