// How a view turns the events its window hands it into messages: keys and
// gamepad buttons, the pointer entering, moving, pressing and leaving, the
// click series, the wheel, selection following the pointer and tab
// navigation.
#include "ui/ui_input_classifier.h"
#include "ui/ui_view.h"
#include "ui/window_manager.h"

namespace zarel::ui {

namespace {
// Sends the key or gamepad message of the event; true when it was handled.
bool send_button_message(view_u& view, const ui_event_t& event)
{
    if (event.type == UI_EVENT_GAMEPAD) {
        const ui_gamepad_event_t& pad = event.gamepad;
        // Button 0 means the event carries directions, so the parameter points to the button in
        // one case and is the directions in the other.
        if (pad.button != 0)
            return view.on_message(&view, pad.pressed ? UI_MSG_PAD_DOWN : UI_MSG_PAD_UP, &pad.button);
        return view.on_message(&view, UI_MSG_PAD_DIRECTIONS, pad.directions);
    }
    const ui_key_message_t key{event.key_code(), event.key_modifiers()};
    return view.on_message(&view, event.key_pressed() ? UI_MSG_KEY_DOWN : UI_MSG_KEY_UP, &key);
}
}  // namespace

// Counts presses and releases alike. With length 4 a series runs press 1, release 2, press 3,
// release 4, and the fourth sends the double click. Returns false only while a series is under way
// but unfinished.
bool view_u::advance_click_series(const ui_pointer_event_t& p, int32_t length)
{
    const double now = ui_now();
    const uint32_t common = p.buttons & click_buttons;
    // The time runs from the first press and later events do not renew it, so the whole series
    // must fit in the interval. Each event must also share a button with those before it.
    if (click_time + ui_click_series_seconds > now && common != 0) {
        ++click_count;
        click_buttons = common;
        if (click_count < length)
            return false;
        click_time = ui_unset_marker;
        const ui_pointer_message_t record{common, 0, p.x, p.y};
        on_message(this, UI_MSG_DOUBLE_CLICK, &record);
        return true;
    }
    click_count = 1;
    // Only a press starts the clock; a release that begins a count stores the unset marker
    // instead.
    click_time = p.pressed ? now : double(ui_unset_marker);
    click_buttons = p.buttons;
    return true;
}

void view_u::on_input(ui_event_t& event)
{
    if (!is_enabled() || event.type == UI_EVENT_NONE)
        return;
    // Runs before the key message and may consume the event, so the type is tested afresh below.
    if (selected)
        on_navigation(event);
    if (event.type == UI_EVENT_KEY || event.type == UI_EVENT_GAMEPAD) {
        if (send_button_message(*this, event))
            event.consume();
        return;
    }
    if (event.type != UI_EVENT_POINTER)
        return;

    // The window is looked up only once the pointer concerns this view: the
    // window's walk offers every event to views the pointer is far from.
    const ui_pointer_event_t& p = event.pointer;
    const bool inside = event.inside || hit_rect().contains(p.x, p.y);
    if (!inside) {
        if (pointer_inside) {
            window_u* window = get_window();
            if (!window)
                reset_state(ui_reset_pointer);
            else if (window->pointer_view() == this)
                window->set_pointer_view(this, false);
        }
    } else {
        // An unordered comparison (NaN) counts as moved.
        const bool moved = !(p.x == last_x && p.y == last_y);
        // Overwritten only once moved has been worked out from the old position.
        last_x = p.x;
        last_y = p.y;
        if (!pointer_inside) {
            if (window_u* window = get_window())
                window->set_pointer_view(this, true);
            const window_manager_t* manager = get_window_manager();
            if (pointer >= 0 && manager && manager->active_pointer() >= 0) {
                // Read before select_pointer runs, so that it is the pointer from before the
                // switch.
                saved_pointer = manager->active_pointer();
                select_pointer(pointer);
            }
            on_message(this, UI_MSG_POINTER_ENTERED, nullptr);
            pointer_inside = true;
        }
        const ui_pointer_message_t record{p.buttons, p.extra, p.x, p.y};
        if (moved)
            on_message(this, UI_MSG_POINTER_MOVED, &record);
        if (p.buttons != 0) {
            on_message(this, p.pressed ? UI_MSG_POINTER_DOWN : UI_MSG_POINTER_UP, &record);
            // The second and third events of a series leave here and skip the selection step
            // below.
            if (!advance_click_series(p, 4))
                return;
        } else if (p.wheel) {
            on_message(this, p.pressed ? UI_MSG_WHEEL_DOWN : UI_MSG_WHEEL_UP, &record);
        }
    }

    // Selection follows the pointer.
    if (pointer_inside && !selected) {
        // Set before the call because on_hover_changed reads selected as the new state.
        selected = true;
        on_hover_changed(false);
    } else if (!pointer_inside && selected && !(behaviour_flags & UI_BEHAVIOUR_KEEPS_SELECTION)) {
        selected = false;
        on_hover_changed(true);
    }
}

bool view_u::on_hover_changed(bool previous)
{
    if (window_u* window = get_window()) {
        // A view selected from outside the walk, as on_navigation does, would otherwise be passed
        // over with its chunk and miss the pointer event that deselects it. Deselection needs no
        // call: the walk refreshes the mark after on_input.
        if (selected)
            window->mark_held(this, true);
        if (behaviour_flags & UI_BEHAVIOUR_SELECTABLE)
            window->set_hovered_view(this, selected);
        if (behaviour_flags & UI_BEHAVIOUR_ACTIVATES) {
            if (selected)
                window->set_pressed_view(this, true);
            else if (!(behaviour_flags & UI_BEHAVIOUR_KEEPS_ACTIVE))
                window->set_pressed_view(this, false);
        }
    }
    on_message(this, selected ? UI_MSG_SELECTED : UI_MSG_DESELECTED, nullptr);
    return previous;
}

void view_u::on_navigation(ui_event_t& event)
{
    if (!ui_may_tab(event))
        return;
    const uint32_t bits = ui_classify(event);
    view_u* next = nullptr;
    if (bits & UI_NAV_TAB)
        next = next_tab_stop(this);
    else if (bits & UI_NAV_BACK_TAB)
        next = previous_tab_stop(this);
    else
        return;
    // With no tab stop found the selection stays as it is. A stop that is already selected gets no
    // second selected message.
    if (next) {
        if (window_manager_t* manager = get_window_manager())
            manager->set_focus(next->get_window());
        if (!next->selected) {
            next->selected = true;
            next->on_hover_changed(false);
        }
    }
    // Consumed even when there was no stop to go to; otherwise the window, which navigates with
    // whatever is left, would handle the same tab again.
    event.consume();
}

}  // namespace zarel::ui
