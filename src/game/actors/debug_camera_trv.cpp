/*
 * Adds a debug overlay to the base camera, showing either the camera locks or the details of a
 * traffic vehicle. When there is traffic, reset chooses the vehicle to follow and loads the
 * overlay. Each update then runs the base camera, handles the keys and rewrites the texts.
 * step_keys shows or hides the window and moves its panels between screen corners, with one timer
 * shared by both keys. fill_texts picks the view ids by overlay_mode and gets each string from
 * overlay_text. Without an overlay, the key handling and the texts are skipped.
 */
#include "game/actors/debug_camera_trv.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/item/traffic_light_timer.h"
#include "gamesup/traffic/core_traffic.h"
#include "gamesup/traffic/core_traffic_vehicle.h"
#include "input/input_triggers.h"
#include "system/cvar.h"
#include "ui/ui_view.h"
#include "ui/window_manager.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(debug_camera_trv_u, "debug_camera_trv")

namespace {

constexpr const char* overlay_window_name = "debug_camera_hud";
constexpr const char* overlay_layer = "debug";
constexpr uint32_t lit_alpha = 0xFF;
// A fifth of full alpha: inactive rows stay readable in place instead of disappearing.
constexpr uint32_t dim_alpha = 0x33;

uint32_t alpha(bool lit) { return lit ? lit_alpha : dim_alpha; }

// Reports the key's current state rather than the moment it went down, so step_keys needs its
// timer to avoid acting every frame. An unknown trigger name reads as not held.
bool trigger_held(const char* name)
{
    const input_trigger_t* trigger = input_find_trigger_by_name(name);
    return trigger && trigger->down;
}

// The base flies at "g_flyspeed", read the same way.
double fly_speed()
{
    const cvar_t* variable = find_cvar("g_flyspeed");
    const char* text = variable ? cvar_value_string(variable) : nullptr;
    // A missing variable or value gives 100, while text that isn't a number gives 0.
    return text ? std::strtod(text, nullptr) : 100.0;
}

// A chain link as the page prints it: none (all ones) reads -1.
int32_t chain_link(uint32_t slot) { return int32_t(int8_t(uint8_t(slot & 0xFF))); }

template <typename... A>
std::string format(const char* pattern, A... values)
{
    // snprintf cuts text at 95 characters and still terminates it. The patterns aren't checked
    // against the arguments, so their types must match.
    char text[96];
    std::snprintf(text, sizeof text, pattern, values...);
    return text;
}

}  // namespace

debug_camera_trv_u::debug_camera_trv_u() = default;
debug_camera_trv_u::~debug_camera_trv_u() = default;

void debug_camera_trv_u::destroy_attributes()
{
    // The window is hidden while the overlay reference still exists. The class's own attributes
    // then go before those of the base.
    if (overlay)
        ui::hide_window(overlay.get());
    overlay.reset();
    destroy_unit_table(&descriptor, this);
    debug_camera_u::destroy_attributes();
}

unit_base_t* debug_camera_trv_u::clone() const { return clone_unit_of_class(&descriptor, this); }

const char* debug_camera_trv_u::state_name(int32_t state)
{
    static const char* const names[] = {"actor_vehicle", "crash", "lights", "avatar", "yield", "stopper",
                                        "debug_force_stop"};
    // States count from 1, so state 2 reads "crash"; 0 and anything out of range read "none".
    return state >= 1 && state <= 7 ? names[state - 1] : "none";
}

void debug_camera_trv_u::layout_offset(uint32_t layout, bool vertical, float room_x, float room_y, float& dx,
                                       float& dy)
{
    // 1 top left, 0 bottom left, 3 top right, 2 bottom right.
    dx = layout == 2 || layout == 3 ? room_x : 0.0f;
    // The y axis points up, so moving to the bottom is negative. Panels that don't move vertically
    // keep their height, and for them layouts 0 and 1 give the same place, as do 2 and 3.
    dy = vertical && (layout == 0 || layout == 2) ? -room_y : 0.0f;
}

void debug_camera_trv_u::reset()
{
    debug_camera_u::reset();
    core_traffic_u* traffic = controller ? controller->get_traffic() : nullptr;
    if (traffic) {
        // Follows the vehicle in the last slot, or none when there are no slots.
        followed_vehicle = traffic->slot_count > 0 ? &traffic->get_vehicle(traffic->slot_count - 1) : nullptr;
        load_overlay();
    }
    // A step of zero time fills the texts at once without advancing the key timer.
    update(0.0f);
}

