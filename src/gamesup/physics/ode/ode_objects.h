// The ODE back end's classes: the server, the scene with its world, spaces
// and probes, the dynamic actor on an ODE body, the shape on its geoms, the
// joint and the walking controller. Only the back end includes this header.
// The layer works in floats; ODE here is double precision, and the values
// are converted at these classes' edges.
#pragma once

#include <ode/ode.h>

#include "gamesup/physics/physics_actor.h"
#include "gamesup/physics/physics_controller.h"
#include "gamesup/physics/physics_joint.h"
#include "gamesup/physics/physics_scene.h"
#include "gamesup/physics/physics_server.h"
#include "gamesup/physics/physics_shape.h"

namespace zarel {

inline vec3_t ode_to_vec(const dReal* v) { return {float(v[0]), float(v[1]), float(v[2])}; }
inline quat_t ode_to_quat(const dReal* q) { return {float(q[0]), float(q[1]), float(q[2]), float(q[3])}; }
inline void ode_from_quat(const quat_t& q, dQuaternion out)
{
    out[0] = q.w;
    out[1] = q.x;
    out[2] = q.y;
    out[3] = q.z;
}

// ODE ends the program on a position its hash spaces cannot grid (beyond
// about 2.7e8 m for their finest cells, or not a number) and on a rotation
// it cannot normalise; such values from vehicle or map data are refused,
// with a line, before they reach it. 1e8 m is far beyond any map.
bool ode_position_usable(const vec3_t& position, const char* what);
bool ode_rotation_usable(const quat_t& rotation, const char* what);

// Whether a contact ODE made is one it can solve: a sphere whose centre
// lies on a triangle mesh, for one, gives a depth of no number, and a body
// that takes it ends the program at the step. Such contacts are dropped.
bool ode_contact_usable(const dContactGeom& contact);

// Every triangle mesh's array callback: while a scene collects
// triangles, the mesh's triangles that a collision touched join its list.
void ode_trimesh_array_callback(dGeomID mesh, dGeomID other, const int* triangles, int count);

class ode_server_t final : public physics_server_t {
public:
    ode_server_t();
    ~ode_server_t() override;
    std::unique_ptr<physics_scene_t> new_scene() override;
};

class ode_scene_t final : public physics_scene_t {
public:
    ode_scene_t();
    ~ode_scene_t() override;

    void* solver_world() const override { return world; }
    void* solver_static_space() const override { return static_space; }
    void* solver_actor_space() const override { return actor_space; }
    uint32_t collect_triangles(physics_shape_t& shape, array_dyn_t<physics_triangle_t>& triangles) override;
    bool query_sphere(int32_t group, const vec3_t& centre, float radius, physics_sphere_hit_t& result) override;
    bool query_ray_closest(int32_t group, const vec3_t& origin, const vec3_t& direction, float length,
                           physics_ray_collision_t& hit) override;
    uint32_t query_ray_all(int32_t group, const vec3_t& origin, const vec3_t& direction, float length,
                           array_dyn_t<physics_ray_collision_t>& hits) override;
    void set_gravity(const vec3_t& gravity) override;
    vec3_t get_gravity() const override;
    std::unique_ptr<physics_actor_dynamic_t> new_dynamic_actor() override;
    std::unique_ptr<physics_shape_t> new_shape() override;
    std::unique_ptr<physics_joint_t> new_joint() override;
    std::unique_ptr<physics_controller_t> new_controller() override;
    void step_solver(float h) override;

    // Whether the query group may meet the shape, and the shape takes part.
    bool query_meets(const physics_shape_t& shape) const;

    // Set only while their query runs.
    array_dyn_t<physics_triangle_t>* pending_triangles = nullptr;
    array_dyn_t<physics_ray_collision_t>* pending_hits = nullptr;
    physics_ray_collision_t* pending_closest = nullptr;
    physics_sphere_hit_t* pending_sphere = nullptr;
    bool pending_found = false;

    dWorldID world = nullptr;
    dSpaceID actor_space = nullptr;
    dSpaceID static_space = nullptr;
    dJointGroupID contact_group = nullptr;
    dGeomID probe_ray = nullptr;
    dGeomID probe_sphere = nullptr;

private:
    bool cast_ray(const vec3_t& origin, const vec3_t& direction, float length);
};

class ode_actor_t final : public physics_actor_dynamic_t {
public:
    ode_actor_t() = default;
    ~ode_actor_t() override;

    void* solver_body() const override { return body; }
    void post_step() override;
    void interpolate(float alpha) override;
    void sweep_test() override;
    bool is_sleeping() const override;
    bool gravity_enabled() const override;
    float mass() const override;
    void attach(physics_scene_t* owner) override;
    void apply_damping() override;
    void set_position(const vec3_t& position) override;
    void set_rotation(const quat_t& rotation) override;
    void set_placement(const placement_t& placement) override;
    vec3_t linear_velocity() const override;
    vec3_t angular_velocity() const override;

    void set_sleeping(bool sleeping) override;
    void set_gravity_enabled(bool enabled) override;
    void set_mass(float mass) override;
    void set_mass_offset(const vec3_t& offset) override;
    void set_auto_sleep(bool enabled) override;
    bool auto_sleep() const override;
    void set_mass_box(float mass, const vec3_t& size) override;
    void set_mass_sphere(float mass, float radius) override;
    void set_mass_capsule(float mass, float length, float radius) override;
    void set_linear_velocity(const vec3_t& velocity) override;
    void set_angular_velocity(const vec3_t& velocity) override;
    void add_force(const vec3_t& force) override;
    void add_relative_force(const vec3_t& force) override;
    void add_force_at_position(const vec3_t& force, const vec3_t& point) override;
    void add_force_at_relative_position(const vec3_t& force, const vec3_t& point) override;
    void add_relative_force_at_position(const vec3_t& force, const vec3_t& point) override;
    void add_relative_force_at_relative_position(const vec3_t& force, const vec3_t& point) override;
    void set_force(const vec3_t& force) override;
    vec3_t force() const override;
    void add_torque(const vec3_t& torque) override;
    void add_relative_torque(const vec3_t& torque) override;
    void set_torque(const vec3_t& torque) override;
    vec3_t torque() const override;

