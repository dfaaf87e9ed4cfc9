/*
 * Keeps an actor's three placements in step when it is moved by hand, and converts between the
 * scene's units and the world's. The placement setters write scene-local values; a static actor
 * then passes the result on to the shapes that name it as their actor. World velocities and forces
 * go through woken_body, are multiplied by the scene's inverse scale and reach the dynamic actor's
 * own setters. The scene pointer stored by attach steers all this: without one, placements pass
 * unconverted, and velocities and forces are dropped.
 */
#include "gamesup/physics/physics_actor.h"

#include "gamesup/physics/physics_scene.h"
#include "gamesup/physics/physics_shape.h"

namespace zarel {

physics_actor_t::~physics_actor_t()
{
    // The derived part is already destroyed here, so remove_actor must not call the actor's pure
    // virtual methods.
    if (scene)
        scene->remove_actor(this);
}

void physics_actor_t::attach(physics_scene_t* owner) { scene = owner; }

void physics_actor_t::set_step_listener(physics_step_listener_t listener) { step_listener = std::move(listener); }

void physics_actor_t::apply_damping() {}

void physics_actor_t::set_position(const vec3_t& position)
{
    // Writing the previous placement too makes this a jump: interpolation has no old position left
    // to start from.
    previous_placement.position = position;
    current_placement.position = position;
    render_placement.position = position;
}

void physics_actor_t::set_rotation(const quat_t& rotation)
{
    quat_t normalized = rotation;
    quat_normalize(normalized);
    render_placement.orientation = normalized;
    current_placement.orientation = normalized;
    previous_placement.orientation = normalized;
}

void physics_actor_t::set_placement(const placement_t& placement)
{
    placement_t normalized = placement;
    quat_normalize(normalized.orientation);
    // The fields are assigned directly, not through the virtual set_position and set_rotation, so
    // an override of those does not run; physics_actor_static_t therefore walks the shapes again
    // in its own set_placement.
    previous_placement = normalized;
    current_placement = normalized;
    render_placement = normalized;
}

vec3_t physics_actor_t::render_position() const { return render_placement.position; }

quat_t physics_actor_t::render_rotation() const { return render_placement.orientation; }

placement_t physics_actor_t::placement() const { return current_placement; }

quat_t physics_actor_t::rotation() const { return current_placement.orientation; }

vec3_t physics_actor_t::linear_velocity() const { return {0.0f, 0.0f, 0.0f}; }

vec3_t physics_actor_t::angular_velocity() const { return {0.0f, 0.0f, 0.0f}; }

placement_t physics_actor_t::get_world_placement() const
{
    world_current_placement = scene ? physics_scene_to_world(*scene, current_placement) : current_placement;
    return world_current_placement;
}

// The body a world setter acts on, woken first; null for a static actor or
// one outside a scene.
physics_actor_dynamic_t* physics_actor_t::woken_body()
{
    // The scene test also covers the world setters below, which read scene->inverse_scale only
    // when a body comes back.
    if (is_static() || !scene)
        return nullptr;
    // The cast relies on every actor that reports itself non-static deriving from
    // physics_actor_dynamic_t.
    auto* body = static_cast<physics_actor_dynamic_t*>(this);
    if (body->is_sleeping())
        body->set_sleeping(false);
    return body;
}

void physics_actor_t::set_world_linear_velocity(const vec3_t& world_velocity)
{
    if (physics_actor_dynamic_t* body = woken_body())
        body->set_linear_velocity(world_velocity * scene->inverse_scale);
}

void physics_actor_t::set_world_force(const vec3_t& world_force)
{
    if (physics_actor_dynamic_t* body = woken_body())
        body->set_force(world_force * scene->inverse_scale);
}

void physics_actor_t::add_world_relative_force(const vec3_t& world_force)
{
    if (physics_actor_dynamic_t* body = woken_body())
        body->add_relative_force(world_force * scene->inverse_scale);
}

// A static actor's shapes stand where it stands: every shape of the scene
// whose actor this is follows it.
void physics_actor_static_t::set_position(const vec3_t& position)
{
    physics_actor_t::set_position(position);
    if (!scene)
        return;
    // Shapes take world positions: with origin x 100 and scale 2, a local x of 3 puts them at 106.
    const vec3_t world = scene->origin + position * scene->scale;
    for (auto* node = scene->shapes().first(); node; node = scene->shapes().next(node))
        if (node->element->actor() == this)
            node->element->set_world_position(world);
}

void physics_actor_static_t::set_rotation(const quat_t& rotation)
{
    physics_actor_t::set_rotation(rotation);
    if (!scene)
        return;
    for (auto* node = scene->shapes().first(); node; node = scene->shapes().next(node))
        if (node->element->actor() == this)
            node->element->set_rotation(current_placement.orientation);
}

void physics_actor_static_t::set_placement(const placement_t& placement)
{
    // The base call comes first because get_world_placement below reads the current_placement it
    // stores.
    physics_actor_t::set_placement(placement);
    if (!scene)
        return;
    const placement_t world = get_world_placement();
    for (auto* node = scene->shapes().first(); node; node = scene->shapes().next(node))
        if (node->element->actor() == this)
            node->element->set_placement(world);
}

placement_t physics_actor_world_placement(const physics_actor_t* actor)
{
    actor->world_render_placement =
        actor->scene ? physics_scene_to_world(*actor->scene, actor->render_placement) : actor->render_placement;
    return actor->world_render_placement;
}

void physics_set_world_placement(const placement_t& world, physics_actor_t* actor)
{
    // The rotation is kept from this copy; only the position depends on the scene's origin and
    // scale.
    placement_t local = world;
    if (const physics_scene_t* scene = actor->scene)
        local.position = physics_world_to_scene(*scene, world.position);
    actor->set_placement(local);
}

}  // namespace zarel
