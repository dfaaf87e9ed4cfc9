/*
 * Carries a camera switch from request to completion. start_transition stores the mode, targets
 * and times as pending; commit prepares the pending camera, makes the pending values current and
 * sets up the blend, either at once or when update has counted the delay down. blend_factor serves
 * both phases: it falls towards zero during the delay and climbs from zero to one during the
 * blend. update also leaves a camera that is no longer usable. The slots, the input set-up and the
 * animation have to be in place before the commit that needs them.
 */
#include "gamesup/camera/camera_manager.h"

#include <cmath>

#include "gamesup/camera/orbit_camera.h"
#include "gamesup/camera/vehicle_camera.h"
#include "gamesup/management/core_ctrl.h"
#include "gamesup/vehicle/vehicle_shared.h"
#include "system/log.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(camera_manager_u, "camera_manager")

namespace {

vehicle_shared_u* as_vehicle(unit_base_t* unit)
{
    return unit && unit_is_kind_of(unit, &vehicle_shared_u::descriptor) ? static_cast<vehicle_shared_u*>(unit)
                                                                       : nullptr;
}

vehicle_camera_u* as_vehicle_camera(core_camera_u* camera)
{
    return camera && unit_is_kind_of(camera, &vehicle_camera_u::descriptor) ? static_cast<vehicle_camera_u*>(camera)
                                                                           : nullptr;
}

}  // namespace

void camera_manager_u::destroy_attributes()
{
    clear();
    destroy_unit_table(&descriptor, this);
    unit_t::destroy_attributes();
}

unit_base_t* camera_manager_u::clone() const { return clone_unit_of_class(&descriptor, this); }

// Drops links only: the modes, the blend state and the request numbers keep their values, so
// current_camera then finds an empty slot.
void camera_manager_u::clear()
{
    current_target.reset();
    current_second_target.reset();
    requested_target.reset();
    requested_second_target.reset();
    for (link_ptr_t<core_camera_u>& camera : cameras)
        camera.reset();
    animation.reset();
}

void camera_manager_u::set_camera(uint32_t mode, core_camera_u* camera)
{
    if (mode >= slot_count)
        ZL_FATAL("Index outside array boundaries.");
    cameras[mode].assign(camera);
}

uint32_t camera_manager_u::start_transition(uint32_t mode, unit_base_t* target, unit_base_t* second_target,
                                            float delay_seconds, float blend_seconds)
{
    pending_mode = mode;
    requested_target.assign(target);
    requested_second_target.assign(second_target);
    // Counted before the commit below, which copies the counter into current_request; the returned
    // number can be compared with it to see whether the switch has happened.
    const uint32_t request = ++request_counter;
    delay = delay_seconds;
    blend_time = blend_seconds;
    if (current_mode == no_mode || delay == 0.0f)
        commit();
    else
        blend_state = blend_delaying;
    return request;
}

void camera_manager_u::switch_now(uint32_t mode)
{
    // The targets being followed are requested again, and any request still pending is replaced.
    start_transition(mode, current_target.get(), current_second_target.get(), 0.0f, 0.0f);
}

core_camera_u* camera_manager_u::current_camera() const
{
    // no_mode equals slot_count, so the range check also covers having no camera.
    return current_mode < slot_count ? cameras[current_mode].get() : nullptr;
}

void camera_manager_u::set_input_setup(int32_t control_mode, int32_t joystick,
                                       const input_joystick_data_t* joystick_record, int32_t look_updown_axis,
                                       int32_t look_leftright_axis)
{
    // Kept so that prepare_pending_camera can hand the same set-up to a vehicle camera that
    // becomes active later.
    input_control_mode = control_mode;
    input_joystick = joystick;
    input_joystick_record = joystick_record;
    input_look_updown_axis = look_updown_axis;
    input_look_leftright_axis = look_leftright_axis;
    if (vehicle_camera_u* camera = as_vehicle_camera(current_camera())) {
        camera->set_control(control_mode, joystick, joystick_record);
        camera->set_look_axes(look_updown_axis, look_leftright_axis);
    }
}

