#include "ui/window_manager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "input/input_events.h"
#include "input/input_manager.h"
#include "input/input_triggers.h"
#include "render/render_context.h"
#include "render/render_target.h"
#include "render/ui_screen.h"
#include "system/log.h"
#include "ui/template_manager.h"
#include "ui/ui_input_classifier.h"
#include "ui/ui_script.h"
#include "zlcore/math/mat4_ops.h"
#include "zlcore/units/unit_naming.h"
#include "zlcore/units/unit_reader.h"

namespace zarel::ui {

namespace {
ui_globals_t globals;
window_manager_t* manager = nullptr;
// The last pointer area and its render window, for a manager made later.
rect_t kept_pointer_area{0.0f, 1024.0f, 768.0f, 0.0f};
float kept_window_width = 1024.0f;
float kept_window_height = 768.0f;
uint32_t resets = 0;

bool matches(const string_dyn_t& value, const char* wanted)
{
    return !wanted || !*wanted || std::strcmp(value.c_str(), wanted) == 0;
}

void copy_live(const std::vector<link_ptr_t<window_u>>& list, std::vector<window_u*>& out)
{
    out.clear();
    for (const link_ptr_t<window_u>& link : list)
        if (window_u* window = link.get())
            out.push_back(window);
}

std::vector<window_u*> live(const std::vector<link_ptr_t<window_u>>& list)
{
    std::vector<window_u*> out;
    copy_live(list, out);
    return out;
}
}  // namespace

mat4_t ui_reference_projection(uint32_t width, uint32_t height)
{
    return make_ortho_projection(-1.0f, 1.0f, float(width) * 0.5f, float(height) * 0.5f);
}

const ui_globals_t& ui_globals() { return globals; }

window_manager_t* get_window_manager() { return manager; }

window_manager_t::window_manager_t()
{
    set_name(window_manager_name);
    set_pointer_area(kept_pointer_area, kept_window_width, kept_window_height);
    manager = this;
    ui_classify = ui_input_classifier;
}

window_manager_t::~window_manager_t()
{
    release_windows();
    for (owner_ptr_t<window_u>& slot : pointers_)
        slot.reset();
    if (manager == this)
        manager = nullptr;
}

void window_manager_t::release_windows()
{
    if (released_)
        return;
    released_ = true;
    // The windows' owners (screens) destroy them; the manager lets go of its links.
    visible_.clear();
    ++visible_changes_;
    hidden_.clear();
    self_managed_.clear();
    focus_.reset();
    capture_.reset();
    scripted_.clear();
}

void window_manager_t::system()
{
    if (state == PROCESS_STOPPING)
        release_windows();
    else if (state == PROCESS_DEAD)
        for (owner_ptr_t<window_u>& slot : pointers_)
            slot.reset();
}

std::vector<window_u*> window_manager_t::visible_windows() const { return live(visible_); }
std::vector<window_u*> window_manager_t::hidden_windows() const { return live(hidden_); }
std::vector<window_u*> window_manager_t::self_managed_windows() const { return live(self_managed_); }

void window_manager_t::update()
{
    if (state != PROCESS_RUNNING)
        return;
    const std::vector<window_u*> windows = visible_windows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
        (*it)->update();
    if (window_u* pointer = pointer_window(uint32_t(active_pointer_)); pointer && pointer->visible)
        pointer->update();
}

void window_manager_t::draw()
{
    if (state != PROCESS_RUNNING)
        return;
    if (r_context_t* context = current_render_context()) {
        r_view_t view;
        view.left = pointer_area_.left;
        view.right = pointer_area_.right;
        view.top = pointer_area_.top;
        view.bottom = pointer_area_.bottom;
        context->set_view(view);
        context->set_projection(globals.projection);
        // The UI lies over the scene: its colour stays, its depth does not.
        context->clear(false, true, false);
    }
    const std::vector<window_u*> windows = visible_windows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
        (*it)->geometry_pass(nullptr);
    // A window with show flag 0x2 hides the pointer while it is over it.
    if (window_u* pointer = pointer_window(uint32_t(active_pointer_)); pointer && pointer->visible)
        pointer->geometry_pass(nullptr);
}

void window_manager_t::render_window(window_u* window, const rect_t& viewport, render_target_t* target,
                                     const mat4_t& projection)
{
    if (state != PROCESS_RUNNING || !window)
        return;
    r_context_t* context = current_render_context();
    if (!context)
        return;
    r_view_t view;
    view.left = viewport.left;
    view.right = viewport.right;
    view.top = viewport.top;
    view.bottom = viewport.bottom;
    context->set_view(view);
    context->set_projection(projection);
    r_framebuffer_t* framebuffer = target ? target->get_framebuffer() : nullptr;
    if (framebuffer)
        context->bind_framebuffer(framebuffer, 0);
    context->clear(true, true, false);
    const bool was_hidden = !window->visible;
    if (was_hidden)
        show_window(window, 0);
    window->update();
    window->geometry_pass(nullptr);
    // The handler may have destroyed it while it drew.
    if (was_hidden && window->is_live())
        hide_window(window);
    if (framebuffer) {
        target->update();
        context->bind_framebuffer(nullptr, 0);
    }
}

void window_manager_t::input()
{
    if (state != PROCESS_RUNNING)
        return;
    collect_input();
    dispatch_input();
}

ui_event_t& window_manager_t::append_event()
{
    const uint32_t next = (write_ + 1) % ui_event_ring_size;
    if (next == read_)
        read_ = (read_ + 1) % ui_event_ring_size;
    ui_event_t& slot = ring_[write_];
    write_ = next;
    return slot;
}

void window_manager_t::push_event(const ui_event_t& event) { append_event() = event; }

namespace {
bool pointer_area_refused(const rect_t& area, float window_width, float window_height)
{
    const bool finite = std::isfinite(area.left) && std::isfinite(area.right) && std::isfinite(area.top) &&
                        std::isfinite(area.bottom) && std::isfinite(window_width) && std::isfinite(window_height);
    if (finite && area.right > area.left && area.top > area.bottom && window_width > 0.0f && window_height > 0.0f)
        return false;
    log_error("[ui] Pointer area [left=%.2f right=%.2f bottom=%.2f top=%.2f] in a %.0fx%.0f window refused.",
              double(area.left), double(area.right), double(area.bottom), double(area.top), double(window_width),
              double(window_height));
    return true;
}
}  // namespace

bool window_manager_t::set_pointer_area(const rect_t& area, float window_width, float window_height)
{
    if (pointer_area_refused(area, window_width, window_height))
        return false;
    pointer_area_ = area;
    pointer_frame_ = {area.left / window_width, area.right / window_width, area.top / window_height,
                      area.bottom / window_height};
    return true;
}

void window_manager_t::collect_input()
{
    const float px = input_trigger(TRIGGER_CURSOR_X).value;
    const float py = input_trigger(TRIGGER_CURSOR_Y).value;
    if (std::isfinite(px) && std::isfinite(py)) {
        // The input system measures the pointer over the whole render
        // window; the UI lies in the pointer area of it.
        const rect_t& frame = pointer_frame_;
        const float x = ((px + 1.0f) * 0.5f - frame.left) / (frame.right - frame.left) * float(globals.reference_width);
        const float y = ((py + 1.0f) * 0.5f - frame.bottom) / (frame.top - frame.bottom) * float(globals.reference_height);
        if (x != last_x_ || y != last_y_) {
            last_x_ = x;
            last_y_ = y;
            ui_event_t& event = append_event();
            event = ui_event_t();
            event.type = UI_EVENT_POINTER;
            event.pointer.x = x;
            event.pointer.y = y;
        }
    }
    keycode_t record;
    while (input_read_key(record)) {
        if (record.kind > KEYCODE_JOYSTICK)
            continue;
        // Written in place: the ring is where the event is read from.
        ui_event_t& event = append_event();
        event = ui_event_t();
        if (record.kind == KEYCODE_KEYBOARD) {
            event.type = UI_EVENT_KEY;
            static_assert(sizeof event.key.words == sizeof record);
            std::memcpy(event.key.words, &record, sizeof record);
        } else if (record.kind == KEYCODE_MOUSE) {
            event.type = UI_EVENT_POINTER;
            event.pointer.x = last_x_;
            event.pointer.y = last_y_;
            event.pointer.pressed = record.down != 0;
            event.pointer.wheel = record.data.mouse.wheel != 0;
            event.pointer.buttons = record.data.mouse.mask;
            event.pointer.extra = record.data.mouse.modifiers;
        } else if (record.kind == KEYCODE_JOYSTICK) {
            event.type = UI_EVENT_GAMEPAD;
            event.gamepad.pressed = record.down != 0;
            event.gamepad.button = record.data.joystick.mask;
            const uint8_t now[4] = {record.data.joystick.hat_left, record.data.joystick.hat_right,
                                    record.data.joystick.hat_up, record.data.joystick.hat_down};
            for (int i = 0; i < 4; ++i) {
                event.gamepad.directions[i] = now[i] && !pad_directions_[i] ? 1 : 0;
                pad_directions_[i] = now[i];
            }
        }
    }
}

void window_manager_t::fill_slot_flags(walk_slot_t& slot)
{
    window_u* window = slot.window;
    // A window destroyed during the walk is still readable until the end of
    // the step (destruction is deferred), only no longer live.
    slot.live = window->is_live();
    slot.bits = 0;
    slot.filter = false;
    if (!slot.live)
        return;
    const uint32_t flags = window->show_flags;
    slot.filter = (flags & UI_SHOW_EVENT_FILTER) != 0;
    if (slot.filter)
        slot.bits |= WALK_TAKES_UNBLOCKED | WALK_TAKES_BLOCKED;
    else if (!(flags & UI_SHOW_NO_FOCUS))
        slot.bits |= WALK_TAKES_UNBLOCKED;
    if ((flags & UI_SHOW_MODAL) || window->capture_depth() != 0)
        slot.bits |= WALK_BLOCKS;
}

void window_manager_t::fill_slot(walk_slot_t& slot)
{
    fill_slot_flags(slot);
    window_u* window = slot.window;
    slot.horizontal_scale = 1.0f;
    slot.horizontal_offset = 0.0f;
    // Unknown, the reach is everywhere: every pointer, NaN too, asks the window.
    constexpr float infinity = std::numeric_limits<float>::infinity();
    if (!slot.live || !window->pointer_reach(slot.reach)) {
        slot.reach = {-infinity, infinity, infinity, -infinity};
        return;
    }
    slot.horizontal_scale = window->horizontal_scale;
    slot.horizontal_offset = window->horizontal_offset;
}

void window_manager_t::refill_walk(input_walk_t& walk)
{
    walk.any_filter = false;
    for (walk_slot_t& slot : walk.slots) {
        fill_slot(slot);
        walk.any_filter |= slot.filter;
    }
    walk.filled_at = foreign_changes_;
}

void window_manager_t::copy_walk(input_walk_t& walk)
{
    walk.slots.clear();
    for (const link_ptr_t<window_u>& link : visible_)
        if (window_u* window = link.get())
            walk.slots.push_back(walk_slot_t{{}, 1.0f, 0.0f, window, 0, false, false});
    walk.copied_at = visible_changes_;
    walk.focus_looked_up = nullptr;
    walk.focus_slot = walk.slots.size();
    refill_walk(walk);
}

size_t window_manager_t::focus_slot(input_walk_t& walk, const window_u* focus)
{
    if (focus != walk.focus_looked_up) {
        walk.focus_looked_up = focus;
        walk.focus_slot = 0;
        while (walk.focus_slot < walk.slots.size() && walk.slots[walk.focus_slot].window != focus)
            ++walk.focus_slot;
    }
    return walk.focus_slot;
}

void window_manager_t::deliver(input_walk_t& walk, walk_slot_t& slot, ui_event_t& event)
{
    // A delivery from inside another's (a dispatch started by a handler)
    // changes a window the outer walk is not watching.
    const window_u* const outer = delivering_;
    if (outer)
        ++foreign_changes_;
    delivering_ = slot.window;
    const uint64_t foreign_before = foreign_changes_;
    const uint64_t changes_before = window_changes_;
    slot.window->on_input(event);
    delivering_ = outer;
    if (foreign_changes_ != foreign_before) {
        refill_walk(walk);
    } else if (window_changes_ != changes_before) {
        fill_slot(slot);
        walk.any_filter |= slot.filter;
    }
}

void window_manager_t::dispatch_input()
{
    // Every event walks a copy of the visible list as it stood when the
    // event came up, since handlers may show or hide windows while it is
    // delivered; the copy is taken again only when the list has changed.
    // Beside each window the walk keeps what it reads of it (walk_slot_t),
    // filled at each dispatch's first event (a window's fields may have
    // been set directly between two), after each delivery for the window
    // delivered to (its reach only when it told of a change), and for all
    // after any other window told of one.
    // Its storage is kept from one dispatch to the next; a dispatch started
    // from a handler finds it taken and makes its own.
    input_walk_t walk = std::move(walk_buffer_);
    walk.copied_at = visible_changes_ + 1;
    while (read_ != write_) {
        // Taken before delivery: a handler that appends events may move the
        // read position of a full ring.
        ui_event_t event = ring_[read_];
        read_ = (read_ + 1) % ui_event_ring_size;
        window_u* pointer = pointer_window(uint32_t(active_pointer_));
        if (pointer && event.type == UI_EVENT_POINTER && event.pointer.buttons == 0)
            centre_pointer_on(pointer, event.pointer.x, event.pointer.y);
        if (event.type == UI_EVENT_POINTER) {
            if (window_u* capture = capture_.get()) {
                event.inside = true;
                capture->on_input(event);
                continue;
            }
            // A modal window, or one whose view holds the pointer, blocks the
            // windows below it; event filters get the event all the same, and
            // a window that takes no focus gets none unless it is a filter.
            // A consumed event passes the windows below without effect: the
            // walk ends there.
            // What every window's test reads of the event and the classifier
            // is read once, and again after each delivery, which may change
            // either.
            const auto plain_of = [](const ui_event_t& e) { return !e.inside && ui_classify == ui_input_classifier; };
            bool plain = plain_of(event);
            // What a slot must hold to take the event: once a window blocks,
            // only filters do.
            uint8_t takes = WALK_TAKES_UNBLOCKED;
            bring_walk_up_to_date(walk);
            for (walk_slot_t& slot : walk.slots) {
                if ((slot.bits & takes) && pointer_concerns(slot, event, plain)) {
                    deliver(walk, slot, event);
                    if (event.type == UI_EVENT_NONE)
                        break;
                    plain = plain_of(event);
                }
                if (slot.bits & WALK_BLOCKS)
                    takes = WALK_TAKES_BLOCKED;
            }
        } else if (event.type == UI_EVENT_KEY || event.type == UI_EVENT_GAMEPAD) {
            // The focus is read again after each delivery, whose handlers
            // may move it.
            window_u* focus = focus_.get();
            bring_walk_up_to_date(walk);
            // Without a filter only the focus window takes it: the walk
            // goes to its slot, and on only when a delivery moved the focus
            // further down.
            const size_t count = walk.slots.size();
            for (size_t i = walk.any_filter ? 0 : focus_slot(walk, focus); i < count; ++i) {
                walk_slot_t& slot = walk.slots[i];
                if ((slot.window == focus || slot.filter) && slot.live) {
                    deliver(walk, slot, event);
                    if (event.type == UI_EVENT_NONE)
                        break;
                    focus = focus_.get();
                    if (!walk.any_filter) {
                        const size_t next = focus_slot(walk, focus);
                        if (next <= i)
                            break;
                        i = next - 1;
                    }
                }
            }
        }
    }
    walk_buffer_ = std::move(walk);
}

void window_manager_t::insert_visible(window_u* window, uint32_t flags)
{
    auto flags_of = [](const link_ptr_t<window_u>& link) {
        const window_u* w = link.get();
        return w ? w->show_flags : 0u;
    };
    if ((window->show_flags & UI_SHOW_BOTTOMMOST) || (flags & UI_SHOW_AS_BOTTOMMOST)) {
        // After the last window that is not bottommost.
        auto place = visible_.begin();
        for (auto it = visible_.end(); it != visible_.begin(); --it) {
            if (!(flags_of(*(it - 1)) & UI_SHOW_BOTTOMMOST)) {
                place = it;
                break;
            }
        }
        visible_.emplace(place, window);
        return;
    }
    // A modal window asks the player something now: it goes over every
    // window, the topmost ones too (the low frame-rate question over the
    // language choice at a first start), and takes the input, which it
    // blocks below itself anyway.
    if (window->show_flags & UI_SHOW_MODAL) {
        visible_.emplace(visible_.begin(), window);
        if (!(window->show_flags & UI_SHOW_NO_FOCUS))
            set_focus(window);
        return;
    }
    bool passed_only_unfocusable = true;
    auto place = visible_.begin();
    while (place != visible_.end() && (flags_of(*place) & UI_SHOW_TOPMOST)) {
        if (!(flags_of(*place) & UI_SHOW_NO_FOCUS))
            passed_only_unfocusable = false;
        ++place;
    }
    visible_.emplace(place, window);
    if (!(window->show_flags & UI_SHOW_NO_FOCUS) && passed_only_unfocusable)
        set_focus(window);
}

bool window_manager_t::show_window(window_u* window, uint32_t flags)
{
    if (!window || window->visible)
        return window != nullptr;
    if (window->window_class.length() != 0) {
        for (window_u* other : visible_windows())
            if (other != window && std::strcmp(other->window_class.c_str(), window->window_class.c_str()) == 0)
                hide_window(other);
    }
    drop_from(hidden_, window);
    drop_from(visible_, window);
    insert_visible(window, flags);
    ++visible_changes_;
    if (!(window->show_flags & UI_SHOW_NO_INPUT_LOCK))
        input_lower_game_gate();
    window->set_enabled(true);
    if (flags & UI_SHOW_CENTRED) {
        const float width = std::fabs(window->coords_r - window->coords_l);
        const float height = std::fabs(window->coords_t - window->coords_b);
        window->move_to(std::floor((float(globals.reference_width) - width) * 0.5f),
                        std::floor((float(globals.reference_height) - height) * 0.5f));
    }
    window->set_visible(true);
    last_x_ = -1.0f;
    last_y_ = -1.0f;
    return false;
}

bool window_manager_t::hide_window(window_u* window)
{
    if (!window || !window->visible)
        return false;
    drop_from(visible_, window);
    ++visible_changes_;
    drop_from(hidden_, window);
    hidden_.emplace_back(window);
    if (!(window->show_flags & UI_SHOW_NO_INPUT_LOCK))
        input_raise_game_gate();
    window->set_visible(false);
    if (focus_.get() == window) {
        window_u* next = nullptr;
        for (window_u* candidate : visible_windows())
            if (!(candidate->show_flags & UI_SHOW_NO_FOCUS)) {
                next = candidate;
                break;
            }
        set_focus(next);
    }
    return true;
}

window_u* window_manager_t::find_window(const char* window_class, const char* name, bool visible_only) const
{
    auto search = [&](const window_list_t& list) -> window_u* {
        for (const link_ptr_t<window_u>& link : list)
            if (window_u* w = link.get(); w && matches(w->window_class, window_class) && matches(w->window_name, name))
                return w;
        return nullptr;
    };
    if (!visible_only)
        if (window_u* found = search(hidden_))
            return found;
    return search(visible_);
}

void window_manager_t::set_focus(window_u* window)
{
    window_u* old = focus_.get();
    if (old == window)
        return;
    if (old)
        old->on_message(old, UI_MSG_FOCUS_LOST, nullptr);
    focus_.assign(window);
    if (window)
        window->on_message(window, UI_MSG_FOCUS_GAINED, nullptr);
}

bool window_manager_t::set_capture_window(window_u* window)
{
    if (window) {
        if (capture_.get())
            return false;
        capture_.assign(window);
        return true;
    }
    window_u* held = capture_.get();
    if (!held || !held->is_live()) {
        capture_.reset();
        return false;
    }
    capture_.reset();
    return true;
}

void window_manager_t::drop_from(window_list_t& list, const window_u* window)
{
    std::erase_if(list, [window](const link_ptr_t<window_u>& link) {
        return link.stored() == window || link.is_dead();
    });
}

void window_manager_t::forget_window(window_u* window)
{
    if (!window)
        return;
    if (window->show_flags & UI_SHOW_SELF_MANAGED) {
        drop_from(self_managed_, window);
        return;
    }
    const bool shown = std::any_of(visible_.begin(), visible_.end(),
                                   [window](const link_ptr_t<window_u>& l) { return l.stored() == window; });
    if (shown && window->visible)
        hide_window(window);
    drop_from(visible_, window);
    ++visible_changes_;
    // A walk under way keeps the window in its copy: its slot must learn
    // that it died.
    note_window_change(window);
    drop_from(hidden_, window);
    if (focus_.stored() == window)
        focus_.reset();
    if (capture_.stored() == window)
        capture_.reset();
}

void window_manager_t::adopt_hidden(window_u* window)
{
    if (!window)
        return;
    drop_from(hidden_, window);
    hidden_.emplace_back(window);
}

window_u* window_manager_t::adopt_scripted(owner_ptr_ret_t<window_u>&& window)
{
    window_u* adopted = window.get();
    if (!adopted)
        return nullptr;
    scripted_.emplace_back();
    scripted_.back().move_assign(std::move(window));
    return adopted;
}

bool window_manager_t::destroy_scripted(const window_u* window)
{
    auto kept = std::find_if(scripted_.begin(), scripted_.end(),
                             [window](const owner_ptr_t<window_u>& owner) { return owner.get() == window; });
    if (!window || kept == scripted_.end())
        return false;
    scripted_.erase(kept);
    return true;
}

void window_manager_t::adopt_self_managed(window_u* window)
{
    if (!window)
        return;
    drop_from(self_managed_, window);
    self_managed_.emplace_back(window);
}

window_u* window_manager_t::pointer_window(uint32_t index) const
{
    return index < pointer_slot_count ? pointers_[index].get() : nullptr;
}

bool window_manager_t::p_insert(const char* path, int32_t index)
{
    if (index < 0 || index >= int32_t(pointer_slot_count)) {
        // Printed as an unsigned size: -1 shows as 4294967295.
        log_error("Wrong pinter index passed to p_insert ! (%u)", uint32_t(index));
        return false;
    }
    remove_pointer(uint32_t(index));
    owner_ptr_ret_t<window_u> loaded = path ? load_unit_tree<window_u>(path) : owner_ptr_ret_t<window_u>();
    if (!loaded.get() || !loaded.get()->is_live())
        return false;
    // A pointer script is as replaceable as any other UI script.
    std::string fault;
    if (!ui_tree_is_sound(*loaded.get(), fault)) {
        log_error("[ui] The pointer script '%s' %s.", path, fault.c_str());
        destroy_unit(loaded.take());
        return false;
    }
    window_u* window = loaded.get();
    pointers_[size_t(index)].move_assign(std::move(loaded));
    window->init_after_load();
    // One move at the origin settles the views' pointer state.
    ui_event_t settle;
    settle.type = UI_EVENT_POINTER;
    window->on_input(settle);
    pointer_count_ = std::max(pointer_count_, index + 1);
    return true;
}

bool window_manager_t::remove_pointer(uint32_t index)
{
    window_u* window = pointer_window(index);
    if (!window)
        return false;
    if (active_pointer_ == int32_t(index))
        select_pointer(-1);
    pointers_[index].reset();
    while (pointer_count_ > 0 && !pointers_[size_t(pointer_count_ - 1)].get())
        --pointer_count_;
    return true;
}

void window_manager_t::centre_pointer_on(window_u* pointer, float x, float y)
{
    const float width = std::fabs(pointer->coords_r - pointer->coords_l);
    const float height = std::fabs(pointer->coords_t - pointer->coords_b);
    // A cursor follows every move: were its move counted as a change, each
    // move would fill the slots of every shown window again.
    const bool listed = std::any_of(visible_.begin(), visible_.end(),
                                    [pointer](const link_ptr_t<window_u>& l) { return l.stored() == pointer; });
    const window_u* const outer = unlisted_pointer_;
    if (!listed)
        unlisted_pointer_ = pointer;
    pointer->move_to(x - width / 2.0f, y - height / 2.0f);
    unlisted_pointer_ = outer;
}

void window_manager_t::select_pointer(int32_t index)
{
    if (index == active_pointer_)
        return;
    if (window_u* old = pointer_window(uint32_t(active_pointer_)))
        old->set_visible(false);
    active_pointer_ = -1;
    window_u* window = index >= 0 ? pointer_window(uint32_t(index)) : nullptr;
    if (!window)
        return;
    centre_pointer_on(window, last_x_, last_y_);
    window->set_visible(true);
    active_pointer_ = index;
}

void window_manager_t::reset_all_views()
{
    for (const window_list_t* list : {&visible_, &hidden_, &self_managed_})
        for (window_u* window : live(*list))
            window->reset_state(ui_reset_screen_size);
    for (const owner_ptr_t<window_u>& slot : pointers_)
        if (window_u* window = slot.get())
            window->reset_state(ui_reset_screen_size);
}

window_u* ui_find_window(const char* name, const char* window_class, bool visible_only)
{
    return find_window(window_class ? window_class : "", name ? name : "", visible_only);
}

window_manager_t* ui_init()
{
    if (!manager)
        spawn_process(new window_manager_t);
    if (template_manager_u* templates = find_template_manager())
        templates->load_ui_templates();
    else
        log_error("Cannot find template manager unit !");
    ui_set_screen_size(globals.reference_width, globals.reference_height);
    return manager;
}

namespace {
// A size of 0 would make every aspect a division by zero.
bool size_refused(const char* what, uint32_t width, uint32_t height, uint32_t kept_width, uint32_t kept_height)
{
    if (width != 0 && height != 0)
        return false;
    log_error("[ui] %s size %ux%u refused, keeping %ux%u.", what, width, height, kept_width, kept_height);
    return true;
}
}  // namespace

void ui_set_reference_size(uint32_t width, uint32_t height)
{
    if (size_refused("Reference", width, height, globals.reference_width, globals.reference_height))
        return;
    globals.reference_width = width;
    globals.reference_height = height;
    globals.reference_aspect = float(width) / float(height);
    globals.projection = ui_reference_projection(width, height);
    // The canvas and the layout's keep-aspect rule read the render side's copy.
    zarel::ui_set_reference_size(width, height);
}

void ui_set_screen_size(uint32_t width, uint32_t height)
{
    if (size_refused("Screen", width, height, globals.viewport_width, globals.viewport_height))
        return;
    globals.viewport_width = width;
    globals.viewport_height = height;
    globals.viewport_aspect = float(width) / float(height);
    zarel::ui_set_screen_size(width, height);
    ui_set_pointer_area({0.0f, float(width), float(height), 0.0f}, width, height);
}

void ui_set_pointer_area(const rect_t& area, uint32_t window_width, uint32_t window_height)
{
    const bool taken = manager ? manager->set_pointer_area(area, float(window_width), float(window_height))
                               : !pointer_area_refused(area, float(window_width), float(window_height));
    if (!taken)
        return;
    kept_pointer_area = area;
    kept_window_width = float(window_width);
    kept_window_height = float(window_height);
}

bool show_window(window_u* window, uint32_t flags)
{
    if (manager)
        return manager->show_window(window, flags);
    if (!window)
        return false;
    window->set_enabled(true);
    return window->set_visible(true);
}

bool hide_window(window_u* window)
{
    if (manager)
        return manager->hide_window(window);
    return window && window->set_visible(false);
}

bool window_shown(const window_u* window)
{
    if (!window)
        return false;
    if (!manager)
        return window->visible;
    const std::vector<window_u*> shown = manager->visible_windows();
    return std::find(shown.begin(), shown.end(), window) != shown.end();
}

window_u* find_window(const char* window_class, const char* name, bool visible_only)
{
    return manager ? manager->find_window(window_class, name, visible_only) : nullptr;
}

bool p_insert(const char* path, int32_t index) { return manager && manager->p_insert(path, index); }
bool remove_pointer(uint32_t index) { return manager && manager->remove_pointer(index); }
void select_pointer(int32_t index)
{
    if (manager)
        manager->select_pointer(index);
}

void reset_all_views()
{
    ++resets;
    if (manager)
        manager->reset_all_views();
}

uint32_t view_reset_count() { return resets; }

}  // namespace zarel::ui
