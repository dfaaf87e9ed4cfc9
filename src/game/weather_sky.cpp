// The sky of a weather: the skybox and its clouds with their two textures
// and their turning, the sun and the moon on their arc with the scales and
// colours of the time and of a transition, and their drawing.
#include "game/weather_sky.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "game/management/scene_packets.h"
#include "game/weather.h"
#include "gamesup/hookup/hookup_controller.h"
#include "gamesup/management/core_ctrl.h"
#include "model/model_desc.h"
#include "render/draw_context.h"
#include "render/material.h"
#include "render/parameter_packet.h"
#include "render/render_pipeline.h"
#include "render/texture_object.h"
#include "system/log.h"
#include "zlcore/math/math_kernels.h"
#include "zlcore/math/quat.h"

namespace zarel {

namespace {

constexpr uint32_t sun = 0;
constexpr uint32_t moon = 1;
constexpr float pi = float(M_PI);
// The other body shows this long around sunrise and sunset.
constexpr float twilight_minutes = 60.0f;
// The bodies are drawn a little below their place on the arc.
constexpr float drawn_lower = 0.4f;
// The entering body is drawn this much nearer than the leaving one.
constexpr float entering_nearer = 0.01f;
constexpr const char* body_variant = "default";

// Where the entering body is drawn from its place on the arc.
vec3_t entering_offset()
{
    const float c = entering_nearer / std::sqrt(3.0f);
    return {c, c, c};
}

const char* const part_names[2][celestial_part_count] = {
    {"sun", "sun halo", "sun overbright"},
    {"moon", "moon halo", "moon shine"},
};

const celestial_body_u* body_of(const weather_state_u* state, uint32_t which)
{
    if (!state)
        return nullptr;
    return which == sun ? static_cast<const celestial_body_u*>(state->sun.get()) : state->moon.get();
}

celestial_body_u* entering_body_of(const weather_u& w, uint32_t which)
{
    const weather_transition_u* t = w.transition_current.get();
    if (!t)
        return nullptr;
    return which == sun ? static_cast<celestial_body_u*>(t->sun_next.get()) : t->moon_next.get();
}

// A body's class follows from whose it is: the sun's slots hold a
// sun_state_u, the moon's a moon_state_u, so the third part needs no test
// of the class at run time.
token_t look_of(const celestial_body_u& body, uint32_t which, uint32_t part)
{
    switch (part) {
    case celestial_body: return body.body_look;
    case celestial_halo: return body.halo_look;
    default: break;
    }
    return which == sun ? static_cast<const sun_state_u&>(body).overbright_look
                        : static_cast<const moon_state_u&>(body).shine_look;
}

vec4_t& colour_of(celestial_body_u& body, uint32_t which, uint32_t part)
{
    switch (part) {
    case celestial_body: return body.body_color;
    case celestial_halo: return body.halo_color;
    default: break;
    }
    return which == sun ? static_cast<sun_state_u&>(body).overbright_color
                        : static_cast<moon_state_u&>(body).shine_color;
}

const vec4_t& colour_of(const celestial_body_u& body, uint32_t which, uint32_t part)
{
    return colour_of(const_cast<celestial_body_u&>(body), which, part);
}

// A part whose look is empty keeps the instance it has.
void make_instances(owner_ptr_t<model_object_u> (&instances)[celestial_part_count], const celestial_body_u& body,
                    uint32_t which)
{
    for (uint32_t part = 0; part < celestial_part_count; ++part) {
        const token_t look = look_of(body, which, part);
        if (look.value == 0)
            continue;
        instances[part].reset();
        char text[token_t::text_capacity] = "";
        token_t::to_string(look, text);
        const weather_body_t slot = weather_body_t(which * celestial_part_count + part);
        model_desc_u* desc = weather_body_model(slot);
        const model_packet_map_t no_packets;
        if (desc)
            instances[part].assign(desc->create_object(text, body_variant, no_packets, false));
        if (!instances[part] || !instances[part]->is_live())
            log_error("[weather] Cannot load %s model ['%s'; look='%s'; variant='%s']!", part_names[which][part],
                      weather_body_model_path(slot), text, body_variant);
    }
}

// f: the part of the period still to run; 0 for a period of no length,
// which puts the body at its horizon.
float period_left(const weather_u& w, float period_seconds)
{
    if (!(period_seconds > 0.0f) || !w.daylight_timer)
        return 0.0f;
    return w.daylight_timer->decumulator / period_seconds;
}

float period_left(const weather_u& w) { return period_left(w, weather_period_seconds(w)); }

vec3_t rotate_z(const vec3_t& v, float angle)
{
    return quat_rotate_vector(quat_from_axis_angle(vec3_t{0.0f, 0.0f, 1.0f}, angle), v);
}

// The rotation of v by a turn about the z axis, whose x and y parts are
// zero: the general rotation (k v + w (u x v) + (u . v) u) x 2, with
// k = w^2 - 1/2, less the terms those zeros make vanish, which leaves each
// component rounded as the general one rounds it. Kept here, inline and on
// values, because the frame calls it on a place it has just written.
vec3_t turned_about_z(const quat_t& turn, const vec3_t& v)
{
    const float k = turn.w * turn.w - 0.5f;
    const float x = k * v.x - turn.w * (turn.z * v.y);
    const float y = k * v.y + turn.w * (turn.z * v.x);
    const float z = k * v.z + (turn.z * v.z) * turn.z;
    return {x * 2.0f, y * 2.0f, z * 2.0f};
}

// Minutes since the period began and minutes left of it.
void period_minutes(const weather_u& w, float& passed, float& left)
{
    const float timer = w.daylight_timer ? w.daylight_timer->decumulator : 0.0f;
    left = std::trunc(timer / 60.0f);
    passed = weather_period_seconds(w) / 60.0f - timer / 60.0f;
}

// The body's place in front of the eye, unturned.
placement_t body_placement(const vec3_t& position)
{
    placement_t at;
    const vec3_t lowered{position.x, position.y - drawn_lower, position.z};
    const global_packets_t* globals = global_packets();
    const pp_camera_u* camera = globals ? globals->origin_camera.get() : nullptr;
    const mat4_t matrix = camera ? camera->matrix : pp_camera_u::identity_matrix();
    math_kernels.mat4_transform_points_projective(&at.position, &lowered, &matrix, 1, sizeof(vec3_t),
                                                  sizeof(vec3_t));
    return at;
}

void draw_part(core_ctrl_u& controller, r_draw_context_t& view, model_object_u* instance, const placement_t& at,
               float scale, const vec4_t& colour)
{
    if (instance && instance->is_live())
        controller.add_light_sprite(view, instance, at, LIGHT_SPRITE_view_space, scale, pack_colour(colour));
}

void draw_body(weather_u& w, core_ctrl_u& controller, r_draw_context_t& view, uint32_t which, float k)
{
    celestial_state_t& c = w.celestial;
    const vec3_t position = which == sun ? c.sun_position : c.moon_position;
    const float scales[celestial_part_count] = {
        which == sun ? c.sun_scale : c.moon_scale,
        which == sun ? c.sun_halo_scale : c.moon_halo_scale,
        which == sun ? 0.0f : c.moon_halo_scale,
    };
    // The sun's glare has a pass of its own.
    const uint32_t parts = which == sun ? celestial_glare : celestial_part_count;
    if (const celestial_body_u* body = body_of(w.state_current.get(), which)) {
        const placement_t at = body_placement(position);
        for (uint32_t part = 0; part < parts; ++part)
            draw_part(controller, view, c.current[which][part].get(), at, scales[part] * k,
                      colour_of(*body, which, part));
    }
    if (const celestial_body_u* entering = entering_body_of(w, which)) {
        const placement_t at = body_placement(position - entering_offset());
        for (uint32_t part = 0; part < parts; ++part)
            draw_part(controller, view, c.entering[which][part].get(), at, scales[part] * k,
                      colour_of(*entering, which, part));
    }
}

void blend_body_colours(weather_u& w, uint32_t which, float t, const weather_state_u& a, const weather_state_u& z)
{
    const celestial_body_u* from = body_of(&a, which);
    const celestial_body_u* to = body_of(&z, which);
    celestial_body_u* current = const_cast<celestial_body_u*>(body_of(w.state_current.get(), which));
    if (!from && !to)
        return;
    celestial_body_u* next = entering_body_of(w, which);
    for (uint32_t part = 0; part < celestial_part_count; ++part) {
        if (from && to) {
            if (next && look_of(*next, which, part).value != 0) {
                if (current)
                    colour_of(*current, which, part).w = (1.0f - t) * colour_of(*from, which, part).w;
                colour_of(*next, which, part).w = t * colour_of(*to, which, part).w;
            } else if (current) {
                const vec4_t& a = colour_of(*from, which, part);
                const vec4_t& b = colour_of(*to, which, part);
                colour_of(*current, which, part) = {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y),
                                                    a.z + t * (b.z - a.z), a.w + t * (b.w - a.w)};
            }
        } else if (from && current) {
            colour_of(*current, which, part).w = (1.0f - t) * colour_of(*from, which, part).w;
        } else if (to && next) {
            colour_of(*next, which, part).w = t * colour_of(*to, which, part).w;
        }
    }
}

model_object_u* sky_layer_or_null(bool clouds) { return weather_sky_layer(clouds); }

// The material of one piece of a sky layer, read in when it is not resident.
material_t* piece_material(model_object_u* layer, uint32_t piece)
{
    if (!layer || piece >= layer->protos.count() || !layer->protos[piece])
        return nullptr;
    c_item_t* item = layer->protos[piece]->material;
    if (!item || !item->ensure_resident() || item->data_size < sizeof(material_t) ||
        item->content_class != material_content_class)
        return nullptr;
    return static_cast<material_t*>(item->data);
}

c_item_t* texture_item(const weather_state_u* state)
{
    return state && state->skybox_texture ? state->skybox_texture->get_item() : nullptr;
}

float revolution_seconds(const weather_u& w, const weather_state_u& state)
{
    return state.skybox_spr > 0.0f ? state.skybox_spr : w.settings.skybox_spr_default;
}

}  // namespace

