// weather_u: the slot machine over a flow's profiles, day and night, the
// light fade, lightning and thunder. Times of day are minutes; timers count
// game seconds; lightning and thunder run on real seconds.
#include <algorithm>
#include <cmath>
#include <ctime>

#include "game/management/scene_packets.h"
#include "game/weather.h"
#include "game/world/location.h"
#include "render/game_effect_packets.h"
#include "render/parameter_packet.h"
#include "system/log.h"
#include "zlcore/units/unit_reader.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

// The lightning and thunder countdowns, the settings, the random generator and the rain and snow
// effects are not in this list. Timers, scales, flow and transition are, and on_loaded checks them
// before a loaded weather is accepted.
ZL_UNIT_ATTRIBUTES(weather_u, "weather",
    ZL_ATTR(flow),
    ZL_ATTR(state_current),
    ZL_ATTR(transition_current),
    ZL_ATTR(light_fade_duration),
    ZL_ATTR(state_timer),
    ZL_ATTR(profile_change_timer),
    ZL_ATTR(daylight_timer),
    ZL_ATTR(light_fade_timer),
    ZL_ATTR(light_fade_in),
    ZL_ATTR(sun_scale_base),
    ZL_ATTR(sun_halo_scale_base),
    ZL_ATTR(sun_overbright_scale_base),
    ZL_ATTR(moon_scale_base),
    ZL_ATTR(moon_halo_scale_base),
    ZL_ATTR(sun_scale_max),
    ZL_ATTR(sun_halo_scale_min),
    ZL_ATTR(sun_overbright_scale_min),
    ZL_ATTR(moon_scale_max),
    ZL_ATTR(moon_halo_scale_min),
    ZL_ATTR(is_day),
    ZL_ATTR(day_start),
    ZL_ATTR(day_end),
    ZL_ATTR(celestial_inclination),
    ZL_ATTR(ptrans_min),
    ZL_ATTR(ptrans_max),
    ZL_ATTR(truck_reflection_sun_scale),
    ZL_ATTR(water_reflection_sun_scale))

