// Fitting a texture projector (a light or decal projecting a texture into the
// scene) into the current view: its texture matrix, the screen rectangle its
// volume can touch, its direction and the corners of its volume.
#pragma once

#include "render/render_context.h"
#include "zlcore/math/mat_sq.h"
#include "zlcore/math/placement.h"
#include "zlcore/math/vec.h"

namespace zarel {

// The projector's volume is the unit cube of its clip space.
struct texture_projector_t {
    placement_t placement;
    bool perspective = true;
    mat4_t perspective_projection{};  // eye to clip space
    // Used when the projector is not perspective or its perspective
    // projection cannot be inverted.
    mat4_t second_projection{};
};

struct projector_fit_t {
    // World to texture space, x and y in 0 … 1 across the projector's image.
    mat4_t texture_matrix{};
    // Pixels of the viewport the volume may cover, y upward; no area when
    // the volume lies wholly behind the viewer or outside the view.
    r_rect_t screen_rect;
    vec3_t eye_direction{0.0f, 0.0f, 0.0f};
    vec3_t world_corners[8];
    bool has_world_corners = false;
};

// The view is the current viewport with the matrix taking the world into its
// clip space.
void fit_projector(const r_view_t& view, const mat4_t& view_projection, const texture_projector_t& projector,
                   projector_fit_t& out);

}  // namespace zarel
