// A physics scene: one simulated world of the server. It keeps its own
// frame (world = origin + scale x scene-local), the fixed-step frame loop
// with interpolated render poses, 32 surface materials, the two 32 x 32
// collision-group tables, and the lists of the actors, shapes and joints it
// created. It does not own them: their creators hold them and destroy them
// before the scene, and each destructor takes its object off the list.
// Everything here takes and returns scene-local values unless it says
// world. A back end derives from it (the solver handles, the queries, the
// factories and the solver step).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "gamesup/physics/physics_types.h"
#include "zlcore/collections/arrays/array_dyn.h"
#include "zlcore/math/placement.h"

namespace zarel {

class physics_actor_t;
class physics_actor_dynamic_t;
class physics_actor_static_t;
class physics_controller_t;
class physics_joint_t;
class physics_server_t;
class physics_shape_t;
class r_draw_context_t;

class physics_scene_t {
public:
    physics_scene_t();
    // Objects still listed are reported, let go of their solver objects and
    // forget the scene; then the scene leaves its server.
    virtual ~physics_scene_t();
    physics_scene_t(const physics_scene_t&) = delete;
    physics_scene_t& operator=(const physics_scene_t&) = delete;

    // Stores the server, the scale and 1 / scale.
    virtual void set_server(physics_server_t* owner, float new_scale);
    virtual void* solver_world() const = 0;
    // The space of the shapes without an actor.
    virtual void* solver_static_space() const = 0;
    // The space of the shapes with an actor.
    virtual void* solver_actor_space() const = 0;
    // The step length becomes 1 / steps.
    virtual void set_steps_per_second(uint32_t steps);
    // The steps per second stay as they are.
    virtual void set_step_length(float seconds);
    // Shapes, then actors, then joints, each by the scene's mode.
    virtual void draw_debug(r_draw_context_t& view);
    // The same for shapes and actors strictly within the radius of the
    // point (world), and every joint.
    virtual void draw_debug_near(r_draw_context_t& view, const vec3_t& point, float radius);
    // The index must be below physics_material_count.
    virtual void set_material(uint32_t index, const physics_material_t& material);
    // Appends the triangles of actorless triangle meshes that overlap the
    // shape; their count. The layer has none.
    virtual uint32_t collect_triangles(physics_shape_t& shape, array_dyn_t<physics_triangle_t>& triangles);
    // The queries store the group as the query group, the first index into
    // the collision table for every shape they meet.
    virtual bool query_sphere(int32_t group, const vec3_t& centre, float radius, physics_sphere_hit_t& result) = 0;
    virtual bool query_ray_closest(int32_t group, const vec3_t& origin, const vec3_t& direction, float length,
                                   physics_ray_collision_t& hit) = 0;
    // Appends every hit, sorted by distance; the number appended.
    virtual uint32_t query_ray_all(int32_t group, const vec3_t& origin, const vec3_t& direction, float length,
                                   array_dyn_t<physics_ray_collision_t>& hits) = 0;
    virtual void set_gravity(const vec3_t& gravity) = 0;
    virtual vec3_t get_gravity() const = 0;
    // The back end's factories: empty objects, on no list yet.
    virtual std::unique_ptr<physics_actor_dynamic_t> new_dynamic_actor() = 0;
    virtual std::unique_ptr<physics_shape_t> new_shape() = 0;
    virtual std::unique_ptr<physics_joint_t> new_joint() = 0;
    virtual std::unique_ptr<physics_controller_t> new_controller() = 0;
    // One solver step of h seconds.
    virtual void step_solver(float h) = 0;
    // Nothing in this system uses the back end's hook.
    virtual void* backend_hook();

    // The creators: the object is listed and knows its scene; null with a
    // logged line when it cannot be made.
    std::unique_ptr<physics_actor_dynamic_t> create_dynamic_actor();
    std::unique_ptr<physics_actor_static_t> create_static_actor();
    // No kind until one of the shape's initialisers runs.
    std::unique_ptr<physics_shape_t> create_shape();
    // No kind until one of the joint's creation operations runs.
    std::unique_ptr<physics_joint_t> create_joint();
    // The controller the scene steps after every solver step, or none.
    void set_controller(physics_controller_t* stepped);
    // Called by the objects' destructors.
    void remove_actor(physics_actor_t* actor);
    void remove_shape(physics_shape_t* shape);
    void remove_joint(physics_joint_t* joint);

    // A scene whose owner outlives controllers (a UI preview) names what
    // lets it go; its server calls that before it shuts the solver down, so
    // no scene outlives the solver library. Taking the hook clears it.
    void set_release_hook(std::function<void()> hook) { release_hook_ = std::move(hook); }
    std::function<void()> take_release_hook() { return std::exchange(release_hook_, nullptr); }

    // Only ever set once, on an empty scene: nothing is re-based.
    void set_origin(const vec3_t& new_origin) { origin = new_origin; }
    // The fixed steps that fit the frame time, then the render poses.
    void frame_step(float dt);
    // The scene's lines of phys_info.
    void print_info() const;

    // Whether shapes of the two groups may collide. The tables are never
    // made symmetric here: whoever fills them sets both orders.
    bool groups_collide(uint32_t first, uint32_t second) const
    {
        return collision_table[first * physics_group_count + second] != 0;
    }

    const pooled_list_t<physics_actor_t*>& actors() const { return actors_; }
    const pooled_list_t<physics_shape_t*>& shapes() const { return shapes_; }
    const pooled_list_t<physics_joint_t*>& joints() const { return joints_; }

    vec3_t origin{0.0f, 0.0f, 0.0f};
    float scale = 1.0f;
    float inverse_scale = 1.0f;
    physics_server_t* server = nullptr;
    physics_material_t materials[physics_material_count];
    // [first group x 32 + second group]: whether the pair may collide; all
    // 1 at creation.
    uint8_t collision_table[physics_group_count * physics_group_count];
    // The same indices: where set, the pair reports its contacts but gets no
    // contact joints; all 0 at creation.
    uint8_t contact_joint_table[physics_group_count * physics_group_count];
    int32_t debug_draw_mode = PHYSICS_DEBUG_follow;
    int32_t query_group = 0;
    physics_controller_t* controller = nullptr;
    float accumulator = 0.0f;
    uint32_t steps_per_second = 60;
    float step_length = 1.0f / 60.0f;

protected:
    // Reports the objects still listed, has each let go of its solver
    // objects and forget the scene, and empties the lists. A back end calls
    // it before it destroys its world; the layer's destructor again, when
    // nothing is left.
    void forget_remaining_objects();

private:
    std::function<void()> release_hook_;
    pooled_list_t<physics_actor_t*> actors_;
    pooled_list_t<physics_shape_t*> shapes_;
    pooled_list_t<physics_joint_t*> joints_;
};

// A scene-local placement in the world: origin + scale x position, the
// rotation as it is.
placement_t physics_scene_to_world(const physics_scene_t& scene, const placement_t& local);
// The world position in the scene: (position - origin) x inverse scale.
vec3_t physics_world_to_scene(const physics_scene_t& scene, const vec3_t& world);

}  // namespace zarel