namespace {

constexpr uint32_t minutes_per_day = 1440;
// Marks a value that is not set: a profile with it as fade duration uses the global settings, and
// saved_fault accepts it as an index where nothing is chosen.
constexpr uint32_t nil = UINT32_MAX;
// A frame whose game time passes more slots than this (a huge time scale)
// leaves the rest to the next frames instead of stalling this one.
constexpr uint32_t slot_ends_per_frame = 1000;

float& seconds(owner_ptr_t<timer_u>& timer) { return timer->decumulator; }

owner_ptr_ret_t<timer_u> new_timer(uint32_t system)
{
    unit_base_t* unit = unit_system_t::create_unit(unit_system_from_index(system), &timer_u::descriptor);
    return owner_ptr_ret_t<timer_u>(static_cast<timer_u*>(unit));
}

template <typename T>
void assign_clone(owner_ptr_t<T>& target, const T* source)
{
    // The target is emptied before the source is read, so the source must not be the unit the
    // target holds. A null or dead source leaves the target empty.
    target.reset();
    if (source && source->is_live())
        target.assign(static_cast<T*>(source->clone()));
}

weather_profile_u* current_profile(const weather_u& w) { return w.flow ? w.flow->current_profile.get() : nullptr; }

uint32_t slot_index(const weather_profile_u& profile, const weather_profile_state_u* slot)
{
    for (uint32_t i = 0; i < profile.wstates.count(); ++i)
        if (profile.wstates.at(i) == slot)
            return i;
    return 0;
}

// Entry i of a slot's weathers; a broken index ends the program, as any
// index the runtime made itself outside its array would.
const weather_state_u* weather_of(const weather_profile_state_u& slot, uint32_t index)
{
    if (index >= slot.states.count())
        ZL_FATAL("Index outside array boundaries.");
    return slot.states.at(index);
}

uint32_t fade_of(const weather_u& w, const weather_profile_u& profile)
{
    return profile.light_fade_duration == nil ? w.settings.light_fade_duration : profile.light_fade_duration;
}

// Whether the whole minutes left of the period, trunc(left / 60), are
// within the fade. Most frames stand far from it, where a product in double
// answers without the division (the quotient's rounding is far smaller than
// the margin); the rest, and values beyond the 64-bit range, take the
// division as ever.
bool fade_begins(float left, uint32_t fade_minutes)
{
    // With a fade of 30 minutes the fade begins once less than 31 minutes are left: 1859 s gives
    // trunc(30.98) = 30, which is within, while 1861 s lies above the limit of about 1860.002 and
    // returns at once.
    const double far = (double(fade_minutes) + 1.0) * 60.0 * (1.0 + 1e-6);
    if (double(left) >= far && left < 1e18f)
        return false;
    return int64_t(left / 60.0f) <= int64_t(fade_minutes);
}

int64_t day_length(const weather_u& w) { return int64_t(w.day_end) - int64_t(w.day_start); }
// Night runs over midnight, hence the added day: with daylight from 360 to 1200, the day has 840
// minutes and the night 360 - 1200 + 1440 = 600.
int64_t night_length(const weather_u& w) { return int64_t(w.day_start) - int64_t(w.day_end) + minutes_per_day; }

// The entered weather's sun and moon, the random weather of the slot and its
// precipitation joined to the current weather's.
void enter_slot(weather_u& w, weather_transition_u& transition, weather_profile_state_u* slot)
{
    transition.stop_state.assign(slot);
    if (!slot)
        return;
    transition.stop_state_idx = w.random_index(slot->states.count());
    const weather_state_u* entered = weather_of(*slot, transition.stop_state_idx);
    assign_clone(transition.sun_next, entered->sun.get());
    assign_clone(transition.moon_next, entered->moon.get());
    // Units of both weathers must share the current list while the transition runs, since the
    // precipitation blend walks that list alone. finish_transition later replaces it with a fresh
    // clone of the entered weather.
    if (w.state_current)
        w.state_current->merge_precipitation(*entered);
}

owner_ptr_ret_t<weather_transition_u> new_transition(weather_u& w)
{
    // The flow must exist and its current slot and weather index must be set already, because they
    // become the start of the transition. The result may be null, and callers test it after
    // adopting it.
    weather_flow_u& flow = *w.flow.get();
    owner_ptr_ret_t<weather_transition_u> made = create_default_unit<weather_transition_u>();
    if (weather_transition_u* t = made.get()) {
        t->start_state.assign(flow.current_state);
        t->start_state_idx = flow.current_state_idx;
    }
    return made;
}

float lerp(float a, float b, float t) { return a + t * (b - a); }

void finish_transition(weather_u& w, weather_profile_u& profile)
{
    weather_flow_u& flow = *w.flow.get();
    weather_transition_u& t = *w.transition_current.get();
    if (weather_profile_state_u* stop = t.stop_state.get()) {
        // A fresh clone replaces the blended state, which removes the rain or snow merged in from
        // the weather just left. The flow then names the entered slot as the current one, ready to
        // be the start of the next transition.
        assign_clone(w.state_current, weather_of(*stop, t.stop_state_idx));
        flow.current_state.assign(stop);
        flow.current_state_idx = t.stop_state_idx;
    }
    // Added, not set, so that time overshot in a long frame is taken from the new slot: -5 s left
    // and a slot of 120 minutes give 7195 s. The transition must still exist here, as it holds the
    // duration.
    seconds(w.state_timer) += float(t.next_duration) * 60.0f;
    w.transition_current.reset();
    flow.next_state_idx = (flow.next_state_idx + 1) % profile.wstates.count();
}

// The scalars move from A to B by t, the vectors too; the light, sky, body
// and precipitation steps follow with the drawing of the sky.
void blend(weather_u& w, float t, const weather_state_u& a, const weather_state_u& b)
{
    if (!w.state_current)
        return;
    weather_state_u& c = *w.state_current.get();
    c.temperature = lerp(a.temperature, b.temperature, t);
    c.fog_density = lerp(a.fog_density, b.fog_density, t);
    c.shadow_intensity = lerp(a.shadow_intensity, b.shadow_intensity, t);
    c.lightning_freq = lerp(a.lightning_freq, b.lightning_freq, t);
    c.lightning_probability = lerp(a.lightning_probability, b.lightning_probability, t);
    c.wind = vec3_t::lerp(a.wind, b.wind, t);
    c.fog_color = vec3_t::lerp(a.fog_color, b.fog_color, t);
}

// A weather without rain or snow has nothing for the precipitation steps,
// which would walk its empty list to find so.
bool has_precipitation(const weather_u& w) { return w.state_current && !w.state_current->precipitation.empty(); }

// The game's global fog packet, while it exists.
void update_scene_packets(const weather_u& w)
{
    global_packets_t* packets = global_packets();
    if (!packets)
        return;
    if (pp_fog_u* fog = packets->fog.get())
        weather_update_fog(w, *fog);
}

void restore_sky_light(weather_u& w)
{
    const vec3_t c = w.state_current ? w.state_current->skylight_ambient : vec3_t{};
    w.sky_light_ambient = {c.x, c.y, c.z, 0.0f};
    weather_set_sky_ambient(w.sky_light_ambient);
}

}  // namespace