bool weather_transition_ends(const weather_u& w, const weather_state_u*& a, const weather_state_u*& z)
{
    a = z = nullptr;
    const weather_transition_u* t = w.transition_current.get();
    if (!t)
        return false;
    const weather_profile_state_u* left = t->start_state.get();
    const weather_profile_state_u* entered = t->stop_state.get();
    if (!left || !entered || t->start_state_idx >= left->states.count() ||
        t->stop_state_idx >= entered->states.count())
        return false;
    a = left->states.at(t->start_state_idx);
    z = entered->states.at(t->stop_state_idx);
    if (a && z)
        return true;
    a = z = nullptr;
    return false;
}

uint32_t pack_colour(const vec4_t& colour)
{
    const auto byte = [](float c) { return uint32_t(std::lround(std::clamp(c, 0.0f, 1.0f) * 255.0f)); };
    return byte(colour.x) | byte(colour.y) << 8 | byte(colour.z) << 16 | byte(colour.w) << 24;
}

float weather_period_seconds(const weather_u& w)
{
    const int64_t minutes = w.is_day ? int64_t(w.day_end) - int64_t(w.day_start)
                                     : int64_t(w.day_start) - int64_t(w.day_end) + 1440;
    return float(minutes) * 60.0f;
}

vec3_t celestial_arc_position(float f, float inclination)
{
    const vec3_t tilted =
        quat_rotate_vector(quat_from_axis_angle(vec3_t{0.0f, 1.0f, 0.0f}, inclination), {celestial_distance, 0, 0});
    return rotate_z(tilted, (1.0f - f) * pi);
}

