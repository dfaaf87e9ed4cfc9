// A walking character: an upright capsule on a dynamic actor, pushed along
// the ground towards a desired velocity. The back end makes it
// (physics_scene_t::new_controller); a scene steps the controller it was
// given (set_controller) after every solver step. The controller owns its
// actor and shape.
#pragma once

#include <memory>

#include "gamesup/physics/physics_types.h"
#include "zlcore/math/placement.h"

namespace zarel {

class physics_actor_dynamic_t;
class physics_scene_t;
class physics_shape_t;

class physics_controller_t {
public:
    explicit physics_controller_t(physics_scene_t* owner) : scene(owner) {}
    // No longer stepped by its scene.
    virtual ~physics_controller_t();
    physics_controller_t(const physics_controller_t&) = delete;
    physics_controller_t& operator=(const physics_controller_t&) = delete;

    // The shape's group and the actor's sweep group.
    virtual void set_collision_group(int32_t group) = 0;
    virtual void set_world_position(const vec3_t& world) = 0;
    virtual placement_t world_placement() = 0;
    virtual physics_actor_dynamic_t* actor() const = 0;
    // Once per solver step.
    virtual void step() = 0;
    virtual physics_shape_t* shape() const = 0;
    virtual void enable() = 0;
    virtual void disable() = 0;
    // A new actor and capsule of the mass and sizes (world units); false
    // when the scene could not make them.
    virtual bool setup(float mass, float length, float radius) = 0;
    virtual void set_desired_velocity(const vec3_t& velocity) = 0;

    physics_scene_t* scene;
    // Told of the capsule's contacts after the controller's own listener.
    physics_contact_listener_t user_contact_listener;
    vec3_t desired_velocity{0.0f, 0.0f, 0.0f};
    std::unique_ptr<physics_actor_dynamic_t> body;
    std::unique_ptr<physics_shape_t> capsule;
    physics_contact_listener_t own_contact_listener;
    vec3_t best_ground_normal{0.0f, 1.0f, 0.0f};
    bool moving = false;
    bool previous_moving = false;
    float ground_timer = 0.0f;
};

}  // namespace zarel
