#include "game/rain_effect.h"

#include <cmath>
#include <ctime>

#include "game/weather_defs.h"
#include "gamesup/management/core_ctrl.h"
#include "render/draw_context.h"
#include "sound/sound_system.h"
#include "sound/sound_unit.h"
#include "zlcore/math/placement.h"
#include "zlcore/math/quat.h"

namespace zarel {

namespace {

// Looped, and silent until the rain starts it.
void make_rain_sound(owner_ptr_t<sound_u>& sound, const char* name)
{
    sound.assign(sound_create(name, SOUND_LOOPED, rain_effect_t::sound_group));
    if (sound)
        sound->set_volume(0.0f);
}

// The slant of every streak: straight down the fall, tipped forward.
quat_t streak_rotation() { return quat_from_euler_degrees({0.0f, -111.0f, 0.0f}); }

}  // namespace

rain_effect_t::rain_effect_t() : rain_effect_t(uint32_t(std::time(nullptr))) {}

rain_effect_t::rain_effect_t(uint32_t seed_value) : precipitation_effect_t(material_name, vertex_count)
{
    seed(seed_value);
    make_streaks();
    make_rain_sound(inside_sound, inside_sound_name);
    make_rain_sound(outside_sound, outside_sound_name);
}

rain_effect_t::~rain_effect_t() = default;

// Thin triangles 2 m long down the fall, in three turns about it so that the
// streaks do not all show the same edge.
void rain_effect_t::make_streaks()
{
    const quat_t r = streak_rotation();
    fall_direction = quat_rotate_vector(r, {0.0f, 0.0f, -1.0f});
    static constexpr float coords[3][2] = {{0.5f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}};
    pct_vertex_t* v = mesh_vertices();
    for (uint32_t i = 0; i < streak_count; ++i) {
        const float x = random_fraction();
        const float shape = random_fraction();
        const float y = random_fraction();
        const float z = random_fraction();
        const vec3_t p{(2.0f * x - 1.0f) * half_extent, (2.0f * y - 0.6f) * half_extent,
                       (2.0f * z - 1.0f) * half_extent};
        vec3_t a{0.01f, -0.01f, -2.0f};
        vec3_t b{-0.01f, 0.01f, -2.0f};
        if (shape > 0.65f) {
            a = {-0.01f, 0.01f, -2.0f};
            b = {0.01f, -0.01f, -2.0f};
        } else if (shape > 0.35f) {
            a = {0.01f, 0.01f, -2.0f};
            b = {-0.01f, -0.01f, -2.0f};
        }
        const vec3_t corners[3] = {p, p + quat_rotate_vector(r, a), p + quat_rotate_vector(r, b)};
        for (uint32_t k = 0; k < 3; ++k) {
            pct_vertex_t& out = v[3 * i + k];
            out.position[0] = corners[k].x;
            out.position[1] = corners[k].y;
            out.position[2] = corners[k].z;
            out.color = 0xFFFFFFFFu;
            out.tex_coord[0] = coords[k][0];
            out.tex_coord[1] = coords[k][1];
        }
        covered[i] = false;
    }
}

void rain_effect_t::apply(const precipitation_u& unit, const vec3_t& camera) { apply(unit.intensity, camera); }

void rain_effect_t::apply(float wanted, const vec3_t& camera)
{
    if (!(wanted > audible_intensity)) {
        for (sound_u* sound : {inside_sound.get(), outside_sound.get()})
            if (sound)
                sound->stop();
    } else {
        if (!(intensity > audible_intensity))
            if (sound_u* starting = interior_view ? inside_sound.get() : outside_sound.get())
                starting->play();
        // The new intensity first: rain that starts while the viewer stands
        // under cover is not heard there.
        intensity = wanted;
        switch_sound(viewer_covered);
    }
    intensity = wanted;
    // Rain too light to be heard is no rain to be seen either; rain that
    // stops draws nothing more; the count never passes the mesh.
    vertices_to_draw_ = intensity > audible_intensity ? 3 * precipitation_count(intensity, streak_count) : 0;
    if (intensity > 0.0f) {
        const float sx = random_fraction();
        const float sz = random_fraction();
        fall_direction = {0.2f * sx - 0.1f, -1.0f, 0.2f * sz - 0.1f};
        vec3_normalize(fall_direction);
        last_viewer = camera;
        packet_position = camera;
    }
    const float volume = std::isfinite(intensity) ? 0.8f * intensity + 0.2f : 0.2f;
    for (sound_u* sound : {inside_sound.get(), outside_sound.get()})
        if (sound)
            sound->set_volume(volume);
}

void rain_effect_t::draw(r_draw_context_t& view, bool reflection, bool mirrored, const core_ctrl_u* map)
{
    if (vertices_to_draw_ == 0)
        return;
    if (!(reflection || mirrored)) {
        const vec3_t viewer = view.camera_position;
        const bool now_covered = map && map->is_in_no_weather_area(viewer);
        const vec3_t move = clamp_viewer_move(last_viewer - viewer, vec3_t{1.0f, 1.0f, 1.0f} * 2.0f * half_extent);
        // The streaks are relative to the new viewer from this step on.
        packet_position = viewer;
        step(frame_time, move, map);
        last_viewer = viewer;
        if (now_covered != viewer_covered) {
            viewer_covered = now_covered;
            switch_sound(viewer_covered);
        }
    }
    // Reflections see the streaks where they are, around their own eye.
    place(placement_t{position_relative_to_origin(view.camera_position, view.view_origin), quat_t{}});
    submit(view, vertices_to_draw_);
}

namespace {

// One streak's corners moved by `by` and, where the first corner (lifted by
// `lift` while the streak waits hidden) left the box, by whole widths back
// into it. The corners stay in registers between the move and the wrap;
// the answer is that first corner, lift included, where it now stands.
inline vec3_t move_streak(pct_vertex_t* streak, const vec3_t& by, float lift)
{
    constexpr float h = rain_effect_t::half_extent;
    vec3_t corners[3];
    for (uint32_t k = 0; k < 3; ++k)
        corners[k] = {streak[k].position[0] + by.x, streak[k].position[1] + by.y, streak[k].position[2] + by.z};
    vec3_t first{corners[0].x, corners[0].y + lift, corners[0].z};
    const vec3_t w{wrap_steps(first.x, h), wrap_steps(first.y, h), wrap_steps(first.z, h)};
    if (w.x != 0.0f || w.y != 0.0f || w.z != 0.0f) {
        const vec3_t back = w * (-2.0f * h);
        for (vec3_t& corner : corners)
            corner = corner + back;
        first = first + back;
    }
    for (uint32_t k = 0; k < 3; ++k) {
        streak[k].position[0] = corners[k].x;
        streak[k].position[1] = corners[k].y;
        streak[k].position[2] = corners[k].z;
    }
    return first;
}

}  // namespace

// The odd streaks move by the whole step, the even ones by a share of it
// drawn once a frame. Without a map nothing can cover or uncover a streak,
// so that loop only moves them, a pair at a time.
void rain_effect_t::step(float dt, const vec3_t& displacement, const core_ctrl_u* map)
{
    const vec3_t fall = fall_direction * (fall_speed * dt);
    const vec3_t a = displacement + fall;
    const vec3_t b = a * (0.7f * random_fraction() + 0.6f);
    pct_vertex_t* v = mesh_vertices();
    static_assert(streak_count % 2 == 0);
    if (!map) {
        for (uint32_t i = 0; i < streak_count; i += 2) {
            move_streak(v + 3 * i, b, covered[i] ? hidden_depth : 0.0f);
            move_streak(v + 3 * i + 3, a, covered[i + 1] ? hidden_depth : 0.0f);
        }
        return;
    }
    for (uint32_t i = 0; i < streak_count; ++i) {
        pct_vertex_t* streak = v + 3 * i;
        const vec3_t p = move_streak(streak, i % 2 == 1 ? a : b, covered[i] ? hidden_depth : 0.0f);
        const bool inside = map->is_in_no_weather_area(p + packet_position);
        if (inside == covered[i])
            continue;
        covered[i] = inside;
        const float drop = inside ? -hidden_depth : hidden_depth;
        for (uint32_t k = 0; k < 3; ++k)
            streak[k].position[1] += drop;
    }
}

bool rain_effect_t::is_playing(const sound_u* sound) { return sound && (sound->flags & SOUND_PLAY_REQUESTED); }

void rain_effect_t::set_interior_view(bool inside)
{
    interior_view = inside;
    if (!(intensity > audible_intensity))
        return;
    sound_u* starting = inside ? inside_sound.get() : outside_sound.get();
    sound_u* stopping = inside ? outside_sound.get() : inside_sound.get();
    if (starting && !is_playing(starting) && !viewer_covered)
        starting->play();
    if (stopping)
        stopping->stop();
}

void rain_effect_t::switch_sound(bool covered_now)
{
    if (!(intensity > audible_intensity))
        return;
    sound_u* active = interior_view ? inside_sound.get() : outside_sound.get();
    if (!active)
        return;
    if (covered_now && is_playing(active))
        active->stop();
    else if (!covered_now && !is_playing(active))
        active->play();
}

void rain_effect_t::set_sound_group(int32_t group)
{
    for (sound_u* sound : {inside_sound.get(), outside_sound.get()}) {
        if (!sound)
            continue;
        sound->group_key = group;
        if (group == -1 || group == sound_active_group())
            sound->flags &= ~SOUND_SUSPENDED;
        else
            sound->flags |= SOUND_SUSPENDED;
    }
}

}  // namespace zarel
