/*
 * Ties the weather's units to their file keys, refuses loaded values that are no numbers, and
 * answers lookups in profiles and flows. Apart from a snow unit's, colours take one path: the load
 * hook checks them and divides them to 0-1, prepare_save keeps a copy and multiplies them up for
 * the write, and finish_save puts the copy back, so the two save hooks must run as a pair. Loading
 * a flow runs fault() over its profiles, and get_state_at_time relies on that test for its search
 * to end.
 */
#include "game/weather_defs.h"

#include <cmath>
#include <cstring>

#include "system/log.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(timer_u, "timer", ZL_ATTR(decumulator))

ZL_UNIT_ATTRIBUTES(weather_def_u, "weather_def",
    ZL_ATTR(skybox_spr_default),
    ZL_ATTR(thunder_sounds),
    ZL_ATTR(lightning_duration),
    ZL_ATTR(light_fade_duration),
    ZL_ATTR(profile_change_interval))

ZL_UNIT_ATTRIBUTES(celestial_body_u, "celestial_body",
    ZL_ATTR(body_look),
    ZL_ATTR(halo_look),
    ZL_ATTR(body_color),
    ZL_ATTR(halo_color))

ZL_UNIT_ATTRIBUTES(sun_state_u, "sun_state", ZL_ATTR(overbright_look), ZL_ATTR(overbright_color))

ZL_UNIT_ATTRIBUTES(moon_state_u, "moon_state", ZL_ATTR(shine_look), ZL_ATTR(shine_color))

ZL_UNIT_ATTRIBUTES_ABSTRACT(precipitation_u, "precipitation", ZL_ATTR(intensity))

ZL_UNIT_ATTRIBUTES(rain_u, "rain")

ZL_UNIT_ATTRIBUTES(snow_u, "snow", ZL_ATTR(color))

ZL_UNIT_ATTRIBUTES(weather_state_u, "weather_state",
    ZL_ATTR(skybox_texture),
    ZL_ATTR(skybox_spr),
    ZL_ATTR(sun),
    ZL_ATTR(moon),
    ZL_ATTR(light_ambient),
    ZL_ATTR(light_diffuse),
    ZL_ATTR(light_specular),
    ZL_ATTR(light_env),
    ZL_ATTR(skylight_ambient),
    ZL_ATTR(skylight_diffuse),
    ZL_ATTR(skylight_specular),
    ZL_ATTR(temperature),
    ZL_ATTR(wind),
    ZL_ATTR(precipitation),
    ZL_ATTR(fog_color),
    ZL_ATTR(fog_density),
    ZL_ATTR(shadow_intensity),
    ZL_ATTR(lightning_freq),
    ZL_ATTR(lightning_probability))

ZL_UNIT_ATTRIBUTES(weather_profile_state_u, "weather_profile_state",
    ZL_ATTR(duration),
    ZL_ATTR(transition_time),
    ZL_ATTR(states))

ZL_UNIT_ATTRIBUTES(weather_profile_u, "weather_profile",
    ZL_ATTR(start_time),
    ZL_ATTR(wstates),
    ZL_ATTR(light_fade_duration),
    ZL_ATTR(transition_times),
    ZL_ATTR(transition_probabilities),
    ZL_ATTR(nexts),
    ZL_ATTR(shadow_autointensity_start),
    ZL_ATTR(difficulty),
    ZL_ATTR(weather_type))

ZL_UNIT_ATTRIBUTES(weather_transition_u, "weather_transition",
    ZL_ATTR(start_state),
    ZL_ATTR(stop_state),
    ZL_ATTR(start_state_idx),
    ZL_ATTR(stop_state_idx),
    ZL_ATTR(duration),
    ZL_ATTR(next_duration),
    ZL_ATTR(sun_next),
    ZL_ATTR(moon_next))

ZL_UNIT_ATTRIBUTES(weather_flow_u, "weather_flow",
    ZL_ATTR(profiles),
    ZL_ATTR(current_profile),
    ZL_ATTR(current_state),
    ZL_ATTR_AS(current_state_idx, uat_uint32_plain),
    ZL_ATTR_AS(next_state_idx, uat_uint32_plain))

