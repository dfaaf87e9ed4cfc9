/*
 * Converts forces, points, joint anchors and axes from world units to scene units and passes them
 * to the physics objects. The body functions share one gate, which filters out actors that cannot
 * be moved and wakes the rest before anything is applied. The joint functions skip that gate: they
 * only look for a scene to convert with, and hand over the vectors unconverted when there is none.
 */
#include "gamesup/vehicle/vehicle_world_forces.h"

#include "gamesup/physics/physics_actor.h"
#include "gamesup/physics/physics_joint.h"
#include "gamesup/physics/physics_scene.h"

namespace zarel {

namespace {

physics_actor_dynamic_t* woken_body(physics_actor_t& actor)
{
    // The static test has to come before the cast below, which is unchecked. The scene test lets
    // callers read actor.scene without testing it again once they get a body.
    if (actor.is_static() || !actor.scene)
        return nullptr;
    auto* body = static_cast<physics_actor_dynamic_t*>(&actor);
    if (body->is_sleeping())
        body->set_sleeping(false);
    return body;
}

}  // namespace

void set_world_angular_velocity(physics_actor_t& actor, const vec3_t& angular_velocity)
{
    if (physics_actor_dynamic_t* body = woken_body(actor))
        body->set_angular_velocity(angular_velocity);
}

void add_world_force(physics_actor_t& actor, const vec3_t& force)
{
    // With an inverse scale of 0.1, a world force of 50 reaches the body as 5.
    if (physics_actor_dynamic_t* body = woken_body(actor))
        body->add_force(force * actor.scene->inverse_scale);
}

void add_world_force_at_relative_position(physics_actor_t& actor, const vec3_t& force, const vec3_t& point)
{
    if (physics_actor_dynamic_t* body = woken_body(actor)) {
        const float inverse = actor.scene->inverse_scale;
        // The point is relative to the actor, so it is scaled but the scene's origin is not
        // subtracted.
        body->add_force_at_relative_position(force * inverse, point * inverse);
    }
}

void add_world_relative_force_at_relative_position(physics_actor_t& actor, const vec3_t& force,
                                                   const vec3_t& point)
{
    if (physics_actor_dynamic_t* body = woken_body(actor)) {
        const float inverse = actor.scene->inverse_scale;
        body->add_relative_force_at_relative_position(force * inverse, point * inverse);
    }
}

namespace {

const physics_scene_t* joint_scene(const physics_joint_t& joint, const physics_actor_t* first)
{
    // The joint's own scene wins; the first actor's is the fallback, and the second actor is not
    // consulted.
    if (joint.scene)
        return joint.scene;
    return first ? first->scene : nullptr;
}

}  // namespace

bool create_world_slider(physics_joint_t& joint, const vec3_t& axis, const vec3_t& anchor, physics_actor_t* first,
                         physics_actor_t* second)
{
    const physics_scene_t* scene = joint_scene(joint, first);
    if (!scene)
        return joint.create_slider(first, second, anchor, axis);
    // An anchor is a position, so the origin comes off before scaling: x 130 with origin 100 and
    // inverse scale 0.1 gives 3. The axis is a direction and is only scaled.
    return joint.create_slider(first, second, (anchor - scene->origin) * scene->inverse_scale,
                               axis * scene->inverse_scale);
}

bool create_world_hinge2(physics_joint_t& joint, const vec3_t& first_axis, const vec3_t& second_axis,
                         const vec3_t& anchor, physics_actor_t* first, physics_actor_t* second)
{
    const physics_scene_t* scene = joint_scene(joint, first);
    if (!scene)
        return joint.create_hinge2(first, second, anchor, first_axis, second_axis);
    const float inverse = scene->inverse_scale;
    return joint.create_hinge2(first, second, (anchor - scene->origin) * inverse, first_axis * inverse,
                               second_axis * inverse);
}

}  // namespace zarel
