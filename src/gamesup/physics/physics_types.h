// The small records the physics layer shares between its server, scenes,
// objects and queries, the callbacks its objects call, and the pooled list
// that keeps its bookkeeping.
#pragma once

#include <cstdint>
#include <functional>

#include "zlcore/collections/lists/list_dyn.h"
#include "zlcore/math/vec.h"

namespace zarel {

class physics_actor_t;
class physics_shape_t;

// A circular list through a sentinel whose nodes come from the list's own
// pool (a block of 16, then doubling) and go back to its free chain: shapes
// come and go while the map streams in and out without a node allocation
// each.
template <typename T>
using pooled_list_t = list_dyn_t<T>;

constexpr uint32_t physics_material_count = 32;
constexpr uint32_t physics_group_count = 32;

// The distance of a ray record that holds no hit yet.
constexpr float physics_no_hit_distance = 3.37e38f;

// A scene's surface record; a contact's factors are the two shapes'
// products.
struct physics_material_t {
    float bounce = 0.0f;
    float friction = 0.0f;
    float third = 0.0f;
};

// One ray hit; the normal points out of the hit shape.
struct physics_ray_collision_t {
    vec3_t position{0.0f, 0.0f, 0.0f};
    vec3_t normal{0.0f, 0.0f, 0.0f};
    physics_shape_t* shape = nullptr;
    float distance = 0.0f;
};

// What a sphere query found; the normal points out of the found shape.
struct physics_sphere_hit_t {
    vec3_t position{0.0f, 0.0f, 0.0f};
    vec3_t normal{0.0f, 0.0f, 0.0f};
    physics_shape_t* shape = nullptr;
};

// Three corners in the mesh's scene frame.
struct physics_triangle_t {
    vec3_t corners[3];
};

enum physics_shape_kind_t : int32_t {
    PHYSICS_SHAPE_none = 0,
    PHYSICS_SHAPE_sphere = 1,
    PHYSICS_SHAPE_box = 2,
    PHYSICS_SHAPE_plane = 3,
    PHYSICS_SHAPE_capsule = 4,
    PHYSICS_SHAPE_trimesh = 5,
};

enum physics_joint_kind_t : int32_t {
    PHYSICS_JOINT_none = 0,
    PHYSICS_JOINT_ball = 1,
    PHYSICS_JOINT_slider = 2,
    PHYSICS_JOINT_hinge = 3,
    PHYSICS_JOINT_hinge2 = 4,
    PHYSICS_JOINT_universal = 5,
    PHYSICS_JOINT_linear_motor = 6,
    PHYSICS_JOINT_angular_motor = 7,
};

// Debug drawing of an object: 0 follows the scene's mode, 1 always, 2
// never. A scene's mode: 0 only objects that ask, 1 all, 2 none.
enum physics_debug_mode_t : int32_t {
    PHYSICS_DEBUG_follow = 0,
    PHYSICS_DEBUG_always = 1,
    PHYSICS_DEBUG_never = 2,
};

// Called with the actor after every solver step.
using physics_step_listener_t = std::function<void(physics_actor_t& actor)>;
// Called once per contact point of a shape, whether or not the pair gets a
// contact joint; the normal points from the other shape towards this one.
using physics_contact_listener_t = std::function<void(physics_shape_t& self, physics_shape_t& other,
                                                      const vec3_t& position, const vec3_t& normal)>;

}  // namespace zarel
