// A needle view: one textured quad cut from a material's image, turned
// about a pivot by an angle that follows a value. The HUD's instruments are
// gauges it feeds every frame; the needle turns toward a new value at a
// fixed rate unless told to jump.
#pragma once

#include <array>
#include <cstdint>

#include "render/material.h"
#include "render/pct_vertex.h"
#include "render/render_proto.h"
#include "ui/ui_view.h"

namespace zarel {

class ui_gauge_u : public ui::view_u {
    ZL_UNIT_CLASS_CUSTOM(ui_gauge_u, ui::view_u)
    ui_gauge_u();
    ~ui_gauge_u() override;
    void destroy_attributes() override;
    unit_base_t* clone() const override;

    void init_after_load() override;
    void geometry_pass(render_pipeline_t* pipeline) override;
    // Flag 4 loads the material again and takes its texture size.
    void refresh(uint32_t flags) override;

    // Each returns the value it replaces. Angles are held to 0..360 and the
    // value to 0..range.
    float set_min(float angle);
    float set_max(float angle);
    float set_value(float wanted);
    // The next draw puts the needle at the new angle at once.
    float set_value_now(float wanted);
    float set_range(float wanted);
    // Colours the corners from the next draw on.
    void set_color(uint32_t rgba);

    // The angle value maps to; a range that is no positive number shows min.
    float target_angle() const;
    // The needle's angle after a frame of dt seconds.
    void step_angle(float dt);

    const std::array<pct_vertex_t, 4>& vertices() const { return quad; }
    r_proto_t* prototype() const { return proto.get(); }
    bool has_material() const { return material_tie.get() != nullptr; }

    // Degrees a second the needle turns toward its target.
    static constexpr float turn_rate = 150.0f;
    static constexpr float fresh_angle = -100.0f;

    // Keys.
    float min = -90.0f;
    float max = 90.0f;
    float value = 0.0f;
    float range = 100.0f;
    string_dyn_t material;
    int32_t xref_pos = 0;
    int32_t yref_pos = 0;
    int32_t off_x = 0;
    int32_t off_y = 0;
    bool smooth_move = true;

    // Top-left, top-right, bottom-left, bottom-right of the image; the
    // prototype reads them in place.
    std::array<pct_vertex_t, 4> quad{};
    uint32_t color = 0xFFFFFFFFu;
    float current_angle = fresh_angle;
    float uv_offset[2] = {0.0f, 0.0f};
    uint32_t image_width = 1;
    uint32_t image_height = 1;
    bool snap = false;

private:
    void load_needle_material();
    void build_quad();

    resource_tie_t<material_u> material_tie;
    smart_proto_t proto;
};

}  // namespace zarel
