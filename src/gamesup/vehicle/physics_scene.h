// The physics layer's server and scene: the solver-independent face of
// rigid-body simulation. The map controller owns one server and its one
// scene; vehicles, signs, traffic lights, hinges and movers create their
// actors, shapes and joints in that scene.
//
// Stand-in: no solver is behind it yet. The scene keeps what it is told (its
// step rate, origin, scale, gravity, surface materials, collision-group
// table and collision-box display) and lists the objects it created, but
// nothing moves and no contact is found.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "zlcore/math/vec.h"

namespace zarel {

class physics_actor_t;
class physics_shape_t;
class physics_joint_t;
class physics_scene_t;

constexpr uint32_t physics_material_count = 32;
constexpr uint32_t physics_group_count = 32;

struct physics_material_t {
    float bounce = 0.0f;
    float friction = 0.0f;
    float third = 0.0f;
};

class physics_server_t {
public:
    // Becomes the current server.
    physics_server_t();
    // Scenes must go first; one that remains is reported and forgotten.
    virtual ~physics_server_t();
    physics_server_t(const physics_server_t&) = delete;
    physics_server_t& operator=(const physics_server_t&) = delete;

    static physics_server_t* current();

    // A new scene of this server; the caller owns it and destroys it before
    // the server.
    std::unique_ptr<physics_scene_t> create_scene(float scale);
    // Called by a scene's destructor.
    void remove_scene(physics_scene_t* scene);
    // One frame of every scene; nothing is simulated yet.
    virtual void step(float dt);

    const std::vector<physics_scene_t*>& scenes() const { return scenes_; }

private:
    std::vector<physics_scene_t*> scenes_;
};

class physics_scene_t {
public:
    physics_scene_t(physics_server_t* server, float scale);
    // Objects still listed are reported and forgotten: their creators own
    // them and must destroy them first.
    virtual ~physics_scene_t();
    physics_scene_t(const physics_scene_t&) = delete;
    physics_scene_t& operator=(const physics_scene_t&) = delete;

    void set_steps_per_second(uint32_t steps);
    void set_step_length(float seconds);
    // Only ever set once, on an empty scene: nothing is re-based.
    void set_origin(const vec3_t& origin);
    void set_gravity(const vec3_t& gravity) { gravity_ = gravity; }
    vec3_t get_gravity() const { return gravity_; }
    // The index must be below physics_material_count.
    void set_material(uint32_t index, const physics_material_t& material);

    // The objects belong to whoever asked for them; destroying one takes it
    // off this scene's list.
    std::unique_ptr<physics_actor_t> create_dynamic_actor();
    std::unique_ptr<physics_actor_t> create_static_actor();
    std::unique_ptr<physics_shape_t> create_shape();
    std::unique_ptr<physics_joint_t> create_joint();
    void remove_actor(physics_actor_t* actor);
    void remove_shape(physics_shape_t* shape);
    void remove_joint(physics_joint_t* joint);

    // Whether shapes of the two groups may collide; the table is not kept
    // symmetric by the scene, whoever fills it sets both orders.
    bool groups_collide(uint32_t first, uint32_t second) const
    {
        return collision_table[first * physics_group_count + second] != 0;
    }

    const std::vector<physics_actor_t*>& actors() const { return actors_; }
    const std::vector<physics_shape_t*>& shapes() const { return shapes_; }
    const std::vector<physics_joint_t*>& joints() const { return joints_; }

    physics_server_t* server;
    vec3_t origin{0.0f, 0.0f, 0.0f};
    float scale;
    float inverse_scale;
    uint32_t steps_per_second = 60;
    float step_length = 1.0f / 60.0f;
    physics_material_t materials[physics_material_count];
    // [first group * 32 + second group]; every pair collides at creation.
    uint8_t collision_table[physics_group_count * physics_group_count];
    // 1 draws every object's collision outline (the collision-box display).
    int32_t debug_draw_mode = 0;

private:
    vec3_t gravity_{0.0f, 0.0f, 0.0f};
    std::vector<physics_actor_t*> actors_;
    std::vector<physics_shape_t*> shapes_;
    std::vector<physics_joint_t*> joints_;
};

}  // namespace zarel
