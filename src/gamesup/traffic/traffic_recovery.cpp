// A wreck getting back on its lane: once it rests upright near where it
// crashed and the player has gone, it drives a curve from where it lies to
// a point of its lane a little ahead and goes on as traffic.
#include <algorithm>
#include <cmath>

#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/item/bezier.h"
#include "gamesup/management/item/kdop_item.h"
#include "gamesup/physics/physics_actor.h"
#include "gamesup/physics/physics_shape.h"
#include "gamesup/traffic/core_traffic.h"
#include "gamesup/vehicle/physics_trailer_traffic.h"
#include "gamesup/vehicle/vehicle_data.h"

namespace zarel {

namespace {

constexpr float player_clearance_sq = 100.0f;
// cos 40 degrees: the wreck must face along its lane within this.
constexpr float heading_cos = 0.766f;
constexpr float placement_reach_sq = 36.0f;
constexpr float hitch_reach_sq = 4.0f;
constexpr float retry_wait = 5.0f;
constexpr float hopeless_wait = 100000.0f;
// On a road the wreck rejoins its lane this far ahead.
constexpr float rejoin_ahead = 10.0f;
constexpr float prefab_end_clearance_sq = 36.0f;
constexpr float curve_end_match_sq = 0.01f;
// The projection samples the curve this often, then narrows in.
constexpr int projection_samples = 32;
constexpr int projection_refinements = 16;

bool lies_on_road(const kdop_item_u* item) { return item && item->get_type() == KIT_road; }

bool lies_on_prefab(const kdop_item_u* item) { return item && item->get_type() == KIT_prefab; }

// The curve parameter of the point of the vehicle's curve nearest p.
float project_onto_curve(const core_traffic_vehicle_t& vehicle, const vec3_t& p)
{
    auto distance_sq = [&](float t) {
        vec3_t point, tangent;
        bezier_point_and_tangent(vehicle.curve_start, vehicle.curve_start_handle, vehicle.curve_end,
                                 vehicle.curve_end_handle, t, point, tangent);
        return vec3_t::length_squared(point - p);
    };
    float best = 0.0f;
    float best_sq = distance_sq(0.0f);
    for (int i = 1; i <= projection_samples; ++i) {
        const float t = float(i) / float(projection_samples);
        const float d = distance_sq(t);
        if (d < best_sq) {
            best_sq = d;
            best = t;
        }
    }
    float step = 1.0f / float(projection_samples);
    for (int i = 0; i < projection_refinements; ++i) {
        step *= 0.5f;
        for (float t : {best - step, best + step}) {
            t = std::clamp(t, 0.0f, 1.0f);
            const float d = distance_sq(t);
            if (d < best_sq) {
                best_sq = d;
                best = t;
            }
        }
    }
    return best;
}

}  // namespace

bool core_traffic_vehicle_t::try_recover()
{
    kdop_item_u* item = current_item.get();
    if (item && !item->is_live())
        item = nullptr;
    placement_t world;
    if (body && body->scene) {
        world = body->get_world_placement();
    } else {
        world.orientation = physics_rotation;
        world.position =
            physics_position + quat_rotate_vector(physics_rotation, vec3_t{0.0f, core_traffic_u::body_height, 0.0f});
    }
    // The point of the body that matches the vehicle's placement.
    const vec3_t lying =
        world.position - quat_rotate_vector(world.orientation, vec3_t{0.0f, core_traffic_u::body_height, 0.0f});
    const vec3_t forward = quat_rotate_vector(world.orientation, vec3_t{0.0f, 0.0f, -1.0f});

    // A vehicle at the end of its connecting curve drives already: only a
    // wreck must wait for the player, lie upright and near its place.
    if (mode == mode_crashed) {
        const core_ctrl_u* owner = traffic ? traffic->controller : nullptr;
        if (owner && vec3_t::length_squared(owner->get_player_position() - world.position) < player_clearance_sq) {
            crash_timer = retry_wait;
            return false;
        }
        if (vec3_t::dot(forward, direction) < heading_cos) {
            crash_timer = retry_wait;
            return false;
        }
        if (vec3_t::length_squared(lying - position) > placement_reach_sq) {
            crash_timer = retry_wait;
            return false;
        }
        physics_trailer_traffic_u* towed = trailer.get();
        if (towed && !towed->is_attached()) {
            const vec3_t hitch = lying + quat_rotate_vector(world.orientation, hitch_offset);
            if (!towed->check_ready() ||
                vec3_t::length_squared(physics_trailer_hook_position(*towed) - hitch) > hitch_reach_sq) {
                crash_timer = hopeless_wait;
                return false;
            }
            towed->connect(body.get(), hitch);
        }
    }

    float rejoin_t = 1.0f;
    if (mode == mode_crashed) {
        if (lies_on_road(item)) {
            const float p = project_onto_curve(*this, lying);
            if ((1.0f - p) * curve_length >= rejoin_ahead && curve_length > 0.0f)
                rejoin_t = p + std::min(rejoin_ahead / curve_length, 1.0f - p);
            mode = mode_recovering;
        } else if (lies_on_prefab(item)) {
            if (vec3_t::length_squared(lying - curve_end) < prefab_end_clearance_sq) {
                crash_timer = retry_wait;
                return false;
            }
            mode = mode_driving;
        } else {
            crash_timer = hopeless_wait;
            return false;
        }
    } else if (mode == mode_recovering) {
        mode = mode_driving;
        if (!item)
            return false;
        const vec3_t connecting_end = curve_end;
        item->ai_precache_vehicle(this);
        item->ai_fill_vehicle_offsets(this);
        // Where the connecting curve met the lane (saved when it was made):
        // while the lane still passes there the vehicle goes on from it.
        distance = std::min(saved_distance, curve_length);
        item->ai_advance_vehicle(this, 0.0f);
        if (vec3_t::length_squared(position - connecting_end) < curve_end_match_sq) {
            update_cruise_speed();
            update_target_speed();
            indicators[indicator_left] = 0;
            indicators[indicator_right] = 0;
            return true;
        }
    } else {
        return false;
    }
    if (!item)
        return false;

    // The connecting curve: from where the body lies, along its heading, to
    // the lane point at rejoin_t, along the lane.
    distance = curve_length * rejoin_t;
    saved_distance = distance;
    item->ai_advance_vehicle(this, 0.0f);
    offsets = traffic_curve_t{};
    curve_start = lying;
    curve_start_handle = forward;
    curve_end = position;
    curve_end_handle = direction;
    t = 0.0f;
    curve_length = vec3_t::length(curve_end - curve_start);
    distance = 0.0f;
    const float handle = curve_length * (1.0f / 3.0f);
    curve_start_handle = curve_start_handle * handle;
    curve_end_handle = curve_end_handle * handle;

    update_cruise_speed();
    update_target_speed();
    indicators[indicator_left] = 0;
    indicators[indicator_right] = 0;
    const bool truck = vehicle_data && vehicle_data->attachable;
    for (const std::unique_ptr<physics_shape_t>& shape : body_shapes)
        shape->group = truck ? core_traffic_u::truck_body_group : core_traffic_u::car_body_group;
    item->ai_advance_vehicle(this, 0.0f);
    release_crash_physics();
    physics_position = position;
    physics_rotation = rotation;
    if (traffic)
        traffic->place_vehicle_body(*this);
    item->ai_update_blocking(this);
    return true;
}

void core_traffic_vehicle_t::recovery_step(float dt)
{
    kdop_item_u* item = current_item.get();
    if (!item || !item->is_live())
        return;
    if (lies_on_prefab(item)) {
        crash_timer -= dt;
        if (speed == 0.0f && target_speed == 0.0f) {
            try_recover();
            return;
        }
        const vec3_t at = body && body->scene ? body->get_world_placement().position : physics_position;
        state = state_waiting;
        obstacle_dist_sq = placement_reach_sq - vec3_t::length_squared(at - curve_end);
        obstacle_speed = 0.0f;
        obstacle_size_sq = 0.0f;
    } else if (lies_on_road(item)) {
        update_cruise_speed();
        update_target_speed();
        if (distance + speed * dt >= curve_length)
            try_recover();
    }
}

}  // namespace zarel
