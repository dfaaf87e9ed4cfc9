// The actor's equipment: the truck's light parts and turn signals, the cab
// lamps, the exhaust flag, the wipers and windscreen, the camera keys and
// cameras, the check for a crossing entered on red and the interior's
// placement.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "gamesup/camera/camera_manager.h"
#include "gamesup/camera/mirror_camera.h"
#include "gamesup/camera/vehicle_interior_camera.h"
#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/item/core_prefab_item.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/management/item/traffic_light_timer.h"
#include "gamesup/physics/physics_actor.h"
#include "gamesup/physics/physics_scene.h"
#include "gamesup/vehicle/core_interior.h"
#include "gamesup/vehicle/owned_vehicle.h"
#include "gamesup/vehicle/physics_vehicle.h"
#include "gamesup/vehicle/physics_vehicle_actor.h"
#include "gamesup/vehicle/sound_group_data.h"
#include "gamesup/vehicle/vehicle_accessories.h"
#include "gamesup/vehicle/vehicle_data.h"
#include "input/input_named_rows.h"
#include "input/input_triggers.h"
#include "model/model_object.h"
#include "render/texture_object.h"
#include "system/cvar.h"
#include "system/log.h"
#include "system/memory_manager.h"
#include "system/memory_server.h"
#include "zlcore/math/quat.h"

