/*
 * Supplies the default behaviour of a joint, on which a back end builds by overriding. The
 * creation operations here only record the kind, which set_spring and the debug drawing test
 * later, and most setters do nothing. set_spring, set_hinge and set_stops hold no solver code:
 * they rework their arguments and call the virtual methods, so an override is reached through
 * them.
 */
#include "gamesup/physics/physics_joint.h"

#include "gamesup/physics/physics_scene.h"

namespace zarel {

physics_joint_t::~physics_joint_t()
{
    if (scene)
        scene->remove_joint(this);
}

int32_t physics_joint_t::kind() const { return joint_kind; }

void physics_joint_t::set_scene(physics_scene_t* owner) { scene = owner; }

void physics_joint_t::set_suspension_erp(float) {}
void physics_joint_t::set_suspension_cfm(float) {}
void physics_joint_t::set_stop_erp(float) {}
void physics_joint_t::set_stop_cfm(float) {}
void physics_joint_t::set_limits(bool, float, float) {}
void physics_joint_t::set_motor_velocity(const vec3_t&) {}

void physics_joint_t::set_motor_force_limit(float) {}

void physics_joint_t::set_spring(float stiffness, float damping)
{
    // A joint has no kind before its creation, so a spring set earlier is dropped, not remembered.
    if (joint_kind != PHYSICS_JOINT_hinge && joint_kind != PHYSICS_JOINT_hinge2)
        return;
    // The step length is read now, so a later change of it needs another call. Without a scene,
    // stiffness 600 and damping 10 give hk = 10, an ERP of 0.5 and a CFM of 0.05.
    const float hk = (scene ? scene->step_length : 1.0f / 60.0f) * stiffness;
    set_suspension_erp(hk / (hk + damping));
    set_suspension_cfm(1.0f / (hk + damping));
}

bool physics_joint_t::create_ball(physics_actor_t*, physics_actor_t*, const vec3_t&)
{
    joint_kind = PHYSICS_JOINT_ball;
    return true;
}

bool physics_joint_t::create_hinge(physics_actor_t*, physics_actor_t*, const vec3_t&, const vec3_t&)
{
    joint_kind = PHYSICS_JOINT_hinge;
    return true;
}

bool physics_joint_t::create_hinge2(physics_actor_t*, physics_actor_t*, const vec3_t&, const vec3_t&, const vec3_t&)
{
    joint_kind = PHYSICS_JOINT_hinge2;
    return true;
}

bool physics_joint_t::create_slider(physics_actor_t*, physics_actor_t*, const vec3_t&, const vec3_t&)
{
    joint_kind = PHYSICS_JOINT_slider;
    return true;
}

bool physics_joint_t::create_universal(physics_actor_t*, physics_actor_t*, const vec3_t&, const vec3_t&,
                                       const vec3_t&)
{
    joint_kind = PHYSICS_JOINT_universal;
    return true;
}

bool physics_joint_t::create_linear_motor(physics_actor_t*, physics_actor_t*, const vec3_t&, const vec3_t&,
                                          const vec3_t&)
{
    joint_kind = PHYSICS_JOINT_linear_motor;
    return true;
}

bool physics_joint_t::create_angular_motor(physics_actor_t*, physics_actor_t*, const vec3_t&)
{
    joint_kind = PHYSICS_JOINT_angular_motor;
    return true;
}

vec3_t physics_joint_t::anchor() const { return {0.0f, 0.0f, 0.0f}; }

bool physics_joint_t::set_hinge(physics_actor_t* first, physics_actor_t* second, const vec3_t& at, const vec3_t& axis)
{
    return create_hinge(first, second, at, axis);
}

void physics_joint_t::set_stops(uint32_t axis_index, float high, float low)
{
    // Any index other than 0 selects the second axis; the high stop comes before the low one.
    set_limits(axis_index != 0, high, low);
}

}  // namespace zarel