void camera_manager_u::update(float dt)
{
    core_camera_u* active = current_camera();
    if (active && !active->is_usable()) {
        core_camera_u* pending = pending_mode < slot_count ? cameras[pending_mode].get() : nullptr;
        core_camera_u* interior = cameras[interior_mode].get();
        // A usable pending camera takes over here even if its delay has not run out; the interior
        // camera is the second choice.
        if (pending && pending->is_usable())
            commit();
        else if (interior && interior->is_usable())
            switch_now(interior_mode);
    }
    // Looked up again, because the fall-back above may have changed the current mode.
    if (core_camera_u* camera = current_camera())
        camera->update(dt);
    if (blend_state == blend_delaying) {
        // Starting from 1, a delay of 2 s with updates of 0.5 s takes 0.25 off each time and
        // commits on the fourth. A refused commit leaves the state delaying and the factor at or
        // below zero, so the next update tries again.
        const float x = delay != 0.0f ? dt / delay : blend_factor;
        blend_factor -= x;
        if (blend_factor <= 0.0f)
            commit();
    } else if (blend_state == blend_running) {
        float step = blend_time != 0.0f ? dt / blend_time : 1.0f;
        step = std::fmin(std::fmax(step, 0.0f), 1.0f);
        blend_factor += step;
        if (blend_factor >= 1.0f) {
            blend_factor = 1.0f;
            blend_state = blend_done;
        }
    }
}

// Attaches and configures the camera of the pending mode; false abandons
// the switch.
bool camera_manager_u::prepare_pending_camera()
{
    // commit has already sorted out no_mode and anything above it, so the index is within the
    // table.
    core_camera_u* camera = cameras[pending_mode].get();
    // The custom slot is accepted as it stands, even empty, so current_camera may answer null
    // after this switch.
    if (pending_mode == custom_mode)
        return true;
    if (!camera)
        return false;
    if (pending_mode == developer_mode) {
        vehicle_shared_u* target = as_vehicle(requested_target.get());
        if (!target)
            return false;
        const vec3_t p = target->get_placement().position;
        // Cut towards zero to whole cells: 10.3 m gives 2636.8 and so cell 2636. The offset is
        // zero, so the anchor alone holds the position.
        const int32_t cells[3] = {int32_t(std::trunc(p.x * 256.0f)), int32_t(std::trunc(p.y * 256.0f)),
                                  int32_t(std::trunc(p.z * 256.0f))};
        camera->set_anchor({0.0f, 0.0f, 0.0f}, cells);
        return true;
    }
    if (pending_mode == orbit_mode) {
        camera_animation_info_u* played = animation.get();
        if (!played || !unit_is_kind_of(camera, &orbit_camera_u::descriptor))
            return false;
        return static_cast<orbit_camera_u*>(camera)->set_animation(played);
    }
    if (vehicle_camera_u* followed = as_vehicle_camera(camera)) {
        followed->controller = controller;
        // A target that is not a vehicle is passed on as null. Target and controls are set before
        // is_usable is asked below, so its answer is about the new set-up.
        followed->attach(as_vehicle(requested_target.get()), as_vehicle(requested_second_target.get()));
        followed->set_control(input_control_mode, input_joystick, input_joystick_record);
        followed->set_look_axes(input_look_updown_axis, input_look_leftright_axis);
    }
    return camera->is_usable();
}

bool camera_manager_u::commit()
{
    if (pending_mode > no_mode) {
        // A mode past the table cannot be switched to: the request is
        // dropped and the current camera stays.
        log_error("Unknown camera mode %u", pending_mode);
        pending_mode = no_mode;
        blend_state = blend_done;
        blend_factor = 1.0f;
        return false;
    }
    // Unlike a mode past the table, no_mode is logged and still carried through, which leaves no
    // current camera.
    if (pending_mode == no_mode)
        log_error("Unknown camera mode %u", pending_mode);
    else if (!prepare_pending_camera())
        return false;
    // The controller is told while current_mode still holds the old mode, and only when the mode
    // really changes.
    if (pending_mode != current_mode && controller)
        controller->camera_mode_changed(pending_mode);
    current_mode = pending_mode;
    current_request = request_counter;
    current_target.assign(requested_target.get());
    current_second_target.assign(requested_second_target.get());
    pending_mode = no_mode;
    if (blend_time > 0.0f) {
        blend_state = blend_running;
        blend_factor = 0.0f;
    } else {
        blend_state = blend_done;
        blend_factor = 1.0f;
    }
    // Comes last because current_camera must already answer the new camera; without a controller
    // that camera is reset directly.
    if (controller)
        controller->update_camera_view(true);
    else if (core_camera_u* camera = current_camera())
        camera->reset();
    return true;
}

}  // namespace zarel
