#include "gamesup/camera/camera_manager.h"

#include "system/log.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(camera_manager_u, "camera_manager")

void camera_manager_u::destroy_attributes()
{
    current_target.reset();
    current_second_target.reset();
    for (link_ptr_t<core_camera_u>& camera : cameras)
        camera.reset();
    destroy_unit_table(&descriptor, this);
    unit_t::destroy_attributes();
}

unit_base_t* camera_manager_u::clone() const { return clone_unit_of_class(&descriptor, this); }

void camera_manager_u::set_camera(uint32_t mode, core_camera_u* camera)
{
    if (mode >= slot_count)
        ZL_FATAL("Index outside array boundaries.");
    cameras[mode].assign(camera);
}

uint32_t camera_manager_u::start_transition(uint32_t mode, unit_base_t* target, unit_base_t* second_target, float,
                                            float)
{
    current_mode = mode;
    current_request = ++request_counter;
    current_target.assign(target);
    current_second_target.assign(second_target);
    return current_request;
}

core_camera_u* camera_manager_u::current_camera() const
{
    return current_mode < slot_count ? cameras[current_mode].get() : nullptr;
}

void camera_manager_u::set_input_setup(int32_t control_mode, int32_t joystick,
                                       const input_joystick_data_t* joystick_record, int32_t look_updown_axis,
                                       int32_t look_leftright_axis)
{
    input_control_mode = control_mode;
    input_joystick = joystick;
    input_joystick_record = joystick_record;
    input_look_updown_axis = look_updown_axis;
    input_look_leftright_axis = look_leftright_axis;
}

}  // namespace zarel