// --- sky ------------------------------------------------------------------------

void weather_apply_sky_textures(weather_u& w)
{
    model_object_u* skybox = sky_layer_or_null(false);
    model_object_u* clouds = sky_layer_or_null(true);
    material_t* sky = piece_material(skybox, 0);
    if (!sky)
        return;
    const weather_state_u* a = nullptr;
    const weather_state_u* z = nullptr;
    if (weather_transition_ends(w, a, z)) {
        sky->textures[3].assign(texture_item(a));
        sky->textures[4].assign(texture_item(z));
    } else {
        c_item_t* texture = texture_item(w.state_current.get());
        sky->textures[3].assign(texture);
        sky->textures[4].assign(texture);
        if (rynpp_paint_u* paint = weather_sky_paint())
            paint->color.w = 0.0f;
    }
    if (material_t* cloud = piece_material(clouds, 1); cloud && cloud != sky) {
        cloud->textures[3].assign(sky->textures[3].get());
        cloud->textures[4].assign(sky->textures[4].get());
    }
    skybox->release_proto_setups();
    if (clouds)
        clouds->release_proto_setups();
}

void weather_update_sky(weather_u& w, float dt, float t)
{
    const weather_state_u* a = nullptr;
    const weather_state_u* z = nullptr;
    weather_transition_ends(w, a, z);
    weather_update_sky(w, dt, t, a, z);
}

