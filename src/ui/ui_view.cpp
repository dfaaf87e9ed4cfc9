#include "ui/ui_view.h"

#include <algorithm>
#include <cmath>

#include "system/log.h"
#include "ui/text_view.h"
#include "ui/window_manager.h"
#include "zlcore/units/unit_reader.h"
#include "zlcore/units/unit_system.h"

namespace zarel::ui {

namespace {
const unit_enum_entry_t keep_aspect_by_value[] = {
    {UI_KEEP_ASPECT_NONE, "none"}, {UI_KEEP_ASPECT_CENTER, "center"},
    {UI_KEEP_ASPECT_LEFT, "left"}, {UI_KEEP_ASPECT_RIGHT, "right"}};
const unit_enum_entry_t keep_aspect_by_name[] = {
    {UI_KEEP_ASPECT_CENTER, "center"}, {UI_KEEP_ASPECT_LEFT, "left"},
    {UI_KEEP_ASPECT_NONE, "none"},     {UI_KEEP_ASPECT_RIGHT, "right"}};
const unit_enum_domain_t keep_aspect_domain = {1, 4, keep_aspect_by_value, keep_aspect_by_name};

void collect_views(const group_u& group, std::vector<view_u*>& out)
{
    for (uint32_t i = 0; i < group.my_children.count(); ++i) {
        view_u* child = group.my_children.at(i);
        if (!child)
            continue;
        out.push_back(child);
        if (unit_is_kind_of(child, &group_u::descriptor))
            collect_views(*static_cast<group_u*>(child), out);
    }
}
}  // namespace

ZL_UNIT_ATTRIBUTES(view_u, "ui::view", ZL_ATTR(name), ZL_ATTR(coords_l), ZL_ATTR(coords_r), ZL_ATTR(coords_t),
                   ZL_ATTR(coords_b), ZL_ATTR(area_l), ZL_ATTR(area_r), ZL_ATTR(area_t), ZL_ATTR(area_b),
                   ZL_ATTR(id), ZL_ATTR(layer), ZL_ATTR(tab), ZL_ATTR(p2p_zml), ZL_ATTR(tooltip), ZL_ATTR(pointer),
                   ZL_ATTR(my_parent))
ZL_UNIT_ATTRIBUTES(group_u, "ui::group", ZL_ATTR(fitting), ZL_ATTR(my_children))
ZL_UNIT_ATTRIBUTES(window_u, "ui::window", ZL_ATTR(clip_children), ZL_ATTR(window_handler),
                   ZL_ATTR_ENUM(keep_aspect, keep_aspect_domain))

// ---- view ----

void view_u::destroy_attributes()
{
    my_parent.reset();
    destroy_unit_table(&descriptor, this);
    unit_t::destroy_attributes();
}

unit_base_t* view_u::clone() const { return clone_unit_of_class(&descriptor, this); }

window_u* view_u::get_window() const
{
    const view_u* top = this;
    while (const view_u* parent = top->my_parent.get())
        top = parent;
    return unit_is_kind_of(top, &window_u::descriptor) ? static_cast<window_u*>(const_cast<view_u*>(top))
                                                        : nullptr;
}

bool view_u::is_visible() const
{
    const view_u* parent = my_parent.get();
    return visible && (!parent || parent->is_visible());
}

bool view_u::is_enabled() const
{
    const view_u* parent = my_parent.get();
    return enabled && is_visible() && (!parent || parent->is_enabled());
}

bool view_u::is_inside(const view_u* ancestor) const
{
    for (const view_u* v = my_parent.get(); v; v = v->my_parent.get())
        if (v == ancestor)
            return true;
    return false;
}

void view_u::set_coords(const ui_rect_t& rect)
{
    coords_l = rect.left;
    coords_r = rect.right;
    coords_t = rect.top;
    coords_b = rect.bottom;
    refresh(1);
}

bool view_u::on_message(view_u* sender, int32_t code, const void* parameter)
{
    view_u* parent = my_parent.get();
    return parent && parent->on_message(sender, code, parameter);
}

void view_u::on_input(ui_event_t& event)
{
    if (event.type == UI_EVENT_NONE || !is_enabled())
        return;
    if (event.type == UI_EVENT_KEY) {
        const ui_key_message_t key{event.key_code(), event.key_modifiers()};
        if (on_message(this, event.key_pressed() ? UI_MSG_KEY_DOWN : UI_MSG_KEY_UP, &key))
            event.consume();
        return;
    }
    if (event.type != UI_EVENT_POINTER)
        return;
    const ui_pointer_event_t& p = event.pointer;
    const bool inside = event.inside || (has_area ? area() : coords()).contains(p.x, p.y);
    if (!inside) {
        if (pointer_inside)
            reset_state(ui_reset_pointer);
        return;
    }
    // An unordered comparison (NaN) counts as moved.
    const bool moved = !(p.x == last_x && p.y == last_y);
    last_x = p.x;
    last_y = p.y;
    if (!pointer_inside) {
        pointer_inside = true;
        on_message(this, UI_MSG_POINTER_ENTERED, nullptr);
    }
    const ui_pointer_message_t record{p.buttons, p.extra, p.x, p.y};
    if (moved)
        on_message(this, UI_MSG_POINTER_MOVED, &record);
    if (p.buttons != 0)
        on_message(this, p.pressed ? UI_MSG_POINTER_DOWN : UI_MSG_POINTER_UP, &record);
    else if (p.wheel)
        on_message(this, p.pressed ? UI_MSG_WHEEL_DOWN : UI_MSG_WHEEL_UP, &record);
}

void view_u::move_by(float dx, float dy, uint32_t flags)
{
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
    refresh(((flags & 2) ? 1u : 0u) | (area_moves ? 2u : 0u));
}

void view_u::reset_state(uint32_t flags)
{
    if ((flags & ui_reset_pointer) && pointer_inside) {
        pointer_inside = false;
        on_message(this, UI_MSG_POINTER_LEFT, nullptr);
    }
}

bool view_u::set_enabled(bool on)
{
    const bool was = enabled;
    enabled = on;
    return was;
}

bool view_u::set_visible(bool on)
{
    const bool was = visible;
    if (was == on)
        return was;
    visible = on;
    if (!on)
        reset_state(ui_reset_pointer);
    return was;
}

void view_u::refresh(uint32_t flags)
{
    if (flags & 2)
        has_area = !area().is_unset();
}

// ---- group ----

void group_u::destroy_attributes()
{
    destroy_unit_table(&descriptor, this);
    view_u::destroy_attributes();
}

unit_base_t* group_u::clone() const { return clone_unit_of_class(&descriptor, this); }

void group_u::init_after_load()
{
    area_l = coords_l;
    area_r = coords_r;
    area_t = coords_t;
    area_b = coords_b;
    for (uint32_t i = 0; i < my_children.count(); ++i) {
        view_u* child = my_children.at(i);
        if (!child)
            continue;
        child->my_parent.assign(this);
        child->init_after_load();
    }
    has_area = !area().is_unset();
}

void group_u::update()
{
    for (uint32_t i = 0; i < my_children.count(); ++i)
        if (view_u* child = my_children.at(i))
            child->update();
}

void group_u::move_by(float dx, float dy, uint32_t flags)
{
    for (uint32_t i = 0; i < my_children.count(); ++i)
        if (view_u* child = my_children.at(i))
            child->move_by(dx, dy, flags);
    if (!fitting)
        view_u::move_by(dx, dy, flags);
}

void group_u::reset_state(uint32_t flags)
{
    view_u::reset_state(flags);
    if ((flags & ui_reset_inherited) == 0)
        return;
    for (uint32_t i = 0; i < my_children.count(); ++i)
        if (view_u* child = my_children.at(i))
            child->reset_state(flags & ui_reset_inherited);
}

bool group_u::set_enabled(bool on)
{
    const bool was = view_u::set_enabled(on);
    if (was != on)
        reset_state(ui_reset_enabled_cache);
    return was;
}

bool group_u::set_visible(bool on)
{
    const bool was = view_u::set_visible(on);
    if (was != on)
        reset_state(ui_reset_visible_cache);
    return was;
}

view_u* group_u::find_view_by_id(uint32_t wanted, bool check_shown) const
{
    if (id == wanted)
        return const_cast<group_u*>(this);
    for (uint32_t i = 0; i < my_children.count(); ++i) {
        view_u* child = my_children.at(i);
        if (!child)
            continue;
        view_u* found = nullptr;
        if (unit_is_kind_of(child, &group_u::descriptor))
            found = static_cast<group_u*>(child)->find_view_by_id(wanted, false);
        else if (child->id == wanted)
            found = child;
        if (found)
            return !check_shown || shows_child(found) ? found : nullptr;
    }
    return nullptr;
}

bool group_u::shows_child(const view_u* child) const
{
    const view_u* parent = my_parent.get();
    if (parent && unit_is_kind_of(parent, &group_u::descriptor))
        return static_cast<const group_u*>(parent)->shows_child(child);
    return true;
}

void group_u::add_view(owner_ptr_ret_t<unit_base_t>&& child)
{
    if (!child.get() || !unit_is_kind_of(child.get(), &view_u::descriptor) ||
        !my_children.set_count(my_children.count() + 1))
        return;
    static_cast<view_u*>(child.get())->my_parent.assign(this);
    my_children[my_children.count() - 1].move_assign(std::move(child));
}

bool group_u::contains(const view_u* view) const { return view && view->is_inside(this); }

// ---- window ----

void window_u::destroy_attributes()
{
    if (window_manager_t* manager = get_window_manager())
        manager->forget_window(this);
    draw_list_.clear();
    destroy_unit_table(&descriptor, this);
    group_u::destroy_attributes();
}

unit_base_t* window_u::clone() const { return clone_unit_of_class(&descriptor, this); }

void window_u::compute_keep_aspect()
{
    const ui_globals_t& globals = ui_globals();
    reference_width = globals.reference_width;
    reference_height = globals.reference_height;
    horizontal_offset = 0.0f;
    horizontal_scale = 1.0f;
    aspect_corrected = false;
    if (keep_aspect == UI_KEEP_ASPECT_NONE)
        return;
    const double wanted = std::floor(double(reference_height) * globals.viewport_aspect + 0.5);
    if (!(wanted > double(reference_width)) || !(wanted < 1e9))
        return;
    const uint32_t width = uint32_t(wanted);
    if (keep_aspect == UI_KEEP_ASPECT_CENTER)
        horizontal_offset = std::floor(float(width - reference_width) * 0.5f);
    else if (keep_aspect == UI_KEEP_ASPECT_RIGHT)
        horizontal_offset = float(width - reference_width);
    horizontal_scale = float(width) / float(reference_width);
    reference_width = width;
    aspect_corrected = true;
}

void window_u::init_after_load()
{
    compute_keep_aspect();
    draw_list_.clear();
    collect_views(*this, draw_list_);
    std::stable_sort(draw_list_.begin(), draw_list_.end(),
                     [](const view_u* a, const view_u* b) { return a->layer < b->layer; });
    group_u::init_after_load();
    // The children's parent links are set now; the list holds the same views.
}

void window_u::update() { group_u::update(); }

void window_u::geometry_pass(void* pipeline)
{
    for (view_u* view : draw_list_)
        if ((view->pass_flags & 2) && view->is_visible())
            view->geometry_pass(pipeline);
}

void window_u::on_input(ui_event_t& event)
{
    if (event.type == UI_EVENT_NONE)
        return;
    const float x = event.pointer.x;
    event.pointer.x = std::floor(x * horizontal_scale - horizontal_offset);
    if (event.type == UI_EVENT_POINTER) {
        for (auto it = draw_list_.rbegin(); it != draw_list_.rend() && event.type != UI_EVENT_NONE; ++it)
            if ((*it)->is_enabled())
                (*it)->on_input(event);
    }
    event.pointer.x = x;
    // Key and gamepad events go to the window itself while no view is
    // active: its screen logic decides.
    if (event.type == UI_EVENT_KEY)
        view_u::on_input(event);
}

bool window_u::on_message(view_u*, int32_t, const void*)
{
    // The handler decides once the screen handler classes exist.
    return false;
}

void window_u::reset_state(uint32_t flags)
{
    if (flags & ui_reset_screen_size)
        compute_keep_aspect();
    group_u::reset_state(flags);
}

bool window_u::set_visible(bool on)
{
    const bool was = group_u::set_visible(on);
    if (was != on)
        on_message(this, on ? UI_MSG_WINDOW_SHOWN : UI_MSG_WINDOW_HIDDEN, nullptr);
    return was;
}

}  // namespace zarel::ui

