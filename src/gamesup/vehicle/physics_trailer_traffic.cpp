// The traffic trailer: the tow point, its coupling, the upright check and
// the wheels' side corrections.
#include "gamesup/vehicle/physics_trailer_traffic.h"

#include <algorithm>

#include "gamesup/hookup/particle_set.h"
#include "gamesup/physics/physics_queries.h"
#include "gamesup/physics/physics_scene.h"
#include "zlcore/math/quat.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(physics_trailer_traffic_u, "physics_trailer_traffic")

namespace {

constexpr float tow_mass = 100.1f;
constexpr float tow_radius = 1.0f;
// What the tow point's motor may use on each axis: about 100 g on the
// trailer's 1.1 t, far beyond what towing asks. Without a limit the motor's
// velocity is a constraint the solver must meet at any cost; where a contact
// it cannot break holds against it (the sphere or the trailer's nose against
// map shapes, as overlapping shapes give them, several times over), the
// solver has no answer and reports an "LCP internal error" instead.
constexpr float tow_force_limit = 1.0e6f;
// The corrections act as a fraction of the chassis' weight at 60 Hz.
constexpr float correction_gain = 0.1f * 60.0f;

}  // namespace

physics_trailer_traffic_u::physics_trailer_traffic_u()
{
    per_wheel_actors = false;
    chassis_group = traffic_trailer_chassis_group;
    side_correction_speed = 8.0f;
    tuning_a = 0.0006f;
    tuning_b = 0.0f;
}

void physics_trailer_traffic_u::destroy_attributes()
{
    tow_joint.reset();
    tow_shape.reset();
    tow_actor.reset();
    physics_trailer_u::destroy_attributes();
}

unit_base_t* physics_trailer_traffic_u::clone() const { return clone_unit_of_class(&descriptor, this); }

bool physics_trailer_traffic_u::init(physics_scene_t* in_scene, core_vehicle_u* vehicle, core_ctrl_u* map)
{
    if (!physics_trailer_u::init(in_scene, vehicle, map))
        return false;
    const float inverse = scene->inverse_scale;
    tow_actor = scene->create_dynamic_actor();
    if (tow_actor) {
        tow_actor->set_mass_sphere(tow_mass, tow_radius * inverse);
        tow_actor->set_gravity_enabled(false);
        tow_shape = scene->create_shape();
        if (tow_shape) {
            tow_shape->group = trailer_support_group;
            tow_shape->init_sphere(tow_actor.get(), tow_radius * inverse, nullptr);
            tow_shape->set_material(0);
        }
        tow_joint = scene->create_joint();
        if (tow_joint &&
            !tow_joint->create_linear_motor(tow_actor.get(), nullptr, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f},
                                            {0.0f, 0.0f, 1.0f}))
            tow_joint.reset();
        else if (tow_joint)
            tow_joint->set_motor_force_limit(tow_force_limit * inverse);
    }
    set_chassis_contact_listener([this](physics_shape_t& self, physics_shape_t& other, const vec3_t&, const vec3_t&) {
        on_contact(self, other);
    });
    return true;
}

void physics_trailer_traffic_u::update_effects(const core_ctrl_u* map, float dt)
{
    physics_trailer_u::update_effects(map, dt);
    hit_timer = std::max(hit_timer - dt, 0.0f);
}

void physics_trailer_traffic_u::set_chassis_group(uint32_t group)
{
    for (std::unique_ptr<physics_shape_t>& shape : chassis_shapes)
        shape->group = group;
}

void physics_trailer_traffic_u::connect(physics_actor_t* towing, const vec3_t& hook_world)
{
    if (!chassis_body || !tow_actor)
        return;
    previous_hook = hook_world;
    placement_t tow;
    tow.position = hook_world;
    if (towing)
        tow.orientation = physics_actor_world_placement(towing).orientation;
    physics_set_world_placement(tow, tow_actor.get());
    tow_actor->set_sleeping(false);
    if (support_shape)
        support_shape->disable();
    physics_trailer_u::connect(tow_actor.get(), hook_world);
    set_chassis_group(chassis_group);
}

void physics_trailer_traffic_u::disconnect()
{
    physics_trailer_u::disconnect();
    set_chassis_group(trailer_chassis_group);
    // Nothing moves the tow point any more: it stops where it is, rather
    // than fly on at its last velocity, which its motor keeps with no limit
    // on its force against anything in its way.
    if (tow_actor)
        tow_actor->set_world_linear_velocity({0.0f, 0.0f, 0.0f});
    if (tow_joint)
        tow_joint->set_motor_velocity({0.0f, 0.0f, 0.0f});
}

void physics_trailer_traffic_u::move_tow_point(const vec3_t& hook, float dt)
{
    if (dt == 0.0f || !tow_actor)
        return;
    const vec3_t c = tow_actor->get_world_placement().position;
    const vec3_t velocity = (hook - previous_hook) * (1.0f / dt) + (previous_hook - c) * (0.1f / dt);
    tow_actor->set_world_linear_velocity(velocity);
    if (tow_joint)
        tow_joint->set_motor_velocity(velocity * scene->inverse_scale);
    previous_hook = hook;
}

bool physics_trailer_traffic_u::check_upright()
{
    if (!chassis_body)
        return true;
    const vec3_t up = quat_rotate_vector(physics_actor_world_placement(chassis_body.get()).orientation,
                                         {0.0f, 1.0f, 0.0f});
    if (up.y < traffic_trailer_upright_limit) {
        disconnect();
        return false;
    }
    return true;
}

void physics_trailer_traffic_u::physics_step()
{
    if (!chassis_body || !scene)
        return;
    speed = vec3_t::length(chassis_body->linear_velocity() * scene->scale);
    if (tow_actor)
        tow_actor->set_rotation(get_placement().orientation);
    const quat_t chassis_rotation = chassis_body->rotation();
    const float c = side_correction_speed * side_correction_factor;
    const float push = chassis_body->mass() * correction_gain;
    for (std::unique_ptr<physics_actor_dynamic_t>& wheel : wheel_bodies) {
        if (!wheel)
            continue;
        wheel->set_rotation(chassis_rotation);
        if (wheel->is_sleeping())
            return;
        wheel->set_angular_velocity({0.0f, 0.0f, 0.0f});
        const vec3_t l = physics_actor_local_velocity(*wheel) * scene->scale;
        vec3_t correction{-std::clamp(l.x, -c, c), 0.0f, 0.0f};
        if (is_attached())
            correction.y = l.y < 0.0f ? 0.0f : -std::min(l.y, c);
        else
            correction.z = -std::clamp(l.z, -c, c);
        wheel->add_world_relative_force(correction * push);
    }
}

void physics_trailer_traffic_u::on_contact(const physics_shape_t& a, const physics_shape_t& b)
{
    if (hit_timer <= 0.0f && (a.group == trailer_hit_group || b.group == trailer_hit_group)) {
        on_hit();
        hit_timer = traffic_trailer_hit_time;
    }
}

}  // namespace zarel
