// The draw context of a view: what model and map drawing receive when they
// are asked to draw. It names the camera (its placement, its position and the
// view origin in fixed point), takes what is to be drawn into its render
// list, tests bounding spheres against the view and answers the view's
// shape.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "zlcore/math/placement.h"
#include "zlcore/math/vec.h"

namespace zarel {

class render_pipeline_t;
struct r_proto_t;
struct render_item_t;

class r_draw_context_t {
public:
    r_draw_context_t() = default;
    virtual ~r_draw_context_t() = default;
    r_draw_context_t(const r_draw_context_t&) = delete;
    r_draw_context_t& operator=(const r_draw_context_t&) = delete;

    virtual bool is_perspective() const = 0;
    // Degrees.
    virtual float get_fov_horizontal() const = 0;
    virtual float get_fov_vertical() const = 0;
    // Orthographic views only.
    virtual float get_half_width() const = 0;
    virtual float get_half_height() const = 0;
    virtual bool is_visible(const vec3_t& centre, float radius) const = 0;

    // The render list. Prototypes go to the pipeline, which orders them by
    // what the device has bound; the sort value orders the render items
    // drawn by draw_items.
    void add(r_proto_t* proto, float sort_value);
    void add(render_item_t* item, float sort_value);
    // Draws the listed render items by ascending sort value through the
    // current device and empties the list.
    void draw_items();
    uint32_t item_count() const { return uint32_t(items_.size()); }

    // The current device's screen; 0 without one.
    static uint32_t display_width();
    static uint32_t display_height();

    placement_t camera;
    vec3_t camera_position{0.0f, 0.0f, 0.0f};
    // 1/256 m.
    int32_t view_origin[3] = {0, 0, 0};
    render_pipeline_t* pipeline = nullptr;

private:
    std::vector<std::pair<float, render_item_t*>> items_;
};

}  // namespace zarel
