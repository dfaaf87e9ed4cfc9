/*
 * Implements what the editor's cameras share and the top camera's own placement. A move clears the
 * position, moves to the target and then runs update_view, which turns the placement into the
 * view-projection matrix that pointer mapping reads. The top camera overrides update_view to
 * replace the height with the one its zoom gives, so only x and z of a requested position survive.
 */
#include "gamesup/management/editor/edit_camera.h"

#include <cmath>

#include "render/render_context.h"
#include "zlcore/math/math_kernels.h"
#include "zlcore/math/quat.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(edit_camera_u, "edit_camera")
ZL_UNIT_ATTRIBUTES(top_camera_u, "top_camera")
ZL_UNIT_ATTRIBUTES(free_camera_u, "free_camera")

void edit_camera_u::set_position(const vec3_t& p)
{
    clear_position();
    move_by(p);
    update_view();
}

void edit_camera_u::position_cells(int32_t out[3]) const
{
    for (int i = 0; i < 3; ++i)
        out[i] = anchor[i];
}

void edit_camera_u::screen_to_world(float pointer_x, float pointer_y, float plane_height, int32_t out[3]) const
{
    (void)pointer_x;
    (void)pointer_y;
    (void)plane_height;
    out[0] = out[1] = out[2] = 0;
}

void edit_camera_u::tick(float dt)
{
    // Stored before the keys are handled, because request_switch counts its delay down by
    // frame_time.
    frame_time = dt;
    if (key_cooldown > 0.0f)
        key_cooldown -= dt;
    handle_input();
}

void edit_camera_u::fit_viewport()
{
    if (const r_context_t* context = current_render_context())
        if (!context->screen.empty())
            set_viewport(uint32_t(context->screen.right - context->screen.left),
                         uint32_t(context->screen.top - context->screen.bottom));
}

void edit_camera_u::update_view()
{
    // The view offset is what get_placement reads; the working position
    // is where move_by left the camera.
    view_offset = position_offset;
    const mat4_t view = placement_to_inverse_matrix(get_placement());
    math_kernels.mat4_multiply(&view_projection_, &view, &projection);
}

void top_camera_u::set_position(const vec3_t& p)
{
    edit_camera_u::set_position(p);
    update_view();
}

void top_camera_u::reset()
{
    clear_position();
    move_by({0.0f, zoom * 10000.0f, 0.0f});
    // A quarter turn about negative x points the view straight down.
    orientation = quat_from_axis_angle({-1.0f, 0.0f, 0.0f}, 1.5707964f);
    update_view();
}

void top_camera_u::update_view()
{
    // At the default zoom of 0.05 the height is 262.5 m and the far plane stays at its floor of
    // 600 m; at zoom 0.1 they are 775 m and 815 m.
    const float height = height_at_zoom(zoom);
    const vec3_t at{world_position.x, height, world_position.z};
    clear_position();
    move_by(at);
    far_plane = std::fmax(std::fabs(height) + 40.0f, 600.0f);
    near_plane = 0.94f;
    // The clip planes are set before the projection is refitted, and the base update comes last
    // because it multiplies by that projection.
    fit_viewport();
    edit_camera_u::update_view();
}

}  // namespace zarel
