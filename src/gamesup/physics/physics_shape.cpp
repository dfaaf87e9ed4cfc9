/*
 * Stores what a shape is and where it sits, as the base a back end builds on. The initialisers
 * funnel into store_kind, and the setters for world values convert and then go through the virtual
 * scene-local ones, so an override sees those changes too. Reading the world position back takes
 * one of two paths, depending on whether the shape hangs on an actor.
 */
#include "gamesup/physics/physics_shape.h"

#include "gamesup/physics/physics_actor.h"
#include "gamesup/physics/physics_scene.h"

namespace zarel {

// The scene is null if it was destroyed first or the shape could not be listed; there is no list
// to leave then.
physics_shape_t::~physics_shape_t()
{
    if (scene)
        scene->remove_shape(this);
}

void physics_shape_t::enable() {}

void physics_shape_t::disable() {}

// Enabling and disabling do nothing at this level, so print_info counts a shape as enabled unless
// a back end overrides this.
bool physics_shape_t::is_enabled() const { return true; }

void* physics_shape_t::solver_handle() const { return nullptr; }

physics_actor_t* physics_shape_t::actor() const { return attached_actor; }

void physics_shape_t::set_contact_listener(physics_contact_listener_t listener)
{
    contact_listener = std::move(listener);
}

void physics_shape_t::set_material(uint32_t index) { material = index; }

// Scene-local. On a shape with an actor, the next physics_shape_world_position overwrites the
// value.
void physics_shape_t::set_position(const vec3_t& position) { placement.position = position; }

void physics_shape_t::set_rotation(const quat_t& rotation) { placement.orientation = rotation; }

// The rotation needs no conversion, because the scene's frame is only shifted and evenly scaled
// against the world.
void physics_shape_t::set_placement(const placement_t& world)
{
    set_world_position(world.position);
    set_rotation(world.orientation);
}

// Fills local_placement and leaves placement, which an actorless shape is located by, as it was.
void physics_shape_t::store_kind(int32_t new_kind, const float (&values)[4], physics_actor_t* on,
                                 const placement_t* local)
{
    kind = new_kind;
    for (int i = 0; i < 4; ++i)
        parameters[i] = values[i];
    local_placement = local ? *local : placement_t{};
    attached_actor = on;
}

bool physics_shape_t::init_sphere(physics_actor_t* on, float radius, const placement_t* local)
{
    store_kind(PHYSICS_SHAPE_sphere, {radius, 0.0f, 0.0f, 0.0f}, on, local);
    return true;
}

bool physics_shape_t::init_box(physics_actor_t* on, const vec3_t& size, const placement_t* local)
{
    store_kind(PHYSICS_SHAPE_box, {size.x, size.y, size.z, 0.0f}, on, local);
    return true;
}

bool physics_shape_t::init_plane(physics_actor_t* on, float a, float b, float c, float d, const placement_t* local)
{
    store_kind(PHYSICS_SHAPE_plane, {a, b, c, d}, on, local);
    return true;
}

bool physics_shape_t::init_capsule(physics_actor_t* on, float length, float radius, const placement_t* local)
{
    // The stored order is the reverse of the arguments: length 4 and radius 1 become {1, 4, 0, 0},
    // with the radius first as for a sphere.
    store_kind(PHYSICS_SHAPE_capsule, {radius, length, 0.0f, 0.0f}, on, local);
    return true;
}

bool physics_shape_t::init_trimesh(physics_actor_t* on, const vec3_t*, uint32_t, const uint32_t*, uint32_t, int32_t,
                                   const placement_t* local)
{
    store_kind(PHYSICS_SHAPE_trimesh, {0.0f, 0.0f, 0.0f, 0.0f}, on, local);
    return true;
}

void physics_shape_t::draw_debug_mesh(r_draw_context_t&) {}

bool physics_shape_t::init_trimesh_copy(physics_actor_t* on, const vec3_t* vertices, uint32_t vertex_count,
                                        const uint32_t* indices, uint32_t index_count)
{
    // The copies are made first so that init_trimesh gets pointers into the shape's own arrays.
    // Calling this again may move that storage and end the earlier pointers. index_count counts
    // single indices: two triangles need 6.
    owned_vertices.assign(vertices, vertices + vertex_count);
    owned_indices.assign(indices, indices + index_count);
    return init_trimesh(on, owned_vertices.data(), vertex_count, owned_indices.data(), index_count, 0, nullptr);
}

void physics_shape_t::set_world_position(const vec3_t& world)
{
    // Without a scene there is no frame to convert into, and the position is stored as given.
    set_position(scene ? physics_world_to_scene(*scene, world) : world);
}

placement_t physics_shape_world_position(physics_shape_t& shape)
{
    if (const physics_actor_t* actor = shape.actor()) {
        const placement_t base = physics_actor_world_placement(actor);
        const float scale = shape.scene ? shape.scene->scale : 1.0f;
        // The actor's placement is already in world units, so only the local offset is scaled.
        // With the actor at x 10 turned 180 degrees about z, local x 1 and scale 2, the offset 2
        // becomes -2 and the shape lies at x 8.
        shape.placement.position =
            base.position + quat_rotate_vector(base.orientation, shape.local_placement.position * scale);
        shape.placement.orientation = quat_product(base.orientation, shape.local_placement.orientation);
        return shape.placement;
    }
    // The result is not written back: placement holds scene-local values here, and storing world
    // ones would convert them again on the next call.
    return shape.scene ? physics_scene_to_world(*shape.scene, shape.placement) : shape.placement;
}

}  // namespace zarel
