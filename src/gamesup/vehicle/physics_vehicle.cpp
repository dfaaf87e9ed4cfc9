#include "gamesup/vehicle/physics_vehicle.h"

#include <algorithm>
#include <cmath>

#include "gamesup/physics/physics_scene.h"
#include "gamesup/vehicle/owned_vehicle.h"
#include "gamesup/vehicle/vehicle_accessories.h"
#include "system/log.h"
#include "zlcore/math/mt_random.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(physics_vehicle_u, "physics_vehicle")

float (*physics_vehicle_u::random_unit)() = rand_unit_float;

void physics_vehicle_u::destroy_attributes()
{
    steering_angles.clear();
    wheel_angular_velocity.clear();
    wheel_spin.clear();
    wheel_driven.clear();
    vehicle_shared_u::destroy_attributes();
}

unit_base_t* physics_vehicle_u::clone() const { return clone_unit_of_class(&descriptor, this); }

void physics_vehicle_u::set_history_wheel_placement(uint32_t, const placement_t*)
{
    ZL_FATAL_AT("vehicle\\physics_vehicle", "History playback is not supported by physics 4wheel vehicle.");
}

bool physics_vehicle_u::spring_brakes_applied() const
{
    return !(parking_brake > 0.0f) && needles[needle_air_psi] < 45.0f;
}

void physics_vehicle_u::set_steering(float x)
{
    steering = x;
    const size_t front = steering_angles.size();
    for (size_t i = 0; i < front; ++i) {
        const size_t target = x < 0.0f ? i : (i ^ 1u);
        // An odd front count leaves the last wheel without a partner.
        if (target >= front)
            continue;
        steering_angles[target] = x * 30.0f * std::pow(0.9f, float((i + 1) / 2));
    }
}

bool physics_vehicle_u::can_start_engine() const
{
    if (const core_vehicle_u* vehicle = owned_vehicle.get(); vehicle && get_wear(*vehicle) > 0.8f)
        return false;
    if (engine && engine->wear > 0.97f)
        return false;
    return !(transmission && transmission->wear > 0.97f);
}

void physics_vehicle_u::add_wear(float amount)
{
    const auto add = [amount](vehicle_accessory_u* part, float share) {
        if (part)
            part->wear = std::min(part->wear + amount * share, 1.0f);
    };
    add(hood, 0.8f);
    add(engine, 0.39f);
    add(transmission, 0.29f);
    add(brakes, 0.33f);
    add(tyres, 0.37f);
}

void physics_vehicle_u::draw_condition()
{
    const float wear = (engine ? engine->wear : 0.0f) + (transmission ? transmission->wear : 0.0f) +
                       (tyres ? tyres->wear : 0.0f);
    condition = std::clamp(1.0f - random_unit() * 0.333f * wear, 0.0f, 1.0f);
}

float physics_vehicle_u::step_length() const { return scene ? scene->step_length : 1.0f / 60.0f; }

}  // namespace zarel
