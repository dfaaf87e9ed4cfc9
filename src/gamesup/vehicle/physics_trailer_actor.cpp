// The player's trailer: tyres and sprung sliders after the trailer's build,
// and its physics step.
#include "gamesup/vehicle/physics_trailer_actor.h"

#include <algorithm>
#include <cmath>

#include "gamesup/hookup/particle_set.h"
#include "gamesup/physics/physics_queries.h"
#include "gamesup/physics/physics_scene.h"
#include "gamesup/vehicle/owned_vehicle.h"
#include "gamesup/vehicle/vehicle_data.h"
#include "gamesup/vehicle/vehicle_world_forces.h"
#include "system/log.h"
#include "zlcore/math/quat.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(physics_trailer_actor_u, "physics_trailer_actor")

namespace {

constexpr float parked_braking = 1.1f;
constexpr float brake_torque = 1500.0f;
constexpr float standstill_speed = 0.05f;
constexpr float contact_time = 0.5f;
constexpr uint32_t contact_timer_ignored_group = 9;

float sign_of(float x) { return x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : 0.0f); }

}  // namespace

void physics_trailer_actor_u::destroy_attributes()
{
    wheel_contacts.clear();
    rolling.clear();
    physics_trailer_u::destroy_attributes();
}

unit_base_t* physics_trailer_actor_u::clone() const { return clone_unit_of_class(&descriptor, this); }

bool physics_trailer_actor_u::init(physics_scene_t* in_scene, core_vehicle_u* vehicle, core_ctrl_u* map)
{
    const core_vehicle_data_u* definition = vehicle ? vehicle->permanent_vehicle_data.get() : nullptr;
    // Tested before the base class builds anything, because the tyre inertia below is made from
    // this mass. A null vehicle passes through and is reported by the base init.
    if (definition && (!(definition->wheel_mass > 0.0f) || !std::isfinite(definition->wheel_mass))) {
        string_dyn_t name;
        definition->get_name(name);
        log_error("[physics_trailer_u] Trailer %s: wheel_mass %g is not above 0; no trailer is built.", name.c_str(),
                  double(definition->wheel_mass));
        return false;
    }
    if (!physics_trailer_u::init(in_scene, vehicle, map))
        return false;
    // The base init returned true, so the definition, the scene and the chassis body exist from
    // here on.
    const trailer_vehicle_data_u& data = *trailer_definition.get();
    wheel_count = data.fwheel_positions.count() + data.rwheel_positions.count();
    wheel_contacts.assign(wheel_count, 0);
    rolling.assign(wheel_count, 0.0f);

    for (std::unique_ptr<physics_shape_t>& shape : wheel_shapes)
        if (shape)
            shape->set_contact_listener([this](physics_shape_t& self, physics_shape_t& other, const vec3_t&,
                                               const vec3_t& normal) { on_wheel_contact(self, other, normal); });
    set_chassis_contact_listener([this](physics_shape_t& self, physics_shape_t& other, const vec3_t&, const vec3_t&) {
        on_chassis_contact_timer(self, other);
    });
    // The inertia of a solid cylinder, half of mass times radius squared: 80 kg at 0.5 m gives 10.
    wheel_inertia = data.wheel_radius * (data.wheel_mass * 0.5f * data.wheel_radius);
    chassis_body->set_mass_offset({0.0f, 0.0f, 0.0f});
    // Replaces the mass from the base build. physics_step computes its resistance forces from the
    // same constant, so the two have to stay equal.
    chassis_body->set_mass(trailer_actor_mass);

    wheel_friction.clear();
    for (uint32_t i = 0; i < wheel_count; ++i) {
        owner_ptr_ret_t<physics_friction_u> tyre = create_default_unit<physics_friction_u>();
        tyre.get()->inertia = 10.0f * wheel_inertia;
        tyre.get()->radius = data.wheel_radius;
        tyre.get()->step_length = scene->step_length;
        owner_ptr_t<unit_base_t> held;
        held.adopt(tyre);
        wheel_friction.append_move(wheel_friction.count() - 1, std::move(held));
    }
    // The hinges of the base build go, because create_suspensions pushes its sliders into the same
    // array and expects index 0 to be free.
    while (!wheel_joints.empty())
        wheel_joints.pop_back();
    // Has to come before create_suspensions, which reads static_loads for its scales.
    compute_wheel_loads(0.0f, 0.0f);
    if (wheel_count > 0)
        create_suspensions();
    return true;
}

// Gives each wheel a vertical slider to the chassis and a spring and damper scaled to its static
// load. The slider just guides and limits the travel; the carrying force comes from the
// suspension.
void physics_trailer_actor_u::create_suspensions()
{
    const uint32_t front = trailer_definition.get()->fwheel_positions.count();
    suspensions.clear();
    for (uint32_t i = 0; i < wheel_count; ++i) {
        physics_actor_dynamic_t* body = i < wheel_bodies.size() ? wheel_bodies[i].get() : nullptr;
        // A missing body or a refused joint leaves null in wheel_joints, but the suspension is
        // still added, so both arrays stay aligned with the wheel index.
        std::unique_ptr<physics_joint_t> joint = body ? scene->create_joint() : nullptr;
        if (joint && create_world_slider(*joint, {0.0f, 1.0f, 0.0f}, body->get_world_placement().position, body,
                                         chassis_body.get()))
            joint->set_limits(false, trailer_wheel_travel, -trailer_wheel_travel);
        physics_suspension_t s;
        s.scale_for_load(i < front ? static_loads.front : static_loads.rear);
        // With the centre of mass at 0.6, the wheel at 0.5 and a rest compression of 0.075, the
        // offset is 0.175.
        s.length_offset = centre_of_mass_offset.y - wheel_position(i).y + s.rest_compression;
        // Both the current and the previous values start at rest, so the first step sees no jump
        // in compression and no false damper force.
        s.compression = s.previous_compression = s.rest_compression;
        s.smoothed_speed = s.previous_smoothed_speed = 0.0f;
        suspensions.push_back(s);
        wheel_joints.push_back(std::move(joint));
    }
}

