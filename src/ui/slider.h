// A scroll bar or value slider: a track and a handle drawn from mark-up
// looks, mapping an integer range onto the handle's position. The user drags
// the handle, pages toward the pointer by holding the first button on the
// track, or steps with the arrow keys and the wheel while the slider is
// selected; every change of the value goes up the parent chain as message 2.
//
// The slider lies horizontally unless it is taller than wide; a vertical one
// has its minimum at the top, so its value grows downward. Its six looks are
// laid out lazily and kept between frames; the handle is drawn at an offset
// from where its looks were laid out, so moving it needs no new layout
// except through set_position, which lays every look out again.
#pragma once

#include <array>
#include <cstdint>

#include "render/zml_buffer.h"
#include "ui/ui_view.h"

namespace zarel::ui {

// The six looks: four of the handle by state, two of the track.
enum slider_look_t : int32_t {
    SLIDER_LOOK_NORMAL = 0,
    SLIDER_LOOK_SELECTED = 1,
    SLIDER_LOOK_DRAGGED = 2,
    SLIDER_LOOK_DISABLED = 3,
    SLIDER_LOOK_TRACK = 4,
    SLIDER_LOOK_TRACK_DISABLED = 5,
};
constexpr uint32_t slider_look_count = 6;
// Seconds between two paging steps while the button is held on the track.
constexpr float slider_paging_period = 0.15f;

class slider_u : public view_u {
    ZL_UNIT_CLASS_CUSTOM(slider_u, view_u)
    // The handle is drawn in the geometry pass only while it is dragged.
    slider_u() { pass_flags = 1; }
    void destroy_attributes() override;
    unit_base_t* clone() const override;

    void markup_pass() override;
    void geometry_pass(render_pipeline_t* pipeline) override;
    void on_input(ui_event_t& event) override;
    bool on_message(view_u* sender, int32_t code, const void* parameter) override;
    void update() override;
    void reset_state(uint32_t flags) override;
    void refresh(uint32_t flags) override;

    // Moves the handle to the value (held to the range) and lays the looks
    // out again; with notify the new value goes up as message 2. Returns the
    // value before.
    int32_t set_position(int32_t value, bool notify);
    // floor(min + ratio x (max - min) + 0.5).
    int32_t get_value() const;
    // Orientation, the dynamic handle's length and the handle's travel from
    // the rectangle and the laid-out looks.
    void update_handle();

    // The handle's rectangle with the handle at that ratio (0..1).
    ui_rect_t handle_rect_at(float at_ratio) const;
    // The length of a dynamic handle along the slider.
    int32_t dynamic_handle_length() const;
    // 0-3 by enabled, dragged and selected.
    int32_t state_index() const;
    const zml_buffer_t& look(uint32_t index) const { return looks_[index]; }

    // Keys.
    string_dyn_t n_background;
    string_dyn_t d_background;
    string_dyn_t s_zml;
    string_dyn_t n_zml;
    string_dyn_t p_zml;
    string_dyn_t d_zml;
    bool action_on_drag = false;
    uint32_t tick = 1;
    int32_t margin = 0;
    bool dynamic_handle = false;
    uint32_t minimal_handle_size = 0;

    // The range, set by the owner in code, which calls update_handle (for a
    // dynamic handle) and set_position after changing it. The minimum may
    // lie above the maximum: the slider then stays at the minimum.
    int32_t min_value = 0;
    int32_t max_value = 100;
    float ratio = 0.0f;

    bool vertical = false;
    // How far the handle moves between the two ends of the range, UI units.
    int32_t travel = 0;
    // The handle's rectangle at the minimum and the track's bounds, both in
    // the view's coordinates (the window's keep-aspect offset taken off).
    ui_rect_t handle_base{};
    ui_rect_t track_rect{};

    bool dragging = false;
    bool paging = false;
    bool paging_to_min = false;
    float paging_timer = 0.0f;

    bool positions_valid = false;
    // The handle look last handed to the window; -1 none, -2 forces the next
    // comparison to differ.
    int32_t displayed_look = -1;
    std::array<bool, slider_look_count> look_built{};

private:
    const string_dyn_t& look_text(uint32_t index) const;
    void unbuild_looks();
    void build_look(uint32_t index);
    void measure_looks();
    // The value one stepping of `amount` toward either end gives.
    int32_t stepped(int32_t value, uint32_t amount, bool toward_min) const;
    void drag_handle_to(float x, float y);
    void page_once();
    // The offset at which the handle look is drawn at the current ratio.
    void handle_offset(float& dx, float& dy) const;

    std::array<zml_buffer_t, slider_look_count> looks_;
};

}  // namespace zarel::ui
