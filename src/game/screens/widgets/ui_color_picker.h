// A colour picker view in the hue-saturation-value model: a hue bar at the
// view's right edge and a saturation-value field at its left edge, both
// vertex-coloured geometry with the plain white material, each with an
// optional cursor picture. Dragging in the bar sets the hue, in the field
// saturation (rightward) and value (upward). The owner reads `hue`,
// `saturation`, `value` or `current_color` and clears `changed` itself.
#pragma once

#include <array>
#include <cstdint>

#include "render/material.h"
#include "render/pct_vertex.h"
#include "render/render_proto.h"
#include "ui/ui_view.h"

namespace zarel {

class ui_color_picker_u : public ui::view_u {
    ZL_UNIT_CLASS_CUSTOM(ui_color_picker_u, ui::view_u)
    ui_color_picker_u();
    ~ui_color_picker_u() override;
    void destroy_attributes() override;
    unit_base_t* clone() const override;

    static constexpr uint32_t bar_rows = 128;
    static constexpr uint32_t field_side = 32;
    static constexpr const char* white_material = "/material/ui/white.mat";

    void init_after_load() override;
    void geometry_pass(render_pipeline_t* pipeline) override;
    bool on_message(ui::view_u* sender, int32_t code, const void* parameter) override;
    // Flag 8 ends a drag.
    void reset_state(uint32_t flags) override;
    // Flags 1 and 4 follow a new rectangle; the picker does no other refresh.
    void refresh(uint32_t flags) override;

    // Loads the cursor pictures and places bar and field in the rectangle.
    void build_layout();
    void place_cursors();
    void color_hue_bar();
    void color_sat_field(float h);
    void set_hue_at(float y);
    void set_sat_at(float x, float y);
    // Red in the lowest byte, then green and blue, 255 on top.
    uint32_t current_color() const;
    // The field cursor turns black over a light colour, white otherwise.
    void set_cursor_contrast();
    // h in sextants 0..6 (6 is red again), -1 grey; another sextant leaves
    // the outputs as they are.
    static void hsv_to_rgb(float h, float s, float v, float& r, float& g, float& b);

    // Keys.
    int32_t hue_width = 32;
    int32_t sat_width = 64;
    string_dyn_t hue_cursor;
    string_dyn_t sat_cursor;

    // Vertex i of the bar on its left edge, i + 128 on its right; the field
    // row by row from the bottom.
    std::array<pct_vertex_t, bar_rows * 2> hue_bar_vertices{};
    std::array<pct_vertex_t, field_side * field_side> sat_field_vertices{};
    std::array<pct_vertex_t, 4> hue_cursor_quad{};
    std::array<pct_vertex_t, 4> sat_cursor_quad{};
    std::array<uint16_t, (bar_rows - 1) * 6> hue_bar_indices{};
    std::array<uint16_t, (field_side - 1) * (field_side - 1) * 6> sat_field_indices{};

    // 0 none, 1 in the hue bar, 2 in the field.
    int32_t drag = 0;
    ui::ui_rect_t hue_rect{};
    ui::ui_rect_t sat_rect{};
    bool changed = false;
    float hue = 3.0f;
    float saturation = 0.0f;
    float value = 0.0f;

    bool has_hue_cursor() const { return bool(materials[2]); }
    bool has_sat_cursor() const { return bool(materials[3]); }
    r_proto_t* prototype(uint32_t index) const { return index < 4 ? protos[index].get() : nullptr; }

private:
    void load_cursor(const string_dyn_t& path, uint32_t slot);
    // The cursor picture's size in UI units; false without a texture.
    bool cursor_size(uint32_t slot, float& w, float& h) const;

    std::array<resource_tie_t<material_u>, 4> materials;
    std::array<smart_proto_t, 4> protos;
};

}  // namespace zarel
