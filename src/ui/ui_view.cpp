/*
 * Implements what every view shares: finding its window, visibility and enabling through the
 * parents, moving, and reporting changes. Answers that need a climb up the parent links are cached
 * in the view, and reset_state or the setters clear them when they may have changed. Changes to
 * geometry, drawing and tab order go through refresh, whose bits decide what the parent group and
 * the window are told. Messages and tab searches that a view does not handle itself climb the same
 * parent links until one answers or the root is passed.
 */
#include "ui/ui_view.h"

#include <cstring>

#include "render/zml_bin_buffer.h"
#include "render/zml_buffer.h"
#include "system/frame_clock.h"
#include "ui/window_manager.h"

namespace zarel::ui {

ZL_UNIT_ATTRIBUTES(view_u, "ui::view", ZL_ATTR(name), ZL_ATTR(coords_l), ZL_ATTR(coords_r), ZL_ATTR(coords_t),
                   ZL_ATTR(coords_b), ZL_ATTR(area_l), ZL_ATTR(area_r), ZL_ATTR(area_t), ZL_ATTR(area_b),
                   ZL_ATTR(id), ZL_ATTR(layer), ZL_ATTR(tab), ZL_ATTR(p2p_zml), ZL_ATTR(tooltip), ZL_ATTR(pointer),
                   ZL_ATTR(my_parent))

double ui_now()
{
    const frame_clock_t* clock = raw_frame_clock();
    return clock ? clock->total_time : 0.0;
}

void view_u::destroy_attributes()
{
    my_parent.reset();
    window_cache_.reset();
    destroy_unit_table(&descriptor, this);
    unit_t::destroy_attributes();
}

unit_base_t* view_u::clone() const { return clone_unit_of_class(&descriptor, this); }

window_u* view_u::get_window() const
{
    // Only a window that was found is cached. A view in a tree still being built, whose root is no
    // window yet, climbs again at the next call instead of remembering a null. Once cached, the
    // answer stays until reset_state gets ui_reset_window_cache.
    if (window_u* cached = window_cache_.get())
        return cached;
    const view_u* top = this;
    while (const view_u* parent = top->my_parent.get())
        top = parent;
    if (!unit_is_kind_of(top, &window_u::descriptor))
        return nullptr;
    auto* window = static_cast<window_u*>(const_cast<view_u*>(top));
    window_cache_.assign(window);
    return window;
}

bool view_u::compute_visible() const
{
    const view_u* parent = my_parent.get();
    // Asking the parent fills its cache too, so one call settles the whole chain up to the first
    // answer already known or the first view hidden by its own flag.
    visible_cache_ = visible && (!parent || parent->is_visible()) ? 1 : 0;
    return visible_cache_ != 0;
}

bool view_u::compute_enabled() const
{
    const view_u* parent = my_parent.get();
    // A hidden view is never enabled, whatever its own flag says. That is why code that clears the
    // visible cache clears the enabled one with it.
    enabled_cache_ = enabled && is_visible() && (!parent || parent->is_enabled()) ? 1 : 0;
    return enabled_cache_ != 0;
}

bool view_u::is_inside(const view_u* ancestor) const
{
    for (const view_u* v = my_parent.get(); v; v = v->my_parent.get())
        if (v == ancestor)
            return true;
    return false;
}

group_u* view_u::parent_group() const
{
    view_u* parent = my_parent.get();
    // The parent link may lead to any view, so the kind is checked before the cast; a parent that
    // is no group gives null.
    return parent && unit_is_kind_of(parent, &group_u::descriptor) ? static_cast<group_u*>(parent) : nullptr;
}

void view_u::set_coords(const ui_rect_t& rect)
{
    coords_l = rect.left;
    coords_r = rect.right;
    coords_t = rect.top;
    coords_b = rect.bottom;
    // Only the rectangle changes: a view with its own hit area keeps that area where it was.
    refresh(1);
}

void view_u::set_coords_and_area(const ui_rect_t& rect)
{
    area_l = rect.left;
    area_r = rect.right;
    area_t = rect.top;
    area_b = rect.bottom;
    // Set by hand, because set_coords refreshes with bit 0 only and has_area is recomputed only
    // for bit 1.
    has_area = true;
    set_coords(rect);
}

ui_rect_t view_u::absolute_rect() const
{
    ui_rect_t rect = coords();
    if (const window_u* window = get_window()) {
        rect.left += window->horizontal_offset;
        rect.right += window->horizontal_offset;
    }
    return rect;
}

ui_rect_t view_u::to_pixel_rect(const ui_rect_t& rect, float width, float height) const
{
    const window_u* window = get_window();
    // The offset is added in UI units before scaling. With a reference width of 640, an offset of
    // 20 and a 1280 pixel target, x 100 becomes (100 + 20) * 1280 / 640 = 240. A reference size of
    // 0 falls back to the global one. y is scaled but not flipped, so it still grows upward.
    const float offset = window ? window->horizontal_offset : 0.0f;
    const ui_globals_t& globals = ui_globals();
    const float reference_w = float(window && window->reference_width ? window->reference_width
                                                                       : globals.reference_width);
    const float reference_h = float(window && window->reference_height ? window->reference_height
                                                                        : globals.reference_height);
    return {(rect.left + offset) * width / reference_w, (rect.right + offset) * width / reference_w,
            rect.top * height / reference_h, rect.bottom * height / reference_h};
}

bool view_u::on_message(view_u* sender, int32_t code, const void* parameter)
{
    view_u* parent = my_parent.get();
    return parent && parent->on_message(sender, code, parameter);
}

view_u* view_u::next_tab_stop(view_u* from)
{
    view_u* parent = my_parent.get();
    return parent ? parent->next_tab_stop(from) : nullptr;
}

view_u* view_u::previous_tab_stop(view_u* from)
{
    view_u* parent = my_parent.get();
    return parent ? parent->previous_tab_stop(from) : nullptr;
}

void view_u::move_by(float dx, float dy, uint32_t flags)
{
    // An unset area must not move: shifted markers would no longer compare as unset, and the view
    // would seem to have an area.
    const bool area_moves = (flags & 1) && has_area;
    if (area_moves) {
        area_l += dx;
        area_r += dx;
        area_t += dy;
        area_b += dy;
    }
    if (flags & 2) {
        coords_l += dx;
        coords_r += dx;
        coords_t += dy;
        coords_b += dy;
    }
    // The bits swap meaning here: move bit 1 (rectangle) becomes refresh bit 0, and move bit 0
    // (area) becomes refresh bit 1. Flags 2 give refresh(1); flags 1 on a view without an area
    // give refresh(0).
    refresh(((flags & 2) ? 1u : 0u) | (area_moves ? 2u : 0u));
}

bool view_u::is_not_pointer_or_tab_key(const unit_attribute_t& attribute)
{
    if (!attribute.name)
        return true;
    for (const char* refused : {"area_l", "area_r", "area_t", "area_b", "tab"})
        if (std::strcmp(attribute.name, refused) == 0)
            return false;
    return true;
}

bool view_u::add_to_layer(zml_buffer_t& items, float dx, float dy)
{
    window_u* window = get_window();
    ui_layer_record_t* record = window ? window->layer_record_for(this) : nullptr;
    if (!record)
        return false;
    record->buffer->add(&items, dx, dy);
    window->current_layer_record = nullptr;
    return true;
}

void view_u::move_keeping_layout(float dx, float dy, uint32_t flags, std::initializer_list<zml_buffer_t*> items)
{
    const bool area_moves = (flags & 1) && has_area;
    if (area_moves) {
        area_l += dx;
        area_r += dx;
        area_t += dy;
        area_b += dy;
    }
    // The rectangle moves whether or not bit 1 is set; only the area depends on the flags.
    coords_l += dx;
    coords_r += dx;
    coords_t += dy;
    coords_b += dy;
    for (zml_buffer_t* buffer : items) {
        buffer->rewind();
        buffer->translate(dx, dy);
        buffer->rewind();
    }
    // The base view's refresh: the layer is compiled again, the layout kept.
    view_u::refresh(1u | (area_moves ? 2u : 0u));
}

void view_u::reset_state(uint32_t flags)
{
    if ((flags & ui_reset_deselect) && selected) {
        // Cleared first, since on_hover_changed expects the new state in the view and the old one
        // as its argument.
        selected = false;
        on_hover_changed(true);
    }
    if (flags & ui_reset_pointer) {
        if (saved_pointer >= 0) {
            select_pointer(saved_pointer);
            saved_pointer = -1;
        }
        // Only a view the pointer was in hears that it left: a view dropped
        // from its window for another reason never saw it enter.
        if (pointer_inside) {
            // Cleared before the message goes out, so a handler that resets the view again does
            // not send it twice.
            pointer_inside = false;
            on_message(this, UI_MSG_POINTER_LEFT, nullptr);
        }
    }
    if (flags & (ui_reset_enabled_cache | ui_reset_window_cache))
        enabled_cache_ = -1;
    // Dropping the window cache also drops both answers, as a view that changes trees may get
    // parents with other flags.
    if (flags & (ui_reset_visible_cache | ui_reset_window_cache)) {
        visible_cache_ = -1;
        enabled_cache_ = -1;
    }
    if (flags & ui_reset_window_cache)
        window_cache_.reset();
}

namespace {
// The window lets go of the view wherever it holds it as selected, active
// or pointer view, each with its reset.
void drop_from_window(view_u* view)
{
    if (window_u* window = view->get_window()) {
        window->set_hovered_view(view, false);
        window->set_pressed_view(view, false);
        window->set_pointer_view(view, false);
    }
}
}  // namespace

bool view_u::set_enabled(bool on)
{
    const bool was = enabled;
    if (was == on)
        return was;
    enabled = on;
    if (!on)
        drop_from_window(this);
    // Clears this view's answer only. Views below it cache answers that depend on it, and those
    // are not touched here.
    enabled_cache_ = -1;
    return was;
}

bool view_u::set_visible(bool on)
{
    const bool was = visible;
    if (was == on)
        return was;
    visible = on;
    if (!on)
        drop_from_window(this);
    visible_cache_ = -1;
    enabled_cache_ = -1;
    return was;
}

void view_u::refresh(uint32_t flags)
{
    window_u* window = get_window();
    // The walk keeps copies of the hit rectangles, so a change of either rectangle makes them
    // stale. They are copied again at a later walk, by which time has_area below is up to date.
    if ((flags & 3) && window)
        window->mark_walk_rects_stale();
    if ((flags & 4) && window)
        window->invalidate(this);
    if (flags & 1) {
        if (group_u* parent = parent_group())
            parent->child_changed();
        if (window)
            window->invalidate(this);
    }
    // Old entries go first, so a changed tab value cannot leave the view listed twice. With a
    // negative tab neither the view nor its subtree is put back.
    if ((flags & 8) && window && window != this) {
        window->erase_tab_entries(this);
        if (tab >= 0) {
            window->insert_tab_entry(this);
            std::vector<view_u*> subtree;
            ui_collect_subtree(this, subtree);
            for (view_u* view : subtree)
                window->insert_tab_entry(view);
        }
    }
    if (flags & 2)
        has_area = !area().is_unset();
    // Either 0x10 or 0x40 sends 0x40 to the parent, which passes it on in turn, so a 0x10 raised
    // deep in the tree climbs towards the root as 0x40. The call is virtual, so overrides on the
    // way see it.
    if (flags & 0x50)
        if (view_u* parent = my_parent.get())
            parent->refresh(0x40);
}

// Appends to the vector without clearing it, each group before its own children: a root holding
// group A (with B and C) and then D yields A, B, C, D. A null root or one that is no group adds
// nothing.
void ui_collect_subtree(const view_u* root, std::vector<view_u*>& out)
{
    if (!root || !unit_is_kind_of(root, &group_u::descriptor))
        return;
    const auto* group = static_cast<const group_u*>(root);
    for (uint32_t i = 0; i < group->my_children.count(); ++i) {
        view_u* child = group->my_children.at(i);
        if (!child)
            continue;
        out.push_back(child);
        ui_collect_subtree(child, out);
    }
}

}  // namespace zarel::ui