void weather_update_sky(weather_u& w, float dt, float t, const weather_state_u* a, const weather_state_u* z)
{
    weather_state_u* state = w.state_current.get();
    if (!state)
        return;
    if (a && z) {
        const float e = revolution_seconds(w, *a);
        const float f = revolution_seconds(w, *z);
        state->skybox_spr = e + (f - e) * t;
        if (rynpp_paint_u* paint = weather_sky_paint())
            paint->color.w = t;
    }
    // A revolution of no time (no default either) would turn the sky
    // infinitely fast: it stands still instead.
    // Without a started sky there are no layers to turn.
    const float spr = state->skybox_spr;
    if (!weather_started() || !(spr > 0.0f) || !std::isfinite(spr))
        return;
    const float seconds = weather_sky_animation_seconds() * dt / spr;
    for (bool clouds : {false, true})
        if (model_object_u* layer = sky_layer_or_null(clouds)) {
            layer->advance_animations(seconds);
            layer->update_pose();
        }
}

// --- sun and moon ---------------------------------------------------------------

void weather_apply_celestial(weather_u& w)
{
    celestial_state_t& c = w.celestial;
    const uint32_t which = w.is_day ? sun : moon;
    if (weather_started()) {
        if (const celestial_body_u* body = body_of(w.state_current.get(), which))
            make_instances(c.current[which], *body, which);
        if (const celestial_body_u* entering = entering_body_of(w, which))
            make_instances(c.entering[which], *entering, which);
    }
    const vec3_t position = celestial_arc_position(period_left(w), w.celestial_inclination);
    c.sun_position = w.is_day ? position : -position;
    c.moon_position = -c.sun_position;
    c.sun_light_direction = -c.sun_position;
    c.moon_light_direction = -c.moon_position;
}

void weather_update_celestial(weather_u& w, float g, float t)
{
    const weather_state_u* a = nullptr;
    const weather_state_u* z = nullptr;
    weather_transition_ends(w, a, z);
    weather_update_celestial(w, g, t, a, z);
}

