// The bookkeeping a window keeps over its tree: the tab list (ascending by
// `tab`), the draw list (ascending by layer, one record per layer pointing at
// its run), the selected, active and pointer views, and the capture stack.
// Every insertion puts a view at its place, so that routing, navigation and
// drawing never sort; a layer's record is the draw-list insertion point, and
// taking a subtree out costs in proportion to the subtree.
#include <algorithm>

#include "render/zml_bin_buffer.h"
#include "ui/ui_view.h"
#include "ui/window_manager.h"

namespace zarel::ui {

// ---- tab list ----

void window_u::rebuild_tab_list()
{
    tab_list_.clear();
    if (tab >= 0)
        tab_list_.push_back(this);
    std::vector<view_u*> all;
    ui_collect_subtree(this, all);
    for (view_u* view : all)
        if (view->tab >= 0)
            tab_list_.push_back(view);
    // Stable: views with the same `tab` keep the order of the script.
    std::stable_sort(tab_list_.begin(), tab_list_.end(),
                     [](const view_u* a, const view_u* b) { return a->tab < b->tab; });
}

void window_u::insert_tab_entry(view_u* view)
{
    if (view->tab < 0 || std::find(tab_list_.begin(), tab_list_.end(), view) != tab_list_.end())
        return;
    auto place = std::find_if(tab_list_.begin(), tab_list_.end(),
                              [view](const view_u* entry) { return entry->tab >= view->tab; });
    tab_list_.insert(place, view);
}

void window_u::erase_tab_entries(view_u* root)
{
    std::erase_if(tab_list_, [root](const view_u* entry) { return entry == root || entry->is_inside(root); });
}

view_u* window_u::tab_walk(view_u* from, bool forward) const
{
    const auto qualifies = [](const view_u* v) { return v->is_visible() && v->is_enabled(); };
    const size_t count = tab_list_.size();
    const auto at = std::find(tab_list_.begin(), tab_list_.end(), from);
    if (!from || at == tab_list_.end()) {
        if (forward) {
            for (view_u* v : tab_list_)
                if (qualifies(v))
                    return v;
        } else {
            for (auto it = tab_list_.rbegin(); it != tab_list_.rend(); ++it)
                if (qualifies(*it))
                    return *it;
        }
        return nullptr;
    }
    const size_t start = size_t(at - tab_list_.begin());
    // One lap from `from`: before the wrap a stop must lie strictly beyond
    // `from`'s tab value, after it any qualifying stop will do.
    for (size_t step = 1; step < count; ++step) {
        const bool wrapped = forward ? start + step >= count : step > start;
        const size_t index = forward ? (start + step) % count : (start + count - step) % count;
        view_u* v = tab_list_[index];
        if (!qualifies(v))
            continue;
        if (wrapped || (forward ? v->tab > from->tab : v->tab < from->tab))
            return v;
    }
    return nullptr;
}

view_u* window_u::next_tab_stop(view_u* from)
{
    if (handler_u* h = handler())
        if (view_u* chosen = h->next_tab_override(from))
            return chosen;
    view_u* found = tab_walk(from, true);
    return found == from ? nullptr : found;
}

view_u* window_u::previous_tab_stop(view_u* from)
{
    if (handler_u* h = handler())
        if (view_u* chosen = h->previous_tab_override(from))
            return chosen;
    view_u* found = tab_walk(from, false);
    return found == from ? nullptr : found;
}

// ---- draw list ----

void window_u::rebuild_draw_list()
{
    std::vector<view_u*> all;
    ui_collect_subtree(this, all);
    std::stable_sort(all.begin(), all.end(), [](const view_u* a, const view_u* b) { return a->layer < b->layer; });
    draw_list_.clear();
    draw_nodes_.clear();
    walk_order_stale_ = true;
    note_input_change();
    for (view_u* view : all)
        draw_nodes_[view] = draw_list_.insert(draw_list_.end(), ui_draw_node_t{view, view->layer});
    std::map<int32_t, std::unique_ptr<ui_layer_record_t>> kept;
    kept.swap(layers_);
    for (auto it = draw_list_.begin(); it != draw_list_.end(); ++it) {
        if (layers_.count(it->layer))
            continue;
        auto reused = kept.find(it->layer);
        std::unique_ptr<ui_layer_record_t> record =
            reused != kept.end() ? std::move(reused->second) : std::make_unique<ui_layer_record_t>();
        record->layer = it->layer;
        record->dirty = true;
        record->first = it;
        layers_.emplace(it->layer, std::move(record));
    }
}

std::vector<view_u*> window_u::draw_list() const
{
    std::vector<view_u*> out;
    out.reserve(draw_list_.size());
    for (const ui_draw_node_t& node : draw_list_)
        out.push_back(node.view);
    return out;
}

void window_u::insert_draw_node(view_u* view)
{
    if (draw_nodes_.count(view))
        return;
    walk_order_stale_ = true;
    note_input_change();
    const int32_t number = view->layer;
    auto record = layers_.find(number);
    if (record != layers_.end()) {
        // The front of its layer's run: a view added later draws first there.
        auto node = draw_list_.insert(record->second->first, ui_draw_node_t{view, number});
        record->second->first = node;
        draw_nodes_[view] = node;
        return;
    }
    auto next = layers_.upper_bound(number);
    auto place = next != layers_.end() ? next->second->first : draw_list_.end();
    auto node = draw_list_.insert(place, ui_draw_node_t{view, number});
    draw_nodes_[view] = node;
    auto made = std::make_unique<ui_layer_record_t>();
    made->layer = number;
    made->first = node;
    layers_.emplace(number, std::move(made));
}

void window_u::remove_draw_node(view_u* view)
{
    auto found = draw_nodes_.find(view);
    if (found == draw_nodes_.end())
        return;
    walk_order_stale_ = true;
    note_input_change();
    const auto node = found->second;
    const int32_t number = node->layer;
    auto record = layers_.find(number);
    if (record != layers_.end() && record->second->first == node) {
        auto next = std::next(node);
        if (next != draw_list_.end() && next->layer == number) {
            record->second->first = next;
        } else {
            if (current_layer_record == record->second.get())
                current_layer_record = nullptr;
            layers_.erase(record);
        }
    }
    draw_list_.erase(node);
    draw_nodes_.erase(found);
}

void window_u::insert_subtree(view_u* view)
{
    insert_draw_node(view);
    insert_tab_entry(view);
    std::vector<view_u*> subtree;
    ui_collect_subtree(view, subtree);
    for (view_u* v : subtree) {
        insert_draw_node(v);
        insert_tab_entry(v);
    }
}

void window_u::remove_subtree(view_u* view)
{
    std::vector<view_u*> subtree{view};
    ui_collect_subtree(view, subtree);
    for (view_u* v : subtree)
        remove_draw_node(v);
    erase_tab_entries(view);
}

ui_layer_record_t* window_u::layer_record_for(const view_u* view)
{
    auto record = view ? layers_.find(view->layer) : layers_.end();
    current_layer_record = record != layers_.end() ? record->second.get() : nullptr;
    return current_layer_record;
}

void window_u::invalidate(const view_u* view)
{
    if (!view) {
        for (auto& entry : layers_)
            entry.second->dirty = true;
        return;
    }
    if (!(view->pass_flags & 1))
        return;
    auto record = layers_.find(view->layer);
    if (record != layers_.end())
        record->second->dirty = true;
}

// ---- adding and removing views ----

void window_u::add_view(group_u* parent, owner_ptr_ret_t<unit_base_t>&& view)
{
    if (!view.get() || !unit_is_kind_of(view.get(), &view_u::descriptor))
        return;
    auto* added = static_cast<view_u*>(view.get());
    group_u* into = parent ? parent : this;
    into->append_child(std::move(view));
    if (added->my_parent.get() != into)
        return;  // the child list could not grow; the view is gone with its wrapper
    added->reset_state(ui_reset_window_cache);
    insert_subtree(added);
    invalidate(nullptr);
}

owner_ptr_ret_t<view_u> window_u::remove_view(view_u* view)
{
    group_u* parent = view ? view->parent_group() : nullptr;
    if (!parent || view == this)
        return {};
    set_hovered_view(view, false);
    set_pressed_view(view, false);
    set_pointer_view(view, false);
    // The pointer view goes too: a view outside the window must not stay
    // the one the pointer is in.
    if (unit_is_kind_of(view, &group_u::descriptor))
        drop_views_inside(view, true);
    // A capture held anywhere in the subtree ends with it: a view out of the
    // window must not keep receiving its pointer.
    for (size_t i = capture_stack_.size(); i-- > 0;) {
        view_u* held = capture_stack_[i].get();
        if (held != view && (!held || !held->is_inside(view)))
            continue;
        if (i + 1 == capture_stack_.size()) {
            capture_pointer(held, false, false);
        } else {
            capture_stack_.erase(capture_stack_.begin() + std::ptrdiff_t(i));
            note_input_change();
        }
    }
    remove_subtree(view);
    owner_ptr_ret_t<view_u> taken = parent->remove_child(view);
    view->my_parent.reset();
    view->reset_state(ui_reset_window_cache);
    return taken;
}

void window_u::drop_views_inside(const view_u* root, bool with_pointer)
{
    const auto inside = [root](const view_u* v) { return v && v->is_inside(root); };
    if (inside(selected_view()))
        set_hovered_view(selected_view(), false);
    if (inside(active_view()))
        set_pressed_view(active_view(), false);
    if (with_pointer && inside(pointer_view()))
        set_pointer_view(pointer_view(), false);
}

// ---- the three view links ----

namespace {
// The link becomes `view` (set) or lets go of it (unset); whoever loses the
// link hears of it through reset_state. The link is cleared before the
// reset so that the reset's own calls back here find nothing to drop.
void move_link(link_ptr_t<view_u>& link, view_u* view, bool set, uint32_t reset_bit)
{
    view_u* holder = link.get();
    if (set) {
        if (holder == view)
            return;
        link.reset();
        if (holder)
            holder->reset_state(reset_bit);
        link.assign(view);
        return;
    }
    if (!view || holder != view)
        return;
    link.reset();
    view->reset_state(reset_bit);
}
}  // namespace

void window_u::set_hovered_view(view_u* view, bool set) { move_link(selected_view_, view, set, ui_reset_deselect); }
void window_u::set_pressed_view(view_u* view, bool set) { move_link(active_view_, view, set, ui_reset_active); }
void window_u::set_pointer_view(view_u* view, bool set)
{
    const view_u* before = pointer_view();
    move_link(pointer_view_, view, set, ui_reset_pointer);
    if (pointer_view() != before)
        note_input_change();
}

// ---- capture ----

view_u* window_u::capture_top() const
{
    return capture_stack_.empty() ? nullptr : capture_stack_.back().get();
}

void window_u::capture_pointer(view_u* view, bool push, bool exclusive)
{
    if (!view)
        return;
    window_manager_t* manager = get_window_manager();
    if (push) {
        if (capture_stack_.empty() && manager && !manager->capture_window())
            manager->set_capture_window(this);
        capture_exclusive = exclusive;
        capture_stack_.emplace_back(view);
        note_input_change();
        const auto kept = [view](const view_u* v) { return v == view || v->is_inside(view); };
        if (view_u* p = pointer_view(); p && !kept(p))
            set_pointer_view(p, false);
        if (view_u* a = active_view(); a && !kept(a))
            set_pressed_view(a, false);
        return;
    }
    if (capture_top() != view)
        return;
    capture_stack_.pop_back();
    note_input_change();
    view->reset_state(ui_reset_capture);
    if (capture_stack_.empty()) {
        if (manager && manager->capture_window() == this)
            manager->set_capture_window(nullptr);
        capture_exclusive = false;
    }
}

void window_u::pop_every_capture()
{
    while (!capture_stack_.empty()) {
        if (view_u* top = capture_top())
            capture_pointer(top, false, false);
        else {
            capture_stack_.pop_back();  // a captured view that died
            note_input_change();
        }
    }
    capture_exclusive = false;
    if (window_manager_t* manager = get_window_manager(); manager && manager->capture_window() == this)
        manager->set_capture_window(nullptr);
}

}  // namespace zarel::ui
