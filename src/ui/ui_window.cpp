// Windows: the group at the root of one UI script. This file holds its life
// (load, teardown), its canvas (the keep-aspect transform), its frame
// (update and drawing) and its messages to the screen handler; the lists it
// keeps and the input it routes are in the files beside it.
#include <cmath>

#include "render/canvas.h"
#include "render/render_context.h"
#include "render/render_pipeline.h"
#include "render/zml_bin_buffer.h"
#include "system/log.h"
#include "ui/ui_view.h"
#include "ui/window_manager.h"
#include "zlcore/math/mat4_ops.h"

namespace zarel::ui {

namespace {
const unit_enum_entry_t keep_aspect_by_value[] = {
    {UI_KEEP_ASPECT_NONE, "none"}, {UI_KEEP_ASPECT_CENTER, "center"},
    {UI_KEEP_ASPECT_LEFT, "left"}, {UI_KEEP_ASPECT_RIGHT, "right"}};
const unit_enum_entry_t keep_aspect_by_name[] = {
    {UI_KEEP_ASPECT_CENTER, "center"}, {UI_KEEP_ASPECT_LEFT, "left"},
    {UI_KEEP_ASPECT_NONE, "none"},     {UI_KEEP_ASPECT_RIGHT, "right"}};
const unit_enum_domain_t keep_aspect_domain = {1, 4, keep_aspect_by_value, keep_aspect_by_name};

// The 2D projection of a canvas of that size, origin at the bottom left.
mat4_t canvas_projection(float width, float height)
{
    return make_ortho_projection(-1.0f, 1.0f, width * 0.5f, height * 0.5f);
}

// The canvas sizes a window draws and lays out in, put back as they were
// when the window is done. A keep-aspect window draws its wider canvas
// through its own projection; without it the canvas would be stretched over
// the screen and the window's offset would push it off centre.
class canvas_scope_t {
public:
    enum class use_t { layout, drawing };

