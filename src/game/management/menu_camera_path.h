// The flight of the menu's camera: a loop through the location's camera
// points at a constant speed, turning with a normalised blend of the two
// points' rotations along each straight segment.
#pragma once

#include <cstdint>
#include <vector>

#include "zlcore/math/placement.h"

namespace zarel {

class location_u;

struct menu_camera_path_t {
    std::vector<placement_t> points;
    // Metres per second.
    float speed = 0.0f;
    // The segment's first point; -1 while the camera stands still.
    int32_t index = -1;
    // Seconds spent on the current segment.
    float time = 0.0f;

    // The rotation of a camera looking along the direction (heading and pitch,
    // no roll); a direction without length or with a bad number looks ahead.
    static quat_t rotation_of_direction(const vec3_t& direction);

    // The location's points: each position with the rotation of its
    // direction. A position without a direction is left out (logged with the
    // location's name), and so is one that coincides with the point before
    // it (the last one also with the first), so that no segment has zero
    // length. Two points or more make the camera fly from the first.
    void build(const location_u& location);
    void build(const vec3_t* positions, uint32_t position_count, const vec3_t* directions, uint32_t direction_count,
               float metres_per_second, const char* owner_name);

    // Where the camera is after dt more seconds. A speed that is not above
    // 0 (or not finite) holds it at the point it stands on.
    placement_t advance(float dt);
    // Where the camera stands now; the first point (or the origin) when it
    // does not move.
    placement_t current() const;
    bool moving() const { return index >= 0; }
};

}  // namespace zarel
