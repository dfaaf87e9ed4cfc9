// The light of a weather: the scene light and the sky's own light, the fade
// through the diffuse light's lightness around sunrise and sunset, the fog
// packet and the shadow intensity.
#include <algorithm>
#include <cmath>

#include "game/management/scene_light.h"
#include "game/management/scene_packets.h"
#include "game/weather.h"
#include "game/weather_sky.h"
#include "render/game_effect_packets.h"

namespace zarel {

namespace {

// Hues are in radians here, with a full turn for the colour circle and a third of pi for each of
// its six sectors.
constexpr float two_pi = float(2.0 * M_PI);
constexpr float third_pi = float(M_PI / 3.0);

vec4_t light_colour(const vec3_t& c) { return {c.x, c.y, c.z, 0.0f}; }

// One colour channel at hue t, counted in turns. It climbs from p to q over the first sixth, holds
// q up to one half, falls back to p by two thirds and stays there. The wrap covers one turn either
// way, enough for the shifts of a third in hsl_to_rgb.
float hue_component(float p, float q, float t)
{
    if (t < 0.0f)
        t += 1.0f;
    if (t > 1.0f)
        t -= 1.0f;
    if (t < 1.0f / 6.0f)
        return p + 6.0f * (q - p) * t;
    if (t < 0.5f)
        return q;
    if (t < 2.0f / 3.0f)
        return p + (q - p) * (4.0f - 6.0f * t);
    return p;
}

pp_scene_light_u* scene_light()
{
    global_packets_t* packets = global_packets();
    return packets ? packets->master_scene_light.get() : nullptr;
}

// The seven light colours of a weather, in its order.
struct light_colours_t {
    vec3_t ambient, diffuse, specular, environment, sky_ambient, sky_diffuse, sky_specular;
};

light_colours_t light_colours_of(const weather_state_u& s)
{
    // Filled by position, so this order must match the members of light_colours_t.
    return {s.light_ambient,    s.light_diffuse,    s.light_specular,   s.light_env,
            s.skylight_ambient, s.skylight_diffuse, s.skylight_specular};
}

// The sky light's ambient is the lightning's white while a flash lasts.
void set_sky_light_colours(weather_u& w, pp_scene_light_u* sky, const light_colours_t& c)
{
    // During a flash the stored ambient is left alone, and the diffuse and specular still follow
    // the weather.
    if (w.lightning_timer <= 0.0f)
        w.sky_light_ambient = light_colour(c.sky_ambient);
    if (!sky)
        return;
    sky->ambient = w.sky_light_ambient;
    sky->diffuse = light_colour(c.sky_diffuse);
    sky->specular = light_colour(c.sky_specular);
}

// The scene light shines from the body of the period, the sky light from
// where the sun stands.
void set_light_directions(const weather_u& w, pp_scene_light_u* light, pp_scene_light_u* sky)
{
    const celestial_state_t& c = w.celestial;
    if (light)
        pp_scene_light_u::set_direction(light, w.is_day ? c.sun_light_direction : c.moon_light_direction);
    // The sky light follows the sun by night too, with the direction reversed.
    if (sky)
        pp_scene_light_u::set_direction(sky, -c.sun_light_direction);
}

// Lightness scaled by r, hue and saturation kept.
vec3_t scale_lightness(const vec3_t& rgb, float r)
{
    vec3_t hsl = rgb_to_hsl(rgb);
    hsl.z *= r;
    return hsl_to_rgb(hsl);
}

}  // namespace

// Takes components of 0-1 and gives the hue in radians. For (1, 0.5, 0) the lightness is 0.5, the
// saturation 1 and the hue a sixth of pi.
vec3_t rgb_to_hsl(const vec3_t& c)
{
    const float high = std::max({c.x, c.y, c.z});
    const float low = std::min({c.x, c.y, c.z});
    const float l = 0.5f * (high + low);
    // Greys leave here, as the zero spread would otherwise be a divisor for the hue.
    if (high == low)
        return {0.0f, 0.0f, l};
    const float d = high - low;
    const float s = l <= 0.5f ? d / (high + low) : d / (2.0f - high - low);
    float h;
    if (high == c.x) {
        h = (c.y - c.z) / d * third_pi;
        // Reds that lean to blue come out negative and are moved up a full turn.
        if (h < 0.0f)
            h += two_pi;
    } else if (high == c.y) {
        h = (c.z - c.x) / d * third_pi + 2.0f * third_pi;
    } else {
        h = (c.x - c.y) / d * third_pi + 4.0f * third_pi;
    }
    return {h, s, l};
}

vec3_t hsl_to_rgb(const vec3_t& hsl)
{
    const float s = hsl.y;
    const float l = hsl.z;
    // q is the highest channel value and p the lowest; without saturation both equal l and the
    // result is grey.
    const float q = l < 0.5f ? l * (1.0f + s) : l + s - l * s;
    const float p = 2.0f * l - q;
    const float h = hsl.x / two_pi;
    return {hue_component(p, q, h + 1.0f / 3.0f), hue_component(p, q, h), hue_component(p, q, h - 1.0f / 3.0f)};
}

void weather_apply_lights(weather_u& w)
{
    const weather_state_u* state = w.state_current.get();
    if (!state)
        return;
    // Sets the plain colours of the weather, without the sunrise or sunset fade, which
    // weather_update_lights applies.
    const light_colours_t c = light_colours_of(*state);
    pp_scene_light_u* light = scene_light();
    pp_scene_light_u* sky = weather_sky_light();
    if (light) {
        light->ambient = light_colour(c.ambient);
        light->diffuse = light_colour(c.diffuse);
        light->specular = light_colour(c.specular);
        light->environment = light_colour(c.environment);
    }
    set_sky_light_colours(w, sky, c);
    set_light_directions(w, light, sky);
}

void weather_update_lights(weather_u& w, float t)
{
    const weather_state_u* a = nullptr;
    const weather_state_u* z = nullptr;
    weather_transition_ends(w, a, z);
    weather_update_lights(w, t, a, z);
}

// The colours are blended into a local copy and the lights set from it:
// read back from the weather just written, each colour would wait on the
// stores of its components.
void weather_update_lights(weather_u& w, float t, const weather_state_u* a, const weather_state_u* z)
{
    weather_state_u* state = w.state_current.get();
    if (!state)
        return;
    pp_scene_light_u* light = scene_light();
    pp_scene_light_u* sky = weather_sky_light();
    light_colours_t c;
    // t runs from 0, all `a`, to 1, all `z`.
    if (a && z) {
        const float s = 1.0f - t;
        c.ambient = z->light_ambient * t + a->light_ambient * s;
        c.diffuse = z->light_diffuse * t + a->light_diffuse * s;
        c.specular = z->light_specular * t + a->light_specular * s;
        c.environment = z->light_env * t + a->light_env * s;
        c.sky_ambient = z->skylight_ambient * t + a->skylight_ambient * s;
        c.sky_diffuse = z->skylight_diffuse * t + a->skylight_diffuse * s;
        c.sky_specular = z->skylight_specular * t + a->skylight_specular * s;
        // The weather keeps the blend before the fade. Storing faded colours would darken them
        // again on each update and also change the shadow intensity, which reads light_diffuse.
        state->light_ambient = c.ambient;
        state->light_diffuse = c.diffuse;
        state->light_specular = c.specular;
        state->light_env = c.environment;
        state->skylight_ambient = c.sky_ambient;
        state->skylight_diffuse = c.sky_diffuse;
        state->skylight_specular = c.sky_specular;
        if (light)
            light->ambient = light_colour(c.ambient);
        set_sky_light_colours(w, sky, c);
    } else {
        // Outside a transition only the diffuse, specular and environment light are set again
        // below, for the fade; the ambient and the sky's colours stay as they were.
        c = light_colours_of(*state);
    }

    vec3_t diffuse = c.diffuse;
    vec3_t specular = c.specular;
    vec3_t environment = c.environment;
    // A fade of no length has nothing to fade by: the light stays whole.
    const float fade = w.light_fade_timer ? w.light_fade_timer->decumulator : 0.0f;
    // Minutes to seconds, the unit of the timer.
    const float length = float(w.light_fade_duration) * 60.0f;
    if (fade > 0.0f && length > 0.0f) {
        const vec3_t hsl = rgb_to_hsl(diffuse * 0.5f);
        // The timer counts down, so the level rises to 1 when fading in and falls to 0 when fading
        // out. White diffuse light, halved, has lightness 0.5: with 150 of 600 seconds left of a
        // fade-out the level is 0.25, r is 0.5 and the diffuse light ends at half strength. With
        // 150 left of a fade-in the level is 0.75 and changes nothing.
        const float level = w.light_fade_in ? (length - fade) / length : fade / length;
        const float lightness = std::min(hsl.z, level);
        // Specular and environment light dim in the diffuse light's proportion. Black diffuse
        // light gives 0 here instead of a division by zero.
        const float r = hsl.z > 0.0f ? lightness / hsl.z : hsl.z;
        diffuse = hsl_to_rgb({hsl.x, hsl.y, lightness}) * 2.0f;
        specular = scale_lightness(specular * 0.5f, r) * 2.0f;
        environment = scale_lightness(environment * 0.5f, r) * 2.0f;
    }
    if (light) {
        light->diffuse = light_colour(diffuse);
        light->specular = light_colour(specular);
        light->environment = light_colour(environment);
    }
    set_light_directions(w, light, sky);
}

void weather_update_fog(const weather_u& w, pp_fog_u& fog)
{
    const weather_state_u* state = w.state_current.get();
    if (w.fog_enabled && state) {
        fog.fog_color = state->fog_color;
        fog.fog_density = state->fog_density;
    } else {
        // Zero density also clears what an earlier weather left in the packet.
        fog.fog_color = {0.0f, 0.0f, 0.0f};
        fog.fog_density = 0.0f;
    }
}

float weather_get_shadow_intensity(const weather_u& w)
{
    const weather_profile_u* profile = w.flow ? w.flow->current_profile.get() : nullptr;
    if (!profile || !profile->is_live() || !w.state_current)
        return 0.0f;
    const float a = profile->shadow_autointensity_start;
    // A negative start turns the automatic intensity off and takes the weather's own value.
    if (a < 0.0f)
        return w.state_current->shadow_intensity;
    // Halving and doubling cancel out, so v is the mean of the strongest and weakest diffuse
    // channel, limited to 0-1.
    const float v = std::clamp(2.0f * rgb_to_hsl(w.state_current->light_diffuse * 0.5f).z, 0.0f, 1.0f);
    // A start of 1 or more must leave here, before 1 - a becomes a divisor.
    if (a >= 1.0f || v <= a)
        return 0.0f;
    // With a start of 0.6 and v at 0.8, s is 0.5 and the shadow intensity 0.25.
    const float s = (v - a) / (1.0f - a);
    return s * s;
}

}  // namespace zarel