void physics_trailer_actor_u::update_effects(const core_ctrl_u* map, float dt)
{
    physics_trailer_u::update_effects(map, dt);
    if (contact_timer > 0.0f)
        contact_timer -= dt;
}

// Takes the place of the base step and so records the speed itself. Resistance acts on the chassis
// first, then the suspension, then the tyre of each wheel.
void physics_trailer_actor_u::physics_step()
{
    if (!chassis_body || !scene)
        return;
    const vec3_t v = chassis_body->linear_velocity() * scene->scale;
    speed = vec3_t::length(v);
    // Acts on the horizontal velocity alone, so a parked trailer can still drop and settle on its
    // springs.
    if (!is_attached())
        add_world_force(*chassis_body, vec3_t{v.x, 0.0f, v.z} * (-parked_braking * trailer_actor_mass));
    // v divided by speed is a unit vector, so this resistance has the same size at any speed. The
    // threshold keeps the division away from zero and the force from jittering at a standstill.
    if (speed > standstill_speed)
        add_world_force(*chassis_body, v * (-rolling_resistance * trailer_actor_mass / speed));
    apply_suspension_forces();
    const quat_t chassis_rotation = chassis_body->rotation();
    // The arrays are filled in different places, so the shortest one limits the loop.
    const size_t wheels = std::min({wheel_bodies.size(), suspensions.size(), size_t(wheel_friction.count()),
                                    rolling.size(), wheel_contacts.size()});
    for (size_t i = 0; i < wheels; ++i) {
        physics_actor_dynamic_t* body = wheel_bodies[i].get();
        physics_friction_u* tyre = wheel_friction.at(uint32_t(i));
        if (!body || !tyre)
            continue;
        // The body is kept turned as the chassis and without spin of its own; the rolling of the
        // wheel lives in rolling[i].
        body->set_rotation(chassis_rotation);
        body->set_sleeping(false);
        body->set_angular_velocity({0.0f, 0.0f, 0.0f});
        if (body->is_sleeping())
            return;
        const physics_suspension_t& s = suspensions[i];
        // The damper value is positive while the suspension extends and so takes load off the
        // tyre. At the rest compression and zero speed the scales give exactly the static load.
        // The lower limit of 0 reflects that the road cannot pull on a tyre.
        const float load =
            std::max(0.0f, s.spring(s.compression) * s.spring_scale - s.damper(s.smoothed_speed) * s.damper_scale);
        // The torque that would stop the wheel within one step. The clamp keeps the brake from
        // turning it backwards: with an inertia of 100, a step of 0.01 and rolling at 0.1 it
        // allows 1000 of the full 1500.
        const float brake_limit = std::fabs(rolling[i]) * tyre->inertia / scene->step_length;
        const float torque = std::clamp(-brake_torque * brake * sign_of(rolling[i]), -brake_limit, brake_limit);
        const vec3_t local = physics_actor_local_velocity(*body) * scene->scale;
        const friction_forces_t f = tyre->step(surface, local, load, 0.0f, torque, rolling[i], wheel_contacts[i] != 0);
        // Tyre forces go straight to the chassis at the wheel's position, measured from the centre
        // of mass, and not through the wheel body and its slider.
        add_world_relative_force_at_relative_position(*chassis_body, {f.lateral, 0.0f, f.longitudinal},
                                                      wheel_position(uint32_t(i)) - centre_of_mass_offset);
        // Used up by this step; the wheel counts as touching again once a new contact is marked.
        wheel_contacts[i] = 0;
    }
}

void physics_trailer_actor_u::on_wheel_contact(const physics_shape_t& a, const physics_shape_t& b,
                                               const vec3_t& normal)
{
    // The order of the pair is not fixed, so the group that is not the wheel's is taken. With
    // several contacts the last one reported stays.
    surface_code = int32_t(a.group == trailer_wheel_group ? b.group : a.group);
    for (size_t i = 0; i < wheel_shapes.size() && i < wheel_contacts.size(); ++i)
        if (wheel_shapes[i].get() == &a || wheel_shapes[i].get() == &b)
            mark_wheel_contact(i, normal);
}

void physics_trailer_actor_u::on_chassis_contact_timer(const physics_shape_t& a, const physics_shape_t& b)
{
    // A contact during the countdown does not restart it, so a lasting scrape does not stretch the
    // 0.5 s.
    if (a.group != contact_timer_ignored_group && b.group != contact_timer_ignored_group && contact_timer < 0.0f)
        contact_timer = contact_time;
}

}  // namespace zarel
