/*
 * Tests placements and camera views by their numbers before they are drawn, and opens a camera's
 * frame. The small predicates below are combined into the two drawable checks, and
 * start_camera_frame clears the target, fills the view and then puts it through the camera check.
 * The logged flag belongs to the caller, who has to keep it from frame to frame.
 */
#include "game/management/drawable_view.h"

#include <cmath>

#include "render/render_context.h"
#include "system/log.h"

namespace zarel {

namespace {

bool finite(const vec3_t& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A unit quaternion, give or take what the physics lets it drift.
bool rotation(const quat_t& q)
{
    // This is the squared length, so the limits let through lengths from about 0.71 to 1.41; an
    // all-zero quaternion gives 0 and fails.
    const float norm = q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z;
    return std::isfinite(norm) && norm > 0.5f && norm < 2.0f;
}

// Squares are compared, which saves the root. A NaN or an overflow to infinity makes the
// comparison false, so such a vector counts as out of reach.
bool within(const vec3_t& v, float reach) { return v.x * v.x + v.y * v.y + v.z * v.z < reach * reach; }

bool angle(float degrees) { return std::isfinite(degrees) && degrees > 0.0f && degrees < 180.0f; }

}  // namespace

bool placement_drawable(const placement_t& placement, const vec3_t& camera_position)
{
    return finite(placement.position) && rotation(placement.orientation) && finite(camera_position) &&
           within(placement.position - camera_position, drawable_reach_m);
}

bool camera_view_drawable(const camera_view_t& view, float near_plane, float far_plane)
{
    // Both plane comparisons are strict: a near plane of 0, or a far plane equal to the near one,
    // is refused.
    return finite(view.world_position) && finite(view.view_offset) && rotation(view.orientation) &&
           within(view.view_offset, drawable_reach_m) && angle(view.horizontal_fov) && angle(view.vertical_fov) &&
           std::isfinite(near_plane) && std::isfinite(far_plane) && near_plane > 0.0f && far_plane > near_plane;
}

bool start_camera_frame(r_context_t& context, const core_camera_u* camera, const char* camera_name,
                        camera_view_t& seen, bool& bad_view_logged)
{
    // Clearing comes before either early return, so a false result still leaves a black frame.
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    context.set_clear_color(black);
    context.clear(true, true, true);
    if (!camera)
        return false;
    camera->fill_view(seen);
    if (!camera_view_drawable(seen, camera->near_plane, camera->far_plane)) {
        // Bad, bad, good, bad gives two log lines: the good frame resets the flag.
        if (!bad_view_logged)
            log_error("The %s view cannot be drawn (position %g %g %g); the frame stays black.", camera_name,
                      double(seen.world_position.x), double(seen.world_position.y), double(seen.world_position.z));
        bad_view_logged = true;
        return false;
    }
    bad_view_logged = false;
    return true;
}

}  // namespace zarel
