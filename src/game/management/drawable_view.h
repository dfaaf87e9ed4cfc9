// What the drive may hand to the renderer. A body or a camera whose numbers
// went bad (a NaN from the physics, a truck thrown kilometres away) must not
// reach the driver: a software rasteriser can spend minutes on one triangle
// of absurd size, and the frame would never come.
#pragma once

#include "gamesup/camera/core_camera.h"
#include "zlcore/math/placement.h"

namespace zarel {

// Farther than this from the camera nothing of the drive is drawn: the map
// itself is a few kilometres across.
constexpr float drawable_reach_m = 100000.0f;

// Every number finite, the orientation a rotation, and the position within
// reach of the camera.
bool placement_drawable(const placement_t& placement, const vec3_t& camera_position);
// The camera's view: its placement finite and within reach of its anchor,
// its fields of view between 0 and 180 degrees and its planes in order.
bool camera_view_drawable(const camera_view_t& view, float near_plane, float far_plane);

}  // namespace zarel