void weather_update_celestial(weather_u& w, float g, float t, const weather_state_u* a, const weather_state_u* z)
{
    celestial_state_t& c = w.celestial;
    const float p = weather_period_seconds(w);
    // The places are carried in locals: read back from the state just
    // written, piece by piece, they would wait on the stores.
    vec3_t sun_at = c.sun_position;
    vec3_t moon_at = c.moon_position;
    // A period of no length turns the bodies by nothing.
    if (p > 0.0f && std::isfinite(g)) {
        // Compared bit for bit: -0 turns by a rotation of its own sign.
        if (std::bit_cast<uint32_t>(g) != std::bit_cast<uint32_t>(c.turn_seconds) ||
            std::bit_cast<uint32_t>(p) != std::bit_cast<uint32_t>(c.turn_period)) {
            c.turn = quat_from_axis_angle(vec3_t{0.0f, 0.0f, 1.0f}, pi * g / p);
            c.turn_seconds = g;
            c.turn_period = p;
        }
        sun_at = turned_about_z(c.turn, sun_at);
        // The moon stands opposite the sun from the start, and a rotation
        // of the negated vector rounds to the negated result.
        moon_at = -sun_at;
        c.sun_position = sun_at;
        c.moon_position = moon_at;
    }
    c.sun_light_direction = -sun_at;
    c.moon_light_direction = -moon_at;

    const float s = period_left(w, p) - 0.5f;
    const float b = std::sin(std::fabs(s) * pi);
    c.sun_scale = w.sun_scale_base + b * (w.sun_scale_max - w.sun_scale_base);
    c.sun_halo_scale = w.sun_halo_scale_base - b * (w.sun_halo_scale_base - w.sun_halo_scale_min);
    c.sun_overbright_scale =
        w.sun_overbright_scale_base - b * (w.sun_overbright_scale_base - w.sun_overbright_scale_min);
    c.moon_scale = w.moon_scale_base + b * (w.moon_scale_max - w.moon_scale_base);
    c.moon_halo_scale = w.moon_halo_scale_base - b * (w.moon_halo_scale_base - w.moon_halo_scale_min);

    if (a && z)
        for (uint32_t which : {sun, moon})
            blend_body_colours(w, which, t, *a, *z);
}

// --- drawing --------------------------------------------------------------------

void weather_draw_sky(weather_u& w, core_ctrl_u& controller, r_draw_context_t& view, float k)
{
    if (w.initialising || !weather_started())
        return;
    if (model_object_u* skybox = sky_layer_or_null(false))
        skybox->draw(view);
    float passed = 0.0f;
    float left = 0.0f;
    period_minutes(w, passed, left);
    const bool twilight = passed < twilight_minutes || left < twilight_minutes;
    const uint32_t which = w.is_day ? sun : moon;
    draw_body(w, controller, view, which, k);
    if (twilight)
        draw_body(w, controller, view, which == sun ? moon : sun, k);
    controller.draw_light_sprites(view, false, 1.0f);
    if (view.pipeline)
        view.pipeline->flush();
    if (model_object_u* clouds = sky_layer_or_null(true))
        clouds->draw(view);
    if (view.pipeline)
        view.pipeline->flush();
}

void weather_draw_celestial_body(weather_u& w, core_ctrl_u& controller, r_draw_context_t& view, float x)
{
    if (w.initialising || !weather_started())
        return;
    celestial_state_t& c = w.celestial;
    if (const weather_state_u* state = w.state_current.get(); state && state->sun) {
        vec4_t colour = state->sun->overbright_color;
        colour.w *= x;
        draw_part(controller, view, c.current[sun][celestial_glare].get(), body_placement(c.sun_position),
                  c.sun_overbright_scale, colour);
    }
    if (const weather_transition_u* t = w.transition_current.get(); t && t->sun_next) {
        vec4_t colour = t->sun_next->overbright_color;
        colour.w *= x;
        const vec3_t nearer = c.sun_position - entering_offset();
        draw_part(controller, view, c.entering[sun][celestial_glare].get(), body_placement(nearer),
                  c.sun_overbright_scale, colour);
    }
    controller.draw_light_sprites(view, false, 1.0f);
    if (view.pipeline)
        view.pipeline->flush();
}

}  // namespace zarel
