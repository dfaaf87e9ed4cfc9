// Views, groups and windows: the elements of a UI tree as UI scripts
// describe them. A view owns a rectangle in UI units (x to the right, y
// upward, so top > bottom); a group owns child views; a window is the group
// at the root of one script, which the window manager shows, updates, draws
// and feeds with input. Messages a view generates bubble up through its
// parents to the window.
#pragma once

#include <cstdint>
#include <vector>

#include "ui/ui_event.h"
#include "zlcore/units/unit_class.h"

namespace zarel::ui {

class window_u;

struct ui_rect_t {
    float left = 0.0f;
    float right = 0.0f;
    float top = 0.0f;
    float bottom = 0.0f;

    // Edges count as inside.
    bool contains(float x, float y) const { return left <= x && x <= right && bottom <= y && y <= top; }
    bool is_unset() const
    {
        return left == ui_unset_marker && right == ui_unset_marker && top == ui_unset_marker &&
               bottom == ui_unset_marker;
    }
};

class view_u : public unit_t {
    ZL_UNIT_CLASS_CUSTOM(view_u, unit_t)
    void destroy_attributes() override;
    unit_base_t* clone() const override;

    virtual void init_after_load() { has_area = !area().is_unset(); }
    // Draws what the view adds beside its mark-up; the pipeline may be null.
    virtual void geometry_pass(void* pipeline) { (void)pipeline; }
    // Turns the event into messages; a handled key event is consumed.
    virtual void on_input(ui_event_t& event);
    // Forwards to the parent: messages bubble up to the window.
    virtual bool on_message(view_u* sender, int32_t code, const void* parameter);
    virtual void update() {}
    // Bit 0 moves the input rectangle, bit 1 the rectangle.
    virtual void move_by(float dx, float dy, uint32_t flags);
    virtual void reset_state(uint32_t flags);
    virtual bool set_enabled(bool on);
    virtual bool set_visible(bool on);
    virtual void refresh(uint32_t flags);
    // Views that show a text take it; the others ignore it.
    virtual void set_text(const char* value) { (void)value; }

    window_u* get_window() const;
    bool is_visible() const;
    bool is_enabled() const;
    void move_to(float x, float y) { move_by(x - coords_l, y - coords_b, 3); }
    void set_coords(const ui_rect_t& rect);
    ui_rect_t coords() const { return {coords_l, coords_r, coords_t, coords_b}; }
    ui_rect_t area() const { return {area_l, area_r, area_t, area_b}; }
    // True when the ancestor lies above the view (the view itself does not count).
    bool is_inside(const view_u* ancestor) const;

    string_dyn_t name;
    float coords_l = 0.0f;
    float coords_r = 128.0f;
    float coords_t = 128.0f;
    float coords_b = 0.0f;
    float area_l = ui_unset_marker;
    float area_r = ui_unset_marker;
    float area_t = ui_unset_marker;
    float area_b = ui_unset_marker;
    uint32_t id = 0;
    int32_t layer = 0;
    int32_t tab = -1;
    bool p2p_zml = false;
    string_dyn_t tooltip;
    int32_t pointer = -1;
    link_ptr_t<view_u> my_parent;

    // Own flags; is_visible and is_enabled also ask the parents.
    bool visible = true;
    bool enabled = true;
    bool has_area = false;
    bool pointer_inside = false;
    float last_x = 0.0f;
    float last_y = 0.0f;
    // The window draws the mark-up of views with bit 0 and calls
    // geometry_pass for those with bit 1.
    uint8_t pass_flags = 3;
};

class group_u : public view_u {
    ZL_UNIT_CLASS_CUSTOM(group_u, view_u)
    group_u() { pass_flags = 0; }
    void destroy_attributes() override;
    unit_base_t* clone() const override;

    void init_after_load() override;
    // A group turns no event into messages: the window hands events to the
    // views of its tree one by one.
    void on_input(ui_event_t&) override {}
    void update() override;
    void move_by(float dx, float dy, uint32_t flags) override;
    void reset_state(uint32_t flags) override;
    bool set_enabled(bool on) override;
    bool set_visible(bool on) override;

    // The group itself when its id matches, else the first match among the
    // children in order, child groups searched through whatever the flag.
    // With check_shown a match is kept only when this group shows it.
    view_u* find_view_by_id(uint32_t wanted, bool check_shown) const;
    // Takes the view into the children as the last one.
    void add_view(owner_ptr_ret_t<unit_base_t>&& child);
    bool contains(const view_u* view) const;
    // Classes that generate children answer false for those.
    virtual bool shows_child(const view_u* child) const;

    bool fitting = false;
    owner_array_t<view_u> my_children;
};

enum ui_keep_aspect_t : int32_t {
    UI_KEEP_ASPECT_NONE = 0,
    UI_KEEP_ASPECT_CENTER = 1,
    UI_KEEP_ASPECT_LEFT = 2,
    UI_KEEP_ASPECT_RIGHT = 3,
};

class window_u : public group_u {
    ZL_UNIT_CLASS_CUSTOM(window_u, group_u)
    // A loaded window starts hidden.
    window_u() { visible = false; }
    void destroy_attributes() override;
    unit_base_t* clone() const override;

    void init_after_load() override;
    void geometry_pass(void* pipeline) override;
    void on_input(ui_event_t& event) override;
    bool on_message(view_u* sender, int32_t code, const void* parameter) override;
    void update() override;
    void reset_state(uint32_t flags) override;
    bool set_visible(bool on) override;

    // The views of the tree below the window, ascending by layer: the order
    // in which they are drawn; input visits them from the last.
    const std::vector<view_u*>& draw_list() const { return draw_list_; }

    bool clip_children = true;
    // The screen logic of the window; typed once the handler classes exist.
    owner_ptr_t<unit_t> window_handler;
    int32_t keep_aspect = UI_KEEP_ASPECT_NONE;

    string_dyn_t window_class;
    string_dyn_t window_name;
    uint32_t show_flags = 0;
    // The keep-aspect canvas: reference width (UI units), horizontal offset
    // and scale applied to pointer x.
    uint32_t reference_width = 0;
    uint32_t reference_height = 0;
    float horizontal_offset = 0.0f;
    float horizontal_scale = 1.0f;
    bool aspect_corrected = false;

private:
    void compute_keep_aspect();
    std::vector<view_u*> draw_list_;
};

}  // namespace zarel::ui

namespace zarel {

// Phase 1 registers the view, group, window and text classes, phase 2
// unregisters them.
void register_ui_unit_types(int phase);

// Loads the UI script at the path into a window of that name, class and show
// flags, initialised and known to the window manager but not shown (a
// self-managed window, show flag 0x80, is visible from the start). A file
// that is missing, does not read as unit text or whose root is no window
// logs "Failed to load ui script '%s'" and answers null.
owner_ptr_ret_t<ui::window_u> load_ui_script(const char* name, const char* window_class, uint32_t show_flags,
                                             const char* path);

}  // namespace zarel
