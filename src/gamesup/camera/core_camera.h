// The base of every camera: a placement that stays exact far from the map's
// origin (an anchor in 1/256 m plus a small offset in metres) and the
// projection settings of the camera storage file.
//
// Stand-in: the placement and the viewport's aspect are kept; projections,
// shakes and input forwarding come with the cameras of the vehicles.
#pragma once

#include <cstdint>

#include "zlcore/units/unit_class.h"

namespace zarel {

class core_camera_u : public unit_t {
    ZL_UNIT_CLASS(core_camera_u, unit_t)

    // Called when the camera becomes the active one.
    virtual void reset();
    virtual void set_viewport(uint32_t width, uint32_t height);

    // Position = view offset + anchor / 256, orientation as stored.
    placement_t get_placement() const;
    // Stores the anchor and the offset; the world position follows.
    void set_anchor(const vec3_t& offset, const int32_t cells[3]);

    float mouse_sensitivity = 1.0f;
    float camera_fov = 60.0f;
    float near_plane = 0.2f;
    float far_plane = 1600.0f;

    vec3_t view_offset{0.0f, 0.0f, 0.0f};
    quat_t orientation;
    int32_t anchor[3] = {0, 0, 0};
    vec3_t position_offset{0.0f, 0.0f, 0.0f};
    vec3_t world_position{0.0f, 0.0f, 0.0f};
    float aspect = 1.0f;
};

}  // namespace zarel
