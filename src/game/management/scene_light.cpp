/*
 * Keeps scene lights in step with the main camera and with their masters, and blends a light from
 * one master to another. Each light enters one shared list when constructed, and
 * refresh_scene_lights walks that list, leaving follow_master to turn or copy each light. Changes
 * come in through set_direction for a master, set_master for a slave, and start_blend followed by
 * repeated update_blend calls for a gradual switch. While a blend runs, follow_master leaves the
 * light alone; the end of the blend hands it back through set_master.
 */
#include "game/management/scene_light.h"

#include <cmath>

#include "game/management/scene_packets.h"
#include "system/log.h"
#include "zlcore/math/mat4_ops.h"
#include "zlcore/units/unit_clone_destroy.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(pp_scene_light_u, "pp_scene_light")

namespace {

// Made on first use, so the list exists before the first light's constructor adds itself, whatever
// the order of static initialisation.
scene_light_list_t& light_list()
{
    static scene_light_list_t list;
    return list;
}

// One flag for all lights: after one slave's refusal is logged, those of other slaves stay silent
// too.
bool slave_turn_reported = false;

vec4_t scaled_colour(const vec4_t& v, float s) { return {v.x * s, v.y * s, v.z * s, v.w * s}; }

// a·t + b·m, component by component.
vec4_t mixed(float a, const vec4_t& t, float b, const vec4_t& m)
{
    return {a * t.x + b * m.x, a * t.y + b * m.y, a * t.z + b * m.z, a * t.w + b * m.w};
}

bool is_other_live_light(const pp_scene_light_u* light, const pp_scene_light_u* other)
{
    // A light that is its own master has no other light to copy, which sends it to the turning
    // branch of follow_master.
    return other && other != light && other->is_live();
}

}  // namespace

pp_scene_light_u::pp_scene_light_u() { light_list().push_back(this); }

pp_scene_light_u::~pp_scene_light_u() { scene_light_list_t::remove(this); }

void pp_scene_light_u::destroy_attributes()
{
    master.reset();
    blend_target.reset();
    // The destructor removes the light as well, so removal has to be harmless for a light that has
    // already left the list.
    scene_light_list_t::remove(this);
    destroy_unit_table(&descriptor, this);
    rynpp_scene_light_u::destroy_attributes();
}

unit_base_t* pp_scene_light_u::clone() const { return clone_unit_of_class(&descriptor, this); }

const scene_light_list_t& scene_lights() { return light_list(); }

void rearm_slave_direction_message() { slave_turn_reported = false; }

void pp_scene_light_u::set_world_direction(const vec3_t& world)
{
    world_direction = world;
    const global_packets_t* globals = global_packets();
    const pp_camera_u* camera = globals ? globals->main_camera.get() : nullptr;
    // Without global packets or a main camera the identity matrix is used, and the eye-space
    // direction equals the normalized world direction.
    const mat4_t m = camera ? camera->matrix : pp_camera_u::identity_matrix();
    vec3_t eye = mat4_turn_vector(m, world);
    // A zero direction has none to keep; it stays zero rather than NaN.
    vec3_t::normalize(eye);
    es_direction = {eye.x, eye.y, eye.z, 0.0f};
}

void pp_scene_light_u::set_master(pp_scene_light_u* light, pp_scene_light_u* new_master)
{
    // A light made its own master, or set free, is not recomputed here; it keeps its present
    // values until the next turn or refresh.
    light->master.assign(new_master);
    if (is_other_live_light(light, new_master))
        follow_master(light);
}

void pp_scene_light_u::set_direction(pp_scene_light_u* light, const vec3_t& world)
{
    const unit_base_t* held = light->master.stored();
    if (held && held != light) {
        if (!slave_turn_reported)
            log_warning("Someone tried to update direction of slave light... Ignoring the request.");
        slave_turn_reported = true;
        return;
    }
    light->set_world_direction(world);
    if (light->master.get() == light)
        refresh_scene_lights(light);
}