namespace zarel {

void register_ui_unit_types(int phase)
{
    const registration_step_t step{phase};
    for (const unit_descriptor_t* descriptor : {&ui::view_u::descriptor, &ui::group_u::descriptor,
                                                &ui::window_u::descriptor, &ui::text_u::descriptor})
        module_register_unit_types(step, descriptor);
}

owner_ptr_ret_t<ui::window_u> load_ui_script(const char* name, const char* window_class, uint32_t show_flags,
                                             const char* path)
{
    owner_ptr_ret_t<ui::window_u> window = path ? load_unit_tree<ui::window_u>(path) : owner_ptr_ret_t<ui::window_u>();
    if (!window.get()) {
        log_error("Failed to load ui script '%s'", path ? path : "");
        return {};
    }
    window.get()->window_name.assign_cstr(name ? name : "");
    window.get()->window_class.assign_cstr(window_class ? window_class : "");
    window.get()->show_flags = show_flags;
    window.get()->init_after_load();
    ui::window_manager_t* manager = ui::get_window_manager();
    if (show_flags & ui::UI_SHOW_SELF_MANAGED) {
        window.get()->set_visible(true);
        if (manager)
            manager->adopt_self_managed(window.get());
    } else {
        window.get()->set_enabled(false);
        if (manager)
            manager->adopt_hidden(window.get());
    }
    return window;
}

}  // namespace zarel
