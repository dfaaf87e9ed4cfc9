// A collision shape of a physics scene: a sphere, box, plane, capsule or
// triangle mesh, on an actor (it moves with it) or standing alone in the
// world. It has no kind until one of its initialisers runs; a back end that
// refuses the initialiser's arguments leaves it without kind, and it takes
// part in nothing. Whoever asked the scene for a shape owns it and destroys
// it before the shape's actor; destroying it takes it off the scene's list.
#pragma once

#include <cstdint>
#include <vector>

#include "gamesup/physics/physics_types.h"
#include "zlcore/math/placement.h"

namespace zarel {

class physics_actor_t;
class physics_scene_t;
class r_draw_context_t;

class physics_shape_t {
public:
    physics_shape_t() = default;
    // Frees the owned mesh copies and takes the shape off its scene's list.
    virtual ~physics_shape_t();
    physics_shape_t(const physics_shape_t&) = delete;
    physics_shape_t& operator=(const physics_shape_t&) = delete;

    // A disabled shape takes part in no collision and no query.
    virtual void enable();
    virtual void disable();
    virtual bool is_enabled() const;
    virtual void* solver_handle() const;
    virtual physics_actor_t* actor() const;
    // The outline of the shape's kind, unless its mode (or, following it,
    // the scene's) says not to draw.
    virtual void draw_debug(r_draw_context_t& view, int32_t scene_mode);
    virtual void set_contact_listener(physics_contact_listener_t listener);
    // An index into the scene's materials, below physics_material_count.
    virtual void set_material(uint32_t index);
    // The shape's own position and rotation in the scene's frame.
    virtual void set_position(const vec3_t& position);
    virtual void set_rotation(const quat_t& rotation);
    // The position in world units, converted into the scene; the rotation
    // as given.
    virtual void set_placement(const placement_t& world);
    // The initialisers store the kind, the parameters, the local placement
    // (the identity for none) and the actor (none: the shape stands alone);
    // false when the back end refused them.
    virtual bool init_sphere(physics_actor_t* on, float radius, const placement_t* local);
    // Full side lengths.
    virtual bool init_box(physics_actor_t* on, const vec3_t& size, const placement_t* local);
    // a·x + b·y + c·z = d.
    virtual bool init_plane(physics_actor_t* on, float a, float b, float c, float d, const placement_t* local);
    // The cylinder part's length along the shape's z axis.
    virtual bool init_capsule(physics_actor_t* on, float length, float radius, const placement_t* local);
    // The arrays must outlive the shape; the indices are triples.
    virtual bool init_trimesh(physics_actor_t* on, const vec3_t* vertices, uint32_t vertex_count,
                              const uint32_t* indices, uint32_t index_count, int32_t unused,
                              const placement_t* local);
    virtual void draw_debug_mesh(r_draw_context_t& view);

    // init_trimesh on copies of the arrays that the shape owns.
    bool init_trimesh_copy(physics_actor_t* on, const vec3_t* vertices, uint32_t vertex_count,
                           const uint32_t* indices, uint32_t index_count);
    // (world - origin) x inverse scale, then set_position.
    void set_world_position(const vec3_t& world);

    physics_contact_listener_t contact_listener;
    physics_scene_t* scene = nullptr;
    // Sphere {radius}; box {x, y, z}; plane {a, b, c, d}; capsule {radius,
    // length}.
    float parameters[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    physics_actor_t* attached_actor = nullptr;
    int32_t kind = PHYSICS_SHAPE_none;
    // Relative to the actor.
    placement_t local_placement;
    int32_t debug_draw_mode = PHYSICS_DEBUG_follow;
    // Without actor the shape's placement in the scene; for a static
    // actor's shape that actor's; for a moving actor's shape the world
    // placement last computed for drawing.
    placement_t placement;
    uint32_t material = 0;
    // 0 to 31; written by the shape's owner.
    uint32_t group = 0;
    // A thin wall of triangles (a road's boundary): its contacts push along
    // the face of the triangle met. A body sliding along the wall otherwise
    // meets the edges between its triangles, whose contacts push along the
    // wall; one jammed and threw a truck.
    bool face_contacts = false;
    // Present only after init_trimesh_copy.
    std::vector<vec3_t> owned_vertices;
    std::vector<uint32_t> owned_indices;
    // What made the shape (e.g. the map item whose collision it is).
    const void* owner = nullptr;
    // From the collision description.
    float user_value = 0.0f;
    // The shape's node in its scene's list; null while it is on none.
    pooled_list_t<physics_shape_t*>::node_t* scene_node = nullptr;

protected:
    friend class physics_scene_t;
    // The layer's part of every initialiser.
    void store_kind(int32_t new_kind, const float (&values)[4], physics_actor_t* on, const placement_t* local);
    // The scene goes before the shape: the solver's objects go with it.
    virtual void release_solver_objects() {}
};

// The world placement the shape is drawn at: with an actor, the actor's
// world render placement composed with the local placement (kept in the
// placement field); without, the stored placement in the world.
placement_t physics_shape_world_position(physics_shape_t& shape);

}  // namespace zarel
