// The "di8" device's life and its poll: DirectInput is made at init with the
// system mouse, the system keyboard and the game controllers; each poll turns
// their buffered items into input events, re-acquiring a lost device once.
#include "input/di8_device.h"

#include "input/head_tracker.h"
#include "input/input_events.h"
#include "system/dl_library.h"
#include "system/log.h"
#include "system/oswindow.h"
#include "system/process.h"

namespace zarel {

namespace {

using namespace dinput;

// Feeds buffered DirectInput items from mouse, keyboard and controllers into the input event
// queue. init creates the interface and then the devices, poll drains them while active_ is set,
// and shutdown lets the devices go before the interface. The keyboard is polled first because it
// maintains modifiers_, which the mouse and controller events of the same poll carry. A mouse or
// keyboard that could not be set up is left as an empty pointer and skipped from then on. A change
// in the set of controllers replaces one poll of them with a new set-up.
constexpr uint32_t mouse_buffer_size = 128;
// Also the length of the array in poll_keyboard, so a single read can empty the whole buffer.
constexpr uint32_t keyboard_buffer_size = 20;
// Set in the scan codes from 128 up: 157 (right control) has it, 29 (left control) does not.
constexpr uint32_t extended_bit = 128;

uint32_t error_code(result_t result) { return uint32_t(result); }

// Both results mean that the device must be acquired before it can be read; other failures are not
// retried.
bool needs_acquiring(result_t result) { return result == error_input_lost || result == error_not_acquired; }

native_window_t* game_window()
{
    oswindow_t* window = render_window();
    return window ? window->handle : nullptr;
}

// Num lock, pause and print screen take the rows of the trigger table.
uint32_t key_index_of(uint32_t scan_code)
{
    switch (scan_code) {
    case 69: return 197;
    case 197: return 69;
    case 183: return 84;
    default: return scan_code;
    }
}

// Takes the raw scan code, not the index from key_index_of. Other keys give 0, which leaves
// modifiers_ unchanged whether it is set or cleared.
uint32_t modifier_of(uint32_t scan_code)
{
    switch (scan_code) {
    case 29: return di8_left_ctrl;
    case 42: return di8_left_shift;
    case 54: return di8_right_shift;
    case 56: return di8_left_alt;
    case 157: return di8_right_ctrl;
    case 184: return di8_right_alt;
    default: return 0;
    }
}

// Reads a device's buffer. A device that was taken away is acquired again
// (by the given call, which answers whether that worked) and read once more,
// once per poll.
template <typename acquire_t>
bool read_items(device_t& device, buffered_item_t* items, uint32_t capacity, uint32_t& count, bool& reacquired,
                acquire_t acquire)
{
    // count goes in as the capacity and comes out as the number of items, so it must be set again
    // before the second read.
    count = capacity;
    result_t result = device.read_buffered(items, count);
    // The flag belongs to the caller: poll_joystick may already have used up its one attempt
    // before it gets here.
    if (needs_acquiring(result) && !reacquired) {
        reacquired = true;
        if (!acquire())
            return false;
        count = capacity;
        result = device.read_buffered(items, count);
    }
    if (!succeeded(result))
        count = 0;
    return succeeded(result);
}

}  // namespace

// US layout, indices below 128; backspace, tab and enter give 14, 15 and 28.
char di8_key_character(uint32_t index, bool shifted)
{
    // Sixteen characters to a row, where \0 means that the key has no character. Literals are
    // split where an escape would otherwise swallow the characters after it: \0 followed by 1
    // would be read as one octal escape.
    static constexpr const char* unshifted_rows[] = {
        "\0\0" "1234567890-=\x0e\x0f",  // 0-15
        "qwertyuiop[]\x1c\0" "as",      // 16-31
        "dfghjkl;'`\0\\zxcv",           // 32-47
        "bnm,./\0*\0 \0\0\0\0\0\0",     // 48-63
        "\0\0\0\0\0\0\0" "789-456+1",   // 64-79
        "230.",                         // 80-83
    };
    static constexpr const char* shifted_rows[] = {
        "\0\0!@#$%^&*()_+\x0e\x0f",
        "QWERTYUIOP{}\x1c\0" "AS",
        "DFGHJKL:\"~\0|ZXCV",
        "BNM<>?\0*\0 \0\0\0\0\0\0",
    };
    // The numeric pad's divide key lies beyond the table, so it is answered before the range
    // check, shifted or not.
    if (index == 181)
        return '/';
    if (index >= 128)
        return 0;
    // Index 30 is row 1, column 14, which holds 'a' or 'A'.
    const uint32_t row = index / 16;
    const uint32_t column = index % 16;
    if (shifted) {
        // The numeric pad has no shifted characters.
        return row < 4 ? shifted_rows[row][column] : 0;
    }
    if (row < 5)
        return unshifted_rows[row][column];
    // The last row has four characters only, so the column is checked to stay inside the literal:
    // 83 gives '.', 84 gives 0.
    return row == 5 && column < 4 ? unshifted_rows[5][column] : 0;
}

di8_device_t::di8_device_t(vprocess* guard) : input_device_t("di8"), guard_(guard) {}

di8_device_t::~di8_device_t()
{
    // With guard_ null, shutdown skips release_dependant_chain, so destruction does not touch the
    // guard process.
    guard_ = nullptr;
    shutdown();
}

// Only an operating system this program never meets lacks DirectInput 8.
bool di8_device_t::detect() { return true; }

bool di8_device_t::init()
{
    // Starting a running device again first releases the old devices and interface.
    if (state == HW_DEVICE_RUNNING)
        shutdown();
    if (!dl_DirectInput8Create) {
        log_error("[di8] Missing DirectInput interfaces.");
        return false;
    }
    void* made = nullptr;
    result_t result = dl_DirectInput8Create(nullptr, interface_version, &interface_id, &made, nullptr);
    if (!succeeded(result) || !made) {
        log_error("[di8] Can not create Direct Input device (error code: 0x%x).", error_code(result));
        return false;
    }
    direct_input_.reset(static_cast<direct_input_t*>(made));

    native_window_t* window = game_window();
    // None of the three set-ups can fail init: the device runs with whatever could be opened.
    set_up_mouse(window);
    set_up_keyboard(window);
    set_up_joysticks(window);

    active_ = true;
    // holds_guard_ pairs each add with one release, however often init and shutdown are called.
    if (guard_ && !holds_guard_) {
        vprocess::add_dependant_chain(guard_);
        holds_guard_ = true;
    }
    state = HW_DEVICE_RUNNING;
    return true;
}

// DirectInput wants the data format, cooperative level and buffer size set before the device is
// acquired. A failed format or buffer size drops the mouse, as its items could not be read. A
// failed cooperative level or acquire is only logged, since a poll can acquire the mouse again.
void di8_device_t::set_up_mouse(native_window_t* window)
{
    result_t result = direct_input_->create_system_device(CLASS_MOUSE, mouse_);
    if (!succeeded(result)) {
        log_error("[di8] Can not create mouse input device (error code: 0x%x).", error_code(result));
        mouse_.reset();
        return;
    }
    result = mouse_->set_data_format(FORMAT_MOUSE);
    if (!succeeded(result)) {
        log_error("[di8] Can not set mouse data format (error code: 0x%x).", error_code(result));
        mouse_.reset();
        return;
    }
    result = mouse_->set_cooperative_level(window, cooperate_exclusive | cooperate_foreground);
    if (!succeeded(result))
        log_warning("[di8] Can not set mouse cooperative level (error code: 0x%x).", error_code(result));
    result = mouse_->set_buffer_size(mouse_buffer_size);
    if (!succeeded(result)) {
        log_error("[di8] Can set mouse buffered input (error code: 0x%x).", error_code(result));
        mouse_.reset();
        return;
    }
    result = mouse_->acquire();
    if (!succeeded(result))
        log_warning("[di8] Failed to %s mouse (error code: 0x%x).", "acquire", error_code(result));
}

void di8_device_t::set_up_keyboard(native_window_t* window)
{
    result_t result = direct_input_->create_system_device(CLASS_KEYBOARD, keyboard_);
    if (!succeeded(result)) {
        log_error("[di8] Can not create keyboard input device (error code: 0x%x).", error_code(result));
        keyboard_.reset();
        return;
    }
    result = keyboard_->set_data_format(FORMAT_KEYBOARD);
    if (!succeeded(result)) {
        log_error("[di8] Can not set keyboard data format (error code: 0x%x).", error_code(result));
        keyboard_.reset();
        return;
    }
    // Non-exclusive, unlike the mouse, so other programs still get the keyboard; the Windows key
    // is disabled while this window holds it.
    result = keyboard_->set_cooperative_level(window, cooperate_non_exclusive | cooperate_foreground |
                                                          cooperate_no_windows_key);
    if (!succeeded(result))
        log_warning("[di8] Can not set keyboard cooperative level (error code: 0x%x).", error_code(result));
    result = keyboard_->set_buffer_size(keyboard_buffer_size);
    if (!succeeded(result)) {
        log_error("[di8] Can not set keyboard buffered input (error code: 0x%x).", error_code(result));
        keyboard_.reset();
        return;
    }
    // The result is ignored because poll_keyboard tries again when the device turns out not to be
    // acquired.
    acquire_keyboard();
}

bool di8_device_t::acquire_keyboard()
{
    if (!keyboard_ || !succeeded(keyboard_->acquire()))
        return false;
    // Releases that happen while the keyboard is not acquired never arrive. Without this a Shift
    // let go in that time would stay held.
    modifiers_ = 0;
    return true;
}

void di8_device_t::shutdown()
{
    // A second call returns here, as when the destructor follows an explicit shutdown.
    if (state == HW_DEVICE_SHUT_DOWN)
        return;
    if (mouse_) {
        result_t result = mouse_->unacquire();
        if (!succeeded(result))
            log_warning("[di8] Failed to %s mouse (error code: 0x%x).", "unacquire", error_code(result));
        mouse_.reset();
    }
    if (keyboard_) {
        keyboard_->unacquire();
        keyboard_.reset();
    }
    for (auto& record : joysticks_)
        release_joystick(*record);
    direct_input_.reset();
    if (holds_guard_ && guard_)
        vprocess::release_dependant_chain(guard_);
    holds_guard_ = false;
    // A shut-down device has nothing to poll or acquire.
    active_ = false;
    state = HW_DEVICE_SHUT_DOWN;
}

void di8_device_t::suspend()
{
    // Goes first, while the devices still exist to be unacquired; shutdown then releases them.
    set_active(false);
    shutdown();
}

void di8_device_t::resume()
{
    init();
    // After a successful init active_ is already true and this returns at once.
    set_active(true);
}

void di8_device_t::set_active(bool active)
{
    // Without this test a repeated activation would start the controllers' effects again.
    if (active == active_)
        return;
    active_ = active;
    if (keyboard_) {
        // Cleared in both directions, since key changes go unseen between losing the keyboard and
        // getting it back.
        if (succeeded(active ? keyboard_->acquire() : keyboard_->unacquire()))
            modifiers_ = 0;
    }
    if (mouse_) {
        result_t result = active ? mouse_->acquire() : mouse_->unacquire();
        if (!succeeded(result))
            log_warning("[di8] Failed to %s mouse (error code: 0x%x).", active ? "acquire" : "unacquire",
                        error_code(result));
    }
    for (auto& record : joysticks_) {
        if (!record->device)
            continue;
        if (!active) {
            record->device->unacquire();
            continue;
        }
        if (!succeeded(record->device->acquire()))
            continue;
        // DirectInput stops a device's effects when it is unacquired, so each effect held is
        // started again here.
        for (di_joystick_effect_t& slot : record->effects)
            if (slot.effect)
                slot.effect->start(1, false);
    }
}

void di8_device_t::poll()
{
    if (!active_)
        return;
    poll_keyboard();
    poll_mouse();
    if (direct_input_ && direct_input_->controller_changes() != controller_changes_) {
        // A controller came or went, and the joystick numbers move with it:
        // every controller is set up again, as a resume does, and the input
        // manager lets go of all the old numbers held. A controller opened
        // now has nothing buffered yet.
        set_up_joysticks(game_window());
    } else {
        // The position in joysticks_ is the number sent in the events, so a record without a
        // device is skipped but keeps its number.
        for (uint32_t i = 0; i < joysticks_.size(); ++i)
            if (joysticks_[i]->device)
                poll_joystick(i, *joysticks_[i]);
    }
    if (head_tracker_)
        head_tracker_->read();
}

void di8_device_t::poll_keyboard()
{
    if (!keyboard_)
        return;
    buffered_item_t items[keyboard_buffer_size];
    uint32_t count = 0;
    bool reacquired = false;
    // Reacquiring goes through acquire_keyboard rather than the bare device, so that the modifiers
    // are cleared too.
    if (!read_items(*keyboard_, items, keyboard_buffer_size, count, reacquired, [this] { return acquire_keyboard(); }))
        return;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t scan_code = items[i].offset & 0xFF;
        const bool pressed = (items[i].data & pressed_data) != 0;
        // Updated before the event is built, so a Shift press already carries its own bit and a
        // Shift release no longer does.
        const uint32_t bit = modifier_of(scan_code);
        if (pressed)
            modifiers_ |= bit;
        else
            modifiers_ &= ~bit;
        const uint32_t index = key_index_of(scan_code);
        const bool shifted = (modifiers_ & (di8_left_shift | di8_right_shift)) != 0;
        ievent_t event;
        event.kind = pressed ? IEVENT_KEY_DOWN : IEVENT_KEY_UP;
        event.modifiers = modifiers_;
        event.data.key.key = index;
        // Taken from the raw scan code, not the swapped index: num lock arrives as 69 and is sent
        // as key 197 with extra 0, pause arrives as 197 and is sent as key 69 with extra 128.
        event.data.key.extra = scan_code & extended_bit;
        // Filled for releases as well, by the shift state at that moment, so a key pressed with
        // Shift may be released with its unshifted character.
        event.data.key.text[0] = di8_key_character(index, shifted);
        input_push_event(event);
    }
}

