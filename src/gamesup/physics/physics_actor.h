// The actors of a physics scene: rigid bodies that the solver moves
// (physics_actor_dynamic_t, from the back end) and fixed ones that move
// only when told (physics_actor_static_t, the layer's own). An actor keeps
// three placements: the previous one (the start of the last solver step),
// the current one (its end) and the render one, interpolated between them
// for drawing. Whoever asked the scene for an actor owns it; destroying it
// takes it off the scene's list. Values are scene-local unless a name says
// world.
#pragma once

#include <cstdint>

#include "gamesup/physics/physics_types.h"
#include "zlcore/math/placement.h"

namespace zarel {

class physics_actor_dynamic_t;
class physics_scene_t;
class r_draw_context_t;

class physics_actor_t {
public:
    physics_actor_t() = default;
    // Takes the actor off its scene's list.
    virtual ~physics_actor_t();
    physics_actor_t(const physics_actor_t&) = delete;
    physics_actor_t& operator=(const physics_actor_t&) = delete;

    virtual bool is_static() const = 0;
    // The solver's body; null for a static actor.
    virtual void* solver_body() const = 0;
    // After every solver step: the previous placement takes the current one,
    // the current one comes from the solver.
    virtual void post_step() = 0;
    // The render placement at alpha between the previous and the current.
    virtual void interpolate(float alpha) = 0;
    // Anti-tunnelling after the step, when the sweep flag is set.
    virtual void sweep_test() = 0;
    virtual bool is_sleeping() const = 0;
    virtual bool gravity_enabled() const = 0;
    virtual float mass() const = 0;
    // Three short lines along the actor's axes at its world render position,
    // unless its mode (or, following it, the scene's) says not to draw.
    virtual void draw_debug(r_draw_context_t& view, int32_t scene_mode);
    virtual void attach(physics_scene_t* owner);
    virtual void set_step_listener(physics_step_listener_t listener);
    virtual void apply_damping();
    // The previous, current and render positions.
    virtual void set_position(const vec3_t& position);
    // Normalised, the render, current and previous rotations.
    virtual void set_rotation(const quat_t& rotation);
    virtual void set_placement(const placement_t& placement);
    virtual vec3_t render_position() const;
    virtual quat_t render_rotation() const;
    // The current placement.
    virtual placement_t placement() const;
    virtual quat_t rotation() const;
    virtual vec3_t linear_velocity() const;
    virtual vec3_t angular_velocity() const;

    // The current placement in the world, kept in the world current cache.
    placement_t get_world_placement() const;
    // Wake a sleeping dynamic actor first, then set the velocity or the
    // force given in world units; nothing for a static actor.
    void set_world_linear_velocity(const vec3_t& world_velocity);
    void set_world_force(const vec3_t& world_force);
    // Wake a sleeping dynamic actor, then add the force given in the actor's
    // frame in world units; nothing for a static actor.
    void add_world_relative_force(const vec3_t& world_force);

    physics_step_listener_t step_listener;
    placement_t previous_placement;
    placement_t current_placement;
    placement_t render_placement;
    // Filled by physics_actor_world_placement and get_world_placement.
    mutable placement_t world_render_placement;
    mutable placement_t world_current_placement;
    physics_scene_t* scene = nullptr;
    int32_t debug_draw_mode = PHYSICS_DEBUG_follow;
    // Run the sweep test after every step, with this query group.
    bool sweep = false;
    int32_t sweep_group = 0;
    // In the actor's frame: the solver's body sits at position + rotation x
    // offset.
    vec3_t mass_offset{0.0f, 0.0f, 0.0f};
    // Damp the velocities after every step.
    bool damping = false;
    // The actor's node in its scene's list; null while it is on none.
    pooled_list_t<physics_actor_t*>::node_t* scene_node = nullptr;

protected:
    friend class physics_scene_t;
    // The scene goes before the actor: the solver's objects go with it.
    virtual void release_solver_objects() {}

private:
    physics_actor_dynamic_t* woken_body();
};

class physics_actor_dynamic_t : public physics_actor_t {
public:
    bool is_static() const override { return false; }

    // True puts the body to sleep, false wakes it.
    virtual void set_sleeping(bool sleeping) = 0;
    virtual void set_gravity_enabled(bool enabled) = 0;
    // A new total mass; the inertia stays as it was.
    virtual void set_mass(float mass) = 0;
    // The centre-of-mass offset; the body moves to match.
    virtual void set_mass_offset(const vec3_t& offset) = 0;
    virtual void set_auto_sleep(bool enabled) = 0;
    virtual bool auto_sleep() const = 0;
    virtual void set_mass_box(float mass, const vec3_t& size) = 0;
    virtual void set_mass_sphere(float mass, float radius) = 0;
    // A capsule along the actor's z axis.
    virtual void set_mass_capsule(float mass, float length, float radius) = 0;
    virtual void set_linear_velocity(const vec3_t& velocity) = 0;
    virtual void set_angular_velocity(const vec3_t& velocity) = 0;
    // Forces in the scene's frame, "relative" ones in the actor's; points
    // likewise.
    virtual void add_force(const vec3_t& force) = 0;
    virtual void add_relative_force(const vec3_t& force) = 0;
    virtual void add_force_at_position(const vec3_t& force, const vec3_t& point) = 0;
    virtual void add_force_at_relative_position(const vec3_t& force, const vec3_t& point) = 0;
    virtual void add_relative_force_at_position(const vec3_t& force, const vec3_t& point) = 0;
    virtual void add_relative_force_at_relative_position(const vec3_t& force, const vec3_t& point) = 0;
    virtual void set_force(const vec3_t& force) = 0;
    virtual vec3_t force() const = 0;
    virtual void add_torque(const vec3_t& torque) = 0;
    virtual void add_relative_torque(const vec3_t& torque) = 0;
    virtual void set_torque(const vec3_t& torque) = 0;
    virtual vec3_t torque() const = 0;
};

// Fixed: no solver body, never moves by itself. Moving it moves the shapes
// whose actor it is.
class physics_actor_static_t final : public physics_actor_t {
public:
    bool is_static() const override { return true; }
    void* solver_body() const override { return nullptr; }
    void post_step() override {}
    void interpolate(float) override {}
    void sweep_test() override {}
    bool is_sleeping() const override { return true; }
    bool gravity_enabled() const override { return false; }
    float mass() const override { return 0.0f; }
    void set_position(const vec3_t& position) override;
    void set_rotation(const quat_t& rotation) override;
    void set_placement(const placement_t& placement) override;
};

// The render placement in the world, kept in the actor's world render cache.
placement_t physics_actor_world_placement(const physics_actor_t* actor);
// Places the actor at a world placement: (position - origin) x inverse
// scale, the rotation as it is.
void physics_set_world_placement(const placement_t& world, physics_actor_t* actor);

}  // namespace zarel