bool weather_values_finite(const float* values, uint32_t count)
{
    // A count of 0 passes without touching the pointer, so an empty array counts as finite.
    for (uint32_t i = 0; i < count; ++i)
        if (!std::isfinite(values[i]))
            return false;
    return true;
}

namespace {

constexpr float file_scale = 255.0f;

// A value a hand could not have meant: the unit refuses to load with a line
// that names it.
bool refuse_unless_finite(const unit_t& unit, const char* what, const float* values, uint32_t count)
{
    // A hook can return this result directly: true is silent, and false has already logged the
    // unit's name and the key.
    if (weather_values_finite(values, count))
        return true;
    string_dyn_t name;
    unit.get_name(name);
    log_error("[weather] '%s' holds a value of %s that is no number.", name.c_str(), what);
    return false;
}

// Reads the vector as N floats in a row starting at x, so it relies on the components lying next
// to each other in memory. divide and multiply below do the same.
template <int N>
bool finite(const unit_t& unit, const char* what, const vec_t<float, N>& v)
{
    return refuse_unless_finite(unit, what, &v.x, N);
}

bool finite(const unit_t& unit, const char* what, float v) { return refuse_unless_finite(unit, what, &v, 1); }

// From the file's scale to memory: 51 becomes 0.2 and 255 becomes 1. Values above 255 are not
// clamped and end up above 1.
template <int N>
void divide(vec_t<float, N>& v)
{
    float* c = &v.x;
    for (int i = 0; i < N; ++i)
        c[i] /= file_scale;
}

template <int N>
void multiply(vec_t<float, N>& v)
{
    float* c = &v.x;
    for (int i = 0; i < N; ++i)
        c[i] *= file_scale;
}

// The post-load hook's step: every colour a number, then to 0-1.
template <typename V>
bool colours_from_file(const unit_t& unit, V* const* list, uint32_t count)
{
    // Each colour is tested just before it is divided. A bad one ends the loop with the earlier
    // ones already on 0-1, which is why the caller must pass the false on and refuse the unit.
    for (uint32_t i = 0; i < count; ++i) {
        if (!finite(unit, "a colour", *list[i]))
            return false;
        divide(*list[i]);
    }
    return true;
}

// Saving: the memory values are held, then written on 0-255; afterwards
// they come back as they were, since dividing the written values again
// could move their last bit.
template <typename V>
void colours_to_file(V* const* list, uint32_t count, V* held)
{
    // The copy has to be taken before the multiplication. `held` needs room for `count` colours
    // and is filled in list order.
    for (uint32_t i = 0; i < count; ++i) {
        held[i] = *list[i];
        multiply(*list[i]);
    }
}

// Must get the same list in the same order as colours_to_file, because a held value is matched to
// its colour by index alone.
template <typename V>
void colours_back(V* const* list, uint32_t count, const V* held)
{
    for (uint32_t i = 0; i < count; ++i)
        *list[i] = held[i];
}

}  // namespace

bool timer_u::on_loaded() { return finite(*this, "decumulator", decumulator); }

bool weather_def_u::on_loaded()
{
    return finite(*this, "skybox_spr_default", skybox_spr_default) &&
           finite(*this, "lightning_duration", lightning_duration);
}

// --- sun and moon -------------------------------------------------------------

uint32_t celestial_body_u::colours(vec4_t** out)
{
    // The caller's array must have room for max_colours pointers; the return value tells how many
    // were filled in.
    out[0] = &body_color;
    out[1] = &halo_color;
    return 2;
}

uint32_t sun_state_u::colours(vec4_t** out)
{
    // The base class fills entries 0 and 1 and returns 2, so the sun's own colour lands at index 2
    // and the count becomes 3. A subclass that adds more must stay within max_colours, which also
    // sizes held_.
    const uint32_t n = celestial_body_u::colours(out);
    out[n] = &overbright_color;
    return n + 1;
}

uint32_t moon_state_u::colours(vec4_t** out)
{
    const uint32_t n = celestial_body_u::colours(out);
    out[n] = &shine_color;
    return n + 1;
}