void di8_device_t::poll_mouse()
{
    if (!mouse_)
        return;
    buffered_item_t items[mouse_buffer_size];
    uint32_t count = 0;
    bool reacquired = false;
    if (!read_items(*mouse_, items, mouse_buffer_size, count, reacquired,
                    [this] { return succeeded(mouse_->acquire()); }))
        return;
    // Motion is summed over the whole buffer and sent as one event after the buttons and the
    // wheel: x 3, y -1, x 4 becomes dx 7, dy -1. In 64 bits the 128 items cannot overflow the sum.
    int64_t dx = 0;
    int64_t dy = 0;
    bool moved = false;
    for (uint32_t i = 0; i < count; ++i) {
        const buffered_item_t& item = items[i];
        ievent_t event;
        event.modifiers = modifiers_;
        switch (item.offset) {
        case mouse_offset_x:
            dx += int32_t(item.data);
            moved = true;
            continue;
        case mouse_offset_y:
            dy += int32_t(item.data);
            moved = true;
            continue;
        case mouse_offset_wheel: {
            const int32_t turn = int32_t(item.data);
            // The direction goes into the kind and the size into delta: 120 is away with 120, -120
            // is towards with 120.
            event.kind = turn >= 1 ? IEVENT_WHEEL_AWAY : IEVENT_WHEEL_TOWARDS;
            event.data.button.delta = turn >= 0 ? turn : -turn;
            break;
        }
        case mouse_offset_button + 0:
        case mouse_offset_button + 1:
        case mouse_offset_button + 2: {
            // DirectInput's second button is the right one, the third the middle one.
            static constexpr uint32_t buttons[] = {0, 2, 1};
            event.kind = (item.data & pressed_data) ? IEVENT_BUTTON_DOWN : IEVENT_BUTTON_UP;
            event.data.button.button = buttons[item.offset - mouse_offset_button];
            break;
        }
        default:
            // Inside the switch, continue moves on to the next item without sending an event,
            // while break leads to the push below.
            continue;
        }
        input_push_event(event);
    }
    // Tests that motion items came, not that the sum differs from zero: 3 and then -3 still sends
    // an event with dx 0.
    if (moved) {
        ievent_t event;
        event.kind = IEVENT_MOUSE_MOTION;
        event.modifiers = modifiers_;
        event.data.motion.dx = float(dx);
        event.data.motion.dy = float(dy);
        input_push_event(event);
    }
}