weather_u::weather_u()
{
    settings = weather_global_settings();
    light_fade_duration = settings.light_fade_duration;
    for (owner_ptr_t<timer_u>* timer : {&state_timer, &profile_change_timer, &daylight_timer, &light_fade_timer}) {
        owner_ptr_ret_t<timer_u> made = new_timer(system_index());
        timer->adopt(made);
    }
    mt_random_t::seed(random_, uint32_t(std::time(nullptr)));
    rain_effect = std::make_unique<rain_effect_t>();
    snow_effect = std::make_unique<snow_effect_t>();
}

uint32_t weather_u::random_index(uint32_t n)
{
    // Scales the draw by n and keeps the high half, which spares a division: a draw of 0x80000000
    // with n = 5 gives 2. The result is below n, except that n = 0 gives 0, which weather_of then
    // refuses for an empty slot.
    return uint32_t((uint64_t(mt_random_t::next(random_)) * n) >> 32);
}

float weather_u::random_fraction() { return random_float01(random_); }

weather_profile_u* weather_u::find_profile(const char* name) const
{
    if (!flow)
        return nullptr;
    const int32_t index = flow->find_profile(name);
    return index < 0 ? nullptr : flow->profiles.at(uint32_t(index));
}

namespace {

const char* saved_fault(const weather_u& w)
{
    // The returned words complete the log sentence in on_loaded, and the first fault found ends
    // the check. All four timers must exist because seconds() reads through them without a test.
    for (const owner_ptr_t<timer_u>* timer :
         {&w.state_timer, &w.profile_change_timer, &w.daylight_timer, &w.light_fade_timer})
        if (!*timer)
            return "lacks a timer";
    const float values[] = {w.sun_scale_base,     w.sun_halo_scale_base,       w.sun_overbright_scale_base,
                            w.moon_scale_base,    w.moon_halo_scale_base,      w.sun_scale_max,
                            w.sun_halo_scale_min, w.sun_overbright_scale_min,  w.moon_scale_max,
                            w.moon_halo_scale_min, w.celestial_inclination,    w.ptrans_min,
                            w.ptrans_max,         w.truck_reflection_sun_scale, w.water_reflection_sun_scale};
    if (!weather_values_finite(values, sizeof values / sizeof *values))
        return "holds a value that is no number";
    const weather_flow_u* flow = w.flow.get();
    if (!flow)
        return w.transition_current ? "has a transition without a flow" : "";
    const weather_profile_u* profile = flow->current_profile.get();
    const weather_profile_state_u* slot = flow->current_state.get();
    if (slot ? flow->current_state_idx >= slot->states.count() : flow->current_state_idx != nil)
        return "has a current weather index outside its slot";
    if (profile ? flow->next_state_idx != nil && flow->next_state_idx >= profile->wstates.count()
                : flow->next_state_idx != nil || slot)
        return "has a next slot index outside its profile";
    // A running transition needs both ends with valid indices, because finish_transition looks up
    // the entered weather with weather_of, which ends the program on a bad index.
    if (const weather_transition_u* t = w.transition_current.get()) {
        const weather_profile_state_u* left = t->start_state.get();
        const weather_profile_state_u* entered = t->stop_state.get();
        if (!left || !entered || t->start_state_idx >= left->states.count() ||
            t->stop_state_idx >= entered->states.count())
            return "has a transition whose weather indices do not fit its slots";
    }
    return "";
}

}  // namespace

