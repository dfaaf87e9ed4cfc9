// The player actor's frame: the glass takes the weather, the base actor
// drives, then the game's impulses, the checks that end a job, the trailer's
// coupling and the truck's wear, each in the order a frame needs them.
#include <algorithm>
#include <cmath>

#include "game/actors/game_actor.h"
#include "game/actors/road_scene_light.h"
#include "game/game_proc.h"
#include "game/management/scene_packets.h"
#include "game/world/location.h"
#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/traffic/core_traffic.h"
#include "gamesup/world/road_defs.h"
#include "system/log.h"
#include "game/game_variables.h"
#include "game/weather.h"
#include "gamesup/camera/camera_manager.h"
#include "gamesup/camera/debug_camera.h"
#include "gamesup/hookup/particle_set.h"
#include "gamesup/vehicle/core_interior.h"
#include "gamesup/vehicle/owned_vehicle.h"
#include "gamesup/vehicle/vehicle_accessories.h"
#include "input/input_named_rows.h"
#include "input/input_triggers.h"
#include "zlcore/math/quat.h"

namespace zarel {

namespace {
constexpr float degrees_per_radian = 57.29578f;
// The cab's lamps of the motor brake and the parking brake.
constexpr uint32_t motor_brake_lamp = 8;
constexpr uint32_t parking_brake_lamp = 9;

// The drive's own keys, read every frame.
struct actor_impulses_t {
    input_impulse_ref_t beacon{"beacon"};
    input_impulse_ref_t activate{"activate"};
    input_impulse_ref_t attach{"attach"};
    input_impulse_ref_t motor_brake{"motorbrake"};
    input_impulse_ref_t parking_brake{"parkingbrake"};
    input_impulse_ref_t teleport{"teleport"};
};
// constinit has the references ready before any dynamic initialisation runs, so their use does not
// depend on the order of static objects.
constinit actor_impulses_t impulses;

// Armed once at the seconds, then counting down; true when it ran out,
// disarmed again. A pause in the condition keeps the time left.
bool count_down(bool& armed, float& timer, float seconds, float dt)
{
    if (!armed) {
        armed = true;
        timer = seconds;
    }
    // The arming call already takes off its own dt, so a frame longer than the seconds runs out at
    // once. After running out, the next call arms again, so a lasting condition reports once per
    // period.
    timer -= dt;
    if (timer > 0.0f)
        return false;
    armed = false;
    return true;
}

// The tilts about the truck's x and z axes in degrees, as Euler angles
// after the heading: a truck on its roof reads 180 about z.
void tilts(const quat_t& orientation, float& about_x, float& about_z)
{
    const vec3_t forward = quat_rotate_vector(orientation, {0.0f, 0.0f, -1.0f});
    const vec3_t right = quat_rotate_vector(orientation, {1.0f, 0.0f, 0.0f});
    const vec3_t up = quat_rotate_vector(orientation, {0.0f, 1.0f, 0.0f});
    // Rounding can push the component slightly past 1, where asin would return NaN.
    about_x = std::asin(std::clamp(forward.y, -1.0f, 1.0f)) * degrees_per_radian;
    // Using both axes gives the full range of 180 degrees either way. On its roof a truck has
    // right.y near 0 and up.y near -1, which gives 180; an asin of right.y alone would read 0, as
    // if upright.
    about_z = std::atan2(right.y, up.y) * degrees_per_radian;
}
}  // namespace

const char* game_actor_u::city_loop_name(uint32_t index)
{
    static constexpr const char* names[city_loop_count] = {"/sound/environment/city_loop_1.ogg",
                                                           "/sound/environment/city_loop_2.ogg",
                                                           "/sound/environment/city_loop_3.ogg"};
    // The index wraps around, so any number gives a valid name.
    return names[index % city_loop_count];
}

uint32_t game_actor_u::next_city_loop()
{
    // Scales the random number to the range by taking the high half of the 64-bit product. With
    // three loops, 2147483648 * 3 shifted right by 32 gives 1; the result stays below the count
    // without a division.
    return uint32_t((uint64_t(mt_random_t::next(random)) * city_loop_count) >> 32);
}

void game_actor_u::set_precipitation_from_weather()
{
    if (!weather)
        return;
    const float rain = weather->get_rain_intensity();
    const float snow = weather->get_snow_intensity();
    // One signed value carries both kinds: rain is positive, snow negative, and the stronger wins,
    // with rain on a tie. Rain 0.2 and snow 0.5 give -0.5. Anything weaker than 0.01 counts as
    // dry.
    float value = rain >= snow ? rain : -snow;
    if (std::fabs(value) < 0.01f)
        value = 0.0f;
    set_precipitation(value);
}

void game_actor_u::set_interior_lamp(uint32_t lamp, bool on)
{
    if (interior)
        interior->set_lamp(lamp, on);
}

// The one place that keeps the flag, the sound, the truck's brake, the HUD and the cab lamp in
// step. Code that changes engine_brake directly is caught in update by comparing it with
// motor_brake_shown_.
void game_actor_u::set_motor_brake(bool on)
{
    engine_brake = on;
    swap_motor_brake_sound(on);
    // The strength is picked at the moment of switching: 0.25 with a coupled trailer, 0.5 without
    // one, 0 when off.
    if (truck)
        truck->auxiliary_brake = on ? (trailer && trailer->is_attached() ? 0.25f : 0.5f) : 0.0f;
    if (hud)
        hud->set_view_130(on);
    set_interior_lamp(motor_brake_lamp, on);
    motor_brake_shown_ = on;
}

// The weather is set before the base step, and the impulses come after it. The checks follow the
// impulses, so they judge what the player just switched, and the road look is fetched last and
// shared by the light and the area flags.
void game_actor_u::update(float dt)
{
    shadow_age_ += dt;
    set_precipitation_from_weather();
    physics_vehicle_actor_u::update(dt);
    handle_impulses();
    // The base switches the motor brake off when the throttle is pressed.
    if (engine_brake != motor_brake_shown_)
        set_motor_brake(engine_brake);
    // The clamp matters because the ice check sets the truck's service brake to 2, above the
    // trailer's range of 0 to 1.
    if (trailer && truck)
        trailer->brake = std::clamp(truck->service_brake, 0.0f, 1.0f);
    if (hud) {
        if (control_mode == CONTROL_mouse)
            hud->set_steering_gauge(1.0f - steering_value);
        hud->update(dt);
    }
    run_no_fuel_check(dt);
    run_motor_brake_check();
    run_failure_checks(dt);
    run_trailer_checks(dt);
    run_truck_checks();
    const road_look_u* look = current_road_look();
    update_truck_scene_light(dt, look);
    // Off a road item the look is null and the flags become 0, which counts as having left the
    // city.
    update_area_flags(look ? look->area_flags : 0u);
}

void game_actor_u::run_no_fuel_check(float dt)
{
    const core_vehicle_u* vehicle = truck ? truck->owned_vehicle.get() : nullptr;
    if (!vehicle)
        return;
    // Written as a negation so that a NaN fuel level also counts as empty.
    const bool empty = !(vehicle->fuel_relative > 0.0f);
    // The order of the conditions matters: count_down runs only while the tank is empty and the
    // truck is slow, so driving faster pauses the time. The HUD is tested last, so the time runs
    // without one too.
    if (empty && speed_kmh() < no_fuel_max_kmh && count_down(no_fuel_armed, no_fuel_timer, no_fuel_seconds, dt) &&
        hud)
        hud->set_fail_reason(FAIL_no_fuel);
    // The engine coughs on while the player still gives it throttle.
    if (empty && engine_running && !(throttle_input > 0.0f)) {
        set_engine(false, true);
        ignition = false;
    }
}

void game_actor_u::run_motor_brake_check()
{
    // Runs after the impulses, so a motor brake switched on below the minimum speed goes off again
    // in the same frame.
    if (engine_brake && speed_kmh() < motor_brake_min_kmh)
        set_motor_brake(false);
}

void game_actor_u::run_failure_checks(float dt)
{
    if (!truck)
        return;
    // State 1 brakes the truck until it is slow, state 2 waits. Once in state 2 the speed is no
    // longer looked at. While braking, the early return also skips the overturn check.
    if (ice_state != 0) {
        if (ice_state == 1 && speed_kmh() > ice_stop_kmh) {
            truck->service_brake = 2.0f;
            return;
        }
        ice_state = 2;
        ice_timer += dt;
        if (ice_timer >= ice_wait_seconds) {
            ice_state = 0;
            // The distance is taken only when the wait ends. A truck still within range of the ice
            // position fails the job; one that got away drops through to the overturn check with
            // the state back at 0.
            if (vec3_t::length(truck->get_placement().position - ice_position) < ice_range) {
                if (hud)
                    hud->set_fail_reason(FAIL_ice_break);
                return;
            }
        }
    }
    float about_x = 0.0f;
    float about_z = 0.0f;
    tilts(truck->get_placement().orientation, about_x, about_z);
    // Either tilt is enough. An upright frame returns before count_down, so it pauses the overturn
    // time and does not reset it.
    if (!(std::fabs(about_x) > overturn_degrees || std::fabs(about_z) > overturn_degrees))
        return;
    const uint32_t mode = camera_mode();
    // An overturned truck is seen from camera mode 0 or 1 only; another mode is forced to 1 in
    // each such frame.
    if (mode != 0 && mode != 1)
        set_camera_mode(1);
    // The state is tested before count_down, so the overturn time stands still during an ice wait.
    if (ice_state == 0 && count_down(overturn_armed, overturn_timer, overturn_seconds, dt) && hud)
        hud->set_fail_reason(FAIL_overturn);
}

void game_actor_u::run_trailer_checks(float dt)
{
    if (!trailer)
        return;
    const bool coupled = trailer->is_attached();
    // An uncoupled trailer shows no lights; a coupled one copies the truck's mask every frame.
    trailer->part_light_mask = coupled && truck ? truck->part_light_mask : 0;
    trailer->update_effects(map, dt);
    if (coupled) {
        // is_train is what makes the cast valid, so it must be tested first.
        if (trailer->is_train && !static_cast<trailer_train_actor_u*>(trailer.get())->check_connected() && hud)
            hud->set_fail_reason(FAIL_slave_trailer_lost);
        if (!trailer->check_coupling()) {
            trailer->disconnect();
            if (truck) {
                // Takes back what the coupling put on the truck, so that it drives on without the
                // trailer's load or ghost state.
                truck->set_collision_ghost(false);
                truck->set_mass_distribution(0.0f, 0.0f);
            }
            set_fuel_rate(false);
            if (hud) {
                // If the player may uncouple, a lost trailer can be fetched again, so a message
                // and later the attach hint follow. Otherwise the loss ends the job.
                if (may_uncouple) {
                    trailer_lost_shown = true;
                    hud->show_message(-1, "@@ui_trailer_lost@@", message_seconds);
                } else {
                    hud->set_fail_reason(FAIL_cargo_lost);
                }
            }
        }
    }
    if (!trailer_lost_shown || !hud)
        return;
    // Asked afresh and not taken from coupled, because the trailer may have been disconnected a
    // few lines above. The hint can thus appear in the same frame as the loss.
    if (trailer->is_attached()) {
        hud->show_attach_hint(false);
        trailer_lost_shown = false;
    } else {
        hud->show_attach_hint(trailer->in_coupling_range());
    }
}

void game_actor_u::run_truck_checks()
{
    if (!truck || !hud)
        return;
    const core_vehicle_u* vehicle = truck->owned_vehicle.get();
    const vehicle_engine_accessory_u* motor = truck->engine_part();
    const vehicle_transmission_accessory_u* gears = truck->transmission_part();
    // The truck's overall wear has its own limit, while engine and transmission share another. A
    // missing part is passed over.
    if ((vehicle && zarel::get_wear(*vehicle) > totalled_wear) || (motor && motor->wear > totalled_part_wear) ||
        (gears && gears->wear > totalled_part_wear))
        hud->set_fail_reason(FAIL_totalled);
}

// Each press is taken as the first condition, so it is used up even when the rest refuses it and
// does not act later, when the conditions happen to fit.
void game_actor_u::handle_impulses()
{
    if (input_take_press(impulses.beacon)) {
        if (truck && game_truck()->has_beacons) {
            beacon = !beacon;
            apply_beacons();
        }
        else if (hud)
            hud->show_message(-1, "@@ui_no_beacons@@", message_seconds);
    }
    if (input_take_press(impulses.activate) && activation_pending) {
        // Cleared before the HUD is told, so an activation raised during that call would not be
        // wiped out.
        activation_pending = false;
        if (hud)
            hud->complete_activation();
    }
    // Coupling is tried at any speed, uncoupling only below attach_max_kmh. The map is reset after
    // either, even when the speed was too high and nothing changed.
    if (input_take_press(impulses.attach) && trailer && may_uncouple) {
        if (!trailer->is_attached())
            couple_trailer(true);
        else if (speed_kmh() < attach_max_kmh)
            uncouple_trailer();
        if (hud)
            hud->reset_map();
    }
    if (input_take_press(impulses.motor_brake) && engine_running)
        set_motor_brake(!engine_brake);
    if (input_take_press(impulses.parking_brake)) {
        parking_brake = !parking_brake;
        if (hud)
            hud->set_view_visible(120, parking_brake);
        set_interior_lamp(parking_brake_lamp, parking_brake);
        if (truck)
            truck->parking_brake = parking_brake ? 1.0f : 0.0f;
    }
    if (input_take_press(impulses.teleport) && developer_mode_on() &&
        camera_mode() == camera_manager_u::developer_mode && developer_camera && truck) {
        const placement_t to = developer_camera->get_placement();
        // Taken before the truck moves, since it is the distance the trailer must follow. With the
        // truck going from x 100 to 150, a trailer at 90 lands at 140. The trailer keeps its own
        // orientation, while the truck takes the camera's.
        const vec3_t offset = to.position - truck->get_placement().position;
        if (trailer) {
            placement_t moved = trailer->get_placement();
            moved.position = moved.position + offset;
            // A train is moved through its own move_to, not by setting the placement of the
            // trailer alone.
            if (trailer->is_train)
                static_cast<trailer_train_actor_u*>(trailer.get())->move_to(moved);
            else
                trailer->set_placement(moved);
        }
        truck->set_placement(to);
    }
}

void game_actor_u::apply_control_settings()
{
    physics_vehicle_actor_u::apply_control_settings();
    // Whether view 900 shows depends on the camera as well as the control mode.
    if (hud)
        hud->set_view_visible(900, control_mode == CONTROL_mouse && camera_mode() != camera_manager_u::interior_mode);
}

void game_actor_u::update_light_parts(float dt)
{
    physics_vehicle_actor_u::update_light_parts(dt);
    if (!hud)
        return;
    const float period = interior ? interior->blinker_delay : 0.5f;
    const bool hazard = left_signal && right_signal;
    // From the period on, the signals are in their dark phase. Without ignition a single signal
    // stays dark, but both together still flash as hazard lights. Without an interior the period
    // is 0.5 seconds.
    if (signal_phase_time >= period || (!ignition && !hazard)) {
        hud->set_view_100(false);
        hud->set_view_110(false);
        return;
    }
    hud->set_view_110(right_signal);
    hud->set_view_100(left_signal);
}

void set_traffic_area_distances(core_traffic_u& traffic, const location_u* location, bool city)
{
    // Set even without a location; the spawn distances below then keep their previous values.
    traffic.detail_far_sq = city ? city_detail_far_sq : open_road_detail_far_sq;
    if (!location)
        return;
    const float view = city ? location->min_spawn_distance_vehicle_city : location->min_spawn_distance_vehicle;
    const float actor = city ? location->min_spawn_actor_city_distance : location->min_spawn_actor_distance;
    // Stored squared, so a distance of 100 becomes 10000.
    traffic.spawn_min_view_sq = view * view;
    traffic.spawn_min_actor_sq = actor * actor;
}

const road_look_u* game_actor_u::current_road_look() const
{
    const kdop_item_u* item = truck ? truck->get_ground_item() : nullptr;
    // The ground item can be of another class, and the static cast below is valid only after this
    // test.
    if (!item || !unit_class_is_kind_of(item, &core_road_item_u::descriptor))
        return nullptr;
    return static_cast<const core_road_item_u*>(item)->look.get();
}

int32_t game_actor_u::road_scene_light(const road_look_u* look) { return road_light_rule_.extra_light_of(look); }

void game_actor_u::update_truck_scene_light(float dt, const road_look_u* look)
{
    pp_scene_light_u* light = truck ? game_truck()->scene_light.get() : nullptr;
    const global_packets_t* globals = global_packets();
    if (!light || !globals)
        return;
    // A running blend is carried to its end in game time before a new target is chosen, so a
    // change of road waits for it.
    if (light->blending) {
        pp_scene_light_u::update_blend(light, dt * game_time_factor());
        return;
    }
    // A faster truck gets a smaller rate: standing still gives 0.8, 50 km/h gives 0.5, and from 90
    // km/h on it stays at 0.1.
    const float rate = 1.0f - std::clamp(speed_kmh() / 100.0f, 0.2f, 0.9f);
    const int32_t extra = road_scene_light(look);
    const float ambient = map ? map->shadow_value_at(truck->get_placement().position) : 1.0f;
    blend_to_road_light(*light, *globals, extra, ambient, rate);
}

void game_actor_u::update_area_flags(uint32_t flags)
{
    in_special_area = (flags & special_area_flag) != 0;
    const bool city = (flags & city_flag) != 0;
    // Everything below happens only on crossing the city border. in_city is stored before the
    // early return, so each crossing is handled once even without a game process.
    if (city == in_city)
        return;
    in_city = city;
    if (core_traffic_u* traffic = map ? map->get_traffic() : nullptr)
        set_traffic_area_distances(*traffic, location.get(), city);
    auto* game = dynamic_cast<game_proc_t*>(process);
    if (!game)
        return;
    // The interior view passes 0.5 in place of 1.0; this is decided on entering the city and not
    // followed afterwards here.
    if (city)
        game->play_faded_sound(city_loop_name(next_city_loop()), in_interior_view() ? 0.5f : 1.0f);
    else
        game->fade_out_faded_sound();
}

}  // namespace zarel
