// The least of the UI framework that the cab's dashboard needs: views with
// an id, visibility, a text and a horizontal extent; groups that own views
// and find one by id; the window at the root of a UI script.
#pragma once

#include <cstdint>

#include "zlcore/units/unit_class.h"

namespace zarel::ui {

class view_u : public unit_t {
    ZL_UNIT_CLASS(view_u, unit_t)

    void set_visible(bool on) { visible = on; }
    void set_text(const char* value) { text.assign_cstr(value); }
    // Lays the view out again after its rectangle changed.
    virtual void refresh_layout() { ++layout_refreshes; }

    int32_t id = 0;
    bool visible = true;
    string_dyn_t text;
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
    // How often the layout was refreshed; the drawing side reads it.
    uint32_t layout_refreshes = 0;
};

class group_u : public view_u {
    ZL_UNIT_CLASS(group_u, view_u)

    // The child whose id is the number, searching the children's groups too
    // when asked (breadth first, without recursion); null when none.
    view_u* find_view_by_id(int32_t wanted, bool whole_subtree) const;
    // Takes the view into the children.
    void add_view(owner_ptr_ret_t<unit_base_t>&& child);

    owner_array_t<view_u> views;
};

class window_u : public group_u {
    ZL_UNIT_CLASS(window_u, group_u)

    string_dyn_t name;
    string_dyn_t window_class;
    uint32_t show_flags = 0;
};

}  // namespace zarel::ui

namespace zarel {

// Phase 1 registers, phase 2 unregisters.
void register_ui_unit_types(int phase);

// Loads the UI script at the path into a window of that name, class and
// show flags. UI scripts cannot be read yet: every call logs
// "Failed to load ui script '%s'" and answers null.
owner_ptr_ret_t<ui::window_u> load_ui_script(const char* name, const char* window_class, uint32_t show_flags,
                                             const char* path);

}  // namespace zarel
