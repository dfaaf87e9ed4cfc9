/*
 * Gathers draw items into three depth layers and draws them through the current render context. An
 * owner sets the viewport, field of view and planes, then selects a layer, adds items, flushes and
 * calls draw; the view record, clear colour and per-layer distances it left there are read at that
 * point. Layer selection is shared state: add and flush both act on whichever layer was selected
 * last, and reset or clear puts it back to layer 0. The end of the file holds the orientations for
 * cube map faces and the visibility test of a frustum context.
 */
#include "render/render_view.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

#include "render/rect.h"
#include "system/log.h"
#include "zlcore/math/mat4_ops.h"
#include "zlcore/math/sphere.h"

namespace zarel {

r_view_t make_empty_view()
{
    r_view_t record;
    // A union takes the smaller left and bottom and the larger right and top, so the first real
    // edge wins at once: min(FLT_MAX, 0) is 0 and max(-FLT_MAX, 640) is 640.
    record.left = FLT_MAX;
    record.bottom = FLT_MAX;
    record.right = -FLT_MAX;
    record.top = -FLT_MAX;
    record.min_depth = 0.0f;
    record.max_depth = 1.0f;
    record.mirrored = 0;
    record.scissor = 0;
    record.scissor_rect.left = std::numeric_limits<int32_t>::max();
    record.scissor_rect.bottom = std::numeric_limits<int32_t>::max();
    record.scissor_rect.right = std::numeric_limits<int32_t>::min();
    record.scissor_rect.top = std::numeric_limits<int32_t>::min();
    return record;
}

r_view_t make_view(const rect_t& viewport)
{
    r_view_t record = make_empty_view();
    record.left = viewport.left;
    record.right = viewport.right;
    record.top = viewport.top;
    record.bottom = viewport.bottom;
    return record;
}

render_view_t::render_view_t() : view(make_empty_view())
{
    // Owners set their planes before drawing; these only keep an unset view
    // from producing a degenerate projection.
    near_distances.set_count(render_view_layer_count);
    far_distances.set_count(render_view_layer_count);
    // The arrays need their counts before this call, because set_layer_depth writes them by index.
    set_depth_range(1.0f, 1000.0f);
}

void render_view_t::set_clear_color(float red, float green, float blue)
{
    clear_color[0] = red;
    clear_color[1] = green;
    clear_color[2] = blue;
}

void render_view_t::set_viewport_size(float width, float height)
{
    // Replaces the whole record, so a mirrored flag or scissor given earlier through
    // set_view_record is lost.
    set_view_record(make_view(rect_t{0.0f, width, height, 0.0f}));
}

void render_view_t::set_view_record(const r_view_t& record) { view = record; }

void render_view_t::set_fov(float fov_degrees, float aspect_ratio)
{
    fov = fov_degrees;
    aspect = aspect_ratio;
}

// The layer indexes both arrays directly and must be below render_view_layer_count.
void render_view_t::set_layer_depth(uint32_t layer, float near, float far)
{
    near_distances[layer] = near;
    far_distances[layer] = far;
}

void render_view_t::set_depth_range(float near, float far)
{
    for (uint32_t layer = 0; layer < render_view_layer_count; ++layer)
        set_layer_depth(layer, near, far);
}

void render_view_t::apply_layer_projection(r_context_t& context, uint32_t layer) const
{
    float ratio = aspect;
    if (ratio == 0.0f) {
        // An empty or flat viewport has no shape of its own; a square one keeps
        // the projection finite.
        const float height = view.top - view.bottom;
        const float width = view.right - view.left;
        // A 640 by 480 viewport gives about 1.33. The empty view's height is negative, so it gets
        // 1; the finite test catches a height so small that the division overflows.
        ratio = height > 0.0f && width > 0.0f && std::isfinite(width / height) ? width / height : 1.0f;
    }
    context.set_projection(
        make_perspective_projection_fov(near_distances[layer], far_distances[layer], fov, ratio));
}

namespace {

// Passes alone do not count: a batch fresh from set_view_passes has four and still holds nothing.
bool holds_items(const render_batch_t& batch)
{
    for (const render_batch_t::pass_entry_t& pass : batch.passes())
        if (!pass.items.empty())
            return true;
    return false;
}

// Mirrors and reflections draw nothing of the user interface.
void set_view_passes(render_batch_t& batch)
{
    batch.clear();
    batch.add_pass(pipeline_pass_token(0), true);
    batch.add_pass(pipeline_pass_token(1), true);
    batch.add_pass(pipeline_pass_token(2), true);
    batch.add_pass(pipeline_pass_token(3), false);
}

}  // namespace

mirror_view_t::mirror_view_t()
{
    for (render_batch_t& batch : layers_)
        set_view_passes(batch);
}

mirror_view_t::~mirror_view_t() { clear(); }

// Keeps current_ within 0 to 2, which lets add and flush index layers_ without a check.
void mirror_view_t::select_layer(int32_t layer) { current_ = layer == 1 || layer == 2 ? uint32_t(layer) : 0u; }

void mirror_view_t::add(r_proto_t* proto) { layers_[current_].add(proto); }

// Splits only the selected layer's batch, so flush before selecting another layer if the items
// added so far must be kept apart from later ones.
void mirror_view_t::flush() { layers_[current_].split(); }

void mirror_view_t::set_clip_plane(const float plane[4])
{
    for (int i = 0; i < 4; ++i)
        clip_plane[i] = plane[i];
    clip_plane_enabled = true;
}

void mirror_view_t::draw()
{
    r_context_t* context = current_render_context();
    if (!context)
        return;
    context->set_view(view);
    const float colour[4] = {clear_color[0], clear_color[1], clear_color[2], 1.0f};
    context->set_clear_color(colour);
    context->clear(true, true, true);

    bool drawn = false;
    // Layer 1 lies behind the main scene and layer 2 in front of it: each gets
    // a fresh depth buffer so its own near and far planes apply.
    for (uint32_t layer : {1u, 0u, 2u}) {
        if (!holds_items(layers_[layer]))
            continue;
        apply_layer_projection(*context, layer);
        // The full clear above already serves the first layer that draws. With only layers 0 and 2
        // filled, this runs once, just before layer 2.
        if (drawn)
            context->clear(false, true, true);
        const bool clipped = layer == 0 && clip_plane_enabled;
        if (clipped)
            context->set_clip_plane(0, clip_plane);
        layers_[layer].draw();
        // Switched off straight after the main layer, or the plane would also cut layer 2, which
        // draws next.
        if (clipped)
            context->disable_clip_plane(0);
        drawn = true;
    }
}

// The batches keep their passes, so the view can be filled again at once. Viewport, field of view
// and layer planes stay as they were.
void mirror_view_t::reset()
{
    for (render_batch_t& batch : layers_)
        batch.reset();
    current_ = 0;
    set_clear_color(0.0f, 0.0f, 0.0f);
    clip_plane_enabled = false;
}

// Only the constructor adds passes, so this suits a view that is finished with; use reset between
// frames.
void mirror_view_t::clear()
{
    for (render_batch_t& batch : layers_)
        batch.clear();
    current_ = 0;
    set_clear_color(0.0f, 0.0f, 0.0f);
    clip_plane_enabled = false;
}

// Faces pair up as 0 and 1, 2 and 3, 4 and 5, and within a pair the turned z axis points opposite
// ways. Face 4's half turn about x reverses z, for example, while face 5's half turn about z
// leaves it alone.
quat_t cube_face_direction(uint32_t face)
{
    constexpr float pi = std::numbers::pi_v<float>;
    const vec3_t x_axis{1.0f, 0.0f, 0.0f};
    const vec3_t y_axis{0.0f, 1.0f, 0.0f};
    const vec3_t z_axis{0.0f, 0.0f, 1.0f};
    switch (face) {
    case 1:
        return quat_product(quat_from_axis_angle(z_axis, pi), quat_from_axis_angle(y_axis, -pi / 2));
    case 2:
        return quat_from_axis_angle(x_axis, pi / 2);
    case 3:
        return quat_from_axis_angle(x_axis, -pi / 2);
    case 4:
        return quat_from_axis_angle(x_axis, pi);
    case 5:
        return quat_from_axis_angle(z_axis, pi);
    default:
        return quat_product(quat_from_axis_angle(z_axis, pi), quat_from_axis_angle(y_axis, pi / 2));
    }
}

float frustum_draw_context_t::get_half_width() const { ZL_FATAL("Unsupported context"); }

float frustum_draw_context_t::get_half_height() const { ZL_FATAL("Unsupported context"); }

bool frustum_draw_context_t::is_visible(const sphere_t& sphere) const
{
    // The near distance is 0, so a sphere close to the camera is not dropped for lying before a
    // near plane. The owner must keep placement in step with the camera.
    return sphere_in_view_pyramid(placement, sphere, fov_h_degrees, fov_v_degrees, 0.0f, far_distance);
}

}  // namespace zarel
