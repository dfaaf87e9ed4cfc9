#include "gamesup/camera/core_camera.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(core_camera_u, "core_camera",
    ZL_ATTR(mouse_sensitivity),
    ZL_ATTR(camera_fov),
    ZL_ATTR(near_plane),
    ZL_ATTR(far_plane))

void core_camera_u::reset() {}

void core_camera_u::set_viewport(uint32_t width, uint32_t height)
{
    if (height)
        aspect = float(width) / float(height);
}

placement_t core_camera_u::get_placement() const
{
    placement_t placement;
    placement.position = {view_offset.x + float(anchor[0]) * (1.0f / 256.0f),
                          view_offset.y + float(anchor[1]) * (1.0f / 256.0f),
                          view_offset.z + float(anchor[2]) * (1.0f / 256.0f)};
    placement.orientation = orientation;
    return placement;
}

void core_camera_u::set_anchor(const vec3_t& offset, const int32_t cells[3])
{
    for (int i = 0; i < 3; ++i)
        anchor[i] = cells[i];
    position_offset = offset;
    world_position = {float(anchor[0]) * (1.0f / 256.0f) + offset.x, float(anchor[1]) * (1.0f / 256.0f) + offset.y,
                      float(anchor[2]) * (1.0f / 256.0f) + offset.z};
}

}  // namespace zarel
