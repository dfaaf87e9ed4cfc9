// The weather's rain and snow: which effect each precipitation unit of the
// current weather feeds, the blend of a transition, and the drawing.
#include "game/weather.h"

namespace zarel {

namespace {

bool has_kind(const weather_u& w, uint32_t kind)
{
    // A unit counts here whatever its intensity, so rain faded to zero still marks the weather as
    // having rain. Null entries are passed over.
    if (const weather_state_u* state = w.state_current.get())
        for (uint32_t i = 0; i < state->precipitation.count(); ++i)
            if (const precipitation_u* p = state->precipitation.at(i); p && p->kind == kind)
                return true;
    return false;
}

// The first live unit of the kind in a weather; null without one.
const precipitation_u* first_of_kind(const weather_state_u* state, uint32_t kind)
{
    if (state)
        for (uint32_t i = 0; i < state->precipitation.count(); ++i)
            if (const precipitation_u* p = state->precipitation.at(i); p && p->is_live() && p->kind == kind)
                return p;
    return nullptr;
}

// A missing slot or an index past the end, UINT32_MAX included, gives null instead of stopping the
// program, so the blend can treat that end as having no precipitation.
const weather_state_u* weather_in_slot(const weather_profile_state_u* slot, uint32_t index)
{
    return slot && index < slot->states.count() ? slot->states.at(index) : nullptr;
}

// Where the effect of the kind last saw its viewer: the box stays there
// when the weather changes between two draws.
vec3_t last_viewer_of(const weather_u& w, uint32_t kind)
{
    if (kind == precipitation_rain && w.rain_effect)
        return w.rain_effect->last_viewer;
    if (kind == precipitation_snow && w.snow_effect)
        return w.snow_effect->last_viewer;
    // Reached for another kind or without the kind's effect. apply_unit feeds nothing in those
    // cases, so the origin is not used as a viewer.
    return {0.0f, 0.0f, 0.0f};
}

float precipitation_lerp(float a, float z, float t) { return a + t * (z - a); }

// The kind alone decides the cast, so a unit marked as snow must really be a snow_u. Units of
// other kinds, or without an effect, are ignored.
void apply_unit(weather_u& w, const precipitation_u& unit, const vec3_t& camera)
{
    if (unit.kind == precipitation_rain && w.rain_effect)
        w.rain_effect->apply(unit, camera);
    else if (unit.kind == precipitation_snow && w.snow_effect)
        w.snow_effect->apply(static_cast<const snow_u&>(unit), camera);
}

// An effect the weather no longer feeds would go on raining in the sound.
void silence_missing(weather_u& w)
{
    if (w.rain_effect && !has_kind(w, precipitation_rain))
        w.rain_effect->apply(0.0f, w.rain_effect->last_viewer);
    if (w.snow_effect && !has_kind(w, precipitation_snow))
        w.snow_effect->apply(0.0f, {255.0f, 255.0f, 255.0f, 255.0f}, w.snow_effect->last_viewer);
}

}  // namespace

float weather_u::get_rain_intensity() const
{
    // Checks the weather as well as the effect, so that an effect still held for a kind the
    // weather has lost reads as zero.
    return rain_effect && has_kind(*this, precipitation_rain) ? rain_effect->intensity : 0.0f;
}

float weather_u::get_snow_intensity() const
{
    return snow_effect && has_kind(*this, precipitation_snow) ? snow_effect->intensity : 0.0f;
}

void weather_apply_precipitation(weather_u& w, const vec3_t& camera)
{
    if (const weather_state_u* state = w.state_current.get())
        for (uint32_t i = 0; i < state->precipitation.count(); ++i)
            if (const precipitation_u* p = state->precipitation.at(i))
                apply_unit(w, *p, camera);
    silence_missing(w);
}

void weather_apply_precipitation(weather_u& w)
{
    // Each effect gets back its own last viewer, for callers such as weather_apply_state that know
    // no camera.
    if (const weather_state_u* state = w.state_current.get())
        for (uint32_t i = 0; i < state->precipitation.count(); ++i)
            if (const precipitation_u* p = state->precipitation.at(i))
                apply_unit(w, *p, last_viewer_of(w, p->kind));
    silence_missing(w);
}

void weather_update_precipitation(weather_u& w, float t)
{
    const weather_transition_u* tr = w.transition_current.get();
    weather_state_u* current = w.state_current.get();
    if (!tr || !current)
        return;
    // The ends come from the slots' own weathers, not from the current one, which this function
    // overwrites on each call; blending from that would compound.
    const weather_state_u* left = weather_in_slot(tr->start_state.get(), tr->start_state_idx);
    const weather_state_u* entered = weather_in_slot(tr->stop_state.get(), tr->stop_state_idx);
    // Only units already in the current weather are blended, so the entered weather's kinds must
    // have been merged in before, as enter_slot does.
    for (uint32_t i = 0; i < current->precipitation.count(); ++i) {
        precipitation_u* unit = current->precipitation.at(i);
        if (!unit || (unit->kind != precipitation_rain && unit->kind != precipitation_snow))
            continue;
        const precipitation_u* a = first_of_kind(left, unit->kind);
        const precipitation_u* z = first_of_kind(entered, unit->kind);
        // A kind missing at one end fades from or to nothing: rain at 0.8 on the left only, with t
        // = 0.25, gives 0.8 + 0.25 * (0 - 0.8) = 0.6.
        unit->intensity = precipitation_lerp(a ? a->intensity : 0.0f, z ? z->intensity : 0.0f, t);
        if (unit->kind == precipitation_snow) {
            auto& snow = static_cast<snow_u&>(*unit);
            const auto* from = static_cast<const snow_u*>(a);
            const auto* to = static_cast<const snow_u*>(z);
            // Colours blend only when both ends have snow. Snow that is just arriving takes its
            // final colour at once, and snow that is leaving keeps the colour it has.
            if (from && to)
                snow.color = {precipitation_lerp(from->color.x, to->color.x, t), precipitation_lerp(from->color.y, to->color.y, t),
                              precipitation_lerp(from->color.z, to->color.z, t), precipitation_lerp(from->color.w, to->color.w, t)};
            else if (to)
                snow.color = to->color;
        }
        apply_unit(w, *unit, last_viewer_of(w, unit->kind));
    }
}

void weather_set_precipitation_frame_time(weather_u& w, float dt)
{
    if (w.rain_effect && has_kind(w, precipitation_rain))
        w.rain_effect->set_frame_time(dt);
    if (w.snow_effect && has_kind(w, precipitation_snow))
        w.snow_effect->set_frame_time(dt);
}

void weather_draw_precipitation(weather_u& w, r_draw_context_t& view, bool reflection_pass, const core_ctrl_u* map)
{
    const weather_state_u* state = w.state_current.get();
    if (!state)
        return;
    for (uint32_t i = 0; i < state->precipitation.count(); ++i) {
        const precipitation_u* p = state->precipitation.at(i);
        if (!p)
            continue;
        if (p->kind == precipitation_rain && w.rain_effect)
            w.rain_effect->draw(view, reflection_pass, false, map);
        else if (p->kind == precipitation_snow && w.snow_effect)
            w.snow_effect->draw(view, reflection_pass, false, map);
    }
}

}  // namespace zarel
