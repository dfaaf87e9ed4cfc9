// What the drive may hand to the renderer. A body or a camera whose numbers
// went bad (a NaN from the physics, a truck thrown kilometres away) must not
// reach the driver: a software rasteriser can spend minutes on one triangle
// of absurd size, and the frame would never come.
#pragma once

#include "gamesup/camera/core_camera.h"
#include "zlcore/math/placement.h"

namespace zarel {

class r_context_t;

// Farther than this from the camera nothing of the drive is drawn: the map
// itself is a few kilometres across.
constexpr float drawable_reach_m = 100000.0f;

// Every number finite, the orientation a rotation, and the position within
// reach of the camera.
bool placement_drawable(const placement_t& placement, const vec3_t& camera_position);
// The camera's view: its placement finite and within reach of its anchor,
// its fields of view between 0 and 180 degrees and its planes in order.
bool camera_view_drawable(const camera_view_t& view, float near_plane, float far_plane);

// A controller's frame begins black, so a frame without a sound view shows
// nothing stale. Then the camera's view is filled into `seen`; false when
// there is no camera or its view cannot be drawn, which is said once
// (`bad_view_logged`) until the view is sound again. `camera_name` names the
// camera in that line ("menu camera's").
bool start_camera_frame(r_context_t& context, const core_camera_u* camera, const char* camera_name,
                        camera_view_t& seen, bool& bad_view_logged);

}  // namespace zarel