void debug_camera_trv_u::load_overlay()
{
    if (overlay)
        ui::hide_window(overlay.get());
    // The old window is hidden and released before the script is loaded again, so repeated resets
    // don't leave two overlays on screen.
    overlay.reset();
    overlay.move_assign(load_ui_script(overlay_window_name, overlay_layer, 0, overlay_script));
    if (!overlay)
        return;
    // The script lays the panels out in the top-left corner.
    move_panels(1, start_layout);
    overlay_layout = start_layout;
    // A window that loads visible is hidden, so the overlay starts out of sight. Starting the
    // timer keeps a "del" key that is already held from bringing it straight back.
    if (ui::window_shown(overlay.get())) {
        ui::hide_window(overlay.get());
        overlay_timer = key_repeat_seconds;
    }
    fill_texts();
}

void debug_camera_trv_u::update(float dt)
{
    debug_camera_u::update(dt);
    step_keys(dt);
    // Written last, so the texts show the values left by the base camera's step.
    fill_texts();
}

void debug_camera_trv_u::step_keys(float dt)
{
    // Frame times summed in floats miss 0.4 s by a rounding: a key held
    // through 40 frames of 0.01 s must repeat at the 40th, not the 41st.
    constexpr float rounding = 1e-5f;
    // The timer runs down even without an overlay and stops at zero.
    overlay_timer = std::max(0.0f, overlay_timer - dt);
    if (overlay_timer < rounding)
        overlay_timer = 0.0f;
    if (!overlay)
        return;
    // A held key acts again each time the timer runs out. Letting go doesn't clear the timer, so a
    // second press within the interval is ignored. Because the timer is shared, "ins" held in the
    // same frame as an accepted "del" has to wait too.
    if (overlay_timer <= 0.0f && trigger_held("del")) {
        if (ui::window_shown(overlay.get()))
            ui::hide_window(overlay.get());
        else
            ui::show_window(overlay.get());
        overlay_timer = key_repeat_seconds;
    }
    if (overlay_timer <= 0.0f && trigger_held("ins")) {
        const uint32_t next = (overlay_layout + 1) % layout_count;
        // Needs the old layout as its starting point, so overlay_layout is changed only
        // afterwards.
        move_panels(overlay_layout, next);
        overlay_layout = next;
        overlay_timer = key_repeat_seconds;
    }
}

// Moves panels by the difference between two layouts, so from must be the layout they are in now.
// For a 200 x 100 panel on a 1280 x 720 reference screen, the free room is 1080 x 620: going from
// layout 1 to 2 moves it by (1080, -620), and from 2 to 3 by (0, 620).
void debug_camera_trv_u::move_panels(uint32_t from, uint32_t to)
{
    const ui::ui_globals_t& screen = ui::ui_globals();
    const auto move = [&](uint32_t id, bool vertical) {
        // A panel the script doesn't define is skipped.
        ui::view_u* panel = overlay->find_view_by_id(id, false);
        if (!panel)
            return;
        // Only the panel's size is used, so the room comes out the same wherever the panel stands.
        const ui::ui_rect_t r = panel->coords();
        const float room_x = float(screen.reference_width) - (r.right - r.left);
        const float room_y = float(screen.reference_height) - (r.top - r.bottom);
        float from_x, from_y, to_x, to_y;
        layout_offset(from, vertical, room_x, room_y, from_x, from_y);
        layout_offset(to, vertical, room_x, room_y, to_x, to_y);
        panel->move_by(to_x - from_x, to_y - from_y, 3);
    };
    move(corner_panel, true);
    for (uint32_t id : across_panels)
        move(id, false);
}

void debug_camera_trv_u::fill_texts()
{
    if (!overlay || !overlay->is_live())
        return;
    // View 203 is in both lists, so the followed vehicle's speed is kept up to date in either
    // mode.
    static const uint32_t camera_views[] = {200, 201, 202, 203};
    static const uint32_t traffic_views[] = {203, 301, 302, 303, 304, 305, 306, 307, 308, 309, 310,
                                             311, 312, 313, 314, 315, 316, 317, 350, 351, 352};
    const auto write = [&](uint32_t id) {
        if (ui::view_u* view = overlay->find_view_by_id(id, false))
            view->set_text(overlay_text(id).c_str());
    };
    if (overlay_mode == 0)
        std::for_each(std::begin(camera_views), std::end(camera_views), write);
    else
        std::for_each(std::begin(traffic_views), std::end(traffic_views), write);
}

