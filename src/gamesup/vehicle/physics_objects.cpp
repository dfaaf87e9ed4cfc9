/*
 * Keeps the values given to actors, shapes and joints, and converts actor placements between scene
 * and world coordinates. Each object holds a plain pointer to its scene, through which its
 * destructor unlists it; a scene destroyed earlier has set that pointer to null.
 */
#include "gamesup/vehicle/physics_objects.h"

#include "gamesup/vehicle/physics_scene.h"

namespace zarel {

physics_actor_t::~physics_actor_t()
{
    if (scene)
        scene->remove_actor(this);
}

void physics_actor_t::set_mass_box(float value, float x, float y, float z)
{
    mass = value;
    mass_box = {x, y, z};
}

void physics_actor_t::set_placement(const vec3_t& position, const quat_t& rotation)
{
    placement.position = position;
    placement.orientation = rotation;
}

physics_shape_t::~physics_shape_t()
{
    if (scene)
        scene->remove_shape(this);
}

void physics_shape_t::set_box(float x, float y, float z)
{
    kind = PHYSICS_SHAPE_box;
    parameters[0] = x;
    parameters[1] = y;
    parameters[2] = z;
}

physics_joint_t::~physics_joint_t()
{
    if (scene)
        scene->remove_joint(this);
}

void physics_joint_t::set_hinge(physics_actor_t* first, physics_actor_t* second, const vec3_t& at, const vec3_t& about)
{
    kind = PHYSICS_JOINT_hinge;
    bodies[0] = first;
    bodies[1] = second;
    anchor = at;
    axis = about;
}

// The axis index is ignored: a joint holds a single pair of stops.
void physics_joint_t::set_stops(uint32_t, float high, float low)
{
    stop_high = high;
    stop_low = low;
}

placement_t physics_actor_world_placement(const physics_actor_t* actor)
{
    placement_t world = actor->placement;
    // Without a scene the stored position is returned as it is.
    if (const physics_scene_t* scene = actor->scene)
        world.position = actor->placement.position * scene->inverse_scale + scene->origin;
    return world;
}

void physics_set_world_placement(const placement_t& world, physics_actor_t* actor)
{
    vec3_t position = world.position;
    // With origin 100 and scale 0.5, world 110 is stored as 5, and physics_actor_world_placement
    // gives back 5 x 2 + 100 = 110.
    if (const physics_scene_t* scene = actor->scene)
        position = (world.position - scene->origin) * scene->scale;
    actor->set_placement(position, world.orientation);
}

}  // namespace zarel
