// The traffic as the scene draws it: each visible vehicle's model at its
// detail, its lights, wheels and trailer, and the two decal batches of the
// frame (the shadows under the vehicles and the pools of their head
// lights), each drawn at once with one prototype.
#include <algorithm>
#include <cmath>

#include "game/actors/game_traffic.h"
#include "game/management/pp_array.h"
#include "gamesup/management/item/kdop_item.h"
#include "gamesup/physics/physics_actor.h"
#include "gamesup/segment/segment.h"
#include "gamesup/vehicle/physics_trailer.h"
#include "model/model_geom.h"
#include "model/model_object.h"
#include "render/draw_context.h"
#include "render/game_effect_packets.h"
#include "zlcore/math/quat.h"

namespace zarel {

namespace {

constexpr float degrees_to_radians = 0.017453292f;
// A vehicle's shadow is skipped once it leans past 45 degrees, or its up
// axis is nearer the horizontal than this.
constexpr float shadow_max_lean = 0.78539816f;
constexpr float shadow_min_up = 0.7f;
constexpr float trailer_shadow_lift = 0.15f;
// The pool of light lies 8 m wide from the bumper to 20 m ahead, just above
// the road.
constexpr float light_half_width = 4.0f;
constexpr float light_half_length = 10.0f;
constexpr float light_lift = 0.15f;
// A wreck's light pool only while its body is near the road's height.
constexpr float light_max_height_gap = 0.2f;
// With the head lights on, the lit road ahead is seen before the car.
constexpr float lit_radius_factor = 2.5f;

model_object_u* drawable_object(model_inst_u* model)
{
    // The traffic's models are objects: the class check walks the chain
    // only for another kind.
    return model && model->is_live() &&
                   (model->get_descriptor() == &model_object_u::descriptor ||
                    unit_class_is_kind_of(model, &model_object_u::descriptor))
               ? static_cast<model_object_u*>(model)
               : nullptr;
}


// Upright enough for a shadow: the up axis at least 0.7 vertical, and
// neither the pitch (the back axis's rise) nor the roll (the right axis's
// rise against the up axis's) past 45 degrees.
template <typename axes_t>
bool casts_shadow(const axes_t& a)
{
    static const float sin_45 = std::sin(shadow_max_lean);
    return std::fabs(a.up.y) >= shadow_min_up && std::fabs(a.back.y) <= sin_45 && a.up.y > 0.0f &&
           std::fabs(a.right.y) <= a.up.y;
}

template <typename axes_t>
float roll_of(const axes_t& a) { return std::atan2(a.right.y, a.up.y); }

// The four corners of a flat quad of the half-extents about the centre
// (relative to the view's origin), in the order the quads' texture
// coordinates follow.
void quad_corners(const vec3_t& centre, const vec3_t& right, const vec3_t& back, float half_x, float half_z,
                  vec3_t out[4])
{
    const vec3_t x = right * half_x;
    const vec3_t z = back * half_z;
    out[0] = centre - x - z;
    out[1] = centre + x - z;
    out[2] = centre - x + z;
    out[3] = centre + x + z;
}

}  // namespace

void traffic_u::clear_decals()
{
    shadow_batch.clear();
    light_batch.clear();
}

traffic_u::axes_t traffic_u::axes_of(const quat_t& q)
{
    return {quat_rotate_vector(q, {1.0f, 0.0f, 0.0f}), quat_rotate_vector(q, {0.0f, 1.0f, 0.0f}),
            quat_rotate_vector(q, {0.0f, 0.0f, 1.0f})};
}

void traffic_u::add_shadow_decal(const traffic_vehicle_t& vehicle, const placement_t& at)
{
    add_shadow_quad(vehicle, at, axes_of(at.orientation),
                    position_relative_to_origin(at.position, decal_origin_) - at.position);
}

void traffic_u::add_shadow_quad(const traffic_vehicle_t& vehicle, const placement_t& at, const axes_t& a,
                                const vec3_t& shift)
{
    if (!casts_shadow(a))
        return;
    vec3_t centre = at.position + shift;
    vec3_t right = a.right;
    vec3_t back = a.back;
    if (vehicle.mode == core_traffic_vehicle_t::mode_crashed) {
        // A wreck's shadow lies flat under it, lower the more it has rolled:
        // its roll about the back axis is taken out.
        const float roll = roll_of(a);
        const quat_t flat = quat_product(at.orientation, quat_from_axis_angle({0.0f, 0.0f, 1.0f}, -roll));
        right = quat_rotate_vector(flat, {1.0f, 0.0f, 0.0f});
        back = quat_rotate_vector(flat, {0.0f, 0.0f, 1.0f});
        centre.y -= std::min(1.0f, std::fabs(std::sin(roll)) * vehicle.size.x / 8.0f);
    }
    vec3_t corners[4];
    quad_corners(centre, right, back, vehicle.size.x * 0.5f, vehicle.size.z * 0.5f, corners);
    shadow_batch.add_quad(shadow_quad, corners);
}

void traffic_u::draw_vehicle_shadow(const traffic_vehicle_t& vehicle, const placement_t& at, const axes_t& a_body,
                                    const vec3_t& shift)
{
    add_shadow_quad(vehicle, at, a_body, shift);
    const physics_trailer_u* trailer = vehicle.trailer_body.get();
    if (!trailer || !trailer->is_live())
        return;
    const placement_t placed = trailer->get_placement();
    const axes_t a = axes_of(placed.orientation);
    if (!casts_shadow(a))
        return;
    const vec3_t centre = position_relative_to_origin(placed.position + a.up * trailer_shadow_lift, decal_origin_);
    const vec3_t box = trailer->get_box_size();
    vec3_t corners[4];
    quad_corners(centre, a.right, a.back, box.x * 0.5f, box.z * 0.5f, corners);
    shadow_batch.add_quad(shadow_quad, corners);
}

void traffic_u::add_headlight_decal(const traffic_vehicle_t& vehicle)
{
    if (vehicle.mode == core_traffic_vehicle_t::mode_crashed &&
        (!vehicle.body || std::fabs(vehicle.body->placement().position.y - vehicle.physics_position.y) >
                              light_max_height_gap))
        return;
    add_headlight_quad(vehicle, quat_rotate_vector(vehicle.physics_rotation, {1.0f, 0.0f, 0.0f}),
                       quat_rotate_vector(vehicle.physics_rotation, {0.0f, 0.0f, 1.0f}),
                       position_relative_to_origin(vehicle.physics_position, decal_origin_) - vehicle.physics_position);
}

void traffic_u::add_headlight_quad(const traffic_vehicle_t& vehicle, const vec3_t& right, const vec3_t& back,
                                   const vec3_t& shift)
{
    const vec3_t ahead = vehicle.physics_position - back * (vehicle.size.z * 0.5f + light_half_length) +
                         vec3_t{0.0f, light_lift, 0.0f};
    vec3_t corners[4];
    quad_corners(ahead + shift, right, back, light_half_width, light_half_length, corners);
    light_batch.add_quad(light_quad, corners);
}

placement_t traffic_u::wheel_placement(const traffic_vehicle_t& vehicle, const placement_t& at, uint32_t i) const
{
    const quat_t turned =
        quat_product(at.orientation, quat_from_axis_angle({1.0f, 0.0f, 0.0f}, -vehicle.wheel_angle * degrees_to_radians));
    return placement_t{wheel_position(vehicle, at, i), turned};
}

vec3_t traffic_u::wheel_position(const traffic_vehicle_t& vehicle, const placement_t& at, uint32_t i) const
{
    const uint32_t n = uint32_t(vehicle.wheel_models.size());
    // Wheels past the fourth turn with the last two physics wheels.
    const uint32_t physics_wheel = i < 4 ? i : i - n + 4;
    const bool crashed = vehicle.mode == core_traffic_vehicle_t::mode_crashed;
    if (crashed && physics_wheel < vehicle.wheel_actors.size() && vehicle.wheel_actors[physics_wheel]) {
        vec3_t position = vehicle.wheel_actors[physics_wheel]->placement().position;
        if (i >= 4 && vehicle.wheel_positions.size() > 4)
            position = position + quat_rotate_vector(at.orientation, {0.0f, 0.0f,
                                                                      vehicle.wheel_positions[4].z -
                                                                          vehicle.wheel_positions[2].z});
        return position;
    }
    if (i < vehicle.wheel_positions.size())
        return at.position + quat_rotate_vector(at.orientation, vehicle.wheel_positions[i]);
    return at.position;
}

void traffic_u::draw_wheels(r_draw_context_t& view, traffic_vehicle_t& vehicle, const placement_t& at, const axes_t& a,
                            const vec3_t& shift)
{
    // Every wheel of a vehicle turns alike: one orientation for all, and
    // one bounding sphere centre per wheel model, turned with it.
    const quat_t turned =
        quat_product(at.orientation, quat_from_axis_angle({1.0f, 0.0f, 0.0f}, -vehicle.wheel_angle * degrees_to_radians));
    const bool crashed = vehicle.mode == core_traffic_vehicle_t::mode_crashed;
    const model_geom_u* sphere_geom = nullptr;
    vec3_t sphere_centre{0.0f, 0.0f, 0.0f};
    float sphere_radius = 0.0f;
    for (uint32_t i = 0; i < vehicle.wheel_models.size(); ++i) {
        model_object_u* wheel = drawable_object(vehicle.wheel_models[i].get());
        if (!wheel)
            continue;
        vec3_t position;
        if (!crashed && i < vehicle.wheel_positions.size()) {
            const vec3_t& local = vehicle.wheel_positions[i];
            position = at.position + a.right * local.x + a.up * local.y + a.back * local.z;
        } else {
            position = wheel_position(vehicle, at, i);
        }
        position = position + shift;
        wheel->node.set_world_placement(placement_t{position, turned});
        if (model_geom_u* geom = wheel->get_geom(); geom != sphere_geom) {
            float stored[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            if (geom)
                geom->get_bounding_sphere(-1, stored);
            sphere_geom = geom;
            sphere_centre = quat_rotate_vector(turned, {stored[0], stored[1], stored[2]});
            sphere_radius = stored[3];
        }
        if (view.is_visible(position + sphere_centre, sphere_radius))
            wheel->draw(view);
    }
}

bool traffic_u::draw_parked_vehicle(r_draw_context_t& view, traffic_vehicle_t& vehicle, const placement_t& at,
                                    bool low_detail)
{
    model_object_u* body = drawable_object(vehicle.model.get());
    model_object_u* far_model = drawable_object(vehicle.low_detail_model.get());
    model_object_u* drawn = low_detail && far_model ? far_model : body;
    if (!drawn)
        return false;
    // The map is drawn before the traffic binds the frame's origin: the
    // shadow is written relative to this view's already.
    std::copy(view.view_origin, view.view_origin + 3, decal_origin_);
    const vec3_t shift = position_relative_to_origin(at.position, view.view_origin) - at.position;
    drawn->node.set_world_placement(placement_t{at.position + shift, at.orientation});
    const sphere_t sphere = drawn->get_world_bounding_sphere();
    if (!view.is_visible(sphere.centre, sphere.radius))
        return false;
    const axes_t a = axes_of(at.orientation);
    add_shadow_quad(vehicle, at, a, shift);
    drawn->draw(view);
    if (drawn == body)
        draw_wheels(view, vehicle, at, a, shift);
    if (physics_trailer_u* trailer = vehicle.trailer_body.get(); trailer && trailer->is_live())
        trailer->update_models(view, true);
    return true;
}

void traffic_u::bind_decal_packets(r_draw_context_t& view)
{
    std::copy(view.view_origin, view.view_origin + 3, decal_origin_);
    if (!decal_packets_) {
        decal_packets_ = make_pp_array();
        decal_model_packet_ = decal_packets_->create_model_packet();
        shadow_batch.mesh->proto->packets = decal_packets_.get();
        light_batch.mesh->proto->packets = decal_packets_.get();
    }
    // The vertices are already relative to the view's origin.
    if (decal_model_packet_)
        decal_model_packet_->set_placement(placement_t{});
}

bool traffic_item_seen(const kdop_item_u* item)
{
    if (!item || !item->is_live() || (item->runtime_flags & IRF_culled))
        return false;
    if (item->runtime_flags & IRF_visible)
        return true;
    // Roads and prefabs are drawn through their segments, never through the
    // visible list: theirs is seen while the segment is shown.
    const segment_t* segment = item->get_segment();
    return segment && (segment->flags & SEGF_shown);
}

void traffic_u::draw_vehicles(r_draw_context_t& view, bool reflection_pass)
{
    bind_decal_packets(view);
    drawn_trailers_.clear();
    drawn_wheels_.clear();
    for (uint32_t k = 0; k < active_count; ++k) {
        traffic_vehicle_t& vehicle = vehicles[active[k]];
        model_object_u* body = drawable_object(vehicle.model.get());
        if (!body)
            continue;
        const bool crashed = vehicle.mode == core_traffic_vehicle_t::mode_crashed;
        if (!crashed && !traffic_item_seen(vehicle.current_item.get())) {
            vehicle.visible = false;
            continue;
        }
        if (vehicle.detail == 0 || (reflection_pass && vehicle.detail != 3))
            continue;
        model_object_u* far_model = drawable_object(vehicle.low_detail_model.get());
        const bool low_detail = far_model && (reflection_pass || vehicle.detail == 1);
        model_object_u* drawn = low_detail ? far_model : body;

        placement_t at{vehicle.physics_position, vehicle.physics_rotation};
        if (crashed && vehicle.body)
            at = vehicle.body->placement();
        else if (vehicle.pitch != 0.0f)
            at.orientation = quat_product(at.orientation, quat_from_axis_angle({1.0f, 0.0f, 0.0f}, vehicle.pitch));
        // Everything of the vehicle is drawn relative to the view's origin.
        const vec3_t shift = position_relative_to_origin(at.position, view.view_origin) - at.position;
        drawn->node.set_world_placement(placement_t{at.position + shift, at.orientation});
        sphere_t sphere = drawn->get_world_bounding_sphere();
        if (vehicle.lights & core_traffic_vehicle_t::light_head)
            sphere.radius *= lit_radius_factor;
        vehicle.visible = view.is_visible(sphere.centre, sphere.radius);

        if (vehicle.visible && !reflection_pass) {
            const axes_t a = axes_of(at.orientation);
            draw_vehicle_shadow(vehicle, at, a, shift);
            // The pool follows the road, not the body's lean: the body's axes
            // serve only while the two agree.
            if (vehicle.lights & core_traffic_vehicle_t::light_head) {
                if (vehicle.pitch != 0.0f || crashed)
                    add_headlight_decal(vehicle);
                else
                    add_headlight_quad(vehicle, a.right, a.back, shift);
            }
            if (vehicle.detail != 1)
                drawn_wheels_.push_back({&vehicle, at, a, shift});
        }
        if (vehicle.visible) {
            if (vehicle.particle_state) {
                vehicle.particle_state->condition_bits = vehicle.flags;
                vehicle.particle_state->placement = at;
            }
            drawn->draw(view);
            if (low_detail) {
                // The far model has no lamps: the body's lights still shine.
                body->node.set_world_placement(placement_t{at.position + shift, at.orientation});
                body->draw_hookups(view, nullptr);
            }
        }
        if (vehicle.trailer_body)
            drawn_trailers_.push_back(&vehicle);
    }
    if (shadow_batch.vertex_count() > 0)
        view.add(shadow_batch.mesh->proto.get(), 0.0f);
    if (light_batch.index_count() > 0)
        view.add(light_batch.mesh->proto.get(), 0.0f);
    for (const drawn_wheels_t& drawn : drawn_wheels_)
        draw_wheels(view, *drawn.vehicle, drawn.at, drawn.axes, drawn.shift);
    for (traffic_vehicle_t* vehicle : drawn_trailers_)
        if (physics_trailer_u* trailer = vehicle->trailer_body.get(); trailer && trailer->is_live())
            trailer->update_models(view, true);
}

}  // namespace zarel