bool weather_u::on_loaded()
{
    const char* why = saved_fault(*this);
    if (!*why)
        return true;
    log_error("[weather] The saved weather %s.", why);
    return false;
}

// --- location -------------------------------------------------------------------

bool weather_load_flow(weather_u& w, location_params_u& location, const char* path)
{
    owner_ptr_ret_t<weather_flow_u> read = load_unit_tree<weather_flow_u>(path);
    location.flow.adopt(read);
    if (!location.flow || !location.flow->is_live()) {
        log_error("[weather] Failed to load weather flow '%s'! Location not inited.", path);
        return false;
    }
    weather_new_location(w, location);
    return true;
}

void weather_new_location(weather_u& w, location_params_u& location)
{
    // Holds weather_update still until weather_set_time has chosen a profile, slot and timers for
    // the new flow.
    w.initialising = true;
    w.state_current.reset();
    // The transition refers to slots of the old flow, so it goes before the flow is replaced.
    w.transition_current.reset();
    location.flow.move_to(w.flow);
    w.day_start = location.daylight_start;
    w.day_end = location.daylight_stop;
    w.celestial_inclination = location.sun_inclination * float(M_PI / 180.0);
    w.sun_scale_base = location.sun_scale_base;
    w.sun_halo_scale_base = location.sun_halo_scale_base;
    w.sun_overbright_scale_base = location.sun_overbright_scale_base;
    w.moon_scale_base = location.moon_scale_base;
    w.moon_halo_scale_base = location.moon_halo_scale_base;
    w.sun_scale_max = location.sun_scale_max;
    w.sun_halo_scale_min = location.sun_halo_scale_min;
    w.sun_overbright_scale_min = location.sun_overbright_scale_min;
    w.moon_scale_max = location.moon_scale_max;
    w.moon_halo_scale_min = location.moon_halo_scale_min;
    w.truck_reflection_sun_scale = location.truck_reflection_sun_scale;
    w.water_reflection_sun_scale = location.water_reflection_sun_scale;
    string_dyn_t name;
    if (w.flow)
        w.flow->get_name(name);
    log_info("[weather] New location set (flow='%s'; daylight: from %u:%02u to %u:%02u; sun/moon "
             "inclination=%.2f degrees). Waiting for time init...",
             name.c_str(), w.day_start / 60, w.day_start % 60, w.day_end / 60, w.day_end % 60,
             double(location.sun_inclination));
}

// --- time of day ----------------------------------------------------------------