// colours() is virtual, so this hook and the two save hooks also cover the extra colour of a sun
// or a moon without overrides there.
bool celestial_body_u::on_loaded()
{
    vec4_t* list[max_colours];
    // The list is filled while the arguments are evaluated, before the called function reads it.
    return colours_from_file(*this, list, colours(list));
}

bool celestial_body_u::prepare_save()
{
    vec4_t* list[max_colours];
    colours_to_file(list, colours(list), held_);
    return true;
}

bool celestial_body_u::finish_save()
{
    // The pointers are collected anew; the order matches prepare_save because colours() yields it
    // the same way each time.
    vec4_t* list[max_colours];
    colours_back(list, colours(list), held_);
    return true;
}

// --- precipitation --------------------------------------------------------------

bool precipitation_u::on_loaded() { return finite(*this, "intensity", intensity); }

// The colour is only checked, not divided, since it stays on 0-255 in memory. For the same reason
// a snow unit has no save hooks here.
bool snow_u::on_loaded() { return precipitation_u::on_loaded() && finite(*this, "color", color); }

// --- weather state --------------------------------------------------------------

void weather_state_u::colours(vec3_t* (&out)[colour_count])
{
    // The order is shared by loading, saving and held_. A new colour needs an entry here and a
    // higher colour_count, or it would stay on 0-255 after loading.
    vec3_t* list[colour_count] = {&light_ambient,    &light_diffuse,    &light_specular,    &light_env,
                                  &skylight_ambient, &skylight_diffuse, &skylight_specular, &fog_color};
    std::memcpy(out, list, sizeof list);
}

bool weather_state_u::on_loaded()
{
    // These are tested as one group, so the log line can name only "a number key" and not which of
    // the six was bad.
    const float scalars[] = {skybox_spr,     temperature,    fog_density,
                             shadow_intensity, lightning_freq, lightning_probability};
    if (!refuse_unless_finite(*this, "a number key", scalars, sizeof scalars / sizeof *scalars) ||
        !finite(*this, "wind", wind))
        return false;
    // Reached only when the plain numbers and the wind have passed, so a unit refused for those
    // keeps its colours undivided.
    vec3_t* list[colour_count];
    colours(list);
    return colours_from_file(*this, list, colour_count);
}

bool weather_state_u::prepare_save()
{
    vec3_t* list[colour_count];
    colours(list);
    colours_to_file(list, colour_count, held_);
    return true;
}

bool weather_state_u::finish_save()
{
    vec3_t* list[colour_count];
    colours(list);
    colours_back(list, colour_count, held_);
    return true;
}

// The table is built from this weather alone, so a kind that `other` lists
// twice is appended twice.
void weather_state_u::merge_precipitation(const weather_state_u& other)
{
    // Marks the kinds this weather already has. With rain here, and rain and snow in `other`, only
    // the snow is cloned and appended.
    bool present[precipitation_kind_limit] = {};
    for (uint32_t i = 0; i < precipitation.count(); ++i)
        if (const precipitation_u* p = precipitation.at(i)) {
            if (p->kind >= precipitation_kind_limit)
                ZL_FATAL("Index outside array boundaries.");
            present[p->kind] = true;
        }
    for (uint32_t i = 0; i < other.precipitation.count(); ++i) {
        const precipitation_u* p = other.precipitation.at(i);
        if (!p || !p->is_live() || present[p->kind])
            continue;
        // A clone is needed because `other` keeps its own units; both arrays own what they hold.
        unit_base_t* copy = p->clone();
        if (!copy) {
            log_error("[weather] A precipitation unit could not be copied.");
            continue;
        }
        const uint32_t n = precipitation.count();
        // The array grows before the copy is handed over. If it cannot grow, no array has taken
        // the copy, so it is destroyed here and the loop goes on with the next unit.
        if (!precipitation.set_count(n + 1)) {
            destroy_unit(copy);
            continue;
        }
        precipitation[n].assign(copy);
    }
}

// --- profiles and flows ---------------------------------------------------------

bool weather_profile_u::on_loaded()
{
    if (!finite(*this, "shadow_autointensity_start", shadow_autointensity_start) ||
        !finite(*this, "difficulty", difficulty))
        return false;
    // A profile without next profiles may have an empty array here, which passes.
    return refuse_unless_finite(*this, "transition_probabilities", transition_probabilities.data(),
                                transition_probabilities.count());
}

