// World-unit forms of the physics objects' operations that the vehicles and
// the traffic use: each wakes a sleeping body first and takes its vectors
// from world units into the scene's (x inverse scale; anchors also less the
// scene's origin). Nothing happens for a static actor or one without a
// scene.
#pragma once

#include "zlcore/math/vec.h"

namespace zarel {

class physics_actor_t;
class physics_joint_t;

// Angular velocities do not scale.
void set_world_angular_velocity(physics_actor_t& actor, const vec3_t& angular_velocity);
// The force in the scene's axes.
void add_world_force(physics_actor_t& actor, const vec3_t& force);
// The force in the scene's axes, the point in the actor's.
void add_world_force_at_relative_position(physics_actor_t& actor, const vec3_t& force, const vec3_t& point);
// The force and the point in the actor's axes.
void add_world_relative_force_at_relative_position(physics_actor_t& actor, const vec3_t& force,
                                                   const vec3_t& point);
// The joint's scene is the first actor's; false when the back end refuses.
bool create_world_slider(physics_joint_t& joint, const vec3_t& axis, const vec3_t& anchor, physics_actor_t* first,
                         physics_actor_t* second);
bool create_world_hinge2(physics_joint_t& joint, const vec3_t& first_axis, const vec3_t& second_axis,
                         const vec3_t& anchor, physics_actor_t* first, physics_actor_t* second);

}  // namespace zarel