void weather_set_time(weather_u& w, const char* profile_name, uint32_t minute, float difficulty_down,
                      float difficulty_up)
{
    if (!w.flow || w.flow->profiles.empty())
        return;
    weather_flow_u& flow = *w.flow.get();
    const uint32_t m = minute % minutes_per_day;

    // 1-3: the profile, its light fade and the difficulty window.
    const int32_t named = profile_name && *profile_name ? flow.find_profile(profile_name) : -1;
    if (named >= 0)
        flow.current_profile.assign(flow.profiles.at(uint32_t(named)));
    else if (!flow.current_profile)
        flow.current_profile.assign(flow.profiles.at(w.random_index(flow.profiles.count())));
    weather_profile_u* profile = flow.current_profile.get();
    if (!profile)
        return;
    w.light_fade_duration = fade_of(w, *profile);
    const float d = profile->difficulty;
    // The window goes around the profile's own difficulty, and the inner min and max keep that
    // difficulty inside even for negative margins. With d = 0.5, down 0.2 and up 0.6 it runs from
    // 0.3 to 1.0, cut at 1. weather_try_profile_change tests linked profiles against it.
    w.ptrans_min = std::max(0.0f, std::min(d - difficulty_down, d));
    w.ptrans_max = std::min(1.0f, std::max(d + difficulty_up, d));

    // 4: the slot, or the transition, that holds the minute. The profile's
    // total length is above zero, so the walk ends within one round.
    const uint32_t count = profile->wstates.count();
    const uint64_t s = profile->start_time % minutes_per_day;
    // A minute before the profile's start belongs to the next day: with a start at 360, minute 120
    // becomes 1560, so the walk below only moves forward.
    const uint64_t now = m < s ? uint64_t(m) + minutes_per_day : m;
    uint64_t e = s;
    uint32_t i = 0;
    bool in_transition = false;
    for (;;) {
        const weather_profile_state_u* slot = profile->wstates.at(i);
        // e is where the slot ends, then where its transition ends. Starting at 360 with 600
        // minutes of slot and 60 of transition, minute 900 stops at e = 960 in the slot, minute
        // 1000 at e = 1020 in the transition.
        e += slot->duration;
        if (e > now)
            break;
        e += slot->transition_time;
        if (e > now) {
            in_transition = true;
            break;
        }
        i = (i + 1) % count;
    }

    // 5-6: the slot's weather, and the transition out of it.
    weather_profile_state_u* slot = profile->wstates.at(i);
    flow.current_state.assign(slot);
    flow.current_state_idx = w.random_index(slot->states.count());
    w.transition_current.reset();
    // The clone must be made before enter_slot runs below, which merges the next weather's
    // precipitation into it.
    assign_clone(w.state_current, weather_of(*slot, flow.current_state_idx));
    const uint32_t next = (i + 1) % count;
    flow.next_state_idx = next;
    if (in_transition) {
        owner_ptr_ret_t<weather_transition_u> made = new_transition(w);
        w.transition_current.adopt(made);
        if (weather_transition_u* t = w.transition_current.get()) {
            weather_profile_state_u* entered = profile->wstates.at(next);
            // The state timer will count to the end of the transition, so the blend needs the full
            // transition time beside it: 20 of 60 minutes left make t = 1 - 1200 / 3600, about
            // 0.67.
            t->duration = slot->transition_time;
            t->next_duration = entered ? entered->duration : 0;
            enter_slot(w, *t, entered);
        }
    }
    if (w.state_current && w.state_current->skybox_spr <= 0.0f)
        w.state_current->skybox_spr = w.settings.skybox_spr_default;

    // 8-10: the timers of the slot, of day and night and of the light fade.
    seconds(w.state_timer) = float(e - now) * 60.0f;
    w.is_day = false;
    if (m < w.day_start) {
        seconds(w.daylight_timer) = float(int64_t(w.day_start) - m) * 60.0f;
    } else if (m >= w.day_end) {
        seconds(w.daylight_timer) = float(int64_t(w.day_start) - m + minutes_per_day) * 60.0f;
    } else {
        seconds(w.daylight_timer) = float(int64_t(w.day_end) - m) * 60.0f;
        w.is_day = true;
    }
    const int64_t left = int64_t(seconds(w.daylight_timer) / 60.0f);
    const int64_t fade = w.light_fade_duration;
    if (left <= fade) {
        seconds(w.light_fade_timer) = seconds(w.daylight_timer);
        w.light_fade_in = false;
    } else {
        // Near the start of a period the fade in is still running. With a night of 600 minutes,
        // 590 left and a fade of 30, 10 have passed and the timer gets 20 minutes.
        const int64_t passed = (w.is_day ? day_length(w) : night_length(w)) - left;
        if (passed < fade) {
            seconds(w.light_fade_timer) = float(fade - passed) * 60.0f;
            w.light_fade_in = true;
        }
    }

    // 11-12.
    seconds(w.profile_change_timer) = float(w.settings.profile_change_interval) * 60.0f;
    weather_apply_state(w);
    log_info("[weather] Time set to %u:%02u.%s", m / 60, m % 60,
             w.initialising ? " Initialization completed - ready to run." : "");
    w.initialising = false;
}

// --- the frame ------------------------------------------------------------------