std::string debug_camera_trv_u::overlay_text(uint32_t id) const
{
    // Answered before the split by mode because both modes show it. The empty string clears the
    // text when no vehicle is followed.
    if (id == 203)
        return followed_vehicle
                   ? format("<color value=ff00ffff>%.2f/%.2f", double(followed_vehicle->speed), fly_speed())
                   : std::string();
    if (overlay_mode == 0) {
        switch (id) {
        case 200: return format("<color value=%02X00ffff>pos lock", alpha(position_lock));
        case 201: return format("<color value=%02X00ffff>rot lock", alpha(rotation_lock));
        case 202: return format("<color value=%02X00ffff>orbit", alpha(orbit));
        default: return {};
        }
    }
    static const char* const edit_modes[] = {"select", "create", "remove"};
    const core_traffic_u* traffic = controller ? controller->get_traffic() : nullptr;
    // The rows below describe the selected vehicle, which may differ from the followed one behind
    // view 203. With none selected they show placeholders such as -1, 0.00 or N/A.
    const core_traffic_vehicle_t* v = selected_vehicle;
    // The obstacle rows only while the vehicle has one, the light rows only
    // while it waits for a phase.
    const bool obstacle = v && v->state != 0;
    // An index of -1 means no phase is awaited; 0 is a real phase and lights the rows.
    const bool light = v && v->traffic_light_index != -1;
    switch (id) {
    // The limit keeps the index inside the array, so any mode above 2 reads "remove".
    case 351: return format("<color value=FFffffff>mode: %s", edit_modes[std::min<uint32_t>(traffic_edit_mode, 2)]);
    case 350: return format("<color value=FFffffff>spawn: %s", traffic && traffic->enabled ? "auto" : "manual");
    case 352: return "<color value=FFffffff>lights: auto";
    case 314: return format("<color value=FF00ffff>ID: %d", v ? int32_t(v->slot_index) : -1);
    case 301: return format("<color value=FF00ffff>speed: %.2f", v ? double(v->speed) : 0.0);
    case 308: return format("<color value=ffffffff>targ spd: %.2f", v ? double(v->target_speed) : 0.0);
    case 313: return format("<color value=ffffffff>base spd: %.2f", v ? double(v->cruise_speed) : 0.0);
    case 302:
        if (!v)
            return "<color value=FF00ffff>state: N/A";
        // Any mode other than driving or crashed is shown as "revive".
        return format("<color value=FF00ffff>state: %s",
                      v->mode == core_traffic_vehicle_t::mode_driving   ? "cruise"
                      : v->mode == core_traffic_vehicle_t::mode_crashed ? "crash"
                                                                        : "revive");
    case 303: return format("<color value=FF00ffff>curve pos: %.2f", v ? double(v->t) : 0.0);
    case 315: return format("<color value=FF00ffff>curve id: %d", v ? v->lane : 0);
    case 316: return format("<color value=FF00ffff>prev: %d", chain_link(v ? v->ahead : core_traffic_vehicle_t::none));
    case 317: return format("<color value=FF00ffff>next: %d", chain_link(v ? v->behind : core_traffic_vehicle_t::none));
    // The obstacle rows are always written: without an obstacle they turn dim and their values
    // fall back to "none" or 0.00, so no old reading stays on screen.
    case 304: return format("<color value=%02xffffff>closest object:", alpha(obstacle));
    case 309: return format("<color value=%02xffffff>type: %s", alpha(obstacle), obstacle ? state_name(v->state) : "none");
    case 305: return format("<color value=%02xffffff>speed: %.2f", alpha(obstacle), obstacle ? double(v->obstacle_speed) : 0.0);
    // Distances are held squared and the root is taken only for display: 25 prints as 5.00.
    case 306:
        return format("<color value=%02xffffff>dist: %.2f", alpha(obstacle),
                      obstacle ? std::sqrt(double(v->obstacle_dist_sq)) : 0.0);
    case 307:
        return format("<color value=%02xffffff>safe dist: %.2f", alpha(obstacle),
                      obstacle ? std::sqrt(double(v->obstacle_size_sq)) : 0.0);
    case 310: return format("<color value=%02xffffff>traffic lights:", alpha(light));
    case 311: {
        // The timer can be null even while a phase is awaited, and the actual phase then reads 0.
        const traffic_light_timer_u* timer = light ? v->traffic_light.get() : nullptr;
        return format("<color value=%02xffffff>actual: %d", alpha(light), timer ? int32_t(timer->phase) : 0);
    }
    case 312: return format("<color value=%02xffffff>needed: %d", alpha(light), light ? v->traffic_light_index : 0);
    default: return {};
    }
}

}  // namespace zarel