namespace zarel {

namespace {

// Mask bits of the truck's part lights.
constexpr uint32_t light_dipped = 1;
constexpr uint32_t light_brake = 2;
constexpr uint32_t light_left = 4;
constexpr uint32_t light_right = 8;
constexpr uint32_t light_reverse = 16;
constexpr uint32_t light_main = 128;

// The truck's levers and switches.
constexpr uint32_t lever_signal = 0;
constexpr uint32_t lever_lights = 1;
constexpr uint32_t lever_main_beam = 2;
constexpr uint32_t lever_wipers = 4;
constexpr uint32_t lever_hazard = 5;
constexpr uint32_t lever_ignition = 6;
constexpr uint32_t lever_beacon = 7;

// Interior lamps.
constexpr uint32_t lamp_left = 0;
constexpr uint32_t lamp_right = 1;
constexpr uint32_t lamp_water = 2;
constexpr uint32_t lamp_lights = 3;
constexpr uint32_t lamp_main_beam = 4;
constexpr uint32_t lamp_air = 5;
constexpr uint32_t lamp_battery = 6;
constexpr uint32_t lamp_fuel = 7;
constexpr uint32_t lamp_hazard = 13;

constexpr uint32_t interior_mode = 2;
constexpr const char* truck_light_mask_path = "/material/custom/trucklight_mask.tobj";
constexpr float signal_centre = 0.01f;
constexpr float brake_applied = 0.1f;

// Ground collision groups of road surfaces.
constexpr int32_t road_group_first = 14;
// The range is inclusive, so only groups 14 and 15 count as road in check_traffic_lights.
constexpr int32_t road_group_last = 15;

float switch_value(bool on) { return on ? 1.0f : 0.0f; }

// The camera keys, read every frame.
constinit input_impulse_ref_t camera_cycle_impulse{"cam_cycle"};
constinit input_impulse_ref_t camera_debug_impulse{"camera_debug"};
constinit input_impulse_ref_t camera_impulses[actor_camera_list_size] = {
    input_impulse_ref_t{"camera1"}, input_impulse_ref_t{"camera2"}, input_impulse_ref_t{"camera3"},
    input_impulse_ref_t{"camera4"}, input_impulse_ref_t{"camera5"}, input_impulse_ref_t{"camera6"}};

bool developer_mode()
{
    const cvar_t* developer = find_cvar("g_developer");
    // A missing variable counts as off. Only the first character is compared, so any value that
    // begins with 1 turns the mode on.
    return developer && cvar_value_string(developer)[0] == '1';
}

// Which node of the crossing the previous road ends at; -1 when none.
int32_t approach_node(const kdop_item_u& crossing, const kdop_item_u& road, uint32_t count)
{
    // A road with fewer than two nodes leaves the rest of the array null.
    const node_item_u* ends[2] = {road.get_node_count() > 0 ? road.get_node(0) : nullptr,
                                  road.get_node_count() > 1 ? road.get_node(1) : nullptr};
    for (uint32_t i = 0; i < count; ++i) {
        const node_item_u* node = crossing.get_node(i);
        // The null test on the node matters, since an empty slot of the crossing would otherwise
        // match a missing end of the road. The lowest matching index wins.
        if (node && (node == ends[0] || node == ends[1]))
            return int32_t(i);
    }
    return -1;
}

}  // namespace

// The order is shared: entry i belongs to camera key i in handle_camera_keys and to link i in
// setup_cameras, and the cycle key steps through it. Reordering one of them means reordering all
// three.
const std::array<uint32_t, actor_camera_list_size> physics_vehicle_actor_u::camera_list{1, 2, 9, 5, 3, 8};

uint32_t physics_vehicle_actor_u::camera_mode() const
{
    // Without a camera manager the result is no_mode, so callers need no null test of their own.
    return cameras ? cameras->current_mode : camera_manager_u::no_mode;
}

bool physics_vehicle_actor_u::in_interior_view() const { return camera_mode() == interior_mode; }

// Applies the switches to the truck's lights, then runs the blinker cycle. The head, brake and
// reverse lights work without an interior, while the signals need one for their period.
void physics_vehicle_actor_u::update_light_parts(float dt)
{
    if (!truck)
        return;
    physics_vehicle_u& t = *truck.get();
    const core_vehicle_data_u* definition = t.vehicle_definition.get();
    // Without a definition the part tokens stay default ones, and the light bits are still set and
    // cleared.
    const token_t head = definition ? definition->head_light_part : token_t{};
    const token_t brake = definition ? definition->brake_light_part : token_t{};
    const token_t reverse = definition ? definition->reverse_light_part : token_t{};
    const token_t left = definition ? definition->left_blinker_part : token_t{};
    const token_t right = definition ? definition->right_blinker_part : token_t{};

    if (!lights_on) {
        t.clear_part_light(light_dipped | light_main, head);
    } else if (dipped_beam) {
        if (ignition) {
            t.set_part_light(light_dipped, head);
            // The main beam bit is cleared with an empty token here, because the head part has
            // just been set for the dipped beam on the line above.
            t.clear_part_light(light_main, token_t{});
        } else {
            t.clear_part_light(light_dipped | light_main, head);
        }
    } else if (ignition) {
        t.set_part_light(light_dipped | light_main, head);
    } else {
        t.clear_part_light(light_dipped | light_main, head);
    }
    // These two levers follow the switches and not the lamps: with the ignition off the lights are
    // cleared, yet the lever still shows them switched on.
    t.lever_targets[lever_lights] = switch_value(lights_on);
    t.lever_targets[lever_main_beam] = switch_value(lights_on && !dipped_beam);

    if (t.service_brake > brake_applied)
        t.set_part_light(light_brake, brake);
    else
        t.clear_part_light(light_brake, brake);
    if (t.gear < 0)
        t.set_part_light(light_reverse, reverse);
    else
        t.clear_part_light(light_reverse, reverse);

    // A single signal cancels itself once the wheel is back within 0.01 of the centre, but only if
    // the turn armed it further down. Hazard lights have both signals on and so are never
    // cancelled here.
    if (signal_cancel_armed && std::fabs(t.steering) <= signal_centre && left_signal != right_signal) {
        signal_phase_time = 0.0f;
        left_signal = false;
        right_signal = false;
        if (interior)
            t.lever_targets[lever_signal] = 0.5f;
        signal_cancel_armed = false;
    }

    // The signals' period is the interior's.
    core_interior_u* cab = interior.get();
    // No interior means no blinker period, so nothing below can run. The lights handled above are
    // already up to date.
    if (!cab)
        return;
    // One cycle lasts two periods, lit in the first and dark in the second. With a period of 0.4 s
    // the signals are lit up to 0.4 s and dark up to 0.8 s, and a phase of 0.85 s wraps to 0.05 s,
    // which keeps the remainder.
    const float period = cab->blinker_delay;
    signal_phase_time += dt;
    if (signal_phase_time > 2.0f * period)
        signal_phase_time -= 2.0f * period;
    const bool interior_view = in_interior_view();
    sound_group_data_u* set = sound_set.get();
    // The dark half calls this every frame, so the sound depends on the result of clear_part_light
    // and is not simply played on each call.
    auto clear_signal = [&](uint32_t bit, token_t part) {
        if (t.clear_part_light(bit, part) && set)
            play_event_sound(set->blinker_off.get());
    };
    if (signal_phase_time >= period) {
        clear_signal(light_left, left);
        clear_signal(light_right, right);
        if (interior_view) {
            cab->set_lamp(lamp_left, false);
            cab->set_lamp(lamp_right, false);
            cab->set_lamp(lamp_hazard, false);
        }
        return;
    }
    // There is no separate hazard switch here; both signals on at once is what counts as hazard.
    const bool hazard = left_signal && right_signal;
    const struct {
        bool on;
        uint32_t bit;
        token_t part;
        // True once the wheel is turned past the threshold towards the signalled side. Positive
        // steering is to the left, so the right side compares against the negative threshold.
        bool passed;
    } sides[2] = {{left_signal, light_left, left, t.steering > signal_arming_threshold},
                  {right_signal, light_right, right, t.steering < -signal_arming_threshold}};
    for (const auto& side : sides) {
        if (!side.on) {
            clear_signal(side.bit, side.part);
            continue;
        }
        // A single signal needs the ignition, while the hazard lights also work without it. As in
        // the dark half, the result of the light call decides whether the sound plays.
        if ((ignition || hazard) && t.set_part_light(side.bit, side.part) && set)
            play_event_sound(set->blinker_on.get());
        // Arms the cancelling done at the top of this method. The flag outlives the frame, so the
        // signal goes out when the wheel later returns to the centre.
        if (!hazard && side.passed)
            signal_cancel_armed = true;
    }
    if (interior_view) {
        const bool shown = ignition || hazard;
        if (cab->has_hazard_lamp)
            cab->set_lamp(lamp_hazard, shown && hazard);
        cab->set_lamp(lamp_left, shown && left_signal);
        cab->set_lamp(lamp_right, shown && right_signal);
    }
    t.lever_targets[lever_hazard] = switch_value(hazard);
    t.lever_targets[lever_ignition] = switch_value(ignition);
    t.lever_targets[lever_beacon] = switch_value(beacon);
}

void physics_vehicle_actor_u::update_lights()
{
    core_interior_u* cab = interior.get();
    // With the ignition off the two lamps go dark and the method ends, leaving the display mode,
    // the day or night setting and the light mask as they were.
    if (!ignition) {
        if (cab) {
            cab->set_lamp(lamp_lights, false);
            cab->set_lamp(lamp_main_beam, false);
        }
        return;
    }
    if (cab) {
        cab->set_display_mode(cab->display_mode);
        cab->set_day_night(lights_on);
        cab->set_lamp(lamp_lights, lights_on);
        cab->set_lamp(lamp_main_beam, lights_on && !dipped_beam);
    }
    // Outside the test for the interior, because the mask belongs to the truck's head lights and
    // is needed in every view.
    update_light_mask();
}

void physics_vehicle_actor_u::update_light_mask()
{
    memory_manager_t* manager = current_memory_manager();
    c_item_t* mask = manager ? manager->find_item(truck_light_mask_path) : nullptr;
    const core_vehicle_u* owned = truck ? truck->owned_vehicle.get() : nullptr;
    if (!mask || !owned)
        return;
    for (uint32_t i = 0; i < owned->accessories.count(); ++i) {
        const vehicle_accessory_u* accessory = owned->accessories.at(i);
        // The kind is checked against the descriptor first, since the cast below does no check of
        // its own.
        if (!accessory || !unit_is_kind_of(accessory, &vehicle_head_lights_accessory_u::descriptor))
            continue;
        const auto* lights = static_cast<const vehicle_head_lights_accessory_u*>(accessory);
        // The high beam mask needs the lights on and the beam not dipped. With the lights off the
        // low beam mask is chosen.
        const resource_unit_u* beam = lights_on && !dipped_beam ? lights->hi_beam_mask.get() : lights->low_beam_mask.get();
        // The images are swapped inside the mask texture found above, so whatever uses that item
        // gets the new beam. An accessory without the wanted mask leaves the present images in
        // place.
        if (beam && beam->get_item())
            r_texobj_u::replace_images(mask, beam->get_item());
        // Only the first head lights accessory counts, even when its mask could not be used.
        return;
    }
}

void physics_vehicle_actor_u::update_warning_lamps()
{
    core_interior_u* cab = interior.get();
    if (!cab || !in_interior_view())
        return;
    // While an engine start is pending all seven lamps are lit, whatever the readings say. The
    // readings take over again once the change is no longer pending.
    if (engine_change_pending && pending_engine_state) {
        for (uint32_t lamp : {lamp_water, lamp_air, lamp_battery, lamp_fuel, lamp_left, lamp_right, lamp_hazard})
            cab->set_lamp(lamp, true);
        return;
    }
    const physics_vehicle_u* t = truck.get();
    const core_vehicle_u* owned = t ? t->owned_vehicle.get() : nullptr;
    // Includes the test of the truck pointer, so the conditions below can read through it: each
    // one stops at a false value before touching the truck.
    const bool on = ignition && t;
    cab->set_lamp(lamp_water, on && t->needles[physics_vehicle_u::needle_water_temp] > 105.0f);
    cab->set_lamp(lamp_air, on && t->spring_brakes_applied());
    cab->set_lamp(lamp_battery, on && t->needles[physics_vehicle_u::needle_battery] < 0.15f);
    // Lit below a tenth of the tank. Without an owned vehicle there is no fuel level and the lamp
    // stays dark.
    cab->set_lamp(lamp_fuel, on && owned && owned->fuel_relative < 0.1f);
}

void physics_vehicle_actor_u::update_exhaust_flag()
{
    if (!truck)
        return;
    // Smoke needs all three: a smoothed engine speed below 1400, the throttle above 0.1 and a gear
    // that is not reverse. The smoothed speed lags behind the real one, so the smoke lasts a
    // little into an acceleration.
    const bool smoke = smoothed_engine_rpm < 1400.0f && truck->throttle > 0.1f && truck->gear >= 0;
    if (smoke)
        truck->effect_flags |= 1u;
    else
        truck->effect_flags &= ~1u;
}

void physics_vehicle_actor_u::update_interior(float dt)
{
    core_interior_u* cab = interior.get();
    if (!cab)
        return;
    // Gauges are fed only when they can be seen. The glasses and the interior itself advance in
    // every view, so their state is current when the view changes to the cab.
    if (in_interior_view())
        update_gauges();
    // The interior has no animated model to pause the glasses; they step.
    update_glass(dt);
    cab->update(dt);
}

void physics_vehicle_actor_u::update_gauges()
{
    core_interior_u* cab = interior.get();
    if (!cab)
        return;
    if (const physics_vehicle_u* t = truck.get()) {
        gauge_readings_t readings;
        // The copies below run over the truck's whole arrays and do not check the target, so a
        // differing size has to stop the build here.
        static_assert(std::tuple_size_v<decltype(readings.needles)> == physics_vehicle_u::needle_count);
        static_assert(std::tuple_size_v<decltype(readings.levers)> == physics_vehicle_u::lever_count);
        readings.steering_wheel = t->steering_wheel;
        std::copy(t->needles.begin(), t->needles.end(), readings.needles.begin());
        std::copy(t->levers.begin(), t->levers.end(), readings.levers.begin());
        readings.speed_kmh = speed_kmh();
        readings.game_minutes = t->controller ? t->controller->get_game_time_minutes() : 0;
        readings.miles = cab->miles;
        readings.mile_factor = speedometer_mile_factor;
        const std::array<float, 21> values = gauge_values(readings);
        // The values are indexed by gauge number, so the feed order decides only the sequence of
        // the calls and not which value a gauge gets.
        for (uint32_t gauge : gauge_feed_order)
            cab->set_gauge(gauge, values[gauge]);
    }
    // Loop 1 follows the ignition: an idle gadget starts it when the ignition is on, and one that
    // is not idle is halted when the ignition goes off.
    if (cab->is_gadget_idle()) {
        if (ignition)
            cab->set_loop(1, true);
    } else if (!ignition) {
        cab->halt_loop(1);
    }
}

void physics_vehicle_actor_u::update_glass(float dt)
{
    core_interior_u* cab = interior.get();
    if (!cab)
        return;
    const bool covered = truck && truck->controller && truck->controller->is_in_no_weather_area(get_position());
    // Stored on the actor as well as passed to each glass below, so both always agree for the
    // frame.
    glass_covered = covered;
    // The airflow: forward speed only in a forward gear, the drift from the
    // chassis's sideways velocity in its own frame.
    const float speed = truck && truck->get_gear() > 0 ? speed_kmh() : 0.0f;
    float sideways = 0.0f;
    // The body's velocity is in world space. The inverse rotation brings it into the chassis
    // frame, where x is the sideways part, after the scene's scale has been applied.
    if (truck && truck->chassis_body && truck->scene)
        sideways = quat_rotate_vector_inverse(truck->chassis_body->rotation(),
                                              truck->chassis_body->linear_velocity() * truck->scene->scale)
                       .x;
    for (uint32_t i = 0; i < cab->glasses.count(); ++i) {
        core_interior_glass_u* glass = cab->glasses.at(i);
        if (!glass)
            continue;
        glass->covered = covered;
        glass->set_wind(speed, sideways, dt);
        glass->update(dt);
    }
    // Switched off wipers keep moving until they are back at the rest angle. The exact comparison
    // works because update_wipers assigns that very limit when it parks the wiper.
    if ((wipers_on && ignition) || wiper_angle != cab->wiper_angle_limits[0])
        update_wipers(dt);
}

void physics_vehicle_actor_u::update_wipers(float dt)
{
    core_interior_u* cab = interior.get();
    if (!cab)
        return;
    // The first limit is the rest angle and may be the larger or the smaller of the two, which is
    // why the turning points below use hi and lo.
    const float a = cab->wiper_angle_limits[0];
    const float b = cab->wiper_angle_limits[1];
    const float sweep = cab->wiper_sweep_time;
    // Without a sweep (no wiper animation, or both limits equal) the wiper
    // rests: a step would divide by nothing and reverse every frame.
    if (!(sweep > 0.0f) || !std::isfinite(sweep) || a == b) {
        wiper_angle = a;
        return;
    }
    const float hi = std::max(a, b);
    const float lo = std::min(a, b);
    const bool stopping = !wipers_on || !ignition;
    // The sweep time covers the way there and back. With limits 0 and 90 and a sweep of 1.5 s the
    // wiper moves 180 / 1.5 = 120 degrees per second, 0.75 s each way.
    wiper_angle += (hi - lo) * 2.0f / sweep * wiper_direction * dt;
    sound_group_data_u* set = sound_set.get();
    if (wiper_angle > hi) {
        wiper_direction = -wiper_direction;
        // The overshoot is mirrored back instead of cut off, so the timing does not depend on the
        // frame length: 92 with a limit of 90 becomes 88.
        wiper_angle = 2.0f * hi - wiper_angle;
        // Here the rest angle is the upper limit. A stopping wiper is set exactly on it, which
        // ends the updates from update_glass.
        if (b < a && stopping)
            wiper_angle = a;
        if (set)
            play_event_sound(set->wipers_down.get());
    } else if (wiper_angle <= lo) {
        wiper_direction = -wiper_direction;
        wiper_angle = 2.0f * lo - wiper_angle;
        // The same parking for a rest angle at the lower limit. Reaching the far limit does not
        // park the wiper; it has to travel back first.
        if (b > a && stopping)
            wiper_angle = a;
        if (set)
            play_event_sound(set->wipers_up.get());
    }
    // The angle is kept in degrees and the glass takes radians, hence the factor of pi / 180.
    for (uint32_t i = 0; i < cab->glasses.count(); ++i)
        if (core_interior_glass_u* glass = cab->glasses.at(i))
            glass->wipe(wiper_angle * 0.017453293f);
}

// Brings the exterior wiper animation and the wiper lever in line with wipers_on. The wipe seen
// from the cab is a separate movement, made in update_wipers.
void physics_vehicle_actor_u::sync_wipers(bool immediate)
{
    model_object_u* model = exterior_wiper_model();
    // When the slot is -1 this holds a meaningless large number, but the model is then null and
    // each use below tests the model first.
    const uint32_t slot = uint32_t(exterior_wiper_slot);
    // Switched on while the last sweep still runs: they stay off.
    if (!immediate && wipers_on && model && !(model->get_animation_flags(slot) & anim_paused)) {
        // The switch is taken back and the lever target is left alone.
        wipers_on = false;
        return;
    }
    if (ignition && model) {
        if (wipers_on) {
            // A new sweep starts from the first frame. The stop frame is set back to -1 before
            // resuming, so that one left from an earlier stop cannot end it.
            model->set_animation_frame(slot, 0);
            model->set_animation_stop_frame(slot, -1);
            model->resume_animation(slot);
        } else if (!immediate) {
            // Lets the running sweep come to its end instead of freezing the wipers halfway across
            // the windscreen.
            model->finish_animation_cycle(slot);
        }
    }
    if (truck)
        truck->lever_targets[lever_wipers] = switch_value(wipers_on);
}

void physics_vehicle_actor_u::handle_camera_keys()
{
    const uint32_t current = camera_mode();
    // The cycle key comes first and returns in every case, so the other camera keys are not read
    // in a frame in which it was pressed.
    if (input_take_press(camera_cycle_impulse)) {
        const auto at = std::find(camera_list.begin(), camera_list.end(), current);
        // A mode outside the list, such as the debug camera's 0, has no position to step from, so
        // the cycle begins at the first entry.
        if (at == camera_list.end()) {
            select_camera(camera_list[0]);
            return;
        }
        // Each listed mode is looked at once at most, so no available
        // camera ends the search.
        const size_t from = size_t(at - camera_list.begin());
        // Starts at the next entry and wraps around: from mode 3 at index 4 it tries index 5,
        // which is mode 8, and then index 0, mode 1. The last step comes back to the current mode.
        for (size_t step = 1; step <= camera_list.size(); ++step) {
            const uint32_t mode = camera_list[(from + step) % camera_list.size()];
            if (is_camera_available(mode)) {
                select_camera(mode);
                break;
            }
        }
        return;
    }
    if (input_take_press(camera_debug_impulse) && developer_mode())
        select_camera(0);
    for (size_t i = 0; i < camera_list.size(); ++i) {
        if (!input_take_press(camera_impulses[i]))
            continue;
        // The first pressed key ends the loop even when its camera is not available, so at most
        // one numbered camera is selected per frame.
        if (is_camera_available(camera_list[i]))
            select_camera(camera_list[i]);
        break;
    }
}

void physics_vehicle_actor_u::setup_cameras()
{
    const driveable_vehicle_data_u* definition = truck ? truck->vehicle_definition.get() : nullptr;
    if (!definition)
        return;
    if (cameras) {
        // Listed in the order of camera_list, giving behind 1, interior 2, side 9, cabin 5, bumper
        // 3 and tv 8. The two are paired by index only.
        const link_ptr_t<core_camera_u>* links[actor_camera_list_size] = {
            &definition->behind_camera, &definition->interior_camera, &definition->side_camera,
            &definition->cabin_camera,  &definition->bumper_camera,   &definition->tv_camera};
        for (size_t i = 0; i < camera_list.size(); ++i)
            cameras->set_camera(camera_list[i], links[i]->get());
    }
    core_vehicle_u* vehicle = truck->owned_vehicle.get();
    if (vehicle) {
        // The array grows one entry at a time so that each new one gets a default rotation while
        // those the user has already set are kept. If it cannot grow, the loop ends and the
        // mirrors below use a default rotation instead.
        while (vehicle->user_mirror_rot.count() < mirror_count) {
            const uint32_t at = vehicle->user_mirror_rot.count();
            if (!vehicle->user_mirror_rot.set_count(at + 1))
                break;
            vehicle->user_mirror_rot[at] = quat_t{};
        }
    }
    for (uint32_t i = 0; i < mirror_count; ++i) {
        mirror_camera_u* mirror = mirrors[i].get();
        if (!mirror)
            continue;
        mirror->attach_vehicle(truck.get());
        // A mirror beyond those of the definition keeps its offset and rotation, but it still gets
        // the truck and the lens values.
        if (i < definition->mirrors.count()) {
            const placement_t& at = definition->mirrors[i];
            const quat_t user = vehicle && i < vehicle->user_mirror_rot.count() ? vehicle->user_mirror_rot[i]
                                                                                  : quat_t{};
            mirror->mirror_offset = at.position;
            // The mounting orientation comes first in the product and the user's adjustment
            // second. Quaternion products depend on the order, so swapping them would turn the
            // mirror about other axes.
            mirror->mirror_rotation = quat_product(at.orientation, user);
        }
        mirror->camera_fov = 55.0f;
        mirror->near_plane = 0.1f;
        mirror->far_plane = 200.0f;
    }
}

void physics_vehicle_actor_u::check_traffic_lights()
{
    if (!truck)
        return;
    kdop_item_u* ground = truck->get_ground_item();
    kdop_item_u* previous = ground_item.get();
    // The check runs once per change of ground item. A moment without any ground does not
    // overwrite the stored item, so a short gap between road and crossing still counts as coming
    // from the road.
    if (!ground || ground == previous)
        return;
    // Stored before the tests below, so that every change is recorded even when it is not a
    // crossing with lights. The previous item was read beforehand.
    ground_item.assign(ground);
    // Only the step from a road onto a prefab counts; moving from one prefab to the next does not.
    if (ground->get_type() != KIT_prefab || !previous || previous->get_type() != KIT_road)
        return;
    if (!(ground->item_flags & PREFAB_traffic_lights) || truck->ground_group < road_group_first ||
        truck->ground_group > road_group_last)
        return;
    // A crossing of any other node count has no light plan; its node slots
    // are not read.
    const uint32_t count = ground->get_node_count();
    if (count != 3 && count != 4) {
        log_error("Wrong node (%u) count on the crossing with lights.!", count);
        return;
    }
    // A road that meets none of the crossing's nodes gives no approach.
    const int32_t node = approach_node(*ground, *previous, count);
    if (node < 0)
        return;
    const auto* crossing = dynamic_cast<const core_prefab_item_u*>(ground);
    const int16_t offset = crossing ? int16_t(crossing->origin) : int16_t(0);
    // The crossing's origin rotates the numbering of its nodes. With four nodes, origin 1 and
    // approach node 3, k is 4 % 4 = 0.
    const uint32_t k = (uint32_t(int32_t(offset)) + uint32_t(node)) % count;
    // With three nodes k = 0 has red in phase 2 and the other two in phase 0. With four nodes an
    // even k has red in phase 0 and an odd k in phase 2, so arms two apart share a phase.
    const uint32_t red_phase = count == 3 ? (k == 0 ? 2u : 0u) : (k & 1u) * 2u;
    const core_ctrl_u* controller = truck->controller;
    if (controller && controller->traffic_light_timer && controller->traffic_light_timer->phase == red_phase)
        on_red_light();
}

void physics_vehicle_actor_u::update_interior_placement()
{
    if (!truck)
        return;
    const placement_t cabin = truck->get_cabin_placement();
    // The interior offset is in the cabin's frame and is turned into world space before it is
    // added.
    vec3_t position = cabin.position + quat_rotate_vector(cabin.orientation, truck->get_interior_offset());
    // Only an interior camera has a head to draw the interior around.
    const core_camera_u* camera = cameras ? cameras->current_camera() : nullptr;
    // The descriptor test guards the cast below. The head offset is also in the cabin's frame and
    // is turned in the same way before it is subtracted.
    if (camera && unit_is_kind_of(camera, &vehicle_interior_camera_u::descriptor))
        position = position -
                   quat_rotate_vector(cabin.orientation, static_cast<const vehicle_interior_camera_u*>(camera)->head_offset);
    interior_placement.position = position;
    interior_placement.orientation = cabin.orientation;
}

}  // namespace zarel
