#include "render/projector_fit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "zlcore/math/mat4_ops.h"
#include "zlcore/math/math_kernels.h"

namespace zarel {

namespace {

vec4_t transform(const mat4_t& m, const vec4_t& v)
{
    const float in[4] = {v.x, v.y, v.z, v.w};
    float out[4];
    for (int r = 0; r < 4; ++r)
        out[r] = m.at(r, 0) * in[0] + m.at(r, 1) * in[1] + m.at(r, 2) * in[2] + m.at(r, 3) * in[3];
    return {out[0], out[1], out[2], out[3]};
}

bool invert(const mat4_t& m, mat4_t& out) { return math_kernels.mat4_inverse(&out, &m); }

vec4_t unit_cube_corner(uint32_t i)
{
    return {(i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : -1.0f, 1.0f};
}

constexpr uint8_t box_edges[12][2] = {{0, 2}, {2, 3}, {3, 1}, {1, 0}, {5, 7}, {7, 6},
                                      {6, 4}, {4, 5}, {3, 7}, {5, 1}, {0, 4}, {6, 2}};

bool in_front(const vec4_t& p) { return p.z >= -p.w; }

// Bounds in normalised device x and y of the box's part in front of the near
// plane, cut to the screen; false when nothing of it is visible.
bool visible_bounds(const vec4_t (&clip)[8], float& min_x, float& max_x, float& min_y, float& max_y)
{
    bool any = false;
    min_x = min_y = 1e30f;
    max_x = max_y = -1e30f;
    auto keep = [&](const vec4_t& p) {
        // Points on or behind the eye plane have no place on the screen.
        if (!(p.w > 0.0f))
            return;
        const float x = p.x / p.w;
        const float y = p.y / p.w;
        min_x = std::min(min_x, x);
        max_x = std::max(max_x, x);
        min_y = std::min(min_y, y);
        max_y = std::max(max_y, y);
        any = true;
    };
    for (const auto& edge : box_edges) {
        const vec4_t& a = clip[edge[0]];
        const vec4_t& b = clip[edge[1]];
        const bool a_front = in_front(a);
        const bool b_front = in_front(b);
        if (a_front)
            keep(a);
        if (b_front)
            keep(b);
        if (a_front != b_front) {
            const float t = -(a.z + a.w) / ((b.z - a.z) + (b.w - a.w));
            keep({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z), a.w + t * (b.w - a.w)});
        }
    }
    if (!any)
        return false;
    min_x = std::max(min_x, -1.0f);
    min_y = std::max(min_y, -1.0f);
    max_x = std::min(max_x, 1.0f);
    max_y = std::min(max_y, 1.0f);
    return min_x <= max_x && min_y <= max_y;
}

}  // namespace

void fit_projector(const r_view_t& view, const mat4_t& view_projection, const texture_projector_t& projector,
                   projector_fit_t& out)
{
    const mat4_t projector_view = placement_to_inverse_matrix(projector.placement);
    mat4_t unused;
    const mat4_t& projection = projector.perspective && invert(projector.perspective_projection, unused)
                                   ? projector.perspective_projection
                                   : projector.second_projection;
    const mat4_t combined = mat4_product(projection, projector_view);

    // Texture matrix: clip space -1 … 1 onto 0 … 1; the back ends read depth
    // from the second row, so rows 1 and 2 change places.
    const mat4_t bias{{0.5f, 0.0f, 0.0f, 0.5f, 0.0f, 0.5f, 0.0f, 0.5f, 0.0f, 0.0f, 0.5f, 0.5f, 0.0f, 0.0f, 0.0f,
                       1.0f}};
    out.texture_matrix = mat4_product(bias, combined);
    for (int c = 0; c < 4; ++c)
        std::swap(out.texture_matrix.at(1, c), out.texture_matrix.at(2, c));

    mat4_t volume_to_world;
    const bool invertible = invert(combined, volume_to_world);

    // Screen rectangle from the projector's volume seen in the view's clip
    // space; a volume that cannot be placed covers nothing.
    float min_x = 0.0f, max_x = 0.0f, min_y = 0.0f, max_y = 0.0f;
    if (invertible) {
        const mat4_t volume_to_clip = mat4_product(view_projection, volume_to_world);
        vec4_t clip[8];
        for (uint32_t i = 0; i < 8; ++i)
            clip[i] = transform(volume_to_clip, unit_cube_corner(i));
        if (!visible_bounds(clip, min_x, max_x, min_y, max_y))
            min_x = max_x = min_y = max_y = 0.0f;
    }
    const float half_width = (view.right - view.left) * 0.5f;
    const float half_height = (view.top - view.bottom) * 0.5f;
    out.screen_rect.left = int32_t(std::floor((min_x + 1.0f) * half_width + view.left));
    out.screen_rect.right = int32_t(std::ceil((max_x + 1.0f) * half_width + view.left));
    out.screen_rect.bottom = int32_t(std::floor((min_y + 1.0f) * half_height + view.bottom));
    out.screen_rect.top = int32_t(std::ceil((max_y + 1.0f) * half_height + view.bottom));

    // Slightly off the axis so that the direction never lines up exactly with
    // a box face.
    vec3_t direction = quat_rotate_vector_inverse(projector.placement.orientation, {0.001f, -1.0f, 0.001f});
    out.eye_direction = direction * (1.0f / vec3_t::length(direction));

    out.has_world_corners = invertible;
    for (uint32_t i = 0; i < 8; ++i) {
        if (!invertible) {
            out.world_corners[i] = {0.0f, 0.0f, 0.0f};
            continue;
        }
        const vec4_t p = transform(volume_to_world, unit_cube_corner(i));
        const float scale = p.w != 0.0f ? 1.0f / p.w : 0.0f;
        out.world_corners[i] = {p.x * scale, p.y * scale, p.z * scale};
    }
}

}  // namespace zarel
