// The objects a physics scene creates: actors (bodies that move or stand),
// shapes (their collision volumes, or volumes standing alone in the world)
// and joints. Whoever asked the scene for one owns it; its destructor takes
// it off the scene's list. All values are in the scene's own frame.
//
// Stand-in: no solver body stands behind them. They keep what they are given,
// and a dynamic actor counts as at rest because nothing ever moves it.
#pragma once

#include <cstdint>
#include <vector>

#include "zlcore/math/placement.h"
#include "zlcore/math/vec.h"

namespace zarel {

class physics_scene_t;

class physics_actor_t {
public:
    explicit physics_actor_t(physics_scene_t* scene) : scene(scene) {}
    virtual ~physics_actor_t();
    physics_actor_t(const physics_actor_t&) = delete;
    physics_actor_t& operator=(const physics_actor_t&) = delete;

    virtual bool is_static() const = 0;
    // A static actor always; a dynamic one while its body sleeps.
    virtual bool is_at_rest() const = 0;

    void set_center_of_mass(const vec3_t& offset) { center_of_mass = offset; }
    // Mass spread as in a box of the given sides, in scene units.
    void set_mass_box(float mass, float x, float y, float z);
    void set_placement(const vec3_t& position, const quat_t& rotation);

    physics_scene_t* scene;
    placement_t placement;
    vec3_t center_of_mass{0.0f, 0.0f, 0.0f};
    float mass = 0.0f;
    vec3_t mass_box{0.0f, 0.0f, 0.0f};
};

class physics_actor_dynamic_t : public physics_actor_t {
public:
    using physics_actor_t::physics_actor_t;
    bool is_static() const override { return false; }
    bool is_at_rest() const override { return !awake; }

    // Set when something wakes the body; nothing does without a solver.
    bool awake = false;
};

class physics_actor_static_t : public physics_actor_t {
public:
    using physics_actor_t::physics_actor_t;
    bool is_static() const override { return true; }
    bool is_at_rest() const override { return true; }
};

enum physics_shape_kind_t : int32_t {
    PHYSICS_SHAPE_none = 0,
    PHYSICS_SHAPE_sphere = 1,
    PHYSICS_SHAPE_box = 2,
    PHYSICS_SHAPE_plane = 3,
    PHYSICS_SHAPE_capsule = 4,
    PHYSICS_SHAPE_trimesh = 5,
};

class physics_shape_t {
public:
    explicit physics_shape_t(physics_scene_t* scene) : scene(scene) {}
    ~physics_shape_t();
    physics_shape_t(const physics_shape_t&) = delete;
    physics_shape_t& operator=(const physics_shape_t&) = delete;

    // Full side lengths.
    void set_box(float x, float y, float z);
    // An index into the scene's materials, 0 to 31.
    void set_material(uint32_t index) { material = index; }

    physics_scene_t* scene;
    physics_actor_t* actor = nullptr;
    int32_t kind = PHYSICS_SHAPE_none;
    float parameters[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    placement_t local_placement;
    uint32_t material = 0;
    // 0 to 31; written by the shape's owner.
    uint32_t group = 0;
    // From the collision description; signs and traffic lights read a first
    // shape's as its height.
    float user_value = 0.0f;
    // A triangle mesh's own copy of its vertices (3 floats each) and indices.
    std::vector<float> mesh_vertices;
    std::vector<uint16_t> mesh_indices;
};

enum physics_joint_kind_t : int32_t {
    PHYSICS_JOINT_none = 0,
    PHYSICS_JOINT_hinge = 3,
};

class physics_joint_t {
public:
    explicit physics_joint_t(physics_scene_t* scene) : scene(scene) {}
    ~physics_joint_t();
    physics_joint_t(const physics_joint_t&) = delete;
    physics_joint_t& operator=(const physics_joint_t&) = delete;

    // A hinge between the first body and the second one, or the world when
    // the second is null.
    void set_hinge(physics_actor_t* first, physics_actor_t* second, const vec3_t& anchor, const vec3_t& axis);
    void set_suspension_erp(float value) { suspension_erp = value; }
    void set_suspension_cfm(float value) { suspension_cfm = value; }
    // Radians about the given axis of the joint.
    void set_stops(uint32_t axis_index, float high, float low);

    physics_scene_t* scene;
    int32_t kind = PHYSICS_JOINT_none;
    physics_actor_t* bodies[2] = {nullptr, nullptr};
    vec3_t anchor{0.0f, 0.0f, 0.0f};
    vec3_t axis{0.0f, 0.0f, 0.0f};
    float suspension_erp = 0.0f;
    float suspension_cfm = 0.0f;
    float stop_high = 0.0f;
    float stop_low = 0.0f;
};

// The actor's placement in the world: scene position / scale + the scene's
// origin, rotation as it is.
placement_t physics_actor_world_placement(const physics_actor_t* actor);
// Places the actor at a world placement: (position - origin) x scale.
void physics_set_world_placement(const placement_t& world, physics_actor_t* actor);

}  // namespace zarel
