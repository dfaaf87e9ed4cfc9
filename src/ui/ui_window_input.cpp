// How a window routes one input event: its own messages first, then the
// pointer through the capture stack and the draw list from the highest
// layer down, keys to the capture, active or selected view, gamepad events
// to the selected view, and what is left to tab navigation.
#include <cmath>

#include "ui/ui_view.h"

namespace zarel::ui {

void window_u::on_input(ui_event_t& event)
{
    if (event.type == UI_EVENT_NONE)
        return;
    // Pointer x arrives in the UI reference canvas; the window's keep-aspect
    // canvas is wider and shifted.
    const float x = event.pointer.x;
    event.pointer.x = std::floor(x * horizontal_scale - horizontal_offset);
    if (capture_stack_.empty())
        window_messages(event);
    switch (event.type) {
    case UI_EVENT_POINTER:
        route_pointer(event);
        break;
    case UI_EVENT_KEY:
        route_key(event);
        break;
    case UI_EVENT_GAMEPAD:
        route_gamepad(event);
        break;
    default:
        break;
    }
    if (event.type != UI_EVENT_NONE) {
        if (capture_top())
            window_messages(event);
        if (event.type != UI_EVENT_NONE)
            on_navigation(event);
    }
    event.pointer.x = x;
}

// Visits the draw list from the highest layer down, above the layer of
// `bound` when there is one. With a capturing group `top` only the group and
// views inside it take part. Stops when the event is consumed or the pointer
// view changed.
void window_u::walk_draw_list(ui_event_t& event, view_u* bound, view_u* top)
{
    const view_u* pointer_before = pointer_view();
    const bool group_top = top && unit_is_kind_of(top, &group_u::descriptor);
    for (auto it = draw_list_.rbegin(); it != draw_list_.rend(); ++it) {
        if (bound && it->layer <= bound->layer)
            break;
        view_u* view = it->view;
        if (top && !(view == top || (group_top && view->is_inside(top))))
            continue;
        if (!view->is_enabled()) {
            // A disabled view that is shown still takes the wheel over it,
            // so that a greyed list cannot scroll what lies beneath.
            const ui_pointer_event_t& p = event.pointer;
            if (bound && p.wheel && p.buttons == 0 && view->is_visible() && view->hit_rect().contains(p.x, p.y)) {
                const ui_pointer_message_t record{0, p.extra, last_x, last_y};
                view->on_message(view, p.pressed ? UI_MSG_WHEEL_DOWN : UI_MSG_WHEEL_UP, &record);
                break;
            }
            continue;
        }
        if (top)
            event.inside = view == top;
        view->on_input(event);
        if (event.type == UI_EVENT_NONE || pointer_view() != pointer_before)
            break;
    }
}

void window_u::route_pointer(ui_event_t& event)
{
    view_u* top = capture_top();
    if (top && capture_exclusive) {
        event.inside = true;
        top->on_input(event);
        event.consume();
        return;
    }
    view_u* pointed = pointer_view();
    if (!pointed) {
        walk_draw_list(event, nullptr, top);
        return;
    }
    if (!top) {
        walk_draw_list(event, pointed, nullptr);
        if (event.type != UI_EVENT_NONE && pointer_view() == pointed) {
            pointed->on_input(event);
            // The pointer left it: the event belongs to whatever it is over
            // now, or a press on a neighbour it jumped to would be lost.
            if (event.type != UI_EVENT_NONE && !pointer_view())
                walk_draw_list(event, nullptr, nullptr);
            event.consume();
        }
        return;
    }
    if (unit_is_kind_of(top, &group_u::descriptor)) {
        walk_draw_list(event, pointed, top);
        if (event.type != UI_EVENT_NONE) {
            if (pointer_view() == pointed) {
                event.inside = pointed == top;
                pointed->on_input(event);
            } else {
                event.inside = true;
                top->on_input(event);
            }
            event.consume();
        }
        return;
    }
    event.inside = true;
    pointed->on_input(event);
    event.consume();
}

void window_u::route_key(ui_event_t& event)
{
    view_u* top = capture_top();
    if (top) {
        event.inside = true;
        top->on_input(event);
        if (capture_exclusive)
            event.consume();
    }
    if (view_u* target = active_view() ? active_view() : selected_view()) {
        event.inside = target == top;
        target->on_input(event);
    }
    if (top)
        event.consume();
}

void window_u::route_gamepad(ui_event_t& event)
{
    view_u* top = capture_top();
    if (top && capture_exclusive) {
        event.inside = true;
        top->on_input(event);
        event.consume();
        return;
    }
    if (view_u* target = selected_view())
        target->on_input(event);
    if (top) {
        event.inside = true;
        top->on_input(event);
        event.consume();
    }
}

// The window treats itself as a view, with a click series that completes
// one event earlier: press, release, press.
void window_u::window_messages(ui_event_t& event)
{
    if (event.type == UI_EVENT_NONE)
        return;
    bool handled = false;
    if (event.type == UI_EVENT_KEY) {
        const ui_key_message_t key{event.key_code(), event.key_modifiers()};
        handled = on_message(this, event.key_pressed() ? UI_MSG_KEY_DOWN : UI_MSG_KEY_UP, &key);
    } else if (event.type == UI_EVENT_GAMEPAD) {
        const ui_gamepad_event_t& pad = event.gamepad;
        if (pad.button != 0)
            handled = on_message(this, pad.pressed ? UI_MSG_PAD_DOWN : UI_MSG_PAD_UP, &pad.button);
        else
            handled = on_message(this, UI_MSG_PAD_DIRECTIONS, pad.directions);
    } else if (event.type == UI_EVENT_POINTER) {
        const ui_pointer_event_t& p = event.pointer;
        if (hit_rect().contains(p.x, p.y)) {
            const bool moved = !(p.x == last_x && p.y == last_y);
            last_x = p.x;
            last_y = p.y;
            if (!pointer_inside) {
                pointer_inside = true;
                handled |= on_message(this, UI_MSG_POINTER_ENTERED, nullptr);
            }
            const ui_pointer_message_t record{p.buttons, p.extra, p.x, p.y};
            if (moved)
                handled |= on_message(this, UI_MSG_POINTER_MOVED, &record);
            if (p.buttons != 0) {
                handled |= on_message(this, p.pressed ? UI_MSG_POINTER_DOWN : UI_MSG_POINTER_UP, &record);
                advance_click_series(p, 3);
            } else if (p.wheel) {
                handled |= on_message(this, p.pressed ? UI_MSG_WHEEL_DOWN : UI_MSG_WHEEL_UP, &record);
            }
        } else if (pointer_inside) {
            pointer_inside = false;
            handled = on_message(this, UI_MSG_POINTER_LEFT, nullptr);
        }
    }
    if (handled)
        event.consume();
}

}  // namespace zarel::ui