void weather_update(weather_u& w, float dt, float time_scale)
{
    weather_profile_u* profile = current_profile(w);
    if (w.initialising || !profile || profile->wstates.empty())
        return;
    const float g = dt * time_scale;

    // 1. Timers.
    seconds(w.state_timer) -= g;
    seconds(w.daylight_timer) -= g;
    seconds(w.profile_change_timer) -= g;
    // The fade timer rests once it is at or below zero, and step 2 starts a fade out only from
    // that resting state.
    if (seconds(w.light_fade_timer) > 0.0f)
        seconds(w.light_fade_timer) -= g;

    // 2. Sunrise or sunset; before one, the fade out.
    if (seconds(w.daylight_timer) <= 0.0f) {
        // The daylight timer is zero or below here, so adding it takes the overshoot off the fade:
        // a fade of 30 minutes and -12 s give 1788 s.
        seconds(w.light_fade_timer) = float(w.light_fade_duration) * 60.0f + seconds(w.daylight_timer);
        w.light_fade_in = true;
        // Flipped before the next line picks the length of the period now beginning, and before
        // the sun and moon are applied for it.
        w.is_day = !w.is_day;
        seconds(w.daylight_timer) += float(w.is_day ? day_length(w) : night_length(w)) * 60.0f;
        weather_apply_celestial(w);
    } else if (seconds(w.light_fade_timer) <= 0.0f && fade_begins(seconds(w.daylight_timer), w.light_fade_duration)) {
        seconds(w.light_fade_timer) = seconds(w.daylight_timer);
        w.light_fade_in = false;
    }

    // 3. Slot ends: the transition ends in its stop slot, a slot ends in a
    // transition into the next slot or into another profile.
    const bool timed_changes = w.settings.profile_change_interval != 0;
    bool ended = false;
    // One frame may pass several slots: a transition of zero length leaves the timer at or below
    // zero and ends in the next round. Ends beyond the limit wait for the next frame, since the
    // timer has not become positive.
    for (uint32_t n = 0; seconds(w.state_timer) <= 0.0f && n < slot_ends_per_frame; ++n) {
        ended = true;
        profile = current_profile(w);
        // With a change interval set, slot ends lead just to the next slot and step 4 handles
        // profiles. Without one, a slot end tries a profile change first.
        if (w.transition_current)
            finish_transition(w, *profile);
        else if (timed_changes || !weather_try_profile_change(w))
            weather_start_slot_transition(w);
    }
    if (ended)
        weather_apply_state(w);

    // 4. Profile changes on their timer, never during a transition.
    if (timed_changes && !w.transition_current && seconds(w.profile_change_timer) <= 0.0f) {
        // The full interval starts again even if the draw keeps the profile. A timer that ran out
        // during a transition stays at or below zero, so the try comes once the transition is
        // over.
        seconds(w.profile_change_timer) = float(w.settings.profile_change_interval) * 60.0f;
        weather_try_profile_change(w);
        weather_apply_state(w);
    }

    // 5. The blend. A transition of no length is over at once: t = 1. The
    // transition's ends are found once for the blend, the sky, the bodies
    // and the light.
    const weather_state_u* a = nullptr;
    const weather_state_u* z = nullptr;
    weather_transition_ends(w, a, z);
    float blend_t = 1.0f;
    if (const weather_transition_u* t = w.transition_current.get()) {
        const float length = float(t->duration) * 60.0f;
        // The state timer holds what is left of the transition: 450 s of 1800 s give t = 0.75. The
        // clamp covers a timer outside that span.
        blend_t = length > 0.0f ? std::clamp(1.0f - seconds(w.state_timer) / length, 0.0f, 1.0f) : 1.0f;
        if (a && z)
            blend(w, blend_t, *a, *z);
        if (has_precipitation(w))
            weather_update_precipitation(w, blend_t);
    }
    update_scene_packets(w);

    // 6. The sky, the bodies and the light.
    weather_update_sky(w, dt, blend_t, a, z);
    weather_update_celestial(w, g, blend_t, a, z);
    weather_update_lights(w, blend_t, a, z);

    // 7. Lightning, on real time whatever the time scale.
    w.lightning_accumulator += dt;
    if (w.lightning_timer > 0.0f) {
        w.lightning_timer -= dt;
        if (w.lightning_timer <= 0.0f)
            weather_lightning(w, false);
    }
    if (const weather_state_u* state = w.state_current.get();
        state && state->lightning_freq > 0.0f && w.lightning_accumulator >= 60.0f / state->lightning_freq) {
        // The frequency is in draws per minute: 4 means one every 15 s, each striking with the
        // weather's probability. The accumulator restarts whether or not it strikes.
        if (w.random_fraction() < state->lightning_probability)
            weather_lightning(w, true);
        w.lightning_accumulator = 0.0f;
    }

    // 8. Thunder.
    if (w.thunder_delay > 0.0f) {
        w.thunder_delay -= dt;
        if (w.thunder_delay <= 0.0f)
            weather_play_thunder(w);
    }

    // 9.
    if (has_precipitation(w))
        weather_set_precipitation_frame_time(w, dt);
}

