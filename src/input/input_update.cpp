// The input frame: the queued events become trigger states, impulse values
// and press edges, key codes and posted commands.
#include <cmath>
#include <string>

#include "input/input_device.h"
#include "input/input_events.h"
#include "input/input_manager.h"
#include "input/input_manager_state.h"
#include "input/input_triggers.h"
#include "system/console.h"

namespace zarel {

namespace {

// Scales raw axis values in dispatch_joystick_axis: 65535 is stored as 1.0.
constexpr float joystick_axis_range = 65535.0f;

// A press marks the frame; a release in the frame of its press keeps the
// trigger down for that frame and lets the next update clear it.
void press_or_release(input_trigger_t& trigger, bool down, uint32_t stamp)
{
    if (down) {
        // A press after a release in the same frame cancels that release, so down, up, down leaves
        // the trigger held into the next frame.
        trigger.release_pending = false;
        trigger.press_frame = stamp;
        trigger.down = true;
    } else if (trigger.press_frame == stamp) {
        // Pressed and released under stamp 7, the trigger is still down when run_triggers looks,
        // so a quick tap is not lost. A release under stamp 9 takes the other branch and lets go
        // at once.
        trigger.release_pending = true;
    } else {
        input_release_trigger(trigger);
    }
}

bool command_will_run(const input_trigger_t& trigger, int32_t gate)
{
    // A bound command needs an open gate (above 0) unless it is privileged. dispatch_key asks the
    // same question to decide whether the key is recorded.
    return trigger.command.c_str()[0] && (trigger.privileged || gate > 0);
}

void push_hat_states(keycode_t& record)
{
    // The hat is read back from its trigger rows, so a caller must update those rows before it
    // pushes the record.
    record.data.joystick.hat_left = input_trigger(TRIGGER_JS_LEFT).down ? 1 : 0;
    record.data.joystick.hat_right = input_trigger(TRIGGER_JS_RIGHT).down ? 1 : 0;
    record.data.joystick.hat_up = input_trigger(TRIGGER_JS_UP).down ? 1 : 0;
    record.data.joystick.hat_down = input_trigger(TRIGGER_JS_DOWN).down ? 1 : 0;
    input_push_key(record);
}

void dispatch_key(const ievent_t& event)
{
    const uint32_t key = event.data.key.key;
    // Only rows 0 to 255 are keys; a larger code would land on the cursor and mouse rows.
    if (key > 255)
        return;
    const bool down = event.kind == IEVENT_KEY_DOWN;
    // Only presses are dropped while window input is off. Releases still pass, or a key held at
    // that moment would stay down.
    if (down && !input_window_state().window_input_enabled)
        return;
    input_trigger_t& trigger = input_trigger(key);
    // A key whose command will run is kept out of the key queue, so the same stroke does not also
    // reach the queue's readers. Its trigger is updated either way.
    if (!command_will_run(trigger, input_game_gate())) {
        keycode_t record;
        record.kind = KEYCODE_KEYBOARD;
        record.down = down ? 1 : 0;
        record.data.keyboard.key = uint16_t(key);
        record.data.keyboard.character = uint8_t(event.data.key.text[0]);
        record.data.keyboard.modifiers = uint8_t(event.modifiers);
        input_push_key(record);
    }
    press_or_release(trigger, down, input_frame_stamp());
}

void dispatch_button(const ievent_t& event)
{
    const uint32_t button = event.data.button.button;
    // Eight buttons fit the 8-bit held mask and rows 262 to 269; the next row, 270, is the wheel.
    if (button >= 8)
        return;
    const bool down = event.kind == IEVENT_BUTTON_DOWN;
    input_manager_state_t& state = input_manager_state();
    const uint8_t bit = uint8_t(1u << button);
    state.mouse_buttons_held = down ? uint8_t(state.mouse_buttons_held | bit) : uint8_t(state.mouse_buttons_held & ~bit);
    keycode_t record;
    record.kind = KEYCODE_MOUSE;
    record.down = down ? 1 : 0;
    record.data.mouse.mask = 1u << button;
    record.data.mouse.modifiers = uint8_t(event.modifiers);
    // Unlike a key, a button is recorded even when a command is bound to it.
    input_push_key(record);
    press_or_release(input_trigger(TRIGGER_MOUSE1 + button), down, input_frame_stamp());
}

// Every notch is a press of one frame.
void dispatch_wheel(const ievent_t& event)
{
    const bool wheel_down = event.kind == IEVENT_WHEEL_TOWARDS;
    input_trigger_t& trigger = input_trigger(wheel_down ? TRIGGER_WHEEL_DOWN : TRIGGER_WHEEL_UP);
    trigger.press_frame = input_frame_stamp();
    trigger.down = true;
    // The release is set along with the press, and the next update carries it out. Two notches in
    // one frame push two records but count as one press of the trigger.
    trigger.release_pending = true;
    keycode_t record;
    record.kind = KEYCODE_MOUSE;
    record.down = wheel_down ? 1 : 0;
    record.data.mouse.wheel = 1;
    record.data.mouse.modifiers = uint8_t(event.modifiers);
    input_push_key(record);
}

void dispatch_position(const ievent_t& event)
{
    const ievent_position_t& position = event.data.position;
    // One bad coordinate drops the whole event, so the pixel position and the normalised position
    // stay in step.
    if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.nx) ||
        !std::isfinite(position.ny))
        return;
    input_manager_state_t& state = input_manager_state();
    state.cursor_x = position.x;
    state.cursor_y = position.y;
    input_trigger(TRIGGER_CURSOR_X).value = position.nx;
    input_trigger(TRIGGER_CURSOR_Y).value = position.ny;
}

