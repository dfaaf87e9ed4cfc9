// The dynamic actor on an ODE body. The body sits at the centre of mass,
// which is the actor's origin moved by its rotation times the mass offset;
// the layer's placements are the actor's origin.
#include <cmath>

#include "gamesup/physics/ode/ode_objects.h"
#include "gamesup/physics/physics_queries.h"
#include "system/log.h"

namespace zarel {

namespace {

// A body beyond this height has fallen out of the world (or been flung):
// it goes back to where it was.
constexpr float height_band = 5.0e4f;

bool finite_positive(float value) { return value > 0.0f && std::isfinite(value); }

}  // namespace

bool ode_position_usable(const vec3_t& position, const char* what)
{
    constexpr float limit = 1.0e8f;
    if (std::fabs(position.x) <= limit && std::fabs(position.y) <= limit && std::fabs(position.z) <= limit)
        return true;
    log_error("[phys] The %s position (%g, %g, %g) is out of the world: it is not taken.", what, double(position.x),
              double(position.y), double(position.z));
    return false;
}

bool ode_rotation_usable(const quat_t& rotation, const char* what)
{
    const float squared = rotation.w * rotation.w + rotation.x * rotation.x + rotation.y * rotation.y +
                          rotation.z * rotation.z;
    if (squared > 0.0f && std::isfinite(squared))
        return true;
    log_error("[phys] The %s rotation (%g, %g, %g, %g) has no direction: it is not taken.", what,
              double(rotation.w), double(rotation.x), double(rotation.y), double(rotation.z));
    return false;
}

ode_actor_t::~ode_actor_t() { release_solver_objects(); }

void ode_actor_t::release_solver_objects()
{
    if (body)
        dBodyDestroy(body);
    body = nullptr;
}

// A new body starts asleep, with auto-sleep on.
void ode_actor_t::attach(physics_scene_t* owner)
{
    physics_actor_t::attach(owner);
    body = dBodyCreate(static_cast<dWorldID>(owner->solver_world()));
    dBodySetData(body, this);
    dBodySetAutoDisableDefaults(body);
    set_auto_sleep(true);
    set_sleeping(true);
}

void ode_actor_t::place_body(const vec3_t& origin, const quat_t& rotation)
{
    const vec3_t centre = origin + quat_rotate_vector(rotation, mass_offset);
    dBodySetPosition(body, centre.x, centre.y, centre.z);
}

void ode_actor_t::set_position(const vec3_t& position)
{
    if (!body || !ode_position_usable(position, "actor"))
        return;
    physics_actor_t::set_position(position);
    place_body(position, current_placement.orientation);
}

// The body turns about the actor's origin, not about its centre of mass.
void ode_actor_t::set_rotation(const quat_t& rotation)
{
    if (!body || !ode_rotation_usable(rotation, "actor"))
        return;
    const quat_t old_rotation = current_placement.orientation;
    physics_actor_t::set_rotation(rotation);
    const vec3_t origin = ode_to_vec(dBodyGetPosition(body)) - quat_rotate_vector(old_rotation, mass_offset);
    place_body(origin, current_placement.orientation);
    dQuaternion q;
    ode_from_quat(current_placement.orientation, q);
    dBodySetQuaternion(body, q);
}

void ode_actor_t::set_placement(const placement_t& placement)
{
    if (!body || !ode_position_usable(placement.position, "actor") ||
        !ode_rotation_usable(placement.orientation, "actor"))
        return;
    physics_actor_t::set_placement(placement);
    place_body(current_placement.position, current_placement.orientation);
    dQuaternion q;
    ode_from_quat(current_placement.orientation, q);
    dBodySetQuaternion(body, q);
}

void ode_actor_t::set_mass_offset(const vec3_t& offset)
{
    mass_offset = offset;
    if (body)
        place_body(current_placement.position, current_placement.orientation);
}

// A body that left the height band goes back to where the step began: the
// centre of mass to the previous origin's, the actor to the previous
// origin.
void ode_actor_t::post_step()
{
    previous_placement = current_placement;
    if (!body)
        return;
    vec3_t centre = ode_to_vec(dBodyGetPosition(body));
    const quat_t rotation = ode_to_quat(dBodyGetQuaternion(body));
    if (!(std::fabs(centre.y) < height_band)) {
        centre = previous_placement.position + quat_rotate_vector(rotation, mass_offset);
        dBodySetPosition(body, centre.x, centre.y, centre.z);
    }
    current_placement.orientation = rotation;
    current_placement.position = centre - quat_rotate_vector(rotation, mass_offset);
}

void ode_actor_t::interpolate(float alpha)
{
    render_placement.position = current_placement.position * alpha + previous_placement.position * (1.0f - alpha);
    render_placement.orientation = quat_slerp(current_placement.orientation, previous_placement.orientation, alpha);
}

// Anti-tunnelling: a ray along the step's motion; the first hit on anything
// but the actor itself puts it back where the step began and throws it back
// at ten times the motion. An actor that did not move casts no ray: there
// is nothing it could have passed through.
void ode_actor_t::sweep_test()
{
    if (!scene)
        return;
    const vec3_t motion = current_placement.position - previous_placement.position;
    const float length = vec3_t::length(motion);
    if (!(length > 0.0f))
        return;
    const vec3_t from = scene->origin + previous_placement.position * scene->scale;
    const uint32_t count =
        physics_scene_ray_test_all(*scene, sweep_group, from, motion, length * scene->scale, sweep_hits_);
    for (uint32_t i = 0; i < count; ++i) {
        const physics_shape_t* shape = sweep_hits_[i].shape;
        if (shape && shape->actor() == this)
            continue;
        physics_set_world_placement(physics_scene_to_world(*scene, previous_placement), this);
        set_world_linear_velocity(motion * (-10.0f * scene->scale));
        return;
    }
}

bool ode_actor_t::is_sleeping() const { return !body || !dBodyIsEnabled(body); }

void ode_actor_t::set_sleeping(bool sleeping)
{
    if (!body)
        return;
    if (sleeping)
        dBodyDisable(body);
    else
        dBodyEnable(body);
}

bool ode_actor_t::gravity_enabled() const { return body && dBodyGetGravityMode(body); }

void ode_actor_t::set_gravity_enabled(bool enabled)
{
    if (body)
        dBodySetGravityMode(body, enabled);
}

bool ode_actor_t::auto_sleep() const { return body && dBodyGetAutoDisableFlag(body); }

void ode_actor_t::set_auto_sleep(bool enabled)
{
    if (body)
        dBodySetAutoDisableFlag(body, enabled);
}

float ode_actor_t::mass() const
{
    if (!body)
        return 0.0f;
    dMass mass;
    dBodyGetMass(body, &mass);
    return float(mass.mass);
}

// ODE ends the program on a mass that is not above 0 or an inertia that is
// not positive definite: the body keeps the mass it had.
bool ode_actor_t::set_checked_mass(const dMass& mass, const char* what)
{
    const dReal* I = mass.I;
    const bool usable = mass.mass > 0.0 && std::isfinite(mass.mass) && I[0] > 0.0 && I[5] > 0.0 && I[10] > 0.0 &&
                        std::isfinite(I[0]) && std::isfinite(I[5]) && std::isfinite(I[10]);
    if (!usable) {
        log_error("[phys] A %s mass of %g gives the body no inertia: its mass stays as it was.", what,
                  double(mass.mass));
        return false;
    }
    dBodySetMass(body, &mass);
    return true;
}

void ode_actor_t::set_mass(float value)
{
    if (!body)
        return;
    dMass mass;
    dBodyGetMass(body, &mass);
    mass.mass = value;
    set_checked_mass(mass, "total");
}

void ode_actor_t::set_mass_box(float value, const vec3_t& size)
{
    if (!body)
        return;
    dMass mass;
    dMassSetZero(&mass);
    if (finite_positive(value))
        dMassSetBoxTotal(&mass, value, size.x, size.y, size.z);
    set_checked_mass(mass, "box");
}

void ode_actor_t::set_mass_sphere(float value, float radius)
{
    if (!body)
        return;
    dMass mass;
    dMassSetZero(&mass);
    if (finite_positive(value))
        dMassSetSphereTotal(&mass, value, radius);
    set_checked_mass(mass, "sphere");
}

void ode_actor_t::set_mass_capsule(float value, float length, float radius)
{
    if (!body)
        return;
    dMass mass;
    dMassSetZero(&mass);
    if (finite_positive(value))
        dMassSetCapsuleTotal(&mass, value, 3, radius, length);
    set_checked_mass(mass, "capsule");
}

void ode_actor_t::apply_damping()
{
    set_linear_velocity(linear_velocity() * 0.99f);
    set_angular_velocity(angular_velocity() * 0.95f);
}

vec3_t ode_actor_t::linear_velocity() const { return body ? ode_to_vec(dBodyGetLinearVel(body)) : vec3_t{0, 0, 0}; }

vec3_t ode_actor_t::angular_velocity() const
{
    return body ? ode_to_vec(dBodyGetAngularVel(body)) : vec3_t{0, 0, 0};
}

void ode_actor_t::set_linear_velocity(const vec3_t& v)
{
    if (body)
        dBodySetLinearVel(body, v.x, v.y, v.z);
}

void ode_actor_t::set_angular_velocity(const vec3_t& v)
{
    if (body)
        dBodySetAngularVel(body, v.x, v.y, v.z);
}

void ode_actor_t::add_force(const vec3_t& f)
{
    if (body)
        dBodyAddForce(body, f.x, f.y, f.z);
}

void ode_actor_t::add_relative_force(const vec3_t& f)
{
    if (body)
        dBodyAddRelForce(body, f.x, f.y, f.z);
}

void ode_actor_t::add_force_at_position(const vec3_t& f, const vec3_t& p)
{
    if (body)
        dBodyAddForceAtPos(body, f.x, f.y, f.z, p.x, p.y, p.z);
}

// ODE's body frame sits at the centre of mass: a point of the actor's frame
// is the offset away from it.
void ode_actor_t::add_force_at_relative_position(const vec3_t& f, const vec3_t& point)
{
    const vec3_t p = point - mass_offset;
    if (body)
        dBodyAddForceAtRelPos(body, f.x, f.y, f.z, p.x, p.y, p.z);
}

void ode_actor_t::add_relative_force_at_position(const vec3_t& f, const vec3_t& p)
{
    if (body)
        dBodyAddRelForceAtPos(body, f.x, f.y, f.z, p.x, p.y, p.z);
}

void ode_actor_t::add_relative_force_at_relative_position(const vec3_t& f, const vec3_t& point)
{
    const vec3_t p = point - mass_offset;
    if (body)
        dBodyAddRelForceAtRelPos(body, f.x, f.y, f.z, p.x, p.y, p.z);
}

void ode_actor_t::set_force(const vec3_t& f)
{
    if (body)
        dBodySetForce(body, f.x, f.y, f.z);
}

vec3_t ode_actor_t::force() const { return body ? ode_to_vec(dBodyGetForce(body)) : vec3_t{0, 0, 0}; }

void ode_actor_t::add_torque(const vec3_t& t)
{
    if (body)
        dBodyAddTorque(body, t.x, t.y, t.z);
}

void ode_actor_t::add_relative_torque(const vec3_t& t)
{
    if (body)
        dBodyAddRelTorque(body, t.x, t.y, t.z);
}

void ode_actor_t::set_torque(const vec3_t& t)
{
    if (body)
        dBodySetTorque(body, t.x, t.y, t.z);
}

vec3_t ode_actor_t::torque() const { return body ? ode_to_vec(dBodyGetTorque(body)) : vec3_t{0, 0, 0}; }

}  // namespace zarel

