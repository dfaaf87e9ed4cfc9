// The driver in the cab and the exterior wiper animation of the player's
// truck.
#include <algorithm>

#include "gamesup/vehicle/physics_vehicle.h"
#include "gamesup/vehicle/physics_vehicle_actor.h"
#include "gamesup/vehicle/vehicle_data.h"
#include "model/model_anim.h"
#include "model/model_desc.h"
#include "model/model_object.h"
#include "render/draw_context.h"
#include "zlcore/math/quat.h"

namespace zarel {

namespace {

// Both paths are read by load_driver alone. The animation is useful only together with the model,
// since pose_driver needs both.
constexpr const char* driver_model_path = "/vehicle/driver/man/driver.zmd";
constexpr const char* driver_animation_path = "/vehicle/driver/man/driving.zma";
// A paused slot with this flag is stopped again.
constexpr uint32_t paused_slot_stopped = 0x4;

}  // namespace

// Turns the steering into a time in the driving animation. Steering 1 gives 0 s, 0 gives 0.5 s and
// -1 gives 1.0, which is cut to 0.99 so the time stays short of a full second.
float driver_pose_seconds(float steering) { return std::clamp(0.5f - 0.5f * steering, 0.0f, 0.99f); }

void physics_vehicle_actor_u::load_driver()
{
    // Cleared before loading, so a failed load leaves no model and slot -1, the two states that
    // pose_driver and draw_driver test for.
    driver_model.reset();
    driver_anim_slot = -1;
    resource_tie_t<model_desc_u> desc(load_model_desc(driver_model_path));
    if (!desc)
        return;
    driver_model.assign(desc->create_object(0, 0, model_packet_map_t{}, false));
    model_object_u* model = driver_model.get();
    if (!model)
        return;
    resource_tie_t<model_anim_u> animation(load_model_anim(driver_animation_path));
    // Without the animation the slot stays -1 and the driver is still drawn, only never posed.
    if (animation)
        driver_anim_slot = model->start_animation(animation.get(), 1.0f);
}

void physics_vehicle_actor_u::pose_driver()
{
    model_object_u* model = driver_model.get();
    if (!model || !truck || driver_anim_slot < 0)
        return;
    const uint32_t slot = uint32_t(driver_anim_slot);
    // Rewound on every call, because the pose is an absolute time taken from the steering. Without
    // the rewind the times would add up from frame to frame.
    model->set_animation_frame(slot, 0);
    model->set_animation_stop_frame(slot, -1);
    model->advance_animation_state(slot, driver_pose_seconds(truck->steering));
    model->update_pose();
}

void physics_vehicle_actor_u::draw_driver(r_draw_context_t& view)
{
    model_object_u* model = driver_model.get();
    if (!model || !truck)
        return;
    const placement_t cabin = truck->get_cabin_placement();
    const driveable_vehicle_data_u* definition = truck->vehicle_definition.get();
    const vec3_t seat = definition ? definition->driver_position : vec3_t{0.0f, 0.0f, 0.0f};
    placement_t at = cabin;
    // The seat is given in the cabin's own frame, so it is turned by the cabin's orientation
    // before it is added. The sum is then made relative to the view's origin.
    at.position = position_relative_to_origin(cabin.position + quat_rotate_vector(cabin.orientation, seat),
                                              view.view_origin);
    pose_driver();
    // The placement has to be set before the bounding sphere is asked for, as the visibility test
    // uses the sphere in world space.
    model->node.set_world_placement(at);
    const sphere_t sphere = model->get_world_bounding_sphere();
    if (view.is_visible(sphere.centre, sphere.radius))
        model->draw(view);
}

void physics_vehicle_actor_u::load_wiper_animation()
{
    exterior_wiper_slot = -1;
    const driveable_vehicle_data_u* definition = truck ? truck->vehicle_definition.get() : nullptr;
    model_object_u* model = truck ? truck->chassis_model.get() : nullptr;
    if (!definition || !model || !definition->exterior_wiper_anim)
        return;
    const int32_t slot = model->start_animation(definition->exterior_wiper_anim.get(), 1.0f);
    if (slot < 0)
        return;
    exterior_wiper_slot = slot;
    // The animation starts out paused and waits for sync_wipers to resume it. The slot number is
    // kept even when the animation is stopped here.
    if (model->pause_animation(uint32_t(slot)) & paused_slot_stopped)
        model->stop_animation(uint32_t(slot));
}

model_object_u* physics_vehicle_actor_u::exterior_wiper_model() const
{
    // A non-null result also means that the slot is not negative, so callers can convert it to
    // unsigned after testing the pointer alone.
    return truck && exterior_wiper_slot >= 0 ? truck->chassis_model.get() : nullptr;
}

void physics_vehicle_actor_u::advance_wiper_animation(float dt)
{
    model_object_u* model = exterior_wiper_model();
    // A paused slot is left where it is. sync_wipers reads the same flag to learn whether a sweep
    // is still running.
    if (!model || (model->get_animation_flags(uint32_t(exterior_wiper_slot)) & anim_paused))
        return;
    model->advance_animation_state(uint32_t(exterior_wiper_slot), dt);
}

}  // namespace zarel