// The cursor follows the raw motion; the mouse axes take the filtered
// motion, scaled by the sensitivity. Motion towards the user feeds "mouseup".
void dispatch_motion(const ievent_t& event)
{
    const float dx = event.data.motion.dx;
    const float dy = event.data.motion.dy;
    // With the filter on, a bad amount would also be kept in filter_dx or filter_dy and spoil the
    // next motion.
    if (!std::isfinite(dx) || !std::isfinite(dy))
        return;
    input_manager_state_t& state = input_manager_state();
    float width = 0.0f;
    float height = 0.0f;
    input_game_window_size(width, height);
    // Clamped to the window: at width 800, a cursor at 790 moved by 20 stops at 800.
    state.cursor_x = std::fmin(std::fmax(state.cursor_x + dx, 0.0f), width);
    state.cursor_y = std::fmin(std::fmax(state.cursor_y + dy, 0.0f), height);
    // Without a window there is no edge to measure from: the cursor counts as centred.
    input_trigger(TRIGGER_CURSOR_X).value = width > 0.0f ? 2.0f * state.cursor_x / width - 1.0f : 0.0f;
    // The sign is turned, as cursor_y grows downwards: at height 600, a cursor_y of 150 gives 0.5,
    // the top edge 1 and the bottom edge -1.
    input_trigger(TRIGGER_CURSOR_Y).value = height > 0.0f ? 1.0f - 2.0f * state.cursor_y / height : 0.0f;

    float fx = dx;
    float fy = dy;
    if (state.filter) {
        // Once a sample is stored the divisor is 2, giving the mean of this motion and the one
        // before: 10 after 4 gives 7. The raw amounts are stored, not the means, so a motion
        // affects only the one after it.
        const float samples = float(state.filter_count + 1);
        fx = (dx + state.filter_dx) / samples;
        fy = (dy + state.filter_dy) / samples;
        state.filter_dx = dx;
        state.filter_dy = dy;
        state.filter_count = 1;
    }

    auto feed = [&](uint32_t row, float amount) {
        input_trigger_t& trigger = input_trigger(row);
        // Several motions in one frame add up here; input_update sets these rows to 0 before the
        // events are dispatched.
        trigger.value += amount * state.sensitivity;
        // Not down but active: the frame's update adds the amount to the
        // bound impulse once and clears active.
        trigger.down = false;
        trigger.active = true;
    };
    // Each direction has its own row and gets the size of the motion, so left and right within one
    // frame do not cancel out here.
    if (fx > 0.0f)
        feed(TRIGGER_MOUSE_RIGHT, fx);
    else if (fx < 0.0f)
        feed(TRIGGER_MOUSE_LEFT, -fx);
    if (fy > 0.0f)
        feed(state.invert ? TRIGGER_MOUSE_DOWN : TRIGGER_MOUSE_UP, fy);
    else if (fy < 0.0f)
        feed(state.invert ? TRIGGER_MOUSE_UP : TRIGGER_MOUSE_DOWN, -fy);
}