    canvas_scope_t(const window_u& window, use_t use)
        : width_(canvas_state.virtual_width), height_(canvas_state.virtual_height),
          aspect_(canvas_state.aspect), offset_(canvas_state.offset_x)
    {
        if (!window.aspect_corrected)
            return;
        canvas_state.virtual_width = window.reference_width;
        canvas_state.virtual_height = window.reference_height;
        canvas_state.aspect = window.reference_aspect;
        canvas_state.offset_x = window.horizontal_offset;
        if (use == use_t::drawing && (context_ = current_render_context())) {
            projection_ = context_->get_projection();
            context_->set_projection(window.projection);
        }
    }
    ~canvas_scope_t()
    {
        canvas_state.virtual_width = width_;
        canvas_state.virtual_height = height_;
        canvas_state.aspect = aspect_;
        canvas_state.offset_x = offset_;
        if (context_)
            context_->set_projection(projection_);
    }
    canvas_scope_t(const canvas_scope_t&) = delete;
    canvas_scope_t& operator=(const canvas_scope_t&) = delete;

private:
    uint32_t width_;
    uint32_t height_;
    float aspect_;
    float offset_;
    r_context_t* context_ = nullptr;
    mat4_t projection_{};
};
}  // namespace

ZL_UNIT_ATTRIBUTES(window_u, "ui::window", ZL_ATTR(clip_children), ZL_ATTR(window_handler),
                   ZL_ATTR_ENUM(keep_aspect, keep_aspect_domain))

ui_layer_record_t::ui_layer_record_t() : buffer(std::make_unique<zml_bin_buffer>()) {}
ui_layer_record_t::~ui_layer_record_t() = default;

window_u::window_u() { visible = false; }
window_u::~window_u() = default;

unit_base_t* window_u::clone() const { return clone_unit_of_class(&descriptor, this); }

void window_u::destroy_attributes()
{
    if (window_manager_t* manager = get_window_manager())
        manager->forget_window(this);
    // A window that never reached init_after_load (a script that failed to
    // read past its handler, or a tree refused at load) may hold a
    // placeholder or another class there: only a handler hears the detach.
    const unit_base_t* bound = static_cast<const owner_ptr_t<unit_base_t>&>(window_handler).get();
    if (bound && (bound->is_proxy() || !unit_is_kind_of(bound, &handler_u::descriptor)))
        window_handler.reset();
    on_message(this, UI_MSG_WINDOW_DETACHED, nullptr);
    host_view_.reset();
    invalidate(nullptr);
    set_pressed_view(active_view(), false);
    set_hovered_view(selected_view(), false);
    set_pointer_view(pointer_view(), false);
    pop_every_capture();
    tab_list_.clear();
    draw_nodes_.clear();
    draw_list_.clear();
    walk_order_.clear();
    walk_order_stale_ = true;
    layers_.clear();
    current_layer_record = nullptr;
    destroy_unit_table(&descriptor, this);
    pipeline_.reset();
    group_u::destroy_attributes();
}

void window_u::compute_keep_aspect()
{
    const ui_globals_t& globals = ui_globals();
    reference_width = globals.reference_width;
    reference_height = globals.reference_height;
    reference_aspect = float(reference_width) / float(reference_height);
    horizontal_offset = 0.0f;
    horizontal_scale = 1.0f;
    aspect_corrected = false;
    projection = canvas_projection(float(reference_width), float(reference_height));
    // The pointer's mapping may change below.
    note_input_change();
    if (keep_aspect == UI_KEEP_ASPECT_NONE)
        return;
    // The canvas width that gives the screen's proportions at the reference
    // height; a narrower screen keeps the reference canvas.
    const double wanted = std::floor(double(reference_height) * double(globals.viewport_aspect) + 0.5);
    if (!(wanted > double(reference_width)) || !(wanted < 1e9))
        return;
    const uint32_t width = uint32_t(wanted);
    if (keep_aspect == UI_KEEP_ASPECT_CENTER)
        horizontal_offset = std::floor(float(width - reference_width) * 0.5f);
    else if (keep_aspect == UI_KEEP_ASPECT_RIGHT)
        horizontal_offset = float(width - reference_width);
    horizontal_scale = float(width) / float(reference_width);
    reference_width = width;
    reference_aspect = float(width) / float(reference_height);
    aspect_corrected = true;
    projection = canvas_projection(float(width), float(reference_height));
}

void window_u::init_after_load()
{
    compute_keep_aspect();
    // A script may name any unit as the handler; only a handler can be one.
    if (window_handler.get() && !unit_is_kind_of(window_handler.get(), &handler_u::descriptor)) {
        log_error("[ui] window '%s': its window_handler is no ui::handler, dropped.", window_name.c_str());
        window_handler.reset();
    }
    // The children's parent links come first: the lists below walk them.
    for (uint32_t i = 0; i < my_children.count(); ++i)
        if (view_u* child = my_children.at(i))
            child->my_parent.assign(this);
    rebuild_tab_list();
    rebuild_draw_list();
    if (!pipeline_)
        pipeline_ = std::make_unique<scene_pipeline_t>();
    group_u::init_after_load();
    if (handler())
        on_message(this, UI_MSG_WINDOW_ATTACHED, nullptr);
}

void window_u::update()
{
    const canvas_scope_t canvas(*this, canvas_scope_t::use_t::layout);
    if (handler_u* h = handler())
        h->update();
    group_u::update();
}

void window_u::geometry_pass(render_pipeline_t* pipeline)
{
    const canvas_scope_t canvas(*this, canvas_scope_t::use_t::drawing);
    rect_t clip{-3.37e38f, 3.37e38f, 3.37e38f, -3.37e38f};
    if (clip_children)
        clip = absolute_rect().to_rect();
    handler_u* h = handler();
    if (const view_u* host = host_view_.get()) {
        if (!clip.clip_to(host->absolute_rect().to_rect())) {
            if (h) {
                h->before_draw();
                h->after_draw();
            }
            return;
        }
    }
    if (h)
        h->before_draw();
    canvas_set_clip(clip, false);
    render_pipeline_t* target = pipeline ? pipeline : pipeline_.get();
    for (auto& [layer_value, record] : layers_) {
        (void)layer_value;
        const int32_t layer_number = record->layer;
        if (record->dirty) {
            record->buffer->release_buffers();
            record->dirty = false;
            for (auto it = record->first; it != draw_list_.end() && it->layer == layer_number; ++it)
                if ((it->view->pass_flags & 1) && it->view->is_visible())
                    it->view->markup_pass();
            record->buffer->compile(clip);
        }
        if (target) {
            record->buffer->draw(target);
            if (!pipeline)
                target->flush();
        }
        for (auto it = record->first; it != draw_list_.end() && it->layer == layer_number; ++it)
            if ((it->view->pass_flags & 2) && it->view->is_visible())
                it->view->geometry_pass(target);
        if (target && !pipeline)
            target->flush();
    }
    canvas_restore_clip();
    if (h)
        h->after_draw();
}

bool window_u::hides_pointer() const { return (show_flags & UI_SHOW_HIDES_POINTER) != 0; }

bool window_u::on_message(view_u* sender, int32_t code, const void* parameter)
{
    if (view_u* host = host_view_.get())
        return host->on_message(sender, code, parameter);
    if (sender == this && hides_pointer()) {
        window_manager_t* manager = get_window_manager();
        if (code == UI_MSG_POINTER_ENTERED && hidden_pointer < 0 && manager && manager->active_pointer() >= 0) {
            hidden_pointer = manager->active_pointer();
            if (window_u* pointer_window = manager->pointer_window(uint32_t(hidden_pointer)))
                pointer_window->set_visible(false);
        } else if ((code == UI_MSG_POINTER_LEFT || code == UI_MSG_WINDOW_HIDDEN) && hidden_pointer >= 0) {
            if (window_u* pointer_window = manager ? manager->pointer_window(uint32_t(hidden_pointer)) : nullptr)
                pointer_window->set_visible(true);
            hidden_pointer = -1;
        }
    }
    handler_u* h = handler();
    if (!h)
        return false;
    if (sender == this && code >= UI_MSG_WINDOW_ATTACHED && code <= UI_MSG_FOCUS_LOST) {
        switch (code) {
        case UI_MSG_WINDOW_ATTACHED:
            h->window_link.assign(this);
            h->attached();
            break;
        case UI_MSG_WINDOW_DETACHED:
            h->detached();
            h->window_link.reset();
            break;
        case UI_MSG_WINDOW_SHOWN:
            h->shown();
            break;
        case UI_MSG_WINDOW_HIDDEN:
            h->hidden();
            break;
        case UI_MSG_FOCUS_GAINED:
            h->focus_gained();
            break;
        default:
            h->focus_lost();
            break;
        }
        return false;
    }
    return h->on_event(sender, code, parameter);
}

bool window_u::set_visible(bool on)
{
    if (visible == on)
        return on;
    const bool was = group_u::set_visible(on);
    if (on) {
        on_message(this, UI_MSG_WINDOW_SHOWN, nullptr);
        return was;
    }
    on_message(this, UI_MSG_WINDOW_HIDDEN, nullptr);
    set_pressed_view(active_view(), false);
    set_hovered_view(selected_view(), false);
    set_pointer_view(pointer_view(), false);
    pop_every_capture();
    pointer_inside = false;
    last_x = 0.0f;
    last_y = 0.0f;
    return was;
}

void window_u::reset_state(uint32_t flags)
{
    if (flags & ui_reset_screen_size) {
        invalidate(nullptr);
        compute_keep_aspect();
    }
    group_u::reset_state(flags);
}

void window_u::refresh(uint32_t flags)
{
    if (flags & 1)
        invalidate(nullptr);
    if (flags & 0x50)
        on_message(this, UI_MSG_WINDOW_REFRESHED, nullptr);
    view_u::refresh(flags);
}

}  // namespace zarel::ui
