#include "game/management/menu_camera_path.h"

#include <cmath>

#include "game/world/location.h"
#include "system/log.h"
#include "zlcore/math/quat.h"

namespace zarel {

namespace {

// Closer than this two camera points are one: a segment this short would
// leave the camera no time on it.
constexpr float same_point_metres = 0.001f;

bool finite(const vec3_t& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool same_point(const vec3_t& a, const vec3_t& b) { return vec3_length(b - a) <= same_point_metres; }

float segment_seconds(const menu_camera_path_t& path, uint32_t from)
{
    const uint32_t next = (from + 1) % uint32_t(path.points.size());
    return vec3_length(path.points[next].position - path.points[from].position) / path.speed;
}

}  // namespace

quat_t menu_camera_path_t::rotation_of_direction(const vec3_t& direction)
{
    const float length = vec3_length(direction);
    if (!finite(direction) || !(length > 0.0f) || !std::isfinite(length))
        return quat_t{};
    vec3_t angles = direction_to_euler_radians(direction * (1.0f / length));
    angles.z = 0.0f;
    if (!finite(angles))
        return quat_t{};
    return quat_from_euler_radians(angles);
}

void menu_camera_path_t::build(const location_u& location)
{
    string_dyn_t name;
    location.get_name(name);
    build(location.menu_cam_pos.count() ? &location.menu_cam_pos[0] : nullptr, location.menu_cam_pos.count(),
          location.menu_cam_dir.count() ? &location.menu_cam_dir[0] : nullptr, location.menu_cam_dir.count(),
          location.menu_cam_speed, name.c_str());
}

void menu_camera_path_t::build(const vec3_t* positions, uint32_t position_count, const vec3_t* directions,
                               uint32_t direction_count, float metres_per_second, const char* owner_name)
{
    points.clear();
    speed = metres_per_second;
    index = -1;
    time = 0.0f;
    if (position_count != direction_count)
        log_error("The location '%s' has %u menu camera positions but %u directions; the camera flies through "
                  "the first %u.",
                  owner_name ? owner_name : "", position_count, direction_count,
                  position_count < direction_count ? position_count : direction_count);
    const uint32_t count = position_count < direction_count ? position_count : direction_count;
    for (uint32_t i = 0; i < count; ++i) {
        if (!finite(positions[i])) {
            log_error("The location '%s' has a menu camera position that is not a number; it is left out.",
                      owner_name ? owner_name : "");
            continue;
        }
        if (!points.empty() && same_point(points.back().position, positions[i]))
            continue;
        points.push_back(placement_t{positions[i], rotation_of_direction(directions[i])});
    }
    // The loop closes from the last point to the first.
    while (points.size() > 1 && same_point(points.back().position, points.front().position))
        points.pop_back();
    if (points.size() >= 2)
        index = 0;
}

placement_t menu_camera_path_t::current() const
{
    if (points.empty())
        return placement_t{};
    return points[index >= 0 ? uint32_t(index) : 0u];
}

placement_t menu_camera_path_t::advance(float dt)
{
    if (index < 0 || points.size() < 2)
        return current();
    // A speed of 0 leaves the segment time infinite: the camera rests where
    // it is. A negative one would run the blend backwards out of the path.
    if (!(speed > 0.0f) || !std::isfinite(speed))
        return current();
    if (std::isfinite(dt) && dt > 0.0f)
        time += dt;
    const uint32_t n = uint32_t(points.size());
    // A long frame goes round whole loops at once instead of segment by
    // segment.
    float loop_seconds = 0.0f;
    for (uint32_t i = 0; i < n; ++i)
        loop_seconds += segment_seconds(*this, i);
    if (std::isfinite(loop_seconds) && loop_seconds > 0.0f && time >= loop_seconds)
        time = std::fmod(time, loop_seconds);
    uint32_t from = uint32_t(index);
    float seconds = segment_seconds(*this, from);
    while (time >= seconds) {
        time -= seconds;
        from = (from + 1) % n;
        seconds = segment_seconds(*this, from);
    }
    index = int32_t(from);
    const uint32_t next = (from + 1) % n;
    const float t = time / seconds;
    const placement_t& a = points[from];
    const placement_t& b = points[next];
    placement_t at;
    at.position = b.position * t + a.position * (1.0f - t);
    // The blend runs from its second rotation at 0 to its first at 1, along
    // the shorter arc.
    at.orientation = quat_nlerp(b.orientation, a.orientation, t);
    return at;
}

}  // namespace zarel