bool joystick_has_row(uint32_t joystick) { return joystick < input_joystick_trigger_count; }

// Callers check the joystick against the ten rows first, so the cast keeps its value.
bool is_mapped(uint32_t joystick) { return int32_t(joystick) == input_joystick_map(); }

void dispatch_joystick_button(const ievent_t& event)
{
    const ievent_joystick_t& data = event.data.joystick;
    if (!joystick_has_row(data.joystick) || data.button >= input_joystick_button_count)
        return;
    const bool down = event.kind == IEVENT_JOYSTICK_BUTTON_DOWN;
    // The button state is kept for each joystick that has a row; only the mapped one goes on to
    // triggers and key records.
    input_trigger(TRIGGER_JS1 + data.joystick).joystick.buttons[data.button] = down ? 1 : 0;
    if (!is_mapped(data.joystick))
        return;
    // Only js_b1 to js_b13 stand for buttons; the rows after them are the hat's.
    if (data.button < input_mapped_button_rows)
        press_or_release(input_trigger(TRIGGER_JS_B1 + data.button), down, input_frame_stamp());
    keycode_t record;
    record.kind = KEYCODE_JOYSTICK;
    record.down = down ? 1 : 0;
    // The mask has room for all 32 buttons, so buttons 13 to 31 still reach the key queue although
    // they have no trigger row.
    record.data.joystick.mask = 1u << data.button;
    push_hat_states(record);
}

void press_hat(uint32_t row)
{
    input_trigger_t& trigger = input_trigger(row);
    trigger.down = true;
    trigger.press_frame = input_frame_stamp();
}

void dispatch_hat(uint32_t joystick, int32_t position)
{
    input_trigger(TRIGGER_JS1 + joystick).joystick.hat = position;
    if (!is_mapped(joystick))
        return;
    // All four directions are let go before the new ones are pressed. This clears active too, so
    // going from 0 to 4500 makes up a fresh press and its command is posted again.
    for (uint32_t row = TRIGGER_JS_LEFT; row <= TRIGGER_JS_DOWN; ++row)
        input_release_trigger(input_trigger(row));
    // A diagonal sets two directions: 4500 is up and right. A position outside these eight, such
    // as -1 for centred, sets none and leaves the hat released.
    const bool up = position == 0 || position == 4500 || position == 31500;
    const bool right = position == 4500 || position == 9000 || position == 13500;
    const bool down = position == 13500 || position == 18000 || position == 22500;
    const bool left = position == 22500 || position == 27000 || position == 31500;
    if (up)
        press_hat(TRIGGER_JS_UP);
    if (right)
        press_hat(TRIGGER_JS_RIGHT);
    if (down)
        press_hat(TRIGGER_JS_DOWN);
    if (left)
        press_hat(TRIGGER_JS_LEFT);
    keycode_t record;
    record.kind = KEYCODE_JOYSTICK;
    push_hat_states(record);
}

void dispatch_joystick_axis(const ievent_t& event)
{
    const ievent_joystick_t& data = event.data.joystick;
    if (!joystick_has_row(data.joystick))
        return;
    if (data.axis == -1) {
        dispatch_hat(data.joystick, data.hat);
    } else if (data.axis >= 0 && uint32_t(data.axis) < input_joystick_axis_count && std::isfinite(data.axis_value)) {
        // Axis 7 is refused although the array has eight places. The value is only stored: it
        // feeds no impulse and pushes no record.
        input_trigger(TRIGGER_JS1 + data.joystick).joystick.axes[data.axis] = data.axis_value / joystick_axis_range;
    }
}

// The releases the key queue never had, ahead of the frame's own events.
void release_lost_mouse_buttons(input_manager_state_t& state)
{
    for (uint32_t button = 0; button < 8; ++button) {
        if (!(state.mouse_buttons_to_release & (1u << button)))
            continue;
        // A mask of 5 gives releases for buttons 0 and 2. Only the key queue is told; the trigger
        // rows are not touched here.
        keycode_t record;
        record.kind = KEYCODE_MOUSE;
        record.down = 0;
        record.data.mouse.mask = 1u << button;
        input_push_key(record);
    }
    state.mouse_buttons_to_release = 0;
}

