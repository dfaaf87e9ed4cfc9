#include "ui/portal.h"

#include <cmath>
#include <cstring>

#include "system/log.h"
#include "ui/ui_script.h"
#include "ui/window_manager.h"
#include "zlcore/units/unit_system.h"

namespace zarel::ui {

ZL_UNIT_ATTRIBUTES(portal_u, "ui::portal", ZL_ATTR(child_path))

namespace {
// A script that one of the windows around the portal is being opened from
// would open the portal again inside itself.
bool opens_inside_itself(const char* path)
{
    const std::vector<std::string>& open = ui_scripts_initialising();
    if (open.size() >= ui_portal_max_nesting)
        return true;
    for (const std::string& around : open)
        if (around == path)
            return true;
    return false;
}
}  // namespace

portal_u::portal_u()
{
    pass_flags = 2;
    behaviour_flags = 0;
}

void portal_u::destroy_attributes()
{
    drop_child();
    destroy_unit_table(&descriptor, this);
    group_u::destroy_attributes();
}

unit_base_t* portal_u::clone() const { return clone_unit_of_class(&descriptor, this); }

bool portal_u::live_child() const
{
    const window_u* window = child_.get();
    return window && window->is_live();
}

void portal_u::drop_child()
{
    // The window's last messages are its own handler's, not the outer window's.
    if (window_u* window = child_.get())
        window->set_host_view(nullptr);
    child_.reset();
    spawn_state = 0;
}

void portal_u::init_after_load()
{
    group_u::init_after_load();
    spawn();
}

void portal_u::spawn()
{
    drop_child();
    if (!*child_path.c_str())
        return;
    const char* path = child_path.c_str();
    if (!opens_inside_itself(path)) {
        owner_ptr_ret_t<window_u> loaded = load_ui_script("slave", "ui_portal", UI_SHOW_SELF_MANAGED, path);
        child_.move_assign(owner_ptr_ret_t<unit_base_t>(loaded.take()));
    }
    window_u* window = child_.get();
    if (!window || !window->is_live()) {
        child_.reset();
        log_error("cannot spawn child '%s'", path);
        return;
    }
    window->set_host_view(this);
    window->invalidate(nullptr);
    spawn_state = 2;
}

void portal_u::set_content_offset(float x, float y)
{
    window_u* window = child_.get();
    const ui_globals_t& globals = ui_globals();
    // UI units per screen pixel.
    const float sx = float(globals.reference_width) / float(globals.viewport_width);
    const float sy = float(globals.reference_height) / float(globals.viewport_height);
    const float snapped_x =
        std::floor((coords_l + x - window->coords_l) / sx + 0.5f) * sx + window->coords_l - coords_l;
    const float snapped_y =
        std::floor((y + coords_b - window->coords_b) / sy + 0.5f) * sy + window->coords_b - coords_b;
    content_offset_x = snapped_x;
    content_offset_y = snapped_y;
    window->move_by(snapped_x + absolute_rect().left - window->coords_l, snapped_y + coords_b - window->coords_b,
                    3);
    if (spawn_state == 2)
        spawn_state = 3;
}

// The embedded window's top at the portal's top.
void portal_u::lay_out_child()
{
    if (spawn_state == 3 || !live_child())
        return;
    const window_u* window = child_.get();
    set_content_offset(content_offset_x,
                       std::fabs(coords_t - coords_b) - std::fabs(window->coords_t - window->coords_b));
}

void portal_u::scroll_to(float x, float y)
{
    if (live_child())
        set_content_offset(x, y);
}

void portal_u::update()
{
    group_u::update();
    if (spawn_state != 0) {
        lay_out_child();
        if (spawn_state >= 2 && live_child())
            child_->set_visible(true);
        spawn_state = 0;
    }
    if (live_child())
        child_->update();
}

void portal_u::on_input(ui_event_t& event)
{
    if (!live_child())
        return;
    if (event.type == UI_EVENT_POINTER && !hit_rect().contains(event.pointer.x, event.pointer.y))
        return;
    child_->on_input(event);
}

bool portal_u::on_message(view_u* sender, int32_t code, const void* parameter)
{
    return view_u::on_message(sender, code, parameter);
}

void portal_u::geometry_pass(render_pipeline_t* pipeline)
{
    if (is_visible() && live_child())
        child_->geometry_pass(pipeline);
}

bool portal_u::attribute_applies(const unit_attribute_t& attribute) const
{
    static const char* const refused[] = {"area_l", "area_r", "area_t", "area_b", "fitting",
                                          "tooltip", "tab", "p2p_zml"};
    for (const char* name : refused)
        if (attribute.name && std::strcmp(attribute.name, name) == 0)
            return false;
    return true;
}

void portal_u::refresh(uint32_t flags)
{
    if ((flags & 1) && live_child()) {
        child_->invalidate(nullptr);
        if (spawn_state == 0)
            spawn_state = 1;
    }
    view_u::refresh(flags);
}

}  // namespace zarel::ui