    dBodyID body = nullptr;

protected:
    void release_solver_objects() override;

private:
    // The body's place for the actor's origin at a rotation.
    void place_body(const vec3_t& origin, const quat_t& rotation);
    // Sets the mass unless ODE would refuse it; false with a line.
    bool set_checked_mass(const dMass& mass, const char* what);
    // The sweep's hit list, kept between steps.
    array_dyn_t<physics_ray_collision_t> sweep_hits_;
};

class ode_shape_t final : public physics_shape_t {
public:
    ode_shape_t() = default;
    ~ode_shape_t() override;

    void enable() override;
    void disable() override;
    bool is_enabled() const override;
    void* solver_handle() const override { return placed; }
    void set_position(const vec3_t& position) override;
    void set_rotation(const quat_t& rotation) override;
    bool init_sphere(physics_actor_t* on, float radius, const placement_t* local) override;
    bool init_box(physics_actor_t* on, const vec3_t& size, const placement_t* local) override;
    bool init_plane(physics_actor_t* on, float a, float b, float c, float d, const placement_t* local) override;
    bool init_capsule(physics_actor_t* on, float length, float radius, const placement_t* local) override;
    bool init_trimesh(physics_actor_t* on, const vec3_t* vertices, uint32_t vertex_count, const uint32_t* indices,
                      uint32_t index_count, int32_t unused, const placement_t* local) override;
    void draw_debug_mesh(r_draw_context_t& view) override;

    // In the scene's actor or static space.
    dGeomID placed = nullptr;
    // The primitive inside a geom transform, when one is used.
    dGeomID inner = nullptr;
    dTriMeshDataID mesh_data = nullptr;
    // The mesh's own triangles: ODE may be given one more (see
    // init_trimesh).
    int mesh_triangles = 0;

protected:
    void release_solver_objects() override;

private:
    // A lone triangle given twice.
    uint32_t lone_triangle_[6] = {};
    // The geoms of a new primitive for the stored kind: directly in the
    // space, or inside a geom transform when it sits off the actor's origin
    // or turned. size_squared decides what "off" is.
    void place_primitive(dGeomID primitive, float size_squared);
    // Whether position and rotation calls reach the placed geom: planes
    // cannot be placed.
    bool placeable() const { return placed && kind != PHYSICS_SHAPE_plane; }
    void destroy_geoms();
};

class ode_joint_t final : public physics_joint_t {
public:
    ode_joint_t() = default;
    ~ode_joint_t() override;

    void set_suspension_erp(float erp) override;
    void set_suspension_cfm(float cfm) override;
    void set_stop_erp(float erp) override;
    void set_stop_cfm(float cfm) override;
    void set_limits(bool second_axis, float high, float low) override;
    void set_motor_velocity(const vec3_t& velocity) override;
    void set_motor_force_limit(float force) override;
    bool create_ball(physics_actor_t* a, physics_actor_t* b, const vec3_t& anchor) override;
    bool create_hinge(physics_actor_t* a, physics_actor_t* b, const vec3_t& anchor, const vec3_t& axis) override;
    bool create_hinge2(physics_actor_t* a, physics_actor_t* b, const vec3_t& anchor, const vec3_t& axis1,
                       const vec3_t& axis2) override;
    bool create_slider(physics_actor_t* a, physics_actor_t* b, const vec3_t& anchor, const vec3_t& axis) override;
    bool create_universal(physics_actor_t* a, physics_actor_t* b, const vec3_t& anchor, const vec3_t& axis1,
                          const vec3_t& axis2) override;
    bool create_linear_motor(physics_actor_t* a, physics_actor_t* b, const vec3_t& axis1, const vec3_t& axis2,
                             const vec3_t& axis3) override;
    bool create_angular_motor(physics_actor_t* a, physics_actor_t* b, const vec3_t& axis) override;
    vec3_t anchor() const override;

    dJointID joint = nullptr;

protected:
    void release_solver_objects() override;

private:
    // A new ODE joint between the two actors' bodies (none: the world);
    // false without a world.
    bool begin(dJointID created, physics_actor_t* a, physics_actor_t* b);
    void set_param(int parameter, float value);
};

class ode_controller_t final : public physics_controller_t {
public:
    explicit ode_controller_t(physics_scene_t* owner);

    void set_collision_group(int32_t group) override;
    void set_world_position(const vec3_t& world) override;
    placement_t world_placement() override;
    physics_actor_dynamic_t* actor() const override { return body.get(); }
    void step() override;
    physics_shape_t* shape() const override { return capsule.get(); }
    void enable() override;
    void disable() override;
    bool setup(float mass, float length, float radius) override;
    void set_desired_velocity(const vec3_t& velocity) override;

private:
    void on_contact(physics_shape_t& self, physics_shape_t& other, const vec3_t& position, const vec3_t& normal);
    // The actor's velocity and force, given in the scene's units.
    void set_velocity(const vec3_t& velocity);
    void stand_upright();
};

}  // namespace zarel
