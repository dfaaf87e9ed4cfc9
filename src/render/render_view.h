// Scene views: the world drawn in up to three depth layers (a far layer, the
// main scene and a near layer), each with its own near and far planes, into
// the screen or into a render target. Mirrors, water reflections and
// environment maps use them.
#pragma once

#include <cstdint>
#include <limits>

#include "render/draw_context.h"
#include "render/render_context.h"
#include "render/render_pipeline.h"
#include "zlcore/collections/arrays/array_local.h"
#include "zlcore/math/placement.h"
#include "zlcore/math/sphere.h"

namespace zarel {

struct rect_t;

constexpr uint32_t render_view_layer_count = 3;

// A view record nothing can be drawn into: its viewport and scissor
// rectangle are inverted to their extremes, so any union starts from them.
r_view_t make_empty_view();
// The rectangle becomes the viewport; the rest is as in an empty record.
r_view_t make_view(const rect_t& viewport);

// Layer 0 is the main scene, layer 1 is drawn before it and layer 2 after
// it. Operations up to clear mirror render_pipeline_t's.
class render_view_t {
public:
    render_view_t();
    virtual ~render_view_t() = default;
    render_view_t(const render_view_t&) = delete;
    render_view_t& operator=(const render_view_t&) = delete;

    virtual void select_layer(int32_t layer) = 0;
    virtual void add(r_proto_t* proto) = 0;
    virtual void flush() = 0;
    virtual void draw() = 0;
    virtual void reset() = 0;
    virtual void clear() = 0;
    virtual void set_clear_color(float red, float green, float blue);
    // Viewport {0, width, height, 0}, depth 0 to 1, not mirrored, no scissor.
    virtual void set_viewport_size(float width, float height);
    virtual void set_view_record(const r_view_t& record);
    // An aspect of 0 takes the viewport's.
    virtual void set_fov(float fov_degrees, float aspect_ratio);
    virtual void set_layer_depth(uint32_t layer, float near, float far);
    // The same planes for every layer.
    virtual void set_depth_range(float near, float far);

    float clear_color[3] = {0.0f, 0.0f, 0.0f};
    r_view_t view;
    float fov = 10.0f;
    float aspect = 0.1f;
    array_local_t<float, render_view_layer_count> near_distances;
    array_local_t<float, render_view_layer_count> far_distances;

protected:
    // Makes the layer's perspective projection current on the context.
    void apply_layer_projection(r_context_t& context, uint32_t layer) const;
};

class mirror_view_t : public render_view_t {
public:
    // Each layer's batch has the passes opaque, decal, transparent and blend.
    mirror_view_t();
    ~mirror_view_t() override;

    // 1 and 2 choose those layers, any other value layer 0.
    void select_layer(int32_t layer) override;
    void add(r_proto_t* proto) override;
    void flush() override;
    // Clears the view's area, then draws layers 1, 0 and 2 in that order;
    // empty layers are skipped, and the depth is cleared again only between
    // two layers that both drew.
    void draw() override;
    void reset() override;
    // Removes the batches' passes as well; the view draws nothing afterwards.
    void clear() override;

    // The user clip plane applies to the main layer only.
    void set_clip_plane(const float plane[4]);
    void disable_clip_plane() { clip_plane_enabled = false; }

    uint32_t current_layer() const { return current_; }
    const render_batch_t& layer_batch(uint32_t layer) const { return layers_[layer]; }

    float clip_plane[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    bool clip_plane_enabled = false;

private:
    render_batch_t layers_[render_view_layer_count];
    uint32_t current_ = 0;
};

// A draw context's pipeline that fills a render view: whatever is drawn for
// the context goes into the view's current layer, and the view draws it.
class render_view_pipeline_t : public render_pipeline_t {
public:
    explicit render_view_pipeline_t(render_view_t& view) : view_(view) {}

    void select_layer(int32_t layer) override { view_.select_layer(layer); }
    void add(r_proto_t* proto) override { view_.add(proto); }
    void flush() override { view_.flush(); }
    void draw() override { view_.draw(); }
    void reset() override { view_.reset(); }
    void clear() override { view_.clear(); }
    // The sky goes into the far layer, which the view draws first and
    // clears the depth after; its end goes back to the main layer.
    void set_sky_mode(bool on) override
    {
        if (on == sky_mode_)
            return;
        sky_mode_ = on;
        view_.select_layer(on ? 1 : 0);
    }

private:
    render_view_t& view_;
};

// The camera orientation that draws one face of a cube map; faces outside
// 0 to 5 answer face 0's.
quat_t cube_face_direction(uint32_t face);

// The view a frustum draw context sees: anything beyond the far distance or
// outside the fields of view is left out. It has no half sizes: asking for
// them is a broken contract.
class frustum_draw_context_t : public r_draw_context_t {
public:
    bool is_perspective() const override { return true; }
    float get_fov_horizontal() const override { return fov_h_degrees; }
    float get_fov_vertical() const override { return fov_v_degrees; }
    float get_half_width() const override;
    float get_half_height() const override;
    bool is_visible(const vec3_t& centre, float radius) const override { return is_visible(sphere_t{centre, radius}); }
    bool is_visible(const sphere_t& sphere) const;

    placement_t placement;
    // Unset, the view is a needle that reaches for ever: whoever makes a
    // context gives it the camera's fields of view and far plane.
    float fov_h_degrees = 1.0f;
    float fov_v_degrees = 1.0f;
    float far_distance = std::numeric_limits<float>::max();
};

}  // namespace zarel