void weather_start_slot_transition(weather_u& w)
{
    weather_profile_u* profile = current_profile(w);
    if (!profile || !w.flow->current_state)
        return;
    owner_ptr_ret_t<weather_transition_u> made = new_transition(w);
    w.transition_current.adopt(made);
    weather_transition_u* t = w.transition_current.get();
    if (!t)
        return;
    const weather_profile_state_u* left = w.flow->current_state.get();
    weather_profile_state_u* entered =
        w.flow->next_state_idx < profile->wstates.count() ? profile->wstates.at(w.flow->next_state_idx) : nullptr;
    t->duration = left->transition_time;
    t->next_duration = entered ? entered->duration : 0;
    seconds(w.state_timer) += float(t->duration) * 60.0f;
    enter_slot(w, *t, entered);
    if (!entered)
        w.transition_current.reset();
}

// A weight is the link's probability when the linked profile lies in the
// difficulty window; staying weighs 1 minus every probability, allowed or
// not. A weighting without a positive total keeps the profile.
bool weather_try_profile_change(weather_u& w)
{
    weather_profile_u* old = current_profile(w);
    if (!old || !w.flow->current_state)
        return false;
    const float r = w.random_fraction();
    const uint32_t n = old->nexts.count();
    float total = 0.0f;
    float stay = 1.0f;
    for (uint32_t i = 0; i < n; ++i) {
        const weather_profile_u* next = old->nexts.at(i);
        const float p = old->transition_probabilities[i];
        stay -= p;
        if (next && next->difficulty >= w.ptrans_min && next->difficulty <= w.ptrans_max)
            total += p;
    }
    // With links of 0.3 inside the window and 0.5 outside it, staying weighs 0.2 and the total is
    // 0.5, so the first link is taken with a chance of 0.6 and staying has 0.4.
    total += stay;
    if (!(total > 0.0f) || !std::isfinite(total))
        return false;
    // Starts at 1 and goes down by each link's share, so the part left at the bottom is the chance
    // of staying. A link outside the window takes off nothing and so gets no share of the draw.
    float rest = 1.0f;
    uint32_t k = n;
    for (uint32_t i = 0; i < n && k == n; ++i) {
        const weather_profile_u* next = old->nexts.at(i);
        const bool allowed = next && next->difficulty >= w.ptrans_min && next->difficulty <= w.ptrans_max;
        rest -= (allowed ? old->transition_probabilities[i] : 0.0f) / total;
        if (r >= rest)
            k = i;
    }
    if (k == n)
        return false;

    // 3-4: the change ends, in minutes of the day, at E.
    weather_profile_u* chosen = old->nexts.at(k);
    owner_ptr_ret_t<weather_transition_u> made = new_transition(w);
    w.transition_current.adopt(made);
    weather_transition_u* t = w.transition_current.get();
    if (!t)
        return false;
    t->duration = old->transition_times[k];
    // The current minute is rebuilt from the old profile: its start, plus the slots and
    // transitions before this one, plus this slot's length less what is left of it. A start of
    // 360, 600 minutes of slot, 45 left and a change of 30 give 945.
    const uint32_t current = slot_index(*old, w.flow->current_state.get());
    int64_t e = old->start_time;
    for (uint32_t i = 0; i < current; ++i)
        e = (e + int64_t(old->wstates.at(i)->duration) + old->wstates.at(i)->transition_time) % minutes_per_day;
    e += old->wstates.at(current)->duration;
    e -= int64_t(seconds(w.state_timer) / 60.0f);
    e += t->duration;
    e = ((e % minutes_per_day) + minutes_per_day) % minutes_per_day;

    // 5-6: the new profile, and the slot the change ends in.
    w.flow->current_profile.assign(chosen);
    w.light_fade_duration = fade_of(w, *chosen);
    uint32_t i = 0;
    const uint32_t count = chosen->wstates.count();
    int64_t c = chosen->start_time % minutes_per_day;
    if (e < c)
        e += minutes_per_day;
    for (;;) {
        const weather_profile_state_u* slot = chosen->wstates.at(i);
        c += slot->duration;
        // The change ends inside this slot, which then keeps just the rest of its time: a slot up
        // to 480 entered at 450 lasts 30 minutes more.
        if (e < c) {
            t->next_duration = uint32_t(c - e);
            break;
        }
        i = (i + 1) % count;
        c += slot->transition_time;
        // The change would end inside a transition, so it is stretched to that transition's end
        // and the following slot runs in full: with e = 500 and c = 510 the change gains 10
        // minutes.
        if (c >= e) {
            t->duration += uint32_t(c - e);
            t->next_duration = chosen->wstates.at(i)->duration;
            break;
        }
    }
    w.flow->next_state_idx = i;

    // 7.
    enter_slot(w, *t, chosen->wstates.at(i));
    // Set, not added: what the old slot had left has already gone into e and so into the stop
    // slot's duration.
    seconds(w.state_timer) = float(t->duration) * 60.0f;
    return true;
}

