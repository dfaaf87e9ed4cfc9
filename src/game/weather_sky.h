// What the player sees of a weather: the sky and its clouds turning with
// their two blended textures, the sun and the moon (body, halo and the sun's
// glare or the moon's shine) on their tilted daily arc, the scene light and
// the sky's own light with the fade around sunrise and sunset, the fog and
// the shadow intensity.
#pragma once

#include <cstdint>
#include <limits>

#include "model/model_object.h"
#include "zlcore/math/quat.h"
#include "zlcore/math/vec.h"
#include "zlcore/units/unit_ptr.h"

namespace zarel {

class core_ctrl_u;
class pp_fog_u;
class r_draw_context_t;
class weather_u;

// The bodies' distance from the eye.
constexpr float celestial_distance = 17.676f;

// The three parts of a body: body, halo, and the sun's glare or the moon's
// shine.
enum celestial_part_t : uint32_t { celestial_body, celestial_halo, celestial_glare, celestial_part_count };

// The per-weather sky state; rebuilt, never saved.
struct celestial_state_t {
    // [0] the sun, [1] the moon; the entering weather's own while a
    // transition changes their looks.
    owner_ptr_t<model_object_u> current[2][celestial_part_count];
    owner_ptr_t<model_object_u> entering[2][celestial_part_count];
    vec3_t sun_position{celestial_distance, 0.0f, 0.0f};
    vec3_t moon_position{-celestial_distance, 0.0f, 0.0f};
    vec3_t sun_light_direction{-celestial_distance, 0.0f, 0.0f};
    vec3_t moon_light_direction{celestial_distance, 0.0f, 0.0f};
    float sun_scale = 1.0f;
    float sun_halo_scale = 1.0f;
    float sun_overbright_scale = 1.0f;
    float moon_scale = 1.0f;
    float moon_halo_scale = 1.0f;
    // The bodies' turn of the last frame and the game seconds and period it
    // was made for: frames of one length in one period turn them by the same
    // rotation, built once (none built yet at first).
    float turn_seconds = std::numeric_limits<float>::quiet_NaN();
    float turn_period = std::numeric_limits<float>::quiet_NaN();
    quat_t turn;
};

class weather_state_u;

// The weathers a live transition leaves (a) and enters (z); false, both
// null, without one or when either slot is gone.
bool weather_transition_ends(const weather_u& weather, const weather_state_u*& a, const weather_state_u*& z);

// Red in the low byte, alpha in the high one; components on 0-1, clamped.
uint32_t pack_colour(const vec4_t& colour);

// Seconds of the current day or night; 0 for a period of no length.
float weather_period_seconds(const weather_u& weather);
// Where the body of the period stands with f of its period still to run:
// rising at +x (f = 1), setting at -x (f = 0), tilted by the inclination
// (radians) out of the x-y plane.
vec3_t celestial_arc_position(float f, float inclination);

// Sky: the two textures into the sky's materials, and the turning.
void weather_apply_sky_textures(weather_u& weather);
// dt in real seconds, t the blend of a transition.
void weather_update_sky(weather_u& weather, float dt, float t);

// Sun and moon: the models of the period's body from the weather's looks,
// and both bodies on their arc for the time.
void weather_apply_celestial(weather_u& weather);
// g in game seconds.
void weather_update_celestial(weather_u& weather, float g, float t);

// The scene light and the sky light from the current weather.
void weather_apply_lights(weather_u& weather);
void weather_update_lights(weather_u& weather, float t);

// The three steps above given the transition's ends (a left, z entered;
// both null without a transition), which the weather's frame finds once
// for all three.
void weather_update_sky(weather_u& weather, float dt, float t, const weather_state_u* a, const weather_state_u* z);
void weather_update_celestial(weather_u& weather, float g, float t, const weather_state_u* a,
                              const weather_state_u* z);
void weather_update_lights(weather_u& weather, float t, const weather_state_u* a, const weather_state_u* z);

// The current weather's fog into the packet, or none while fog is off.
void weather_update_fog(const weather_u& weather, pp_fog_u& fog);
// 0 without a live flow and profile; the weather's own value when the
// profile does not compute it, else from the lightness of the diffuse light.
float weather_get_shadow_intensity(const weather_u& weather);

// Skybox, the bodies that are up, then the clouds, into the view; the body
// scale factor k is 1 for the main view and the location's reflection scale
// for the reflections. Nothing while the weather is initialising.
void weather_draw_sky(weather_u& weather, core_ctrl_u& controller, r_draw_context_t& view, float k);
// The sun's glare, its alpha times x.
void weather_draw_celestial_body(weather_u& weather, core_ctrl_u& controller, r_draw_context_t& view, float x);

// HSL with the hue in radians, [0, 2 pi).
vec3_t rgb_to_hsl(const vec3_t& rgb);
vec3_t hsl_to_rgb(const vec3_t& hsl);

}  // namespace zarel
