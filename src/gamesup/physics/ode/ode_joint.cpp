// The joint on an ODE joint, created in the world outside any joint group:
// it lives until the layer's joint goes.
#include "gamesup/physics/ode/ode_objects.h"

namespace zarel {

namespace {

// With one null body ODE ties the other to the static world; with two it leaves the joint without
// effect.
dBodyID body_of(physics_actor_t* actor) { return actor ? static_cast<dBodyID>(actor->solver_body()) : nullptr; }

void to_ode(const vec3_t& v, dVector3 out)
{
    // A dVector3 has four elements, the last being padding.
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
    out[3] = 0.0;
}

dWorldID world_of(const physics_scene_t& scene) { return static_cast<dWorldID>(scene.solver_world()); }

// Just under the largest float, about 3.40e38, so it stays a finite number.
constexpr float unlimited_force = 3.37e38f;

}  // namespace

ode_joint_t::~ode_joint_t() { release_solver_objects(); }

void ode_joint_t::release_solver_objects()
{
    // ODE's world destroys the joints outside a group along with itself, so this has to run while
    // the world still stands. Clearing the handle makes a second call harmless, as when the
    // destructor follows an earlier release.
    if (joint)
        dJointDestroy(joint);
    joint = nullptr;
}

bool ode_joint_t::begin(dJointID created, physics_actor_t* a, physics_actor_t* b)
{
    // Takes over the new joint and drops the one held before, so a create call on a used object
    // replaces its joint. The bodies are attached here, ahead of the anchors and axes the callers
    // set next, because ODE stores those relative to the attached bodies.
    release_solver_objects();
    joint = created;
    dJointAttach(joint, body_of(a), body_of(b));
    return true;
}

void ode_joint_t::set_param(int parameter, float value)
{
    if (!joint)
        return;
    // Each ODE setter accepts only its own type of joint, so joint_kind must match the joint held.
    // A kind not listed is passed over silently.
    switch (joint_kind) {
    case PHYSICS_JOINT_ball: dJointSetBallParam(joint, parameter, value); break;
    case PHYSICS_JOINT_slider: dJointSetSliderParam(joint, parameter, value); break;
    case PHYSICS_JOINT_hinge: dJointSetHingeParam(joint, parameter, value); break;
    case PHYSICS_JOINT_hinge2: dJointSetHinge2Param(joint, parameter, value); break;
    case PHYSICS_JOINT_universal: dJointSetUniversalParam(joint, parameter, value); break;
    case PHYSICS_JOINT_linear_motor: dJointSetLMotorParam(joint, parameter, value); break;
    case PHYSICS_JOINT_angular_motor: dJointSetAMotorParam(joint, parameter, value); break;
    default: break;
    }
}

bool ode_joint_t::create_ball(physics_actor_t* a, physics_actor_t* b, const vec3_t& at)
{
    // Without a scene there is no world to create in; the call returns before touching anything,
    // and a joint held from before stays.
    if (!scene)
        return false;
    physics_joint_t::create_ball(a, b, at);
    begin(dJointCreateBall(world_of(*scene), nullptr), a, b);
    dJointSetBallAnchor(joint, at.x, at.y, at.z);
    return true;
}

bool ode_joint_t::create_hinge(physics_actor_t* a, physics_actor_t* b, const vec3_t& at, const vec3_t& axis)
{
    if (!scene)
        return false;
    physics_joint_t::create_hinge(a, b, at, axis);
    begin(dJointCreateHinge(world_of(*scene), nullptr), a, b);
    // Anchor and axis are in the solver's world coordinates. ODE takes the bodies' pose at this
    // moment as angle zero, so limits set later count from here and the actors must already be in
    // place.
    dJointSetHingeAnchor(joint, at.x, at.y, at.z);
    dJointSetHingeAxis(joint, axis.x, axis.y, axis.z);
    return true;
}

// ODE 0.16 sets both axes of a hinge-2 in one call, as the two deprecated
// per-axis setters did.
bool ode_joint_t::create_hinge2(physics_actor_t* a, physics_actor_t* b, const vec3_t& at, const vec3_t& axis1,
                                const vec3_t& axis2)
{
    if (!scene)
        return false;
    physics_joint_t::create_hinge2(a, b, at, axis1, axis2);
    begin(dJointCreateHinge2(world_of(*scene), nullptr), a, b);
    dJointSetHinge2Anchor(joint, at.x, at.y, at.z);
    dVector3 first, second;
    // ODE keeps the first axis fixed to the first body and the second to the second, so swapping
    // the actors means swapping the axes too.
    to_ode(axis1, first);
    to_ode(axis2, second);
    dJointSetHinge2Axes(joint, first, second);
    return true;
}

bool ode_joint_t::create_slider(physics_actor_t* a, physics_actor_t* b, const vec3_t& at, const vec3_t& axis)
{
    if (!scene)
        return false;
    physics_joint_t::create_slider(a, b, at, axis);
    begin(dJointCreateSlider(world_of(*scene), nullptr), a, b);
    // A slider has no anchor; the bodies' present distance along the axis becomes position zero,
    // from which its limits are measured.
    dJointSetSliderAxis(joint, axis.x, axis.y, axis.z);
    return true;
}

bool ode_joint_t::create_universal(physics_actor_t* a, physics_actor_t* b, const vec3_t& at, const vec3_t& axis1,
                                   const vec3_t& axis2)
{
    if (!scene)
        return false;
    physics_joint_t::create_universal(a, b, at, axis1, axis2);
    begin(dJointCreateUniversal(world_of(*scene), nullptr), a, b);
    dJointSetUniversalAnchor(joint, at.x, at.y, at.z);
    // The first axis turns with the first body and the second with the second; ODE expects the two
    // to be perpendicular.
    dJointSetUniversalAxis1(joint, axis1.x, axis1.y, axis1.z);
    dJointSetUniversalAxis2(joint, axis2.x, axis2.y, axis2.z);
    return true;
}

// Three world axes (relative to nothing) with no force limit to speak of.
bool ode_joint_t::create_linear_motor(physics_actor_t* a, physics_actor_t* b, const vec3_t& axis1,
                                      const vec3_t& axis2, const vec3_t& axis3)
{
    if (!scene)
        return false;
    physics_joint_t::create_linear_motor(a, b, axis1, axis2, axis3);
    begin(dJointCreateLMotor(world_of(*scene), nullptr), a, b);
    dJointSetLMotorNumAxes(joint, 3);
    const vec3_t axes[3] = {axis1, axis2, axis3};
    for (int i = 0; i < 3; ++i)
        dJointSetLMotorAxis(joint, i, 0, axes[i].x, axes[i].y, axes[i].z);
    // ODE's force limit starts at 0, which would leave the motor idle. With this limit and the
    // target speeds still at 0, the motor holds the bodies still along the three axes until
    // set_motor_velocity is called.
    for (int parameter : {dParamFMax, dParamFMax2, dParamFMax3})
        dJointSetLMotorParam(joint, parameter, unlimited_force);
    return true;
}

// One axis relative to the first body, held at rest with a force of 1. In
// user mode: the Euler mode always works three axes and ends the program
// at the first step normalising the third, never set.
bool ode_joint_t::create_angular_motor(physics_actor_t* a, physics_actor_t* b, const vec3_t& axis)
{
    if (!scene)
        return false;
    physics_joint_t::create_angular_motor(a, b, axis);
    begin(dJointCreateAMotor(world_of(*scene), nullptr), a, b);
    dJointSetAMotorMode(joint, dAMotorUser);
    dJointSetAMotorNumAxes(joint, 1);
    dJointSetAMotorAxis(joint, 0, 1, axis.x, axis.y, axis.z);
    // A target speed of 0 with a small limit works like friction: the motor resists turning about
    // the axis with a torque of at most 1, and a stronger one overcomes it.
    dJointSetAMotorParam(joint, dParamVel, 0.0);
    for (int parameter : {dParamFMax, dParamFMax2, dParamFMax3})
        dJointSetAMotorParam(joint, parameter, 1.0);
    return true;
}

void ode_joint_t::set_suspension_erp(float erp)
{
    if (joint_kind == PHYSICS_JOINT_hinge || joint_kind == PHYSICS_JOINT_hinge2)
        set_param(dParamSuspensionERP, erp);
}

void ode_joint_t::set_suspension_cfm(float cfm)
{
    if (joint_kind == PHYSICS_JOINT_hinge || joint_kind == PHYSICS_JOINT_hinge2)
        set_param(dParamSuspensionCFM, cfm);
}

void ode_joint_t::set_stop_erp(float erp)
{
    // Narrower than the suspension setters: a plain hinge is ignored here as well.
    if (joint_kind == PHYSICS_JOINT_hinge2)
        set_param(dParamStopERP, erp);
}

void ode_joint_t::set_stop_cfm(float cfm)
{
    if (joint_kind == PHYSICS_JOINT_hinge2)
        set_param(dParamStopCFM, cfm);
}

void ode_joint_t::set_limits(bool second_axis, float high, float low)
{
    switch (joint_kind) {
    case PHYSICS_JOINT_slider:
    case PHYSICS_JOINT_hinge:
        // These kinds have a single axis, so a request for the second is dropped instead of
        // overwriting the first. Limits are lengths for a slider and radians for a hinge.
        if (!second_axis) {
            set_param(dParamHiStop, high);
            set_param(dParamLoStop, low);
        }
        break;
    case PHYSICS_JOINT_hinge2:
    case PHYSICS_JOINT_universal:
        // With second_axis set, a high of 0.5 and a low of -0.5 go to dParamHiStop2 and
        // dParamLoStop2, and the first axis keeps its stops.
        set_param(second_axis ? dParamHiStop2 : dParamHiStop, high);
        set_param(second_axis ? dParamLoStop2 : dParamLoStop, low);
        break;
    default:
        break;
    }
}

void ode_joint_t::set_motor_velocity(const vec3_t& velocity)
{
    if (joint_kind != PHYSICS_JOINT_linear_motor)
        return;
    // The components are speeds along the three axes given to create_linear_motor, in that order;
    // they are world x, y and z only if those axes were.
    set_param(dParamVel, velocity.x);
    set_param(dParamVel2, velocity.y);
    set_param(dParamVel3, velocity.z);
}

void ode_joint_t::set_motor_force_limit(float force)
{
    // Written as a negated comparison so that a value that is not a number is refused along with
    // negative ones. Zero passes and switches the motor off.
    if (joint_kind != PHYSICS_JOINT_linear_motor || !(force >= 0.0f))
        return;
    for (int parameter : {dParamFMax, dParamFMax2, dParamFMax3})
        set_param(parameter, force);
}

vec3_t ode_joint_t::anchor() const
{
    // Starts as zeros because the slider and the motors have no anchor and fall through to the
    // default. Their result therefore equals that of a missing joint, or of an anchor at the
    // origin.
    dVector3 at = {0.0, 0.0, 0.0, 0.0};
    if (!joint)
        return {0.0f, 0.0f, 0.0f};
    switch (joint_kind) {
    // ODE works the point out from the first body's present pose, so it follows the bodies and is
    // not simply the point given at creation.
    case PHYSICS_JOINT_ball: dJointGetBallAnchor(joint, at); break;
    case PHYSICS_JOINT_hinge: dJointGetHingeAnchor(joint, at); break;
    case PHYSICS_JOINT_hinge2: dJointGetHinge2Anchor(joint, at); break;
    case PHYSICS_JOINT_universal: dJointGetUniversalAnchor(joint, at); break;
    default: break;
    }
    return ode_to_vec(at);
}

}  // namespace zarel
