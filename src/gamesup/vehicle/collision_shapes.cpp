/*
 * Turns each item of a model's collision stream into a physics shape by handing build_shapes a
 * builder with one method per kind of item. Each method takes the same path: make creates the
 * shape, sets its material and value and appends it to the caller's list, then an init call gives
 * it geometry. Without an actor, place then puts boxes, capsules and spheres at their world
 * placement. The builder refers to the caller's list, scene and actor without owning them, so it
 * must not outlive the call that creates it.
 */
#include "gamesup/vehicle/collision_shapes.h"

#include <cstring>

#include "gamesup/physics/physics_scene.h"
#include "gamesup/physics/physics_shape.h"
#include "model/model_coll.h"
#include "system/log.h"

namespace zarel {

namespace {

// Each item becomes a shape of the scene. On an actor its placement is the
// shape's local one; standing alone the shape is placed there in the world.
// Sizes and local positions go from world units into the scene's.
class scene_shape_builder_t final : public collision_shape_builder_t {
public:
    scene_shape_builder_t(std::vector<std::unique_ptr<physics_shape_t>>& shapes, physics_scene_t* scene,
                          physics_actor_t* actor)
        : shapes_(shapes), scene_(scene), actor_(actor)
    {
    }

    bool box(const void*, uint32_t material, float value, const vec3_t& position, const quat_t& orientation,
             const vec3_t& size) override
    {
        physics_shape_t* shape = make(material, value);
        if (!shape)
            return false;
        const placement_t local = local_of(position, orientation);
        // With an actor the scaled placement goes in as the shape's local one; without one null is
        // passed and place sets the world placement afterwards. At an inverse_scale of 0.1 a size
        // of 2 becomes 0.2.
        const bool made = shape->init_box(actor_, size * scene_->inverse_scale, actor_ ? &local : nullptr);
        return place(*shape, made, position, orientation);
    }
    bool capsule(const void*, uint32_t material, float value, const vec3_t& position, const quat_t& orientation,
                 float radius, float length) override
    {
        physics_shape_t* shape = make(material, value);
        if (!shape)
            return false;
        const placement_t local = local_of(position, orientation);
        const float inverse = scene_->inverse_scale;
        // init_capsule takes the length before the radius, the reverse of this method's own
        // parameters, and a swap would still compile.
        const bool made = shape->init_capsule(actor_, length * inverse, radius * inverse, actor_ ? &local : nullptr);
        return place(*shape, made, position, orientation);
    }
    bool sphere(const void*, uint32_t material, float value, const vec3_t& centre, float radius) override
    {
        physics_shape_t* shape = make(material, value);
        if (!shape)
            return false;
        // A sphere is the same however it is turned, so a default quat_t serves as its
        // orientation.
        const placement_t local = local_of(centre, quat_t{});
        const bool made = shape->init_sphere(actor_, radius * scene_->inverse_scale, actor_ ? &local : nullptr);
        return place(*shape, made, centre, quat_t{});
    }
    bool plane(const void*, uint32_t material, float value, const float* plane) override
    {
        physics_shape_t* shape = make(material, value);
        return shape && shape->init_plane(actor_, plane[0], plane[1], plane[2], plane[3], nullptr);
    }
    // The vertices as stored, the indices widened to 32 bits, both copied
    // into the shape.
    bool triangle_mesh(uint32_t material, float value, uint32_t vertex_count, uint32_t index_count,
                       const float* vertices, const uint16_t* indices) override
    {
        physics_shape_t* shape = make(material, value);
        if (!shape)
            return false;
        std::vector<vec3_t> points(vertex_count);
        // Skipped for an empty mesh, because memcpy needs valid pointers even for zero bytes.
        if (vertex_count)
            std::memcpy(points.data(), vertices, sizeof(vec3_t) * size_t(vertex_count));
        const std::vector<uint32_t> wide(indices, indices + index_count);
        return shape->init_trimesh_copy(actor_, points.data(), vertex_count, wide.data(), index_count);
    }

private:
    // The scene has 32 surface materials: a value past them names none.
    physics_shape_t* make(uint32_t material, float value)
    {
        // Checked before create_shape, so a refused item adds nothing to the list.
        if (material >= physics_material_count) {
            log_error("[phys] Collision material %u is not one of the %u physics materials.", material,
                      physics_material_count);
            return nullptr;
        }
        std::unique_ptr<physics_shape_t> shape = scene_->create_shape();
        if (!shape)
            return nullptr;
        shape->set_material(material);
        shape->user_value = value;
        // The list owns the shape from here on. The raw pointer returned stays valid when the
        // vector grows, since the unique_ptrs move and the shapes do not.
        shapes_.push_back(std::move(shape));
        return shapes_.back().get();
    }

    placement_t local_of(const vec3_t& position, const quat_t& orientation) const
    {
        return {position * scene_->inverse_scale, orientation};
    }

    // A shape standing alone goes to the item's placement in the world.
    bool place(physics_shape_t& shape, bool made, const vec3_t& position, const quat_t& orientation) const
    {
        // The position is in world units here, unlike the one from local_of, which is scaled.
        if (made && !actor_)
            shape.set_placement({position, orientation});
        return made;
    }

    std::vector<std::unique_ptr<physics_shape_t>>& shapes_;
    physics_scene_t* scene_;
    physics_actor_t* actor_;
};

}  // namespace

bool create_physics_shapes_from_collision(std::vector<std::unique_ptr<physics_shape_t>>& shapes,
                                          physics_scene_t* scene, physics_actor_t* actor, model_coll_u* collision,
                                          int32_t look, int32_t variant)
{
    // A null actor is allowed and means shapes standing alone; without a scene or a collision the
    // list stays untouched.
    if (!scene || !collision)
        return false;
    scene_shape_builder_t builder(shapes, scene, actor);
    return collision->build_shapes(builder, look, variant);
}

}  // namespace zarel
