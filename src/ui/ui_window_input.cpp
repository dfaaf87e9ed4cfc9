// How a window routes one input event: its own messages first, then the
// pointer through the capture stack and the draw list from the highest
// layer down, keys to the capture, active or selected view, gamepad events
// to the selected view, and what is left to tab navigation.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "ui/ui_input_classifier.h"
#include "ui/ui_pointer_reach.h"
#include "ui/ui_view.h"
#include "ui/window_manager.h"

namespace zarel::ui {

void window_u::on_input(ui_event_t& event)
{
    if (event.type == UI_EVENT_NONE)
        return;
    // Pointer x arrives in the UI reference canvas; the window's keep-aspect
    // canvas is wider and shifted. Key and gamepad events carry no pointer
    // that anyone reads: the floor is spared them (half the events of a
    // frame of typing).
    const bool maps_pointer = event.type == UI_EVENT_POINTER;
    const float x = event.pointer.x;
    if (maps_pointer)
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
    if (maps_pointer)
        event.pointer.x = x;
}

// Mirrors on_input for a pointer event: the window's own messages need the
// pointer inside it or leaving it; the walk needs a capture, a pointer view,
// a chunk that must be visited or one under the pointer; navigation takes
// no pointer event. A class of its own may do anything with the event.
bool window_u::pointer_event_concerns_in_full(ui_event_t& event)
{
    if (event.type != UI_EVENT_POINTER || get_descriptor() != &window_u::descriptor)
        return true;
    if (event.inside || pointer_inside || !capture_stack_.empty() || pointer_view())
        return true;
    // Ours never makes a pointer event navigate; one put in its place may.
    if (ui_classify != ui_input_classifier && (ui_classify(event) & (UI_NAV_TAB | UI_NAV_BACK_TAB)))
        return true;
    const float x = event.pointer.x * horizontal_scale - horizontal_offset;
    const float y = event.pointer.y;
    if (pointer_near(hit_rect(), x, y))
        return true;
    walk_order();
    for (const ui_walk_chunk_t& chunk : walk_chunks_)
        if (chunk.must_visit || pointer_near(chunk.bounds, x, y))
            return true;
    return false;
}

namespace {
// The union of the rectangles; a side that is NaN is left out, so that one
// bad view cannot hide the chunk's others from the pointer.
void extend_bounds(ui_rect_t& bounds, const ui_rect_t& r)
{
    if (r.left < bounds.left)
        bounds.left = r.left;
    if (r.right > bounds.right)
        bounds.right = r.right;
    if (r.top > bounds.top)
        bounds.top = r.top;
    if (r.bottom < bounds.bottom)
        bounds.bottom = r.bottom;
}

constexpr float infinity = std::numeric_limits<float>::infinity();
constexpr ui_rect_t empty_bounds{infinity, -infinity, -infinity, infinity};
}  // namespace

void window_u::refresh_walk_order()
{
    if (walk_order_stale_) {
        walk_order_.clear();
        walk_order_.reserve(draw_list_.size());
        for (auto it = draw_list_.rbegin(); it != draw_list_.rend(); ++it) {
            view_u* view = it->view;
            view->walk_slot_ = uint32_t(walk_order_.size());
            walk_order_.push_back({view->hit_rect(), view, it->layer, ui_pointer_reach_of(view->get_descriptor()),
                                   view->selected || view->pointer_inside});
        }
        walk_chunks_.clear();
        for (uint32_t first = 0; first < walk_order_.size(); first += ui_walk_chunk_size) {
            ui_walk_chunk_t chunk{empty_bounds, first,
                                  std::min<uint32_t>(ui_walk_chunk_size, uint32_t(walk_order_.size()) - first),
                                  walk_order_[first].layer, false, false};
            for (uint32_t i = first; i < first + chunk.count; ++i) {
                extend_bounds(chunk.bounds, walk_order_[i].hit);
                chunk.sees_every_event |= walk_order_[i].reach == ui_pointer_reach_t::every_event;
                chunk.must_visit |= walk_order_[i].held;
            }
            chunk.must_visit |= chunk.sees_every_event;
            walk_chunks_.push_back(chunk);
        }
        walk_order_stale_ = false;
        walk_rects_stale_ = false;
        plain_window_ = get_descriptor() == &window_u::descriptor;
        summarise_walk();
    }
    if (walk_rects_stale_)
        copy_walk_rects();
}

void window_u::summarise_walk()
{
    ui_rect_t reach = empty_bounds;
    bool must_visit = !plain_window_;
    for (const ui_walk_chunk_t& chunk : walk_chunks_) {
        extend_bounds(reach, chunk.bounds);
        must_visit |= chunk.must_visit;
    }
    if (must_visit)
        reach = {-infinity, infinity, infinity, -infinity};
    reach.left -= 1.0f;
    reach.right += 1.0f;
    walk_reach_ = reach;
    note_input_change();
}

void window_u::note_input_change()
{
    if (window_manager_t* manager = get_window_manager())
        manager->note_window_change(this);
}

bool window_u::pointer_reach(ui_rect_t& reach) const
{
    if (pointer_inside || walk_order_stale_ || walk_rects_stale_ || !capture_stack_.empty() || pointer_view())
        return false;
    // The union of the window's rectangle widened as pointer_near widens it
    // and the walk's summary. A NaN side makes pointer_near false
    // everywhere, so such a rectangle adds nothing; in the summary it makes
    // that side no bound at all.
    reach = empty_bounds;
    const ui_rect_t own = hit_rect();
    if (!std::isnan(own.left) && !std::isnan(own.right) && !std::isnan(own.top) && !std::isnan(own.bottom))
        extend_bounds(reach, {own.left - 1.0f, own.right + 1.0f, own.top, own.bottom});
    const ui_rect_t& walk = walk_reach_;
    reach.left = std::isnan(walk.left) ? -infinity : std::min(reach.left, walk.left);
    reach.right = std::isnan(walk.right) ? infinity : std::max(reach.right, walk.right);
    reach.top = std::isnan(walk.top) ? infinity : std::max(reach.top, walk.top);
    reach.bottom = std::isnan(walk.bottom) ? -infinity : std::min(reach.bottom, walk.bottom);
    return true;
}

void window_u::copy_walk_rects()
{
    for (ui_walk_chunk_t& chunk : walk_chunks_) {
        chunk.bounds = empty_bounds;
        for (uint32_t i = chunk.first; i < chunk.first + chunk.count; ++i) {
            ui_walk_entry_t& entry = walk_order_[i];
            entry.hit = entry.view->hit_rect();
            extend_bounds(chunk.bounds, entry.hit);
        }
    }
    walk_rects_stale_ = false;
    summarise_walk();
}

void window_u::mark_held(const view_u* view, bool held)
{
    // A stale order is rebuilt from the views' own flags.
    const uint32_t slot = view->walk_slot_;
    if (walk_order_stale_ || slot >= walk_order_.size() || walk_order_[slot].view != view ||
        walk_order_[slot].held == held)
        return;
    walk_order_[slot].held = held;
    ui_walk_chunk_t& chunk = walk_chunks_[slot / ui_walk_chunk_size];
    chunk.must_visit = chunk.sees_every_event;
    for (uint32_t i = chunk.first; i < chunk.first + chunk.count; ++i)
        chunk.must_visit |= walk_order_[i].held;
    summarise_walk();
}

// Visits the draw list from the highest layer down, above the layer of
// `bound` when there is one. With a capturing group `top` only the group and
// views inside it take part. Stops when the event is consumed or the pointer
// view changed, and when a view's messages changed the tree under the walk
// (what is left of the walk may name views that are gone).
//
// A view is passed over when offering it the event would leave everything
// as it was: view_u's on_input does nothing for a pointer that misses a view
// which is neither selected nor holds the pointer, and a group's does
// nothing at all, while a disabled view shown under the pointer still takes
// the wheel. Classes with an on_input of their own see every event. A chunk
// of views is passed over at once when each of its views would be.
void window_u::walk_draw_list(ui_event_t& event, view_u* bound, view_u* top)
{
    const float x = event.pointer.x;
    const float y = event.pointer.y;
    // A capture or a delivery without hit test concerns views wherever the
    // pointer is.
    const bool chunks_skip = !top && !event.inside;
    const int64_t floor_layer = bound ? int64_t(bound->layer) : INT64_MIN;
    walk_order();
    for (size_t c = 0; c < walk_chunks_.size(); ++c) {
        const ui_walk_chunk_t& chunk = walk_chunks_[c];
        if (chunk.layer <= floor_layer)
            return;
        if (chunks_skip && !chunk.must_visit && !chunk.bounds.contains(x, y))
            continue;
        for (uint32_t i = chunk.first; i < chunk.first + chunk.count; ++i) {
            const ui_walk_entry_t& entry = walk_order_[i];
            if (entry.layer <= floor_layer)
                return;
            if (!offer_walk_entry(event, entry, bound, top))
                return;
        }
    }
}

bool window_u::offer_walk_entry(ui_event_t& event, const ui_walk_entry_t& entry, view_u* bound, view_u* top)
{
    const ui_pointer_event_t& p = event.pointer;
    const bool wheel = p.wheel && p.buttons == 0;
    view_u* view = entry.view;
    const bool inside = top ? view == top : event.inside;
    if (!inside) {
        if (entry.reach == ui_pointer_reach_t::near && !entry.held && !entry.hit.contains(p.x, p.y))
            return true;
        if (entry.reach == ui_pointer_reach_t::wheel_only && !(wheel && entry.hit.contains(p.x, p.y)))
            return true;
    }
    if (top && !(view == top || (unit_is_kind_of(top, &group_u::descriptor) && view->is_inside(top))))
        return true;
    if (!view->is_enabled()) {
        // A disabled view that is shown still takes the wheel over it, so
        // that a greyed list cannot scroll what lies beneath.
        if (bound && wheel && view->is_visible() && view->hit_rect().contains(p.x, p.y)) {
            const ui_pointer_message_t record{0, p.extra, last_x, last_y};
            view->on_message(view, p.pressed ? UI_MSG_WHEEL_DOWN : UI_MSG_WHEEL_UP, &record);
            return false;
        }
        return true;
    }
    if (top)
        event.inside = inside;
    view_u* const pointer_before = pointer_view();
    view->on_input(event);
    if (walk_order_stale_)
        return false;
    mark_held(view, view->selected || view->pointer_inside);
    if (walk_rects_stale_)
        copy_walk_rects();  // a view moved under the walk
    return event.type != UI_EVENT_NONE && pointer_view() == pointer_before;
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
                note_input_change();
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
