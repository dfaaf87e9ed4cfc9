#include "gamesup/camera/vehicle_camera.h"

#include "gamesup/vehicle/vehicle_shared.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(vehicle_camera_u, "vehicle_camera",
    ZL_ATTR(validation),
    ZL_ATTR(validation_speed_positive),
    ZL_ATTR(validation_speed_negative))

void vehicle_camera_u::destroy_attributes()
{
    vehicle.reset();
    second_target.reset();
    destroy_unit_table(&descriptor, this);
    core_camera_u::destroy_attributes();
}

unit_base_t* vehicle_camera_u::clone() const { return clone_unit_of_class(&descriptor, this); }

void vehicle_camera_u::update(float dt)
{
    if (shake_running)
        update_shake(dt);
    else
        shake_offset = {0.0f, 0.0f, 0.0f};
    place(dt);
    post_update(dt);
}

void vehicle_camera_u::attach(vehicle_shared_u* target, vehicle_shared_u* second)
{
    vehicle.reset();
    second_target.reset();
    if (target && target->is_live())
        vehicle.assign(target);
    if (second && second->is_live())
        second_target.assign(second);
}

void vehicle_camera_u::attach_vehicle(vehicle_shared_u* target) { attach(target, nullptr); }

void vehicle_camera_u::place(float) {}

}  // namespace zarel
