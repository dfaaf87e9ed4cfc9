// What the camera sees and hears of each traffic vehicle: its detail level
// and removal by distance, its lights as model parts, its engine loop and
// the turn of its wheels.
#include <cmath>

#include "gamesup/management/core_ctrl.h"
#include "gamesup/physics/physics_actor.h"
#include "gamesup/traffic/core_traffic.h"
#include "gamesup/vehicle/vehicle_data.h"
#include "model/model_inst.h"
#include "sound/sound_unit.h"

namespace zarel {

namespace {

constexpr float removal_distance_sq = 562500.0f;  // 750 m
constexpr float wreck_removal_distance_sq = 40000.0f;  // 200 m
constexpr float detail_near_sq = 1600.0f;  // 40 m
constexpr float detail_middle_sq = 2500.0f;  // 50 m
// Around the far limit the level changes only 10 % past it, so that a
// vehicle on the limit does not flicker between levels.
constexpr float far_leave_factor = 1.1f;
constexpr float far_enter_factor = 0.9f;

// The fog in which head lights go on; each slot adds its own step, so that
// a thickening fog lights the vehicles one after another.
constexpr float fog_lights_on = 0.0031f;
constexpr float fog_step_per_slot = 0.00001f;
// Minutes of the day when the map controller has none to give.
constexpr int64_t noon_minutes = 660;

constexpr float degrees_per_radian = 57.2957779f;
constexpr float least_wreck_speed = 0.1f;

constexpr uint32_t light_parts = core_traffic_vehicle_t::light_head | core_traffic_vehicle_t::light_brake |
                                 core_traffic_vehicle_t::light_left_blinker |
                                 core_traffic_vehicle_t::light_right_blinker;

float distance_sq(const vec3_t& a, const vec3_t& b)
{
    const float x = a.x - b.x;
    const float y = a.y - b.y;
    const float z = a.z - b.z;
    return x * x + y * y + z * z;
}

// The part of the model named by the token, -1 without one.
int32_t light_part_index(const model_inst_u& model, token_t name)
{
    const model_geom_u* geometry = model.get_geom();
    if (name == token_t{} || !geometry)
        return -1;
    const int32_t part = geometry->find_part(name);
    return part >= 0 && uint32_t(part) < model.part_flags.count() ? part : -1;
}

}  // namespace

void core_traffic_u::update_distances()
{
    const vec3_t camera = controller ? controller->get_camera_position() : vec3_t{0.0f, 0.0f, 0.0f};
    for (uint32_t i = 0; i < active_count; ++i) {
        core_traffic_vehicle_t& vehicle = get_vehicle(active[i]);
        if (vehicle.mode == core_traffic_vehicle_t::mode_crashed) {
            const vec3_t at = vehicle.body ? vehicle.body->get_world_placement().position : vehicle.physics_position;
            const float d = distance_sq(camera, at);
            vehicle.camera_dist_sq = d;
            vehicle.update_detail_level(d, detail_far_sq);
            if (d > wreck_removal_distance_sq)
                vehicle.remove = 1;
            continue;
        }
        const float d = distance_sq(camera, vehicle.physics_position);
        if (d > removal_distance_sq)
            vehicle.remove = 1;
        vehicle.camera_dist_sq = d;
        vehicle.update_detail_level(d, detail_far_sq);
    }
}

void core_traffic_vehicle_t::update_detail_level(float d, float far_sq)
{
    const float far = far_sq * (detail == 0 ? far_enter_factor : far_leave_factor);
    if (d > far)
        detail = 0;
    else if (d > detail_middle_sq)
        detail = 1;
    else if (d > detail_near_sq)
        detail = 2;
    else
        detail = 3;
}

void core_traffic_u::update_engine_sound(core_traffic_vehicle_t& vehicle)
{
    sound_u* engine = vehicle.engine_sound.get();
    if (!engine || !engine->is_live())
        return;
    const bool playing = engine->flags & SOUND_PLAY_REQUESTED;
    if (vehicle.mode == core_traffic_vehicle_t::mode_driving && vehicle.detail > 0) {
        if (!playing)
            engine->flags |= SOUND_CHANGED | SOUND_PLAY_REQUESTED;
    } else if (playing) {
        engine->flags &= ~SOUND_PLAY_REQUESTED;
    }
}

void core_traffic_vehicle_t::update_lights(core_traffic_u& traffic, float dt)
{
    const core_ctrl_u* owner = traffic.controller;
    uint32_t lit = 0;

    // Each driver's clock runs ahead by up to half the spread.
    int64_t minutes = (owner ? owner->get_game_time_minutes() : noon_minutes) % 1440;
    if (minutes < 0)
        minutes += 1440;
    const float ahead = temper * -0.5f * (owner ? owner->lighting_time_spread : 0.0f);
    if (std::isfinite(ahead) && std::fabs(ahead) < 1440.0f)
        minutes -= int64_t(ahead);
    const bool day = minutes >= int64_t(traffic.settings.daylight_start) &&
                     minutes <= int64_t(traffic.settings.daylight_end);
    const float fog = (owner ? owner->get_fog_density() : 0.0f) + float(slot_index) * fog_step_per_slot;
    const bool dark = fog > fog_lights_on;
    if (!day || dark)
        lit |= light_head;

    if (brake_light_timer > 0.0f) {
        lit |= light_brake;
        brake_light_timer -= dt;
    }

    const float phase = std::fmod(temper + traffic.blink_clock, 1.0f);
    if (phase <= 0.5f) {
        if (indicators[indicator_left])
            lit |= light_left_blinker;
        if (indicators[indicator_right])
            lit |= light_right_blinker;
    }

    const uint32_t changed = (lights ^ lit) & light_parts;
    lights = (lights & ~light_parts) | lit;
    if (changed)
        show_light_parts(changed);
}

void core_traffic_vehicle_t::show_light_parts(uint32_t which)
{
    model_inst_u* instance = model.get();
    const core_vehicle_data_u* data = vehicle_data.get();
    if (!instance || !instance->is_live() || !data)
        return;
    const struct {
        uint32_t bit;
        token_t part;
    } parts[] = {{light_head, data->head_light_part},
                 {light_brake, data->brake_light_part},
                 {light_left_blinker, data->left_blinker_part},
                 {light_right_blinker, data->right_blinker_part}};
    for (const auto& light : parts) {
        if (!(which & light.bit))
            continue;
        // A car without the part has nothing to light.
        const int32_t part = light_part_index(*instance, light.part);
        if (part < 0)
            continue;
        if (lights & light.bit)
            instance->part_flags[uint32_t(part)] |= model_part_visible;
        else
            instance->part_flags[uint32_t(part)] &= ~model_part_visible;
    }
}

void core_traffic_vehicle_t::update_wheel_angle(float dt)
{
    float v = speed;
    if (mode != mode_driving) {
        v = 0.0f;
        if (body) {
            const vec3_t forward = quat_rotate_vector(body->rotation(), {0.0f, 0.0f, -1.0f});
            const vec3_t velocity = body->linear_velocity();
            v = velocity.x * forward.x + velocity.y * forward.y + velocity.z * forward.z;
            if (std::fabs(v) < least_wreck_speed)
                v = 0.0f;
        }
    }
    // A radius the locators could not give counts as the default.
    const float radius = wheel_radius > 0.0f && std::isfinite(wheel_radius) ? wheel_radius : 1.0f;
    float angle = std::fmod(wheel_angle + v * dt / radius * degrees_per_radian, 360.0f);
    // Rolling backwards leaves fmod below zero; a sum just under zero can
    // round up to 360 when wrapped.
    if (angle < 0.0f)
        angle += 360.0f;
    if (!(angle >= 0.0f && angle < 360.0f))
        angle = 0.0f;
    wheel_angle = angle;
}

}  // namespace zarel
