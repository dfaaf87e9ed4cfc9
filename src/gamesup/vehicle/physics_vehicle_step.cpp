// The truck's physics step: speed and direction, the clutch, the surface,
// drag, suspension, the drive through the tyres, the dashboard, the ground
// probe, the odometer and fuel, the cabin's spring and damper, the hold at
// standstill and the wheels' drawn spin.
#include <algorithm>
#include <cmath>

#include "gamesup/management/core_ctrl.h"
#include "gamesup/physics/physics_scene.h"
#include "gamesup/vehicle/owned_vehicle.h"
#include "gamesup/vehicle/physics_data.h"
#include "gamesup/vehicle/physics_vehicle.h"
#include "gamesup/vehicle/vehicle_data.h"
#include "gamesup/vehicle/vehicle_world_forces.h"
#include "zlcore/math/quat.h"

namespace zarel {

namespace {

// In metres per second, about 0.18 km/h. Below it drive() drops the rolling resistance and
// hold_at_standstill() may take over.
constexpr float standstill_speed = 0.05f;
// Rolling resistance is the surface's crr times this constant, so neither cargo nor wheel load
// changes it.
constexpr float rolling_reference_mass = 1506.0f;
constexpr float degrees_per_radian = 57.29578f;
// Fractional distance the odometer carries before it counts a kilometre.
constexpr float kilometre_carry = 1.1f;

// The order is dynamic x, dynamic y, static x, static y, then crr. All five are plain floats, so
// swapped arguments would still compile.
surface_parameters_t make_surface(float kx, float ky, float sx, float sy, float crr)
{
    return {{kx, ky, sx, sy}, crr};
}

}  // namespace

surface_parameters_t select_surface(const physics_data_u& d, int32_t surface_code)
{
    switch (surface_code) {
    case 16:
        return make_surface(d.roadsnow_friction_dynamic_x, d.roadsnow_friction_dynamic_y,
                            d.roadsnow_friction_static_x, d.roadsnow_friction_static_y, d.roadsnow_crr);
    case 17:
        return make_surface(d.dirt_friction_dynamic_x, d.dirt_friction_dynamic_y, d.dirt_friction_static_x,
                            d.dirt_friction_static_y, d.dirt_crr);
    case 18:
        return make_surface(d.snow_friction_dynamic_x, d.snow_friction_dynamic_y, d.snow_friction_static_x,
                            d.snow_friction_static_y, d.snow_crr);
    case 19:
        return make_surface(d.grass_friction_dynamic_x, d.grass_friction_dynamic_y, d.grass_friction_static_x,
                            d.grass_friction_static_y, d.grass_crr);
    case 20:
        return make_surface(d.roaddirt_friction_dynamic_x, d.roaddirt_friction_dynamic_y,
                            d.roaddirt_friction_static_x, d.roaddirt_friction_static_y, d.roaddirt_crr);
    case 21:
        return make_surface(d.ice_friction_dynamic_x, d.ice_friction_dynamic_y, d.ice_friction_static_x,
                            d.ice_friction_static_y, d.ice_crr);
    // Any code without a case of its own gets the road values.
    default:
        return make_surface(d.road_friction_dynamic_x, d.road_friction_dynamic_y, d.road_friction_static_x,
                            d.road_friction_static_y, d.road_crr);
    }
}

// Speed, direction, acceleration and the clutch are brought up to date even for a sleeping
// chassis. Everything after the sleep test, the dashboard and odometer included, waits until the
// body is awake.
void physics_vehicle_u::physics_step()
{
    if (!chassis_body || !scene)
        return;
    const float h = scene->step_length;
    const vec3_t velocity = chassis_body->linear_velocity() * scene->scale;
    const float previous_speed = speed;
    speed = vec3_t::length(velocity);
    // At exactly zero speed the last direction stays, which also avoids dividing by zero.
    if (speed > 0.0f)
        travel_direction = velocity * (1.0f / speed);
    // This is the change of the speed's magnitude, negative while slowing in either direction:
    // from 20 to 19.9 within 0.01 s gives -10.
    acceleration = (speed - previous_speed) / h;
    integrate_clutch();
    if (chassis_body->is_sleeping())
        return;

    // Without a controller or its physics data the friction and crr of the previous step stay in
    // force.
    if (controller && controller->physics_data) {
        const surface_parameters_t selected = select_surface(*controller->physics_data.get(), surface_code);
        surface = selected.friction;
        rolling_resistance = selected.crr;
    }
    // Drag grows with the square of the speed and points against the travel: at speed 20 it is 400
    // times cdrag.
    add_world_force(*chassis_body, travel_direction * (-speed * speed * chassis_data().cdrag));
    apply_suspension_forces();
    drive();
    update_dashboard();
    probe_ground();
    count_distance();
    apply_cabin_torques();
    hold_at_standstill();
    // The hold comes first and may zero the angular velocities, so a held truck's drawn wheels
    // stay where they are. The angle is in degrees and fmod keeps its sign: 10 rad/s over 0.01 s
    // takes -358 to -363.73, stored as -3.73.
    for (size_t i = 0; i < wheel_spin.size() && i < wheel_angular_velocity.size(); ++i)
        wheel_spin[i] = std::fmod(wheel_spin[i] - wheel_angular_velocity[i] * h * degrees_per_radian, 360.0f);
}

// Works out one torque per wheel, lets the tyre model turn it into forces in the wheel's frame,
// and applies those to the chassis at the wheel's position.
void physics_vehicle_u::drive()
{
    const float h = step_length();
    if (speed > standstill_speed)
        add_world_force(*chassis_body, travel_direction * (-rolling_resistance * rolling_reference_mass));
    // The min keeps the unsigned subtraction from wrapping: 6 bodies with 2 front wheels give 4,
    // and a front count above the number of bodies gives 0.
    const uint32_t rear_wheels = uint32_t(wheel_bodies.size()) - std::min(front_wheel_count, uint32_t(wheel_bodies.size()));
    const float wheel_drive = driven_wheel_torque(rear_wheels);
    const float engine_braking = 2.0f * engine_braking_torque();
    const quat_t chassis_rotation = chassis_body->rotation();
    // The loop stops at the shortest of these four arrays. Steering angles and contacts are tested
    // separately below, a missing entry meaning straight ahead and no contact.
    const size_t wheels = std::min({wheel_bodies.size(), suspensions.size(), size_t(wheel_friction.count()),
                                    wheel_angular_velocity.size()});
    for (size_t i = 0; i < wheels; ++i) {
        physics_actor_dynamic_t* body = wheel_bodies[i].get();
        physics_friction_u* tyre = wheel_friction.at(uint32_t(i));
        if (!body || !tyre)
            continue;
        // Wheel bodies never turn: their spin lives in the tyre model.
        body->set_rotation(chassis_rotation);
        body->set_sleeping(false);
        body->set_angular_velocity({0.0f, 0.0f, 0.0f});
        const float angle = i < steering_angles.size() ? steering_angles[i] : 0.0f;
        const physics_suspension_t& s = suspensions[i];
        // A tyre presses on the road or not at all: a spring pulling the
        // wheel up must not turn its friction into a push.
        const float load =
            std::max(0.0f, s.spring(s.compression) * s.spring_scale - s.damper(s.smoothed_speed) * s.damper_scale);
        // A brake holds its wheel at most still within the step; more would
        // spin it the other way and drive the truck.
        const float brake_limit = std::fabs(wheel_angular_velocity[i]) * tyre->inertia / h;
        // With 10 rad/s, inertia 8 and a step of 0.01 s the limit is 8000, just enough to stop the
        // wheel in this step. A wheel that does not spin gets no brake torque at all.
        const float brake = std::clamp(wheel_brake_torque(uint32_t(i)), -brake_limit, brake_limit);
        const float torque = (wheel_driven[i] ? wheel_drive : 0.0f) + engine_braking + brake;
        // The tyre gets the velocity in the chassis frame and the steering angle beside it, so the
        // vector must not be turned by the angle here.
        const vec3_t local = quat_rotate_vector_inverse(chassis_rotation, body->linear_velocity() * scene->scale);
        const bool contact = i < wheel_contacts.size() && wheel_contacts[i];
        const friction_forces_t f =
            tyre->step(surface, local, load, angle, torque, wheel_angular_velocity[i], contact);
        vec3_t force{f.lateral, 0.0f, f.longitudinal};
        // The angle is in degrees. At 90 the turn has cosine 0 and sine -1, so a longitudinal
        // force of 1 comes out as x = 1, z = 0.
        if (std::fabs(angle) > 0.001f) {
            // Back out of the wheel's frame: the inverse of the tyre's turn.
            const float turn = -angle * 0.017453292f;
            const float c = std::cos(turn);
            const float sn = std::sin(turn);
            force = {force.x * c - force.z * sn, 0.0f, force.x * sn + force.z * c};
        }
        add_world_relative_force_at_relative_position(*chassis_body, force,
                                                      wheel_position(uint32_t(i)) - centre_of_mass_offset);
    }
    update_engine_speed();
    // A contact counts for one pass only. A wheel that is not marked again before the next call is
    // treated as off the ground.
    std::fill(wheel_contacts.begin(), wheel_contacts.end(), uint8_t(0));
}

void physics_vehicle_u::count_distance()
{
    core_vehicle_u* vehicle = owned_vehicle.get();
    if (!vehicle)
        return;
    const float factor = controller ? controller->get_odometer_factor() : 1.0f;
    // Metres per second become km/h, then kilometres for this step: 25 m/s is 90 km/h, which over
    // 0.01 s adds 0.00025 before the factor.
    vehicle->odometer_float_part += speed * 3.6f * step_length() / 3600.0f * factor;
    const core_vehicle_data_u* data = vehicle_definition.get();
    // Crossing 1.1 takes off 1 and leaves about 0.1, so the first kilometre from zero needs 1.1
    // and later ones 1.0 each. The loop covers a step that adds more than one.
    while (vehicle->odometer_float_part > kilometre_carry) {
        vehicle->odometer_float_part -= 1.0f;
        ++vehicle->odometer;
        on_kilometre(1);
        // Fuel is a fraction of the tank and drops once per counted kilometre: a consumption of
        // 0.3 with a tank of 600 takes 0.0005. The size test prevents a division by zero.
        if (data && data->tank_size > 0)
            vehicle->fuel_relative -= vehicle->consumption / float(data->tank_size);
    }
}

// Pulls the cabin back to the chassis's pitch and roll. With a difference of 2 degrees, 1.5 the
// step before, stiffness 100 and damping 400, the torque is -200 - 200 = -400, of which half is
// applied.
void physics_vehicle_u::apply_cabin_torques()
{
    if (!cabin_body || !chassis_body)
        return;
    const chasis_data_u& c = chassis_data();
    const vec3_t cabin = quat_to_euler_degrees(cabin_body->rotation());
    const vec3_t chassis = quat_to_euler_degrees(chassis_body->rotation());
    const float dp = cabin.y - chassis.y;
    const float dr = cabin.z - chassis.z;
    // Damping acts on the change since the last step, not on a rate per second, so its effect
    // depends on the step length.
    const float pitch_torque = -(dp * c.cabin_pitch_stiffness) - (dp - previous_cabin_pitch) * c.cabin_pitch_damping;
    const float roll_torque = -(dr * c.cabin_roll_stiffness) - (dr - previous_cabin_roll) * c.cabin_roll_damping;
    // Stored only after both torques have used the old values; any earlier and the damping terms
    // would be zero.
    previous_cabin_pitch = dp;
    previous_cabin_roll = dr;
    cabin_body->set_sleeping(false);
    cabin_body->add_relative_torque(vec3_t{1.0f, 0.0f, 0.0f} * (0.5f * pitch_torque));
    cabin_body->set_sleeping(false);
    cabin_body->add_relative_torque(vec3_t{0.0f, 0.0f, 1.0f} * (0.5f * roll_torque));
}

void physics_vehicle_u::hold_at_standstill()
{
    // The negated comparison also returns when the speed is not a number. A released throttle is
    // enough for the hold; the brakes matter only while throttle is given.
    if (!chassis_body || !(speed < standstill_speed) || !(service_brake + parking_brake > 0.1f || throttle < 0.1f))
        return;
    const vec3_t zero{0.0f, 0.0f, 0.0f};
    // The chassis is frozen only when it neither moves nor turns noticeably, so a truck still
    // rocking can settle. The wheels below are stopped either way.
    if (vec3_t::length(chassis_body->linear_velocity()) < 0.1f &&
        vec3_t::length(chassis_body->angular_velocity()) < 0.1f) {
        chassis_body->set_linear_velocity(zero);
        chassis_body->set_angular_velocity(zero);
    }
    for (std::unique_ptr<physics_actor_dynamic_t>& wheel : wheel_bodies) {
        if (!wheel)
            continue;
        wheel->set_linear_velocity(zero);
        wheel->set_angular_velocity(zero);
    }
    std::fill(wheel_angular_velocity.begin(), wheel_angular_velocity.end(), 0.0f);
}

}  // namespace zarel
