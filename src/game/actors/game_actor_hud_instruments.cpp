// What the HUD draws from the truck: the needles, the rolling odometer, the
// damage and job-time markers, the gear text, the lamps and the navigation
// map. The views are looked up once per drive into the view table.
#include <cmath>
#include <cstdio>

#include "game/actors/game_actor.h"
#include "game/actors/game_actor_hud.h"
#include "game/actors/hud_instruments.h"
#include "game/game_proc.h"
#include "game/job_manager.h"
#include "game/management/game_ctrl.h"
#include "game/management/game_state.h"
#include "game/screens/base_menu_hdl.h"
#include "game/screens/widgets/ui_gauge.h"
#include "game/screens/widgets/ui_map.h"
#include "game/world/job_data.h"
#include "gamesup/vehicle/core_interior.h"
#include "gamesup/vehicle/owned_vehicle.h"
#include "gamesup/vehicle/physics_vehicle.h"
#include "gamesup/vehicle/vehicle_accessories.h"
#include "system/log.h"
#include "ui/text_view.h"
#include "zlcore/math/quat.h"

namespace zarel {

namespace {

// update_instruments steps through odometer_digits drums in both the view table and
// drum_turns_shown, so the two counts must stay equal.
static_assert(game_actor_hud_u::odometer_drum_count == odometer_digits);

// The view ids of the table's entries; 0 leaves an entry empty.
constexpr uint32_t table_ids[game_actor_hud_u::view_table_size] = {
    1000, 1001, 1002, 1003, 1004, 1005, 200, 210, 220, 230, 240, 0, 235, 245, 254, 500, 501, 211, 910, 800, 801, 502};
// The values are positions in table_ids, not view ids: E_fuel is 10, and the id at position 10 is
// 240. Moving an id in the table means moving its enumerator too.
enum entry_t : uint32_t {
    // The first of a run of drums: drum i sits at E_odometer + i, so the drums must stay next to
    // each other and in order. They are not among the needed entries, so a script without one gets
    // no log line.
    E_odometer = 0,
    E_engine = 6,
    E_speed = 7,
    E_fuel = 10,
    E_low_fuel = 13,
    E_damage = 15,
    E_job_time = 16,
    E_steering = 18,
    E_compass = 19,
    E_direction = 20,
    E_warning = 21,
};
// The entries the instruments draw, and the panel's views: a script without
// one gets a line when it loads and the instrument is left out.
constexpr uint32_t needed_entries[] = {E_engine,   E_speed,    E_fuel,    E_low_fuel,  E_damage,
                                       E_job_time, E_steering, E_compass, E_direction, E_warning};
// These are looked up by id on use and have no place in the view table, which is why they are
// checked apart from the entries.
constexpr uint32_t needed_views[] = {700, 705, 710, 715, 402};

// Both markers move in height only; their x stays fixed here, and marker_height turns the ratio
// into the y.
constexpr float damage_marker_x = 54.0f;
constexpr float job_marker_x = 124.0f;
constexpr float tick_seconds = 0.3333f;

// Null if the truck, its transmission part or the names are absent. The pointer is borrowed from
// the transmission part, so it is used at once and not kept.
const transmission_names_u* gear_labels(const game_actor_u& actor)
{
    const physics_vehicle_u* truck = actor.truck.get();
    const vehicle_transmission_accessory_u* gears = truck ? truck->transmission_part() : nullptr;
    return gears ? gears->transmission_names.get() : nullptr;
}

// A pending start already counts as turning, so the needle follows the engine speed before
// engine_running is set. A pending stop changes nothing until engine_running falls.
bool engine_turning(const game_actor_u& actor)
{
    return actor.engine_running || (actor.engine_change_pending && actor.pending_engine_state);
}

}  // namespace

void game_actor_hud_u::collect_view_table()
{
    std::string missing;
    // Forgets what the previous drums displayed. Otherwise a fresh drum whose turn equals the
    // remembered one would be skipped in update_instruments and keep the script's own text.
    drum_turns_shown.fill(no_turn);
    found_views_.clear();
    for (uint32_t i = 0; i < view_table_size; ++i) {
        // Each entry is emptied before the id test, so no entry keeps a view from an earlier
        // script, even where the id is 0.
        view_table[i].reset();
        if (table_ids[i] != 0)
            view_table[i].assign(hud_view(table_ids[i]));
    }
    // Without a window there is no script to judge, so the missing views are not logged.
    if (!hud_window)
        return;
    for (uint32_t entry : needed_entries)
        if (!view_table[entry])
            missing += " " + std::to_string(table_ids[entry]);
    for (uint32_t id : needed_views)
        if (!hud_view(id))
            missing += " " + std::to_string(id);
    if (!missing.empty())
        log_error("[hud] The HUD script lacks the views%s; they are left out.", missing.c_str());
}

// Also null when the view exists but is no ui_gauge_u, so the needle setters below quietly do
// nothing for a view of another type.
ui_gauge_u* game_actor_hud_u::gauge(uint32_t entry) const
{
    return entry < view_table_size ? dynamic_cast<ui_gauge_u*>(view_table[entry].get()) : nullptr;
}

void game_actor_hud_u::gauge_value(uint32_t entry, float value)
{
    if (ui_gauge_u* needle = gauge(entry))
        needle->set_value(value);
}

void game_actor_hud_u::gauge_now(uint32_t entry, float value)
{
    if (ui_gauge_u* needle = gauge(entry))
        needle->set_value_now(value);
}

// A heading is circular but the needle's value is a plain number: 359 and 1 degrees are two
// degrees apart on the dial yet 358 apart as numbers. gauge_short_way compares the needle's
// present value with the new one, and its answer picks the setter.
void game_actor_hud_u::update_direction_gauge(uint32_t entry, float degrees)
{
    ui_gauge_u* needle = gauge(entry);
    if (!needle)
        return;
    if (gauge_short_way(needle->value, degrees))
        needle->set_value(degrees);
    else
        needle->set_value_now(degrees);
}

// View 150 needs the lights on and the low beam off. With the lights off both views are hidden,
// whatever low_beam says.
void game_actor_hud_u::set_views_140_150(bool lights_on, bool low_beam)
{
    set_view_visible(140, lights_on);
    set_view_visible(150, lights_on && !low_beam);
}

void game_actor_hud_u::show_views_401_402()
{
    set_view_visible(401, true);
    set_view_visible(402, true);
}

// Goes through gauge_now where update_instruments goes through gauge_value for the same three
// needles. A missing vehicle reads as an empty tank.
void game_actor_hud_u::refresh_gauges()
{
    if (!actor)
        return;
    const core_vehicle_u* vehicle = fuel_truck();
    gauge_now(E_engine, engine_turning(*actor) ? actor->get_engine_speed() : 0.0f);
    gauge_now(E_speed, actor->speed_kmh() * kmh_to_mph);
    gauge_now(E_fuel, vehicle ? vehicle->fuel_relative : 0.0f);
}

// The value is passed on unchanged. The player's frame hands in 1 - steering_value, so the
// reversal is already done by the caller.
void game_actor_hud_u::set_steering_gauge(float value) { gauge_value(E_steering, value); }

void game_actor_hud_u::set_map_mode(int32_t mode)
{
    static constexpr const char* fonts[] = {"normal_o", "bold_o", "normal_o"};
    static constexpr uint32_t zooms[] = {0, 0, 1};
    // A mode outside 0 to 2 falls back to 0, which also keeps the two array lookups below in
    // range. The mode is stored before the map is looked up, so the frame and update_map_position
    // follow it even if the script has no map. Mode 2, for example, shows the frame with the
    // normal font at zoom level 1.
    map_mode = mode >= 0 && mode < 3 ? mode : 0;
    set_view_visible(int32_t(map_frame_view), map_mode != 0);
    auto* map = dynamic_cast<ui_map_u*>(hud_view(map_view));
    if (!map)
        return;
    map->font_name.assign_cstr(fonts[map_mode]);
    map->invalidate();
    map->set_zoom_level(zooms[map_mode]);
}

void game_actor_hud_u::reset_map()
{
    // Counted even when the script has no map view.
    ++map_resets;
    if (auto* map = dynamic_cast<ui_map_u*>(hud_view(map_view)))
        map->invalidate();
}

void game_actor_hud_u::update_map_position()
{
    if (map_mode == 0 || !actor || !actor->truck)
        return;
    if (auto* map = dynamic_cast<ui_map_u*>(hud_view(map_view))) {
        const placement_t placement = actor->truck->get_placement();
        map->update_position(placement.position, placement.orientation);
    }
}

// Missing parts turn into zeros instead of ending the update: without a truck the gear and speed
// are 0, without a vehicle the fuel is 0. Only the compass and the direction needle at the end
// need the truck itself.
void game_actor_hud_u::update_instruments(float dt)
{
    if (!actor || !actor->is_live())
        return;
    game_actor_u& truck_actor = *actor;
    physics_vehicle_u* truck = truck_actor.truck.get();
    const core_vehicle_u* vehicle = fuel_truck();
    const game_ctrl_u* drive = running_drive();
    const game_state_u* state = drive ? drive->game_state.get() : nullptr;

    // A vehicle file with fewer labels than gears leaves the text as it was.
    const int32_t gear = truck ? truck->get_gear() : 0;
    if (gear != gear_shown) {
        // Remembered before the label is looked up, so a gear without a label is tried once per
        // change and not every frame.
        gear_shown = gear;
        if (const char* label = gear_label(gear_labels(truck_actor), gear)) {
            if (truck_actor.interior)
                truck_actor.interior->set_dashboard_text(label);
            set_view_text(250, label);
        }
    }
    // Limits the damage reading to about three times a second. The timer restarts from the full
    // interval instead of carrying the overshoot, so a long frame gives one tick and not several.
    tick_timer -= dt;
    const bool tick = tick_timer < 0.0f;
    if (tick)
        tick_timer = tick_seconds;

    gauge_value(E_engine, engine_turning(truck_actor) ? truck_actor.get_engine_speed() : 0.0f);
    gauge_value(E_speed, hud_mph(truck ? truck->speed : 0.0f));
    const float fuel = vehicle ? vehicle->fuel_relative : 0.0f;
    gauge_value(E_fuel, fuel);

    const game_proc_t* game = game_process();
    const job_data_u* job = game && game->job_manager ? game->job_manager->active_job.get() : nullptr;
    // The last argument tells a job with a limit of 0 apart from no job at all, since both pass 0
    // as the limit.
    const float ratio = job_time_ratio(state ? state->game_duration : 0, job ? job->time_limit : 0, job != nullptr);
    if (ui::view_u* marker = view_table[E_job_time].get())
        marker->move_to(job_marker_x, marker_height(ratio));

    if (vehicle) {
        // The whole and fractional parts are stored apart and joined in double. Near 1,000,000 a
        // float moves in steps of 0.0625, which would make the lowest drum jerk.
        const double miles = (double(vehicle->odometer) + double(vehicle->odometer_float_part)) * kmh_to_mph;
        char text[32];
        for (uint32_t i = 0; i < odometer_digits; ++i) {
            ui::view_u* drum = view_table[E_odometer + i].get();
            if (!drum)
                continue;
            // Only the lowest drum turns while the truck rolls; parked, none.
            const float turn = odometer_drum_value(miles, i);
            // The exact comparison is intended: a drum gets new text only when its turn differs
            // from the one last written.
            if (turn == drum_turns_shown[i])
                continue;
            drum_turns_shown[i] = turn;
            std::snprintf(text, sizeof text, "%f", double(turn));
            drum->set_text(text);
        }
    }
    if (ui::view_u* lamp = view_table[E_low_fuel].get())
        lamp->set_visible(low_fuel_lamp(truck_actor.ignition, fuel));

    if (tick) {
        const float damage = truck_actor.get_total_wear();
        // The marker and the warning are touched only when the wear has changed since the last
        // tick that drew it.
        if (damage != damage_shown) {
            damage_shown = damage;
            if (ui::view_u* marker = view_table[E_damage].get())
                marker->move_to(damage_marker_x, marker_height(damage));
            if (auto* warning = dynamic_cast<ui::text_u*>(view_table[E_warning].get())) {
                // Only the first component follows the damage; the other three are handed back as
                // the view holds them.
                warning->set_colour(damage_warning_opacity(damage), warning->colour[1], warning->colour[2],
                                    warning->colour[3]);
                warning->refresh(4);
            }
        }
    }
    if (!truck)
        return;
    const placement_t cab = truck->get_cabin_placement();
    update_direction_gauge(E_compass, wrap_degrees(quat_to_euler_degrees(cab.orientation).x));
    if (state) {
        // The truck looks along its local negative z axis, so that vector is turned by the cabin's
        // orientation. Only x and z go into the bearing, so height plays no part.
        const vec3_t forward = quat_rotate_vector(cab.orientation, vec3_t{0.0f, 0.0f, -1.0f});
        const vec3_t at = truck->get_placement().position;
        float bearing = 0.0f;
        // When no bearing can be given, the needle stays where it was.
        if (destination_bearing(forward.x, forward.z, state->target_pos.x - at.x, state->target_pos.z - at.z,
                                bearing))
            update_direction_gauge(E_direction, bearing);
    }
}

}  // namespace zarel
