// The physics body of a traffic vehicle: made at the spawn from the vehicle
// definition's collision, carried along with the vehicle while it drives so
// that the player's truck and other vehicles meet it, and the contact
// handlers that turn a vehicle hit into a wreck.
#include <cmath>
#include <string>

#include "gamesup/management/core_ctrl.h"
#include "gamesup/physics/collision_shapes.h"
#include "gamesup/physics/physics_actor.h"
#include "gamesup/physics/physics_queries.h"
#include "gamesup/physics/physics_scene.h"
#include "gamesup/physics/physics_shape.h"
#include "gamesup/physics/physics_shape_box.h"
#include "gamesup/traffic/core_traffic.h"
#include "gamesup/vehicle/vehicle_data.h"
#include "model/model_coll.h"
#include "system/log.h"

namespace zarel {

namespace {

constexpr float body_mass = 1000.0f;
// A definition without a usable collision still gets a body the size of a
// car, so that it cannot be driven through.
constexpr vec3_t fallback_body_size{1.8f, 1.5f, 4.5f};

std::string body_definition_name(const traffic_vehicle_data_u* data)
{
    string_dyn_t name;
    return data && !data->is_nameless() && data->get_name(name) ? std::string(name.c_str()) : std::string("nameless");
}

bool usable_body_size(const vec3_t& size)
{
    return std::isfinite(size.x) && std::isfinite(size.y) && std::isfinite(size.z) && size.x > 0.0f &&
           size.y > 0.0f && size.z > 0.0f;
}

}  // namespace

void core_traffic_u::destroy_attributes()
{
    for (uint32_t i = 0; i < active_count; ++i) {
        core_traffic_vehicle_t& vehicle = get_vehicle(active[i]);
        vehicle.release_body();
        vehicle.release_sounds();
    }
    destroy_unit_table(&descriptor, this);
    unit_t::destroy_attributes();
}

bool core_traffic_u::is_driving_body(const physics_shape_t& shape)
{
    return shape.group == car_body_group || shape.group == truck_body_group;
}

core_traffic_vehicle_t* core_traffic_u::vehicle_of_body(const physics_shape_t& shape)
{
    if (!shape.owner)
        return nullptr;
    // The owner is only trusted once it is found in the table: a shape of
    // another manager, or one whose record was reset, names nothing here.
    const auto* named = static_cast<const core_traffic_vehicle_t*>(shape.owner);
    for (uint32_t i = 0; i < active_count; ++i) {
        core_traffic_vehicle_t& vehicle = get_vehicle(active[i]);
        if (&vehicle == named)
            return &vehicle;
    }
    return nullptr;
}

void core_traffic_u::create_vehicle_body(core_traffic_vehicle_t& vehicle, bool driving)
{
    vehicle.release_body();
    core_ctrl_u* owner = controller;
    physics_scene_t* scene = owner ? owner->physics_scene.get() : nullptr;
    if (!scene)
        return;
    vehicle.body = scene->create_dynamic_actor();
    if (!vehicle.body)
        return;
    physics_set_world_placement(placement_t{}, vehicle.body.get());

    const traffic_vehicle_data_u* data = vehicle.vehicle_data.get();
    if (model_coll_u* collision = data ? data->collision.get() : nullptr) {
        const int32_t variant = data->variant.value == 0 ? 0 : collision->find_variant(data->variant);
        create_physics_shapes_from_collision(nullptr, variant < 0 ? 0 : variant, vehicle.body_shapes, *collision, 0,
                                             *scene, vehicle.body.get());
    }
    const aabox_t box = compute_shapes_box(vehicle.body_shapes);
    vehicle.size = box.maximum - box.minimum;
    if (vehicle.body_shapes.empty() || !usable_body_size(vehicle.size)) {
        if (data)
            log_error("[Traffic] The traffic vehicle %s has no collision box: its body is a box of %.1f x %.1f x %.1f "
                      "m.",
                      body_definition_name(data).c_str(), double(fallback_body_size.x), double(fallback_body_size.y),
                      double(fallback_body_size.z));
        vehicle.body_shapes.clear();
        vehicle.size = fallback_body_size;
        std::unique_ptr<physics_shape_t> shape = scene->create_shape();
        if (shape && physics_shape_init_box_scaled(nullptr, *shape, fallback_body_size, vehicle.body.get()))
            vehicle.body_shapes.push_back(std::move(shape));
    }
    vehicle.body->set_mass_box(body_mass, vehicle.size * scene->inverse_scale);

    const bool truck = data && data->attachable;
    for (const std::unique_ptr<physics_shape_t>& shape : vehicle.body_shapes) {
        shape->group = truck ? truck_body_group : car_body_group;
        shape->owner = &vehicle;
        if (driving)
            shape->set_contact_listener([this](physics_shape_t& self, physics_shape_t& other, const vec3_t&,
                                               const vec3_t&) { on_contact_begin(self, other); });
        else
            shape->set_contact_listener([this](physics_shape_t& self, physics_shape_t& other, const vec3_t&,
                                               const vec3_t&) { on_contact_touch(self, other); });
    }
    if (driving)
        place_vehicle_body(vehicle);
}

void core_traffic_u::place_vehicle_body(core_traffic_vehicle_t& vehicle)
{
    physics_actor_dynamic_t* body = vehicle.body.get();
    if (!body || !body->scene)
        return;
    // The items move a driving vehicle: the solver only lets it push.
    body->set_gravity_enabled(false);
    body->set_auto_sleep(false);
    placement_t placement;
    placement.orientation = vehicle.physics_rotation;
    placement.position =
        vehicle.physics_position + quat_rotate_vector(vehicle.physics_rotation, vec3_t{0.0f, body_height, 0.0f});
    physics_set_world_placement(placement, body);
    body->set_linear_velocity(vehicle.direction * (vehicle.speed * body->scene->inverse_scale));
    body->set_angular_velocity({0.0f, 0.0f, 0.0f});
    body->set_sleeping(false);
}

void core_traffic_u::on_contact_begin(physics_shape_t& a, physics_shape_t& b)
{
    if (!is_driving_body(a))
        return;
    core_traffic_vehicle_t* hit = vehicle_of_body(a);
    if (!hit || crash_partners.count(hit->slot_index))
        return;
    if (is_driving_body(b)) {
        core_traffic_vehicle_t* other = vehicle_of_body(b);
        if (!other || other == hit)
            return;
        other->enter_crash();
        crash_partners[other->slot_index] = hit->slot_index;
        hit->enter_crash();
        crash_partners[hit->slot_index] = other->slot_index;
    } else if (b.group == player_group) {
        notify_player_contact(*hit, true);
        hit->enter_crash();
        crash_partners[hit->slot_index] = actor_slot();
    }
    // Anything else (the map, a wreck, a trailer) starts nothing.
}

void core_traffic_u::on_contact_touch(physics_shape_t& a, physics_shape_t& b)
{
    const physics_shape_t* body = is_driving_body(b) ? &b : is_driving_body(a) ? &a : nullptr;
    if (!body || !body->owner)
        return;
    // A parked vehicle's record is the game's, not of the table: its owner
    // was set with the body.
    auto* vehicle = const_cast<core_traffic_vehicle_t*>(static_cast<const core_traffic_vehicle_t*>(body->owner));
    if ((a.group == player_group || b.group == player_group) && vehicle->mode != core_traffic_vehicle_t::mode_crashed)
        notify_player_contact(*vehicle, false);
    vehicle->mode = core_traffic_vehicle_t::mode_crashed;
}

}  // namespace zarel
