#include "ui/slider.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "render/canvas.h"
#include "render/zml_bin_buffer.h"
#include "render/zml_layout.h"
#include "system/frame_clock.h"
#include "system/log.h"
#include "ui/ui_input_classifier.h"
#include "ui/window_manager.h"

namespace zarel::ui {

ZL_UNIT_ATTRIBUTES(slider_u, "ui::slider", ZL_ATTR(n_background), ZL_ATTR(d_background), ZL_ATTR(s_zml),
                   ZL_ATTR(n_zml), ZL_ATTR(p_zml), ZL_ATTR(d_zml), ZL_ATTR(action_on_drag), ZL_ATTR(tick),
                   ZL_ATTR(margin), ZL_ATTR(dynamic_handle), ZL_ATTR(minimal_handle_size))

namespace {

// A length or position from file-given rectangles as a whole number of UI
// units: NaN counts as 0 and the rest is held to the int32 range, so that
// no conversion below can overflow.
int32_t whole_units(double units)
{
    if (!(units == units))
        return 0;
    constexpr double low = double(std::numeric_limits<int32_t>::min());
    constexpr double high = double(std::numeric_limits<int32_t>::max());
    return int32_t(std::clamp(std::trunc(units), low, high));
}

// The union of the non-empty looks' bounds; a look whose text is empty
// lays out nothing and must not pull the union to the origin.
ui_rect_t bounds_of_looks(std::array<zml_buffer_t, slider_look_count>& looks, uint32_t first, uint32_t last)
{
    rect_t all{};
    bool any = false;
    for (uint32_t i = first; i <= last; ++i) {
        zml_buffer_t& look = looks[i];
        if (look.item_count == 0)
            continue;
        rect_t bounds;
        look.rewind();
        look.get_bounds(bounds);
        if (!any)
            all = bounds;
        else
            all.extend_by(bounds);
        any = true;
    }
    return ui_rect_t::from(all);
}

// The smallest step in [low, high] at which the test holds, high + 1 when
// it holds at none; the test must hold at every step above one it holds at.
template <typename Test>
uint64_t first_step_where(uint64_t low, uint64_t high, Test holds)
{
    uint64_t end = high + 1;
    while (low < end) {
        const uint64_t middle = low + (end - low) / 2;
        if (holds(middle))
            end = middle;
        else
            low = middle + 1;
    }
    return low;
}

}  // namespace

void slider_u::destroy_attributes()
{
    destroy_unit_table(&descriptor, this);
    view_u::destroy_attributes();
}

unit_base_t* slider_u::clone() const { return clone_unit_of_class(&descriptor, this); }

int32_t slider_u::get_value() const
{
    const double at = ratio >= 0.0f ? std::min(double(ratio), 1.0) : 0.0;
    const double value = std::floor(double(min_value) + at * (double(max_value) - double(min_value)) + 0.5);
    return whole_units(value);
}

namespace {
float ratio_of(int32_t value, int32_t min_value, int32_t max_value)
{
    const double span = double(max_value) - double(min_value);
    if (!(span > 0.0))
        return 0.0f;
    return float(std::clamp((double(value) - double(min_value)) / span, 0.0, 1.0));
}
}  // namespace

int32_t slider_u::set_position(int32_t value, bool notify)
{
    const int32_t previous = get_value();
    ratio = ratio_of(value, min_value, max_value);
    refresh(4);
    if (notify) {
        const int32_t now = get_value();
        on_message(this, UI_MSG_CLICKED, &now);
    }
    return previous;
}

int32_t slider_u::dynamic_handle_length() const
{
    const float width = std::fabs(coords_l - coords_r);
    const float height = std::fabs(coords_b - coords_t);
    const double extent = height <= width ? width : height;
    // A range whose maximum lies one below its minimum has no positions at
    // all: it counts as one, as any range below one does.
    double positions = double(max_value) - double(min_value) + 1.0;
    if (!(positions >= 1.0))
        positions = 1.0;
    const int64_t length = std::max<int64_t>(whole_units(std::floor(extent / positions)), minimal_handle_size);
    return int32_t(std::min<int64_t>(length, std::numeric_limits<int32_t>::max()));
}

void slider_u::update_handle()
{
    const float width = std::fabs(coords_l - coords_r);
    const float height = std::fabs(coords_b - coords_t);
    const bool has_track_look = n_background.c_str()[0] != '\0';
    double track_length = 0.0;
    double handle_length = 0.0;
    if (height <= width) {
        if (dynamic_handle)
            handle_base.right = handle_base.left + float(dynamic_handle_length());
        vertical = false;
        track_length = has_track_look ? std::fabs(track_rect.left - track_rect.right) : width;
        handle_length = std::fabs(handle_base.left - handle_base.right);
    } else {
        if (dynamic_handle)
            handle_base.bottom = handle_base.top - float(dynamic_handle_length());
        vertical = true;
        track_length = has_track_look ? std::fabs(track_rect.bottom - track_rect.top) : height;
        handle_length = std::fabs(handle_base.bottom - handle_base.top);
    }
    // A handle longer than its track has no room to move, as one exactly as
    // long: its travel is not positive and it stays put.
    const int64_t room = int64_t(whole_units(track_length - handle_length)) - 2 * int64_t(margin);
    travel = int32_t(
        std::clamp<int64_t>(room, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

ui_rect_t slider_u::handle_rect_at(float at_ratio) const
{
    // Without travel the handle keeps its place whatever the ratio.
    const float off = float(std::max(travel, 0)) * at_ratio + float(margin);
    if (vertical)
        return {coords_l, coords_r, handle_base.top - off, handle_base.bottom - off};
    return {handle_base.left + off, handle_base.right + off, coords_t, coords_b};
}

void slider_u::handle_offset(float& dx, float& dy) const
{
    const ui_rect_t handle = handle_rect_at(ratio);
    dx = vertical ? 0.0f : handle.left - coords_l;
    dy = vertical ? handle.top - coords_t : 0.0f;
}

int32_t slider_u::state_index() const
{
    if (!is_enabled())
        return SLIDER_LOOK_DISABLED;
    if (dragging)
        return SLIDER_LOOK_DRAGGED;
    return selected ? SLIDER_LOOK_SELECTED : SLIDER_LOOK_NORMAL;
}

int32_t slider_u::stepped(int32_t value, uint32_t amount, bool toward_min) const
{
    if (toward_min) {
        if (min_value < max_value && value > min_value)
            return int32_t(std::max<int64_t>(int64_t(value) - amount, min_value));
        return value;
    }
    if (min_value <= max_value && value < max_value)
        return int32_t(std::min<int64_t>(int64_t(value) + amount, max_value));
    return value;
}

// ---- input ----

void slider_u::on_input(ui_event_t& event)
{
    if (selected && event.type != UI_EVENT_NONE && is_enabled()) {
        const uint32_t bits = ui_classify(event);
        const bool to_min = (bits & UI_NAV_LEFT) || (vertical && (bits & UI_NAV_UP));
        const bool to_max = (bits & UI_NAV_RIGHT) || (vertical && (bits & UI_NAV_DOWN));
        if (to_min || to_max) {
            set_position(stepped(get_value(), tick, to_min), true);
            event.consume();
            return;
        }
    }
    view_u::on_input(event);
}

void slider_u::drag_handle_to(float x, float y)
{
    // A handle that cannot move leaves the value where it is: the pointer's
    // place along no travel means nothing.
    if (travel <= 0)
        return;
    const double along = vertical ? double(coords_t) - margin - y : double(x) - coords_l - margin;
    const int32_t p = std::clamp(whole_units(along), 0, travel);
    const double span = double(max_value) - double(min_value);
    const int32_t value = whole_units(std::floor(double(p) / travel * span + min_value + 0.5));
    set_position(value, false);
    if (action_on_drag) {
        const int32_t now = get_value();
        on_message(this, UI_MSG_CLICKED, &now);
    }
}

bool slider_u::on_message(view_u* sender, int32_t code, const void* parameter)
{
    const auto* pointer = static_cast<const ui_pointer_message_t*>(parameter);
    const float half_width = std::fabs(handle_base.left - handle_base.right) * 0.5f;
    const float half_height = std::fabs(handle_base.bottom - handle_base.top) * 0.5f;
    if (sender == this && pointer) {
        if (code == UI_MSG_POINTER_DOWN && (pointer->buttons & 1)) {
            const ui_rect_t handle = handle_rect_at(ratio);
            if (handle.contains(last_x, last_y)) {
                dragging = true;
                drag_handle_to(pointer->x - half_width, pointer->y + half_height);
                window_u* window = get_window();
                if (window)
                    window->capture_pointer(this, true, true);
                on_message(this, UI_MSG_DRAG_STARTED, parameter);
                if (window)
                    window->invalidate(this);
                pass_flags |= 2;
            } else {
                paging = true;
                paging_timer = 0.0f;
                paging_to_min = vertical ? last_y >= handle.top : last_x <= handle.left;
            }
        } else if (code == UI_MSG_POINTER_UP && (pointer->buttons & 1)) {
            if (dragging) {
                // The window answers the release of its capture with
                // reset_state 0x8, which ends the drag.
                if (window_u* window = get_window())
                    window->capture_pointer(this, false, false);
                else
                    reset_state(ui_reset_capture);
            } else {
                paging = false;
            }
        } else if (code == UI_MSG_POINTER_MOVED && dragging) {
            drag_handle_to(pointer->x - half_width, pointer->y + half_height);
        }
    }
    return view_u::on_message(sender, code, parameter);
}

void slider_u::reset_state(uint32_t flags)
{
    view_u::reset_state(flags);
    // Only the slider's own drag holds a capture of it; a release it never
    // asked for reports nothing.
    if ((flags & ui_reset_capture) && dragging) {
        const int32_t value = get_value();
        on_message(this, UI_MSG_CLICKED, &value);
        on_message(this, UI_MSG_DRAG_ENDED, nullptr);
        dragging = false;
        if (window_u* window = get_window())
            window->invalidate(this);
        pass_flags &= uint8_t(~2u);
    }
    if (flags & ui_reset_pointer)
        paging = false;
    if (flags & ui_reset_screen_size)
        unbuild_looks();
}

void slider_u::refresh(uint32_t flags)
{
    if (flags & (1 | 4))
        unbuild_looks();
    view_u::refresh(flags);
}

void slider_u::unbuild_looks()
{
    positions_valid = false;
    look_built.fill(false);
}

// ---- paging ----

// One paging step: of the steps from `tick` down to 1, the largest whose
// handle covers the pointer ends paging; else the largest that falls short
// of the pointer is taken and paging goes on. Steps whose handle would leave
// the track are passed over. Each of these tests changes only once along
// the steps (the handle moves monotonically with the step), so the steps
// are searched by halves rather than one by one: `tick` comes from a file
// and may be four billion.
void slider_u::page_once()
{
    const int32_t value = get_value();
    const bool to_min = paging_to_min;
    // No step beyond the end of the range gives another candidate.
    const int64_t room = to_min ? int64_t(value) - min_value : int64_t(max_value) - value;
    const uint64_t largest = uint64_t(std::clamp<int64_t>(room, 0, tick));
    if (largest == 0 || travel <= 0) {
        paging = false;
        return;
    }
    const ui_rect_t track = n_background.c_str()[0] != '\0' ? track_rect : coords();
    const float x = last_x;
    const float y = last_y;
    const auto candidate = [&](uint64_t step) {
        return handle_rect_at(ratio_of(stepped(value, uint32_t(step), to_min), min_value, max_value));
    };
    // The candidate's far edge has come to the pointer or passed it.
    const auto reaches = [&](uint64_t step) {
        const ui_rect_t r = candidate(step);
        if (vertical)
            return to_min ? !(y >= r.top) : !(y <= r.bottom);
        return to_min ? !(x <= r.left) : !(x >= r.right);
    };
    const auto leaves_track = [&](uint64_t step) {
        const ui_rect_t r = candidate(step);
        if (vertical)
            return to_min ? r.top > track.top : r.bottom < track.bottom;
        return to_min ? r.left < track.left : r.right > track.right;
    };
    const auto covers = [&](uint64_t step) { return !leaves_track(step) && candidate(step).contains(x, y); };

    uint64_t chosen = 0;
    const uint64_t first_reaching = first_step_where(1, largest, reaches);
    if (first_reaching > largest) {
        chosen = largest;  // even the largest step falls short: paging goes on
    } else if (covers(first_reaching)) {
        // The largest step whose handle still covers the pointer.
        chosen = first_step_where(first_reaching, largest, [&](uint64_t s) { return !covers(s); }) - 1;
        paging = false;
    } else if (first_reaching > 1) {
        chosen = first_reaching - 1;
    } else if (!leaves_track(1)) {
        // A single step jumps over the pointer. The handle has arrived as
        // near as it can: going on would carry it on to the end of the range.
        chosen = 1;
        paging = false;
    } else {
        paging = false;
        return;
    }
    set_position(stepped(value, uint32_t(chosen), to_min), true);
}

// ---- looks ----

const string_dyn_t& slider_u::look_text(uint32_t index) const
{
    const string_dyn_t* texts[slider_look_count] = {&n_zml, &s_zml, &p_zml, &d_zml, &n_background, &d_background};
    return *texts[index];
}

void slider_u::build_look(uint32_t index)
{
    ui_rect_t area = coords();
    if (index <= SLIDER_LOOK_DISABLED && dynamic_handle) {
        const float length = float(dynamic_handle_length());
        if (std::fabs(coords_b - coords_t) <= std::fabs(coords_l - coords_r))
            area.right = area.left + length;
        else
            area.bottom = area.top - length;
    }
    const ui_globals_t& globals = ui_globals();
    canvas_set_area(p2p_zml, area.to_rect(), globals.viewport_width, globals.viewport_height);
    zml_buffer_t& look = looks_[index];
    zml_buffer_t* shared = zml_layout_buffer();
    if (!shared) {
        look.clear();
    } else {
        // Whatever another caller left behind is not this look's.
        shared->clear();
        zml_layout(*shared, look_text(index).c_str());
        if (!look.copy_from(*shared)) {
            log_error("[ui] slider %u: no memory for look %u, shown empty.", id, index);
            look.clear();
        }
        shared->clear();
    }
    look_built[index] = true;
}

void slider_u::measure_looks()
{
    const window_u* window = get_window();
    const float offset = window ? window->horizontal_offset : 0.0f;
    handle_base = bounds_of_looks(looks_, SLIDER_LOOK_NORMAL, SLIDER_LOOK_DRAGGED);
    track_rect = bounds_of_looks(looks_, SLIDER_LOOK_TRACK, SLIDER_LOOK_TRACK_DISABLED);
    // The layout placed the items on the window's keep-aspect canvas; the
    // pointer and `coords` are the view's.
    for (ui_rect_t* r : {&handle_base, &track_rect}) {
        r->left -= offset;
        r->right -= offset;
    }
    update_handle();
    positions_valid = true;
}

void slider_u::update()
{
    if (paging) {
        paging_timer -= float(clamped_frame_time());
        if (paging_timer <= 0.0f) {
            paging_timer = slider_paging_period;
            page_once();
        }
    }
    window_u* window = get_window();
    if (!is_visible()) {
        if (displayed_look != -1) {
            if (window)
                window->invalidate(this);
            displayed_look = -1;
        }
        return;
    }
    const int32_t state = state_index();
    for (uint32_t i = 0; i < slider_look_count; ++i) {
        if (look_built[i])
            continue;
        build_look(i);
        positions_valid = false;
        if (int32_t(i) == state || i >= SLIDER_LOOK_TRACK)
            displayed_look = -2;
    }
    if (!positions_valid)
        measure_looks();
    if (state != displayed_look) {
        if (!dragging && window)
            window->invalidate(this);
        displayed_look = state;
    }
}

void slider_u::markup_pass()
{
    if (displayed_look < SLIDER_LOOK_NORMAL || displayed_look > SLIDER_LOOK_DISABLED)
        return;
    if (!add_to_layer(looks_[is_enabled() ? SLIDER_LOOK_TRACK : SLIDER_LOOK_TRACK_DISABLED]))
        return;
    // The dragged handle follows the pointer in the geometry pass instead,
    // without recompiling the layer.
    if (!dragging) {
        float dx = 0.0f;
        float dy = 0.0f;
        handle_offset(dx, dy);
        add_to_layer(looks_[uint32_t(displayed_look)], dx, dy);
    }
}

void slider_u::geometry_pass(render_pipeline_t* pipeline)
{
    if (!dragging || displayed_look < SLIDER_LOOK_NORMAL || displayed_look > SLIDER_LOOK_DISABLED)
        return;
    float dx = 0.0f;
    float dy = 0.0f;
    handle_offset(dx, dy);
    if (pipeline)
        zml_draw(looks_[uint32_t(displayed_look)], pipeline, dx, dy);
    zml_reset_state();
}

}  // namespace zarel::ui