void dispatch(const ievent_t& event)
{
    switch (event.kind) {
    case IEVENT_KEY_UP:
    case IEVENT_KEY_DOWN:
        dispatch_key(event);
        break;
    case IEVENT_BUTTON_UP:
    case IEVENT_BUTTON_DOWN:
        dispatch_button(event);
        break;
    case IEVENT_MOUSE_POSITION:
        dispatch_position(event);
        break;
    case IEVENT_MOUSE_MOTION:
        dispatch_motion(event);
        break;
    case IEVENT_WHEEL_AWAY:
    case IEVENT_WHEEL_TOWARDS:
        dispatch_wheel(event);
        break;
    case IEVENT_JOYSTICK_BUTTON_DOWN:
    case IEVENT_JOYSTICK_BUTTON_UP:
        dispatch_joystick_button(event);
        break;
    case IEVENT_JOYSTICK_AXIS:
        dispatch_joystick_axis(event);
        break;
    default:
        break;
    }
}

// A held trigger posts its command and flags its impulse in the first frame
// of its press and adds 1.0 to the impulse in every frame it is held; an
// analogue trigger (not down but active) adds its amount once.
void run_triggers()
{
    // Read once, so every trigger in this pass is judged by the same gate, whatever the posted
    // commands do.
    const int32_t gate = input_game_gate();
    for (uint32_t i = 0; i < input_trigger_count; ++i) {
        input_trigger_t& trigger = input_trigger(i);
        if (trigger.down) {
            if (!trigger.active) {
                if (command_will_run(trigger, gate)) {
                    // A copy: the command may bind this very trigger anew.
                    const std::string line = trigger.command.c_str();
                    post_command(command_queue_immediate, line.c_str());
                }
                if (trigger.impulse && gate > 0)
                    trigger.impulse->pressed = true;
                // Set even when the gate is closed, so a press made then does not post its command
                // late when the gate opens. If still held, it does begin to add to its impulse.
                trigger.active = true;
            }
            trigger.value = 1.0f;
            // Two held triggers bound to one impulse give it 2.0.
            if (gate > 0 && !trigger.suppressed && trigger.impulse)
                trigger.impulse->value += 1.0f;
        } else if (trigger.active) {
            if (gate > 0 && trigger.impulse)
                trigger.impulse->value += trigger.value;
            trigger.active = false;
        }
    }
}

}  // namespace

// The order matters: last frame's results and pending releases are cleared first, then the stamp
// moves on, then events are dispatched, and run_triggers sums up the state they leave.
void input_update()
{
    for (uint32_t i = 0; i < input_impulse_count; ++i) {
        input_impulse(i).value = 0.0f;
        input_impulse(i).pressed = false;
    }
    for (uint32_t i = 0; i < input_trigger_count; ++i)
        if (input_trigger(i).release_pending)
            input_release_trigger(input_trigger(i));
    for (uint32_t row = TRIGGER_MOUSE_LEFT; row <= TRIGGER_MOUSE_DOWN; ++row)
        input_trigger(row).value = 0.0f;

    input_manager_state_t& state = input_manager_state();
    // 0 is skipped when the counter wraps, because it is the press_frame of a row never pressed; a
    // stray release would otherwise look like one in the frame of its press.
    if (++state.frame_stamp == 0)
        state.frame_stamp = 1;
    // Key records last until the next update. The queue is emptied before the lost button releases
    // are pushed, or they would be wiped with it.
    input_key_queue().count = 0;
    input_key_queue().read_position = 0;
    release_lost_mouse_buttons(state);

    if (state.device) {
        // Polled before the loop below, so events the device queues now count in this frame.
        state.device->poll();
        // A controller came or went: nothing the old joystick numbers held
        // may stay held, whatever the poll brought.
        input_take_new_joysticks();
    }
    for (uint32_t i = 0; i < input_event_count(); ++i)
        dispatch(input_event(i));
    // Emptied once dispatched, so no event is handled again in the next frame.
    input_clear_events();

    run_triggers();
}

}  // namespace zarel
