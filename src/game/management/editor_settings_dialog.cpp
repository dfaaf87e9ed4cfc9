/*
 * Runs the editor's settings window around a private copy of a weather state. Filling the window
 * clones the stored override, or else the live weather's state, into that copy; the handlers for
 * looks, colours, opacities, shadow and fog change the copy and hand it to the live weather, which
 * also marks the dialog as changed. The profile, time and state slot bypass the copy and go to the
 * live weather and the stored settings. Applying stores the copy as the override if something
 * changed, while cancelling sets the live weather anew from the stored settings. Editor, settings
 * and weather may each be missing.
 */
#include "game/management/editor_settings_dialog.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/management/base_ctrl.h"
#include "game/management/editor_weather_settings.h"
#include "game/management/game_editor.h"
#include "game/weather.h"
#include "model/model_desc.h"
#include "render/texture_object.h"
#include "system/log.h"
#include "system/memory_manager.h"
#include "system/memory_server.h"
#include "system/resource_item.h"
#include "ufs/fs.h"
#include "zlcore/strings/mstring.h"
#include "zlcore/units/unit_system.h"
#include "zlcore/units/unit_writer.h"

namespace zarel {

namespace {

// One set of body, halo and shine controls serves both the sun and the moon. Which of the two the
// look lists and colour buttons address follows is_day of the live weather.
enum : int {
    time_edit = 1000,
    skybox_edit = 1001,
    body_scale_edit = 1002,
    halo_scale_edit = 1003,
    shine_scale_edit = 1004,
    fog_density_edit = 1005,
    profile_list = 1020,
    state_list = 1021,
    body_look_list = 1022,
    halo_look_list = 1023,
    shine_look_list = 1024,
    background_button = 1050,
    set_button = 1051,
    preview_button = 1052,
    light_diffuse_button = 1053,
    light_ambient_button = 1054,
    fog_colour_button = 1055,
    sky_diffuse_button = 1056,
    light_specular_button = 1057,
    sky_ambient_button = 1058,
    sky_specular_button = 1059,
    body_colour_button = 1060,
    halo_colour_button = 1061,
    shine_colour_button = 1062,
    clear_button = 1063,
    export_button = 1064,
    body_opacity_bar = 1120,
    halo_opacity_bar = 1121,
    shine_opacity_bar = 1122,
    shadow_bar = 1123,
    ground_check = 1130,
};

constexpr uint32_t minutes_a_day = 1440;
// The far ends of the sliders: position 255 is an opacity of 1.0, and position 32000 a shadow
// intensity of 1.0.
constexpr int opacity_steps = 255;
constexpr int shadow_steps = 32000;
constexpr const char* title = "Editor Settings";
constexpr const char* changed_title = "Editor Settings*";

// Gives target a clone of its own instead of sharing source. The old unit goes first, so a null
// source or one no longer live leaves target null, and source must not be the unit that target
// itself owns.
template <typename T>
void assign_copy(owner_ptr_t<T>& target, const T* source)
{
    target.reset();
    if (source && source->is_live())
        target.assign(static_cast<T*>(source->clone()));
}

// Shows 1 as "1.00000". The largest float has 39 digits before the point, so with sign, point,
// decimals and terminator it takes 47 characters and fits the buffer.
std::string number_text(float value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%#.5f", double(value));
    return text;
}

std::string look_text(token_t look)
{
    char text[token_t::text_capacity];
    token_t::to_string(look, text);
    return text;
}

// For example, 0.5 scales to 127.5 and gives 128, while 1.2 scales to 306 and is cut to 255.
uint8_t colour_byte(float value)
{
    // Half to even under the default rounding mode; colours brighter than
    // white or below black are the chooser's ends.
    const float scaled = std::nearbyint(value * 255.0f);
    // Written as a negated test so that NaN also ends here as 0 and does not reach the cast, which
    // is undefined for it.
    if (!(scaled > 0.0f))
        return 0;
    return scaled >= 255.0f ? 255 : uint8_t(scaled);
}

// The chooser speaks 0xRRGGBB, the editor red in the low byte.
uint32_t swap_red_blue(uint32_t colour)
{
    // Green stays while the outer bytes trade places, so the same call converts both ways:
    // 0x0000FF becomes 0xFF0000 and back. The top byte is dropped.
    return ((colour & 0xFFu) << 16) | (colour & 0xFF00u) | ((colour >> 16) & 0xFFu);
}

}  // namespace

editor_settings_dialog_t::~editor_settings_dialog_t() { edited_state.reset(); }

// The kind is checked before the downcast, so a dialog that belongs to another kind of core editor
// gets null here, which the callers have to expect.
editor_u* editor_settings_dialog_t::game_editor() const
{
    core_editor_u* owner = editor();
    return owner && unit_is_kind_of(owner, &editor_u::descriptor) ? static_cast<editor_u*>(owner) : nullptr;
}

editor_weather_settings_u* editor_settings_dialog_t::settings() const
{
    editor_u* owner = game_editor();
    return owner ? owner->weather_settings.get() : nullptr;
}

// The weather hangs on the editor's map controller, which must be a base_ctrl_u to have one. A
// unit that is no longer live counts as no weather, so handlers call this afresh instead of
// keeping the pointer from one event to the next.
weather_u* editor_settings_dialog_t::weather() const
{
    core_editor_u* owner = editor();
    core_ctrl_u* controller = owner ? owner->map_ctrl.get() : nullptr;
    auto* game_controller = dynamic_cast<base_ctrl_u*>(controller);
    weather_u* live = game_controller ? game_controller->weather.get() : nullptr;
    return live && live->is_live() ? live : nullptr;
}

void editor_settings_dialog_t::mark_changed()
{
    // The flag keeps the caption and the button from being set again on later edits; a slider
    // drag, for instance, comes through here at every step.
    if (!changed) {
        editor_dialog_backend().set_caption(window(), changed_title);
        enable_control(clear_button, true);
    }
    changed = true;
}

void editor_settings_dialog_t::clear_changed()
{
    if (changed) {
        editor_dialog_backend().set_caption(window(), title);
        // The clear button stays enabled while an override is stored, as there is still something
        // to clear. Callers that change the stored override must therefore do so before calling
        // this.
        const editor_weather_settings_u* stored = settings();
        if (!stored || !stored->state_override)
            enable_control(clear_button, false);
    }
    changed = false;
}

// Without an edited state nothing is marked. With one, the dialog counts as changed even if there
// is no live weather to show it on, so that apply() still stores the edit.
void editor_settings_dialog_t::apply_edited_state()
{
    if (!edited_state)
        return;
    if (weather_u* live = weather())
        weather_set_state(*live, *edited_state.get());
    mark_changed();
}

uint32_t editor_settings_dialog_t::pick_color(uint32_t initial, bool* confirmed)
{
    // rgb is both the chooser's start colour and its result. Red, 0x0000FF in the editor's order,
    // goes in as 0xFF0000 and, if confirmed unchanged, is returned as 0xFF0000FF.
    uint32_t rgb = swap_red_blue(initial & 0xFFFFFFu);
    const bool chosen = editor_dialog_backend().choose_colour(rgb);
    if (confirmed)
        *confirmed = chosen;
    if (!chosen)
        return initial;
    mark_changed();
    return 0xFF000000u | swap_red_blue(rgb & 0xFFFFFFu);
}

// As an example, (1, 0.5, 0) packs to 0x0080FF: 255 in the low byte, 128 in the next and 0 above.
// The top byte stays 0.
uint32_t editor_settings_dialog_t::pack_colour(const vec3_t& colour)
{
    return uint32_t(colour_byte(colour.x)) | uint32_t(colour_byte(colour.y)) << 8 |
           uint32_t(colour_byte(colour.z)) << 16;
}

// The top byte is ignored, so the 0xFF that pick_color() puts there does not disturb the result.
vec3_t editor_settings_dialog_t::unpack_colour(uint32_t packed)
{
    const float step = 1.0f / 255.0f;
    return {float(packed & 0xFFu) * step, float((packed >> 8) & 0xFFu) * step, float((packed >> 16) & 0xFFu) * step};
}

void editor_settings_dialog_t::edit_colour(vec3_t& colour)
{
    bool confirmed = false;
    const uint32_t picked = pick_color(pack_colour(colour), &confirmed);
    // A cancelled chooser leaves the colour as it was, not rounded to the
    // chooser's steps.
    if (confirmed)
        colour = unpack_colour(picked);
    apply_edited_state();
}

// For the sun's and the moon's colours w is the opacity, which belongs to the sliders. The chooser
// knows no opacity, so x, y and z are replaced and w is kept.
void editor_settings_dialog_t::edit_colour(vec4_t& colour)
{
    vec3_t rgb{colour.x, colour.y, colour.z};
    bool confirmed = false;
    const uint32_t picked = pick_color(pack_colour(rgb), &confirmed);
    if (confirmed) {
        rgb = unpack_colour(picked);
        colour.x = rgb.x;
        colour.y = rgb.y;
        colour.z = rgb.z;
    }
    apply_edited_state();
}

// Leading colons, spaces and tabs are skipped, several colons in a row count as one, and missing
// minutes count as 0. So "7" gives 420, "7:30" gives 450, and "25:00" gives 1500, which wraps to
// 60. On failure minutes is left as it was.
bool editor_settings_dialog_t::parse_time(const std::string& text, uint32_t& minutes)
{
    size_t at = text.find_first_not_of(": \t");
    if (at == std::string::npos)
        return false;
    const char* start = text.c_str() + at;
    char* end = nullptr;
    const unsigned long hours = std::strtoul(start, &end, 10);
    if (end == start)
        return false;
    unsigned long rest = 0;
    const char* colon = std::strchr(end, ':');
    if (colon) {
        const char* after = colon + 1;
        while (*after == ':')
            ++after;
        rest = std::strtoul(after, nullptr, 10);
    }
    // Both parts are reduced before they are added, so that huge numbers cannot overflow: at most
    // 1439 * 60 + 1439 = 87779 is left for the last wrap.
    minutes = uint32_t(((hours % minutes_a_day) * 60 + rest % minutes_a_day) % minutes_a_day);
    return true;
}

// Expects a time already wrapped to one day, as both callers pass it; 450 is shown as "07:30".
void editor_settings_dialog_t::set_time_text(uint32_t minutes)
{
    char text[32];
    std::snprintf(text, sizeof text, "%02u:%02u", minutes / 60, minutes % 60);
    set_text(time_edit, text);
}

// Each entry carries the profile's index as its data, which on_set() reads back. The current
// profile is found by name, the first match winning, and while the weather is initialising none is
// selected.
void editor_settings_dialog_t::fill_profile_list()
{
    editor_dialog_backend().clear_entries(window(), profile_list);
    weather_u* live = weather();
    if (!live)
        return;
    string_dyn_t name;
    std::string current;
    if (!live->initialising && live->flow && live->flow->current_profile &&
        live->flow->current_profile->is_live()) {
        live->flow->current_profile->get_name(name);
        // Copied out because the loop below hands the same name string to
        // weather_flow_profile_name().
        current = name.c_str();
    }
    const uint32_t count = weather_flow_profile_count(*live);
    int64_t selected = -1;
    for (uint32_t i = 0; i < count; ++i) {
        const std::string text = weather_flow_profile_name(*live, i, name);
        combo_add(profile_list, text, i);
        if (selected < 0 && !current.empty() && text == current)
            selected = i;
    }
    if (selected >= 0)
        combo_select_data(profile_list, selected);
}

// The slots are listed by number, and only while the weather has a settled state: during
// initialising or a transition count stays 0, which leaves the list empty and disabled.
void editor_settings_dialog_t::fill_state_index_list()
{
    editor_dialog_backend().clear_entries(window(), state_list);
    weather_u* live = weather();
    uint32_t count = 0;
    if (live && !live->initialising && !live->transition_current && live->flow && live->flow->current_state)
        count = live->flow->current_state->states.count();
    for (uint32_t i = 0; i < count; ++i)
        combo_add(state_list, std::to_string(i), i);
    // A count above 0 means that live, flow and current_state were all found non-null above, so
    // they are not tested again.
    if (count > 0 && live->flow->current_state_idx != editor_weather_settings_u::no_state)
        combo_select_data(state_list, live->flow->current_state_idx);
    enable_control(state_list, count > 0);
}

// The data of an entry is the look's index in this model; on_select_end_ok() turns it back into a
// look by asking the same model. Without a model the list is left empty.
void editor_settings_dialog_t::fill_look_list(int control, model_desc_u* model, token_t current)
{
    editor_dialog_backend().clear_entries(window(), control);
    if (!model)
        return;
    const uint32_t count = model->get_look_count();
    for (uint32_t i = 0; i < count; ++i)
        combo_add(control, look_text(model->get_look_name(i)), i);
    combo_select_prefix(control, look_text(current));
}

void editor_settings_dialog_t::apply_profile_and_time(uint32_t minutes, const std::string& name)
{
    minutes %= minutes_a_day;
    weather_u* live = weather();
    if (live) {
        // The weather is set and updated before the lists are filled, since they read the profile
        // and state that its flow has then reached.
        weather_set_time(*live, name.c_str(), minutes, 1.0f, 1.0f);
        weather_update(*live, 0.0f, 1.0f);
    }
    fill_profile_list();
    set_time_text(minutes);
    fill_state_index_list();
    editor_weather_settings_u* stored = settings();
    if (!stored)
        return;
    // The slot is stored under the same conditions that give fill_state_index_list() its entries;
    // otherwise no_state remains, so no index from an earlier profile is left behind.
    stored->state_alt_idx = editor_weather_settings_u::no_state;
    if (live && !live->initialising && !live->transition_current && live->flow && live->flow->current_state &&
        live->flow->current_state->states.count() > 0)
        stored->state_alt_idx = live->flow->current_state_idx;
    // Callers may pass the stored profile name itself: the std::string made from it for the call
    // holds its own text while the stored string is rewritten.
    stored->profile_name.assign_cstr(name.c_str());
    stored->time = minutes;
}

void editor_settings_dialog_t::fill()
{
    // Stays true while the controls are written from code and is lowered at the very end, so an
    // early return added to this method would have to lower it too.
    filling = true;
    editor_u* owner = game_editor();
    editor_dialog_backend().set_check(window(), ground_check,
                                      owner && owner->free_camera_to_ground ? dialog_check_t::checked
                                                                            : dialog_check_t::unchecked);
    fill_profile_list();
    const editor_weather_settings_u* stored = settings();
    // Without stored settings the time field shows noon, 720 minutes.
    set_time_text(stored ? stored->time % minutes_a_day : 720);
    fill_state_index_list();

    weather_u* live = weather();
    // Edits not yet stored are dropped here. The stored override comes first as the new copy, then
    // the state the live weather has now.
    edited_state.reset();
    if (stored && stored->state_override) {
        assign_copy(edited_state, stored->state_override.get());
        enable_control(clear_button, true);
    } else if (live && live->state_current) {
        assign_copy(edited_state, live->state_current.get());
    }
    // Tests the result and not the source, because assign_copy() also leaves null for a unit that
    // is no longer live. A default state then stands in.
    if (!edited_state) {
        owner_ptr_ret_t<weather_state_u> made = create_default_unit<weather_state_u>();
        edited_state.adopt(made);
    }
    // The handlers return early if either the sun or the moon is missing, so a gap in the copied
    // state is filled with a default unit to keep the controls working.
    if (edited_state && !edited_state->sun) {
        owner_ptr_ret_t<sun_state_u> sun = create_default_unit<sun_state_u>();
        edited_state->sun.adopt(sun);
    }
    if (edited_state && !edited_state->moon) {
        owner_ptr_ret_t<moon_state_u> moon = create_default_unit<moon_state_u>();
        edited_state->moon.adopt(moon);
    }

    std::string skybox;
    if (edited_state && edited_state->skybox_texture && edited_state->skybox_texture->get_item())
        skybox = edited_state->skybox_texture->get_item()->name().c_str();
    set_text(skybox_edit, skybox);

    dialog_backend_t& backend = editor_dialog_backend();
    for (int bar : {body_opacity_bar, halo_opacity_bar, shine_opacity_bar})
        backend.set_range(window(), bar, 0, opacity_steps);

    // No live weather counts as night: the moon's controls are filled, and the scales show 1.0.
    const bool day = live && live->is_day;
    const sun_state_u* sun = edited_state ? edited_state->sun.get() : nullptr;
    const moon_state_u* moon = edited_state ? edited_state->moon.get() : nullptr;
    const celestial_state_t* scales = live ? &live->celestial : nullptr;
    vec4_t opacities{0.0f, 0.0f, 0.0f, 0.0f};
    if (day) {
        fill_look_list(body_look_list, weather_body_model(weather_body_sun), sun ? sun->body_look : token_t{});
        fill_look_list(halo_look_list, weather_body_model(weather_body_sun_halo), sun ? sun->halo_look : token_t{});
        fill_look_list(shine_look_list, weather_body_model(weather_body_sun_overbright),
                       sun ? sun->overbright_look : token_t{});
        set_text(body_scale_edit, number_text(scales ? scales->sun_scale : 1.0f));
        set_text(halo_scale_edit, number_text(scales ? scales->sun_halo_scale : 1.0f));
        set_text(shine_scale_edit, number_text(scales ? scales->sun_overbright_scale : 1.0f));
        enable_control(shine_scale_edit, true);
        if (sun)
            opacities = {sun->body_color.w, sun->halo_color.w, sun->overbright_color.w, 0.0f};
    } else {
        fill_look_list(body_look_list, weather_body_model(weather_body_moon), moon ? moon->body_look : token_t{});
        fill_look_list(halo_look_list, weather_body_model(weather_body_moon_halo),
                       moon ? moon->halo_look : token_t{});
        fill_look_list(shine_look_list, weather_body_model(weather_body_moon_shine),
                       moon ? moon->shine_look : token_t{});
        set_text(body_scale_edit, number_text(scales ? scales->moon_scale : 1.0f));
        set_text(halo_scale_edit, number_text(scales ? scales->moon_halo_scale : 1.0f));
        // The dialog has no shine scale for the moon. By night the field repeats the halo's scale
        // and is disabled.
        set_text(shine_scale_edit, number_text(scales ? scales->moon_halo_scale : 1.0f));
        enable_control(shine_scale_edit, false);
        if (moon)
            opacities = {moon->body_color.w, moon->halo_color.w, moon->shine_color.w, 0.0f};
    }
    // Adding 0.5 before the cast rounds to the nearest step: an opacity of 0.5 becomes 127.5 +
    // 0.5, position 128.
    backend.set_position(window(), body_opacity_bar, int(opacities.x * 255.0f + 0.5f));
    backend.set_position(window(), halo_opacity_bar, int(opacities.y * 255.0f + 0.5f));
    backend.set_position(window(), shine_opacity_bar, int(opacities.z * 255.0f + 0.5f));

    set_text(fog_density_edit, number_text(edited_state ? edited_state->fog_density : 0.0f));
    backend.set_range(window(), shadow_bar, 0, shadow_steps);
    backend.set_position(window(), shadow_bar,
                         int((edited_state ? edited_state->shadow_intensity : 0.0f) * float(shadow_steps) + 0.5f));
    filling = false;
}

bool editor_settings_dialog_t::read_scale(int control, float& out) const
{
    std::string text;
    if (!get_text(control, text))
        return false;
    if (text.size() > 127)
        text.resize(127);
    const char* start = text.c_str();
    char* end = nullptr;
    // Reading stops at the first character that is no part of a number, so "1.5x" gives 1.5. A
    // number too large for a float comes back infinite and is refused, as are "inf" and "nan".
    const float value = std::strtof(start, &end);
    if (end == start || !std::isfinite(value))
        return false;
    out = value;
    return true;
}

void editor_settings_dialog_t::apply()
{
    editor_u* owner = game_editor();
    if (owner)
        owner->free_camera_to_ground = editor_dialog_backend().check_state(window(), ground_check) ==
                                       dialog_check_t::checked;
    editor_weather_settings_u* stored = settings();
    if (changed && edited_state && stored) {
        // Takes up a skybox name that was typed but not previewed. This has to come before the
        // clone, or the stored override would lack the new texture.
        on_preview();
        assign_copy(stored->state_override, edited_state.get());
        // A field without a readable number leaves its stored scale as it was.
        read_scale(body_scale_edit, stored->sun_body_scale);
        read_scale(halo_scale_edit, stored->sun_halo_scale);
        // By night the third field shows the moon's halo, which is no
        // overbright scale of the sun's.
        weather_u* live = weather();
        if (live && live->is_day)
            read_scale(shine_scale_edit, stored->sun_overbright_scale);
        clear_changed();
    }
    // Not tied to the changed flag, because the state list and Set can write to the stored
    // settings without raising it.
    if (owner)
        owner->save_weather_settings();
}

void editor_settings_dialog_t::on_cancel()
{
    editor_weather_settings_u* stored = settings();
    if (stored) {
        // Profile and time go first and the override on top of them, the same order as in
        // on_set(); the other way round, setting the time would follow the override.
        apply_profile_and_time(stored->time, stored->profile_name.c_str());
        if (stored->state_override) {
            assign_copy(edited_state, stored->state_override.get());
            apply_edited_state();
        }
    }
    // Replaying the override has marked the dialog as changed, so the flag is cleared after it.
    clear_changed();
    editor_dialog_t::on_cancel();
}

void editor_settings_dialog_t::on_select_end_ok(int control)
{
    int64_t data = -1;
    if (!combo_selected_data(control, data) || data < 0)
        return;
    const uint32_t i = uint32_t(data);
    weather_u* live = weather();
    // Handled before the edited state is needed: the slot belongs to the weather's flow and not to
    // the copy, so choosing one does not mark the dialog as changed.
    if (control == state_list) {
        if (live)
            weather_select_state_index(*live, i);
        if (editor_weather_settings_u* stored = settings())
            stored->state_alt_idx = i;
        return;
    }
    if (!edited_state || !edited_state->sun || !edited_state->moon)
        return;
    sun_state_u& sun = *edited_state->sun.get();
    moon_state_u& moon = *edited_state->moon.get();
    const bool day = live && live->is_day;
    // Asks the model again and checks the index against its present look count; without a model,
    // or past the end, the look becomes a default token.
    auto look = [i](weather_body_t body) {
        model_desc_u* model = weather_body_model(body);
        return model && i < model->get_look_count() ? model->get_look_name(i) : token_t{};
    };
    switch (control) {
    case body_look_list:
        // The choice goes to the body that is_day selects, and the other body's look is emptied.
        // The halo list works in the same way.
        if (day) {
            sun.body_look = look(weather_body_sun);
            moon.body_look = token_t{};
        } else {
            moon.body_look = look(weather_body_moon);
            sun.body_look = token_t{};
        }
        break;
    case halo_look_list:
        if (day) {
            sun.halo_look = look(weather_body_sun_halo);
            moon.halo_look = token_t{};
        } else {
            moon.halo_look = look(weather_body_moon_halo);
            sun.halo_look = token_t{};
        }
        break;
    case shine_look_list:
        if (day)
            sun.overbright_look = look(weather_body_sun_overbright);
        else
            moon.shine_look = look(weather_body_moon_shine);
        break;
    default: return;
    }
    apply_edited_state();
}

// The scales are kept in the live weather and not in the edited state, so their cases write there
// and call mark_changed() themselves. Fog density is part of the edited state and goes through
// apply_edited_state(). Text that is no number yet changes no value but still marks the dialog.
void editor_settings_dialog_t::on_edit_change(int control)
{
    weather_u* live = weather();
    float value = 0.0f;
    switch (control) {
    // The name is not looked up while it is being typed; on_preview() does that for the preview
    // button and for apply().
    case skybox_edit: mark_changed(); return;
    case body_scale_edit:
        if (live && read_scale(control, value)) {
            live->celestial.sun_scale = value;
            live->celestial.moon_scale = value;
        }
        mark_changed();
        return;
    case halo_scale_edit:
        if (live && read_scale(control, value)) {
            live->celestial.sun_halo_scale = value;
            live->celestial.moon_halo_scale = value;
        }
        mark_changed();
        return;
    case shine_scale_edit:
        if (live && read_scale(control, value))
            live->celestial.sun_overbright_scale = value;
        mark_changed();
        return;
    case fog_density_edit:
        if (edited_state && read_scale(control, value))
            edited_state->fog_density = value;
        apply_edited_state();
        return;
    default: return;
    }
}

void editor_settings_dialog_t::on_set()
{
    int64_t data = -1;
    weather_u* live = weather();
    // No profile chosen (an empty list, or a weather that had none when the
    // list was filled): nothing to set the weather to.
    if (!combo_selected_data(profile_list, data) || data < 0 || !live ||
        uint32_t(data) >= weather_flow_profile_count(*live))
        return;
    string_dyn_t name;
    const std::string profile = weather_flow_profile_name(*live, uint32_t(data), name);
    std::string text;
    get_text(time_edit, text);
    uint32_t minutes = 0;
    // A time that cannot be read leaves the weather, the field and the stored settings alone.
    if (!parse_time(text, minutes))
        return;
    apply_profile_and_time(minutes, profile);
    const editor_weather_settings_u* stored = settings();
    // With edits pending or an override stored, the copy is laid over the weather just set, and
    // fill() is avoided because it would drop the edits. Otherwise fill() takes the new live state
    // as the copy.
    if (changed || (stored && stored->state_override)) {
        apply_edited_state();
        weather_u* now = weather();
        // The new time may have turned day into night or back, and the shine scale can be edited
        // by day alone.
        enable_control(shine_scale_edit, now && now->is_day);
    } else {
        fill();
    }
}

void editor_settings_dialog_t::on_preview()
{
    std::string name;
    // An empty field ends here, so emptying it keeps the texture that the edited state already
    // has.
    if (!get_text(skybox_edit, name) || name.empty() || !edited_state)
        return;
    if (name.size() > 255)
        name.resize(255);
    memory_manager_t* manager = current_memory_manager();
    if (!manager)
        return;
    resource_request_t request;
    request.name = name.c_str();
    request.expected_class = &r_texobj_u::descriptor;
    c_item_t* item = manager->get_resource(request);
    if (!item)
        return;
    // The cast gives null for an item without a unit as well as for one of another class; the
    // edited state then keeps its texture.
    auto* texture = dynamic_cast<r_texobj_u*>(item->get_unit());
    if (texture) {
        edited_state->skybox_texture.assign(texture);
        apply_edited_state();
        set_text(skybox_edit, item->name().c_str());
    }
    // Reached with or without a texture, so the reference from get_resource() is given back on
    // both paths. It comes last because the item's name is still read above.
    item->release_reference();
}

void editor_settings_dialog_t::on_clear_override()
{
    editor_weather_settings_u* stored = settings();
    if (stored)
        stored->state_override.reset();
    clear_changed();
    // clear_changed() touches the button only if there were edits, so a stored override without
    // pending edits needs this line.
    enable_control(clear_button, false);
    // Comes before fill(), which without an override clones the live state: the weather has to be
    // set from the stored profile and time first.
    if (stored)
        apply_profile_and_time(stored->time, stored->profile_name.c_str());
    fill();
}

void editor_settings_dialog_t::on_export()
{
    // A home without the export folder gets one.
    fs_make_parent_directory(export_path);
    // Exports the copy as it stands, stored or not. A skybox name not yet previewed is missing
    // from it, and so are the scales, which are kept outside the state. A missing copy is logged
    // like a failed save.
    if (!edited_state || !save_unit_tree(export_path, edited_state.get()))
        log_error("Settings dialog is unable to export weather state to '%s'!", export_path);
}

void editor_settings_dialog_t::on_button(int control)
{
    // The background colour is the editor's own and needs no edited state, so it comes first. It
    // is written at once; a cancelled chooser returns the old value.
    if (control == background_button) {
        if (editor_u* owner = game_editor())
            owner->background_colour = pick_color(owner->background_colour);
        return;
    }
    switch (control) {
    case set_button: on_set(); return;
    case preview_button: on_preview(); return;
    case clear_button: on_clear_override(); return;
    case export_button: on_export(); return;
    default: break;
    }
    // The commands above make their own checks; from here on a colour inside the copy is edited,
    // which needs all three units.
    if (!edited_state || !edited_state->sun || !edited_state->moon)
        return;
    weather_state_u& state = *edited_state.get();
    sun_state_u& sun = *state.sun.get();
    moon_state_u& moon = *state.moon.get();
    const weather_u* live = weather();
    const bool day = live && live->is_day;
    switch (control) {
    case light_diffuse_button: edit_colour(state.light_diffuse); return;
    case light_ambient_button: edit_colour(state.light_ambient); return;
    case light_specular_button: edit_colour(state.light_specular); return;
    case sky_ambient_button: edit_colour(state.skylight_ambient); return;
    case sky_diffuse_button: edit_colour(state.skylight_diffuse); return;
    case sky_specular_button: edit_colour(state.skylight_specular); return;
    case fog_colour_button: edit_colour(state.fog_color); return;
    // Body, halo and shine colours go to the sun by day and to the moon by night, while the light,
    // sky and fog colours above are the same fields at any hour.
    case body_colour_button: edit_colour(day ? sun.body_color : moon.body_color); return;
    case halo_colour_button: edit_colour(day ? sun.halo_color : moon.halo_color); return;
    case shine_colour_button: edit_colour(day ? sun.overbright_color : moon.shine_color); return;
    default: return;
    }
}

// Unlike the colour buttons, the opacity sliders set the sun and the moon together, and they touch
// w alone. Position 51 of 255 gives an opacity of 0.2, and position 8000 of 32000 a shadow
// intensity of 0.25.
void editor_settings_dialog_t::on_hscroll(int control, int position)
{
    if (!edited_state || !edited_state->sun || !edited_state->moon)
        return;
    weather_state_u& state = *edited_state.get();
    sun_state_u& sun = *state.sun.get();
    moon_state_u& moon = *state.moon.get();
    const float opacity = float(position) / float(opacity_steps);
    switch (control) {
    case shadow_bar: state.shadow_intensity = float(position) / float(shadow_steps); break;
    case body_opacity_bar:
        sun.body_color.w = opacity;
        moon.body_color.w = opacity;
        break;
    case halo_opacity_bar:
        sun.halo_color.w = opacity;
        moon.halo_color.w = opacity;
        break;
    case shine_opacity_bar:
        sun.overbright_color.w = opacity;
        moon.shine_color.w = opacity;
        break;
    default: return;
    }
    apply_edited_state();
}

}  // namespace zarel
