#include "game/snow_effect.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

#include "game/weather_defs.h"
#include "gamesup/management/core_ctrl.h"
#include "render/draw_context.h"
#include "zlcore/math/placement.h"
#include "zlcore/math/quat.h"

namespace zarel {

namespace {

constexpr float flake_coords[snow_effect_t::vertices_per_flake][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f},
                                                                 {0.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};

void set_flake_corner(pct_vertex_t& v, const vec3_t& p)
{
    v.position[0] = p.x;
    v.position[1] = p.y;
    v.position[2] = p.z;
}

}  // namespace

uint32_t pack_snow_colour(const vec4_t& colour)
{
    const float components[4] = {colour.x, colour.y, colour.z, colour.w};
    uint8_t bytes[4];
    for (int i = 0; i < 4; ++i) {
        const float c = std::isnan(components[i]) ? 0.0f : std::clamp(components[i], 0.0f, 255.0f);
        bytes[i] = uint8_t(c);
    }
    uint32_t packed;
    std::memcpy(&packed, bytes, sizeof packed);
    return packed;
}

snow_effect_t::snow_effect_t() : snow_effect_t(uint32_t(std::time(nullptr))) {}

snow_effect_t::snow_effect_t(uint32_t seed_value)
    : precipitation_effect_t(material_name, flake_capacity * vertices_per_flake)
{
    seed(seed_value);
    make_flakes();
}

snow_effect_t::~snow_effect_t() = default;

void snow_effect_t::make_flakes()
{
    fall_direction = quat_rotate_vector(quat_from_euler_degrees({0.0f, -90.0f, 0.0f}), {0.0f, 0.0f, -1.0f});
    pct_vertex_t* v = mesh_vertices();
    for (uint32_t i = 0; i < flake_capacity * vertices_per_flake; ++i) {
        v[i].color = packed_colour_;
        v[i].tex_coord[0] = flake_coords[i % vertices_per_flake][0];
        v[i].tex_coord[1] = flake_coords[i % vertices_per_flake][1];
    }
    for (flake_t& flake : flakes) {
        flake.position.x = (2.0f * random_fraction() - 1.0f) * half_extents.x;
        flake.position.y = (2.0f * random_fraction() - 1.0f) * half_extents.y;
        flake.position.z = (2.0f * random_fraction() - 1.0f) * half_extents.z;
        flake.angle = 360.0f * random_fraction();
        flake.half_size = (0.5f * random_fraction() + 0.6f) * 0.04f;
        flake.covered = false;
    }
    // Differences of a walk that returns to its start: the ten wobbles sum
    // to nothing, whichever groups hold which.
    vec3_t previous{0.0f, 0.0f, 0.0f};
    for (uint32_t g = 0; g + 1 < group_count; ++g) {
        vec3_t q;
        q.x = 0.5f * random_fraction();
        q.y = 0.5f * random_fraction();
        q.z = 0.5f * random_fraction();
        jitter[g] = q - previous;
        previous = q;
    }
    jitter[group_count - 1] = -previous;
    for (float& speed : spin_speed)
        speed = 180.0f * random_fraction();
    for (uint32_t g = 0; g < group_count; ++g)
        group_index[g] = int32_t(g);
    cursor = 0;
}

void snow_effect_t::apply(const snow_u& unit, const vec3_t& camera) { apply(unit.intensity, unit.color, camera); }

void snow_effect_t::apply(float unit_intensity, const vec4_t& colour, const vec3_t& camera)
{
    intensity = unit_intensity;
    active_flakes_ = precipitation_count(intensity, flake_capacity);
    // Weather files give the colour on 0-255; one out of it is clamped, not
    // wrapped round in the byte.
    packed_colour_ = pack_snow_colour(colour);
    if (intensity > 0.0f) {
        pct_vertex_t* v = mesh_vertices();
        for (uint32_t i = 0; i < flake_capacity * vertices_per_flake; ++i)
            v[i].color = packed_colour_;
    }
    last_viewer = camera;
    viewer = camera;
}

namespace {

// A flake's angle kept within a turn, so that it keeps its precision however
// long it snows: what fmod answers, without its call for the angle that has
// not come round yet, as nearly every one has not.
inline float within_turn(float degrees)
{
    return degrees >= 0.0f && degrees < 360.0f ? degrees : std::fmod(degrees, 360.0f);
}

// Each axis by whole box widths back into the box, the height judged with
// the lift of a hidden flake.
inline void wrap_flake(vec3_t& p, float lift)
{
    constexpr vec3_t h = snow_effect_t::half_extents;
    if (const float w = wrap_steps(p.x, h.x); w != 0.0f)
        p.x -= 2.0f * h.x * w;
    if (const float w = wrap_steps(p.y + lift, h.y); w != 0.0f)
        p.y -= 2.0f * h.y * w;
    if (const float w = wrap_steps(p.z, h.z); w != 0.0f)
        p.z -= 2.0f * h.z * w;
}

}  // namespace

// Flake i belongs to group i mod 10: the flakes are walked ten at a time,
// each of a run with the next group's move.
void snow_effect_t::step(float dt, const vec3_t& displacement, const core_ctrl_u* map)
{
    if (random_fraction() < group_change_chance) {
        group_index[cursor] = (group_index[cursor] + 1) % int32_t(group_count);
        cursor = (cursor + 1) % group_count;
    }
    const vec3_t base = displacement + fall_direction * (fall_speed * dt);
    for (uint32_t g = 0; g < group_count; ++g) {
        group_move[g] = base + jitter[uint32_t(group_index[g])] * dt;
        group_spin[g] = dt * spin_speed[uint32_t(group_index[g])];
    }
    for (uint32_t first = 0; first < active_flakes_; first += group_count) {
        const uint32_t run = std::min(group_count, active_flakes_ - first);
        flake_t* group_run = flakes.data() + first;
        for (uint32_t g = 0; g < run; ++g) {
            flake_t& flake = group_run[g];
            flake.position += group_move[g];
            flake.angle = within_turn(flake.angle + group_spin[g]);
            const float lift = flake.covered ? hidden_depth : 0.0f;
            wrap_flake(flake.position, lift);
            if (!map)
                continue;
            const vec3_t world = flake.position + viewer + vec3_t{0.0f, lift, 0.0f};
            const bool inside = map->is_in_no_weather_area(world);
            if (inside && !flake.covered) {
                flake.covered = true;
                flake.position.y -= hidden_depth;
            } else if (!inside && flake.covered) {
                flake.covered = false;
                flake.position.y += hidden_depth;
            }
        }
    }
}

void snow_effect_t::draw(r_draw_context_t& view, bool reflection, bool mirrored, const core_ctrl_u* map)
{
    if (active_flakes_ == 0)
        return;
    if (!(reflection || mirrored)) {
        viewer = view.camera_position;
        step(frame_time, clamp_viewer_move(last_viewer - viewer, half_extents * 2.0f), map);
        last_viewer = viewer;
    }
    // Squares in the eye's own frame always face it; the model packet puts
    // that frame back where the eye stands.
    const quat_t eye = view.camera.orientation;
    const vec3_t from_eye = viewer - view.camera.position;
    pct_vertex_t* v = mesh_vertices();
    for (uint32_t i = 0; i < active_flakes_; ++i) {
        const flake_t& flake = flakes[i];
        const vec3_t p = quat_rotate_vector_inverse(eye, flake.position + from_eye);
        const float radians = flake.angle * 0.017453292f;
        const float c = std::cos(radians) * flake.half_size;
        const float s = std::sin(radians) * flake.half_size;
        vec3_t across{c, s, 0.0f};
        const vec3_t up{-s, c, 0.0f};
        // A mirrored pass turns the winding round.
        if (reflection)
            across = -across;
        const vec3_t corners[4] = {p - across + up, p + across + up, p + across - up, p - across - up};
        pct_vertex_t* out = v + vertices_per_flake * i;
        set_flake_corner(out[0], corners[0]);
        set_flake_corner(out[1], corners[1]);
        set_flake_corner(out[2], corners[2]);
        set_flake_corner(out[3], corners[0]);
        set_flake_corner(out[4], corners[2]);
        set_flake_corner(out[5], corners[3]);
    }
    place(placement_t{position_relative_to_origin(view.camera.position, view.view_origin), eye});
    submit(view, active_flakes_ * vertices_per_flake);
}

}  // namespace zarel