void pp_scene_light_u::follow_master(pp_scene_light_u* light)
{
    if (light->blending)
        return;
    const pp_scene_light_u* m = light->master.get();
    if (!is_other_live_light(light, m)) {
        // The kept world direction is turned again because es_direction goes stale whenever the
        // camera changes.
        light->set_world_direction(light->world_direction);
        return;
    }
    const float i = light->light_intensity;
    // Copied, not turned again, so the master has to be up to date before its slaves are.
    light->es_direction = m->es_direction;
    light->world_direction = m->world_direction;
    light->ambient = scaled_colour(m->ambient, i);
    light->diffuse = scaled_colour(m->diffuse, i);
    // With an intensity of 0.5 and a specular factor of 0.4, specular is scaled by 0.2 and the
    // other colours by 0.5.
    light->specular = scaled_colour(m->specular, i * light->specular_factor);
    light->environment = scaled_colour(m->environment, i);
}

void refresh_scene_lights(pp_scene_light_u* light)
{
    const scene_light_list_t& list = light_list();
    if (light) {
        pp_scene_light_u::follow_master(light);
        for (pp_scene_light_u* l = list.first(); l; l = scene_light_list_t::next_of(l))
            if (l->master.stored() == light)
                pp_scene_light_u::follow_master(l);
        return;
    }
    // Two passes, because the list is in creation order: in a single one, a slave created before
    // its master would copy last view's direction.
    for (pp_scene_light_u* l = list.first(); l; l = scene_light_list_t::next_of(l))
        if (l->is_own_master())
            pp_scene_light_u::follow_master(l);
    for (pp_scene_light_u* l = list.first(); l; l = scene_light_list_t::next_of(l))
        if (!l->is_own_master())
            pp_scene_light_u::follow_master(l);
}

void pp_scene_light_u::start_blend(pp_scene_light_u* light, pp_scene_light_u* target, float intensity,
                                   float duration)
{
    // The master and light_intensity are left as they are, since they form the starting end of the
    // mix until the blend is over.
    light->blending = true;
    light->blend_target.assign(target);
    light->blend_intensity = intensity;
    light->blend_time = 0.0f;
    // 1 / 0 or a NaN would leave the blend running for ever on values that
    // are no numbers.
    const bool usable = std::isfinite(duration) && duration > 0.0f;
    light->blend_duration = usable ? duration : 0.0f;
    light->blend_rate = usable ? 1.0f / duration : 0.0f;
}

void pp_scene_light_u::update_blend(pp_scene_light_u* light, float dt)
{
    light->blend_time += dt;
    if (light->blend_duration <= light->blend_time) {
        // Cleared first, because follow_master returns at once while the flag is set.
        light->blending = false;
        set_master(light, light->blend_target.get());
        // set_master has just followed the target with the old intensity, so the light must follow
        // once more after this change.
        light->light_intensity = light->blend_intensity;
        if (is_other_live_light(light, light->master.get()))
            follow_master(light);
        light->blend_target.reset();
        return;
    }
    const pp_scene_light_u* t = light->blend_target.get();
    const pp_scene_light_u* m = light->master.get();
    // Without both ends there is nothing to mix: the values stay until the
    // blend ends.
    if (!t || !m)
        return;
    // Runs from 0 towards 1. With a duration of 0.8 the rate is 1.25, so at 0.2 a is 0.25 and b is
    // 0.75; intensities of 1 for the target and 0.5 now weigh the colours 0.25 and 0.375.
    const float a = light->blend_time * light->blend_rate;
    const float b = 1.0f - a;
    const float it = light->blend_intensity;
    const float im = light->light_intensity;
    // Directions mix by a and b alone; the intensities weigh only the colours.
    light->es_direction = mixed(a, t->es_direction, b, m->es_direction);
    light->world_direction = {a * t->world_direction.x + b * m->world_direction.x,
                              a * t->world_direction.y + b * m->world_direction.y,
                              a * t->world_direction.z + b * m->world_direction.z};
    light->ambient = mixed(a * it, t->ambient, b * im, m->ambient);
    light->diffuse = mixed(a * it, t->diffuse, b * im, m->diffuse);
    light->specular = mixed(a * it, t->specular, b * im, m->specular);
    light->environment = mixed(a * it, t->environment, b * im, m->environment);
}

}  // namespace zarel