// Each of these would index outside an array or never find a time of day
// once the runtime walks the profile.
const char* weather_profile_u::fault() const
{
    if (wstates.empty())
        return "has no slots";
    // Summed in 64 bits, so that large durations cannot wrap round to 0 and be mistaken for an
    // empty timetable.
    uint64_t total = 0;
    for (uint32_t i = 0; i < wstates.count(); ++i) {
        const weather_profile_state_u* slot = wstates.at(i);
        if (!slot || !slot->is_live())
            return "has an empty slot";
        if (slot->states.empty())
            return "has a slot without weather states";
        for (uint32_t k = 0; k < slot->states.count(); ++k)
            if (!slot->states.at(k) || !slot->states.at(k)->is_live())
                return "has a slot with an empty weather state";
        total += uint64_t(slot->duration) + slot->transition_time;
    }
    // With a total of 0 the running time in get_state_at_time would never advance, and its loop
    // would not end for a minute after the start.
    if (total == 0)
        return "has slots of zero total length";
    // Only a shortage is refused; surplus times or probabilities are accepted.
    if (transition_times.count() < nexts.count() || transition_probabilities.count() < nexts.count())
        return "has fewer transition times or probabilities than next profiles";
    // The next profiles are links, not owned units, and only a missing link is refused.
    for (uint32_t i = 0; i < nexts.count(); ++i)
        if (!nexts.at(i))
            return "has an empty next profile";
    // Callers test the first character, so a fit profile must give an empty string and not null.
    return "";
}

weather_profile_state_u* weather_profile_u::get_state_at_time(uint32_t minute) const
{
    // Example: start 360, slot A of 300 with a transition of 60, slot B of 200 with one of 40.
    // Minute 700 is past A's end at 660, the running time moves to 720, and B is returned although
    // its own time has not begun. Minute 100 lies before the start and becomes 1540; on the second
    // pass B ends at 1520, so A is returned on the third.
    const uint32_t count = wstates.count();
    // Also keeps the remainder by `count` below from dividing by zero.
    if (count == 0)
        ZL_FATAL("Index outside array boundaries.");
    // 64 bits: nil durations must not wrap the running time back below t.
    const uint64_t t = minute < start_time ? uint64_t(minute) + 1440 : minute;
    uint64_t c = start_time;
    // Has no end condition: the timetable repeats until it covers t, which needs a total length
    // above 0.
    for (uint32_t i = 0;; i = (i + 1) % count) {
        const weather_profile_state_u* slot = wstates.at(i);
        if (t < c + slot->duration)
            return wstates.at(i);
        c += uint64_t(slot->duration) + slot->transition_time;
    }
}

bool weather_flow_u::on_loaded()
{
    string_dyn_t flow_name;
    get_name(flow_name);
    if (profiles.empty()) {
        log_error("[weather] The weather flow '%s' has no profiles.", flow_name.c_str());
        return false;
    }
    for (uint32_t i = 0; i < profiles.count(); ++i) {
        const weather_profile_u* profile = profiles.at(i);
        // fault() is called only on a live profile; a null or dead one is reported as empty.
        const char* why = profile && profile->is_live() ? profile->fault() : "is empty";
        if (*why) {
            // Stays empty for a null profile, so the log line then identifies it by its index
            // alone.
            string_dyn_t name;
            if (profile)
                profile->get_name(name);
            log_error("[weather] The weather profile %u '%s' of the flow '%s' %s.", i, name.c_str(),
                      flow_name.c_str(), why);
            // The first unfit profile refuses the whole flow, and later ones are not examined.
            return false;
        }
    }
    return true;
}

int32_t weather_flow_u::find_profile(const char* name) const
{
    for (uint32_t i = 0; i < profiles.count(); ++i) {
        const weather_profile_u* profile = profiles.at(i);
        if (!profile || !profile->is_live())
            continue;
        string_dyn_t own;
        profile->get_name(own);
        // The comparison is exact, case included; among equal names the lowest index wins.
        if (std::strcmp(own.c_str(), name) == 0)
            return int32_t(i);
    }
    return -1;
}

}  // namespace zarel