void di8_device_t::poll_joystick(uint32_t index, di_joystick_record_t& record)
{
    constexpr uint32_t capacity = 512;
    device_t& device = *record.device;
    bool reacquired = false;
    // Some controllers raise no data by themselves and fill their buffer only when polled, so this
    // precedes the read.
    result_t result = device.poll();
    if (needs_acquiring(result)) {
        // Uses up the one reacquire of this poll, so read_items will not try another.
        reacquired = true;
        if (!succeeded(device.acquire()) || !succeeded(device.poll()))
            return;
    }
    buffered_item_t items[capacity];
    uint32_t count = 0;
    if (!read_items(device, items, capacity, count, reacquired, [&device] { return succeeded(device.acquire()); }))
        return;
    for (uint32_t i = 0; i < count; ++i) {
        const buffered_item_t& item = items[i];
        ievent_t event;
        event.modifiers = modifiers_;
        event.data.joystick.joystick = index;
        // Offsets of buttons 0 to 31; the number sent is the distance from the first.
        if (item.offset >= joystick_button_offset(0) && item.offset < joystick_button_offset(32)) {
            event.kind = (item.data & pressed_data) ? IEVENT_JOYSTICK_BUTTON_DOWN : IEVENT_JOYSTICK_BUTTON_UP;
            event.data.joystick.button = item.offset - joystick_button_offset(0);
        } else if (item.offset == joystick_hat_offset(0)) {
            event.kind = IEVENT_JOYSTICK_AXIS;
            // Axis -1 marks the event as the hat's, with the position in hat instead of
            // axis_value.
            event.data.joystick.axis = -1;
            event.data.joystick.hat = int32_t(item.data);
        } else {
            // The axis number is the place in record.axes whose offset matches. An item that
            // matches none is dropped.
            int32_t axis = -1;
            for (uint32_t a = 0; a < di_joystick_record_t::axis_count; ++a)
                if (record.axes[a].offset == item.offset)
                    axis = int32_t(a);
            if (axis < 0)
                continue;
            event.kind = IEVENT_JOYSTICK_AXIS;
            event.data.joystick.axis = axis;
            // The item's data is unsigned, so it passes through int32_t to keep negative positions
            // negative.
            event.data.joystick.axis_value = float(int32_t(item.data));
        }
        input_push_event(event);
    }
}

bool di8_device_t::start_head_tracker(uint32_t developer_id)
{
    // The earlier tracker goes first: a failed start leaves none, and the
    // new one may need what the old one holds (its port).
    head_tracker_.reset();
    head_tracker_ = head_tracker_t::start(developer_id);
    return head_tracker_ != nullptr;
}

bool di8_device_t::head_tracker_live() { return head_tracker_ && head_tracker_->live(); }

// Without a tracker every axis reads 0.
float di8_device_t::head_tracker_axis(uint32_t index) { return head_tracker_ ? head_tracker_->axis(index) : 0.0f; }

// The answer tells whether there is a tracker, not whether resuming had an effect;
// pause_head_tracking answers the same way.
bool di8_device_t::resume_head_tracking()
{
    if (!head_tracker_)
        return false;
    head_tracker_->resume();
    return true;
}

bool di8_device_t::pause_head_tracking()
{
    if (!head_tracker_)
        return false;
    head_tracker_->pause();
    return true;
}

}  // namespace zarel
