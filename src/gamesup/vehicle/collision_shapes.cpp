#include "gamesup/vehicle/collision_shapes.h"

#include <cstring>

#include "gamesup/vehicle/physics_objects.h"
#include "gamesup/vehicle/physics_scene.h"
#include "model/model_coll.h"
#include "system/log.h"

namespace zarel {

namespace {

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
        physics_shape_t* shape = make(material, value, position, orientation);
        if (shape)
            shape->set_box(size.x, size.y, size.z);
        return shape != nullptr;
    }
    bool capsule(const void*, uint32_t material, float value, const vec3_t& position, const quat_t& orientation,
                 float first, float second) override
    {
        physics_shape_t* shape = make(material, value, position, orientation);
        if (shape) {
            shape->kind = PHYSICS_SHAPE_capsule;
            shape->parameters[0] = first;
            shape->parameters[1] = second;
        }
        return shape != nullptr;
    }
    bool sphere(const void*, uint32_t material, float value, const vec3_t& centre, float radius) override
    {
        physics_shape_t* shape = make(material, value, centre, quat_t{});
        if (shape) {
            shape->kind = PHYSICS_SHAPE_sphere;
            shape->parameters[0] = radius;
        }
        return shape != nullptr;
    }
    bool plane(const void*, uint32_t material, float value, const float* plane) override
    {
        physics_shape_t* shape = make(material, value, vec3_t{0, 0, 0}, quat_t{});
        if (shape) {
            shape->kind = PHYSICS_SHAPE_plane;
            std::memcpy(shape->parameters, plane, sizeof shape->parameters);
        }
        return shape != nullptr;
    }
    bool triangle_mesh(uint32_t material, float value, uint32_t vertex_count, uint32_t index_count,
                       const float* vertices, const uint16_t* indices) override
    {
        physics_shape_t* shape = make(material, value, vec3_t{0, 0, 0}, quat_t{});
        if (shape) {
            shape->kind = PHYSICS_SHAPE_trimesh;
            shape->mesh_vertices.assign(vertices, vertices + 3 * size_t(vertex_count));
            shape->mesh_indices.assign(indices, indices + index_count);
        }
        return shape != nullptr;
    }

private:
    // The scene has 32 surface materials: a value past them names none.
    physics_shape_t* make(uint32_t material, float value, const vec3_t& position, const quat_t& orientation)
    {
        if (material >= physics_material_count) {
            log_error("[phys] Collision material %u is not one of the %u physics materials.", material,
                      physics_material_count);
            return nullptr;
        }
        std::unique_ptr<physics_shape_t> shape = scene_->create_shape();
        shape->actor = actor_;
        shape->set_material(material);
        shape->user_value = value;
        shape->local_placement.position = position;
        shape->local_placement.orientation = orientation;
        shapes_.push_back(std::move(shape));
        return shapes_.back().get();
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
    if (!scene || !collision)
        return false;
    scene_shape_builder_t builder(shapes, scene, actor);
    return collision->build_shapes(builder, look, variant);
}

}  // namespace zarel
