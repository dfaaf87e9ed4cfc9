/*
 * Runs the frame shared by the cameras that follow a vehicle. update refreshes the shake, lets the
 * subclass's place put the camera, and with validation on adjusts distance_factor, which a
 * subclass can scale its distance by. The factor falls while the view is blocked and creeps back
 * towards 1 when it is clear, but a rise is kept only if a trial placing still sees the target.
 */
#include "gamesup/camera/vehicle_camera.h"

#include <algorithm>

#include "gamesup/management/core_ctrl.h"
#include "gamesup/physics/physics_scene.h"
#include "gamesup/vehicle/owned_vehicle.h"
#include "gamesup/vehicle/vehicle_data.h"
#include "gamesup/vehicle/vehicle_shared.h"
#include "model/model_desc.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(vehicle_camera_u, "vehicle_camera",
    ZL_ATTR(validation),
    ZL_ATTR(validation_speed_positive),
    ZL_ATTR(validation_speed_negative))

bool vehicle_model_locator(const vehicle_shared_u* vehicle, const char* name, vec3_t& out)
{
    // Goes from the vehicle through its owner and definition to the model; a missing link ends in
    // false and leaves out untouched, so callers keep their old value.
    const core_vehicle_u* owned = vehicle ? vehicle->owned_vehicle.get() : nullptr;
    const core_vehicle_data_u* definition = owned ? owned->permanent_vehicle_data.get() : nullptr;
    model_desc_u* model = definition ? definition->model.get() : nullptr;
    placement_t found;
    if (!model || !find_desc_locator(*model, name, found))
        return false;
    out = found.position;
    return true;
}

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
    // A shake that has ended must leave no offset behind, since add_shake adds whatever stands
    // here.
    if (shake_running)
        update_shake(dt);
    else
        shake_offset = {0.0f, 0.0f, 0.0f};
    place(dt);
    if (validation && vehicle) {
        if (is_view_clear()) {
            // Anchor and offset together make up the position, so they are saved and put back as a
            // pair, along with the factor and orientation the trial placing changes.
            const float saved_factor = distance_factor;
            const vec3_t saved_offset = position_offset;
            const int32_t saved_anchor[3] = {anchor[0], anchor[1], anchor[2]};
            const quat_t saved_orientation = orientation;
            distance_factor = std::min(1.0f, distance_factor + validation_speed_positive * dt);
            // The trial runs with dt 0 so that motion scaled by time does not advance twice in one
            // frame.
            place(0.0f);
            if (!is_view_clear()) {
                distance_factor = saved_factor;
                set_anchor(saved_offset, saved_anchor);
                orientation = saved_orientation;
            }
        } else {
            // The shorter distance shows at the next place, not in this frame. With a speed of 2
            // and a dt of 0.1 the factor drops from 1 to 0.8.
            distance_factor = std::max(0.0f, distance_factor - validation_speed_negative * dt);
        }
    }
    view_offset = position_offset;
    post_update(dt);
}

bool vehicle_camera_u::is_view_clear() const
{
    // Ray group of the camera's line of sight.
    constexpr int32_t line_of_sight_group = 23;
    const vehicle_shared_u* target = vehicle.get();
    if (!target || !target->scene)
        return true;
    const vec3_t from = target->get_placement().position + vec3_t{0.0f, 0.5f, 0.0f};
    vec3_t along = world_position - from;
    const float distance = vec3_length(along);
    // The ray runs 1 past the camera, so an obstacle close behind it also counts as blocking.
    const float length = distance + 1.0f;
    if (controller)
        controller->build_collision_around(from, {length, length, length}, false);
    // A camera at the target casts a zero ray, which hits nothing.
    if (distance > 0.0f)
        along = along * (1.0f / distance);
    physics_ray_collision_t hit;
    return !target->scene->query_ray_closest(line_of_sight_group, from, along, length, hit);
}

void vehicle_camera_u::place_at(const vec3_t& position)
{
    clear_position();
    move_by(position);
}

void vehicle_camera_u::add_shake() { move_by(shake_offset); }

void vehicle_camera_u::attach(vehicle_shared_u* target, vehicle_shared_u* second)
{
    // Both links are dropped first, so a null or dead vehicle leaves none rather than the previous
    // one.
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