void weather_apply_state(weather_u& w)
{
    // Shows the current state at once, without a blend, after a jump: a time set, a slot end, a
    // profile change or an editor choice. No camera is known here, so precipitation goes to the
    // last viewers.
    weather_apply_sky_textures(w);
    if (w.state_current && w.state_current->skybox_spr <= 0.0f)
        w.state_current->skybox_spr = w.settings.skybox_spr_default;
    weather_apply_celestial(w);
    weather_apply_lights(w);
    update_scene_packets(w);
    weather_apply_precipitation(w);
}

void weather_lightning(weather_u& w, bool on)
{
    if (!on) {
        restore_sky_light(w);
        return;
    }
    // One draw sets both delay and volume, so later thunder is quieter: 0 gives 5 s at full
    // volume, 1 would give 15 s at half.
    const float f = w.random_fraction();
    w.sky_light_ambient = {1.5f, 1.5f, 1.5f, 1.0f};
    weather_set_sky_ambient(w.sky_light_ambient);
    if (w.settings.thunder_count > 0) {
        // Thunder still waiting from the strike before is played now, ahead of the lines that
        // overwrite its delay and volume.
        if (w.thunder_delay > 0.0f)
            weather_play_thunder(w);
        w.thunder_delay = 10.0f * f + 5.0f;
        w.thunder_volume = 1.0f - 0.5f * f;
    }
    // weather_update counts this down in real seconds and then ends the flash through the other
    // branch. Without thunder sounds the flash still happens.
    w.lightning_timer = w.settings.lightning_duration;
}

void weather_play_thunder(weather_u& w)
{
    if (w.settings.thunder_count == 0)
        return;
    weather_play_thunder_sound(w.random_index(w.settings.thunder_count), w.thunder_volume);
}

// --- editor entries and readers -------------------------------------------------

void weather_select_state_index(weather_u& w, uint32_t index)
{
    if (!w.flow || !w.flow->current_state)
        return;
    const weather_profile_state_u& slot = *w.flow->current_state.get();
    if (index >= slot.states.count())
        return;
    // The index is stored in the flow too, so the next transition starts from this weather. Timers
    // and a running transition are left alone.
    w.flow->current_state_idx = index;
    assign_clone(w.state_current, slot.states.at(index));
    weather_apply_state(w);
}

void weather_set_state(weather_u& w, const weather_state_u& state)
{
    // The flow's slot and index stay as they were, so the next transition still starts from the
    // slot's weather, not from this copy.
    assign_clone(w.state_current, &state);
    weather_apply_state(w);
}

uint32_t weather_flow_profile_count(const weather_u& w)
{
    return w.flow && w.flow->is_live() ? w.flow->profiles.count() : 0;
}

const char* weather_flow_profile_name(const weather_u& w, uint32_t index, mstring_t& out)
{
    // Emptied first, so that a bad index does not leave an earlier name in out. The returned
    // pointer points into out and lasts no longer than its contents.
    out.assign_at(mstring_t::all_chars, string(""), 0, 0);
    if (index < weather_flow_profile_count(w))
        if (const weather_profile_u* profile = w.flow->profiles.at(index))
            profile->get_name(out);
    return out.c_str();
}

}  // namespace zarel
