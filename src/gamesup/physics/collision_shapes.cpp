/*
 * Builds physics shapes from a model's collision records. The two functions at the end hand a
 * builder to the model's build_shapes, which calls it back for the records of one look and
 * variant. Apart from planes, a record must pass a test of its numbers and reach before a shape is
 * taken from the scene, initialised, given its material and value and appended to the caller's
 * list. For a box, capsule or sphere, the actor decides where the placement goes: into the
 * initialiser with the offset added, or, without an actor, onto the finished shape as the record
 * has it.
 */
#include "gamesup/physics/collision_shapes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gamesup/physics/physics_queries.h"
#include "gamesup/physics/physics_scene.h"
#include "gamesup/physics/physics_shape.h"
#include "model/model_coll.h"
#include "system/log.h"
#include "system/resource_item.h"

namespace zarel {

namespace {

bool finite(const vec3_t& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool finite(const quat_t& q)
{
    return std::isfinite(q.w) && std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z);
}

// How far a record's shape reaches from the model's origin: its position
// plus the distance from its centre to its farthest point.
float reach(const vec3_t& position, float half_extent) { return vec3_t::length(position) + half_extent; }

// Sizes and placements of the records are in world units; the scaled
// initialisers take them into the scene's.
class scene_shape_builder_t final : public collision_shape_builder_t {
public:
    scene_shape_builder_t(std::vector<std::unique_ptr<physics_shape_t>>& shapes, physics_scene_t& scene,
                          physics_actor_t* actor, const vec3_t* offset, const model_coll_u& model)
        : shapes_(shapes),
          scene_(scene),
          actor_(actor),
          offset_(offset ? *offset : vec3_t{0.0f, 0.0f, 0.0f}),
          model_(model)
    {
    }

    bool box(const void*, uint32_t material, float value, const vec3_t& position, const quat_t& orientation,
             const vec3_t& size) override
    {
        // Half the diagonal bounds the box whatever its orientation, so the rotation plays no
        // part: size (2, 2, 1) has a diagonal of 3 and reaches 1.5, and centred 10 from the origin
        // it counts as 11.5.
        if (!within_reach("box", finite(position) && finite(orientation) && finite(size),
                          reach(position, 0.5f * vec3_t::length(size))))
            return false;
        std::unique_ptr<physics_shape_t> shape = make(material);
        if (!shape)
            return false;
        const placement_t local = local_of(position, orientation);
        // Without an actor the initialiser gets no local placement; keep then sets the record's
        // own position and orientation, without the offset.
        const bool made = physics_shape_init_box_scaled(actor_ ? &local : nullptr, *shape, size, actor_);
        return keep(std::move(shape), made, material, value, {position, orientation});
    }
    bool capsule(const void*, uint32_t material, float value, const vec3_t& position, const quat_t& orientation,
                 float radius, float length) override
    {
        // The farthest point is taken as half the length plus the radius: length 4 and radius 1
        // reach 3 from the centre. The absolute values stop a negative size from making the reach
        // look smaller.
        if (!within_reach("capsule", finite(position) && finite(orientation) && std::isfinite(radius) &&
                                         std::isfinite(length),
                          reach(position, 0.5f * std::fabs(length) + std::fabs(radius))))
            return false;
        std::unique_ptr<physics_shape_t> shape = make(material);
        if (!shape)
            return false;
        const placement_t local = local_of(position, orientation);
        const bool made =
            physics_shape_init_capsule_scaled(actor_ ? &local : nullptr, *shape, length, radius, actor_);
        return keep(std::move(shape), made, material, value, {position, orientation});
    }
    bool sphere(const void*, uint32_t material, float value, const vec3_t& centre, float radius) override
    {
        if (!within_reach("sphere", finite(centre) && std::isfinite(radius), reach(centre, std::fabs(radius))))
            return false;
        std::unique_ptr<physics_shape_t> shape = make(material);
        if (!shape)
            return false;
        const placement_t local = local_of(centre, quat_t{});
        const bool made = physics_shape_init_sphere_scaled(actor_ ? &local : nullptr, *shape, radius, actor_);
        return keep(std::move(shape), made, material, value, {centre, quat_t{}});
    }
    // Planes and meshes stand at the identity when alone.
    bool plane(const void*, uint32_t material, float value, const float* plane) override
    {
        std::unique_ptr<physics_shape_t> shape = make(material);
        if (!shape)
            return false;
        const bool made = shape->init_plane(actor_, plane[0], plane[1], plane[2], plane[3], nullptr);
        return keep(std::move(shape), made, material, value, nullptr);
    }
    // The vertices as stored, the indices widened to 32 bits, both copied
    // into the shape.
    bool triangle_mesh(uint32_t material, float value, uint32_t vertex_count, uint32_t index_count,
                       const float* vertices, const uint16_t* indices) override
    {
        std::vector<vec3_t> points(vertex_count);
        // An empty vector may give a null data pointer, which memcpy must not receive even for
        // zero bytes. The copy relies on vec3_t being three floats in a row, as the stored
        // vertices are.
        if (vertex_count)
            std::memcpy(points.data(), vertices, sizeof(vec3_t) * size_t(vertex_count));
        bool numbers = true;
        float farthest = 0.0f;
        for (const vec3_t& point : points) {
            // The flag has to be kept apart from the distance: std::max returns its first argument
            // when the second is NaN, so a broken vertex would leave no trace in farthest.
            numbers = numbers && finite(point);
            farthest = std::max(farthest, reach(point, 0.0f));
        }
        if (!within_reach("triangle mesh", numbers, farthest))
            return false;
        std::unique_ptr<physics_shape_t> shape = make(material);
        if (!shape)
            return false;
        // The shape takes 32-bit indices; this widened list and the points are locals that end
        // with the call, hence the copying initialiser.
        const std::vector<uint32_t> wide(indices, indices + index_count);
        const bool made = shape->init_trimesh_copy(actor_, points.data(), vertex_count, wide.data(), index_count);
        return keep(std::move(shape), made, material, value, nullptr);
    }

private:
    // A record of no number, or one reaching past the limit, makes no
    // shape: the model says so.
    bool within_reach(const char* kind, bool numbers, float distance) const
    {
        // A distance that is NaN fails this comparison too. The two conditions stay separate so
        // that the log can tell a broken number from a shape that is too far out.
        if (numbers && distance <= collision_reach_limit)
            return true;
        const char* model = model_.item ? model_.item->name().c_str() : "";
        if (!numbers)
            log_error("[phys] Model collision '%s' has a %s record that is not a number: it makes no shape.", model,
                      kind);
        else
            log_error("[phys] Model collision '%s' has a %s record reaching %g m from the model's origin, past %g m: "
                      "it makes no shape.",
                      model, kind, double(distance), double(collision_reach_limit));
        return false;
    }

    // The scene has 32 surface materials: a value past them names none.
    std::unique_ptr<physics_shape_t> make(uint32_t material)
    {
        // Checked before the scene is asked for a shape, so a refused material leaves nothing
        // behind in the scene or the list. The callers treat this null and one from create_shape
        // alike.
        if (material >= physics_material_count) {
            log_error("[phys] Collision material %u is not one of the %u physics materials.", material,
                      physics_material_count);
            return nullptr;
        }
        return scene_.create_shape();
    }

    placement_t local_of(const vec3_t& position, const quat_t& orientation) const
    {
        // The offset is added as it stands, not turned by the orientation: a record at (1, 0, 0)
        // with offset (0, 2, 0) lands at (1, 2, 0).
        return {position + offset_, orientation};
    }

    // Takes ownership of the shape and stores it whether or not its initialiser succeeded, so the
    // list can hold a shape that was not made; only the returned value tells. A null world leaves
    // the placement as it is.
    bool keep(std::unique_ptr<physics_shape_t> shape, bool made, uint32_t material, float value,
              const placement_t* world)
    {
        if (made && !actor_ && world)
            shape->set_placement(*world);
        shape->set_material(material);
        shape->user_value = value;
        shapes_.push_back(std::move(shape));
        return made;
    }

    // Chosen by the braced position and orientation, from which no pointer can be built. The
    // temporary placement lives until the call returns, long enough for its address to be passed
    // on.
    bool keep(std::unique_ptr<physics_shape_t> shape, bool made, uint32_t material, float value,
              const placement_t& world)
    {
        return keep(std::move(shape), made, material, value, &world);
    }

    std::vector<std::unique_ptr<physics_shape_t>>& shapes_;
    physics_scene_t& scene_;
    physics_actor_t* actor_;
    // Held by value so that a null offset becomes zero once, in the constructor; the reference
    // members must outlive the builder.
    vec3_t offset_;
    const model_coll_u& model_;
};

}  // namespace

// Shapes are appended after those already in the list, and none are taken out on failure, so a
// false result can still leave new ones there. Look and variant are both int32_t and change places
// between this signature and build_shapes: a swap would compile without a word.
bool create_physics_shapes_from_collision(const vec3_t* offset, int32_t variant,
                                          std::vector<std::unique_ptr<physics_shape_t>>& shapes,
                                          model_coll_u& collision, int32_t look, physics_scene_t& scene,
                                          physics_actor_t* actor)
{
    scene_shape_builder_t builder(shapes, scene, actor, offset, collision);
    return collision.build_shapes(builder, look, variant);
}

bool create_physics_shapes_from_collision_by_name(model_coll_u& collision, physics_scene_t& scene,
                                                  physics_actor_t* actor,
                                                  std::vector<std::unique_ptr<physics_shape_t>>& shapes,
                                                  const vec3_t* offset, token_t look, token_t variant)
{
    const int32_t look_index = collision.find_look(look);
    const int32_t variant_index = collision.find_variant(variant);
    // Zero is a valid index; a negative one means the name was not found. Both are settled before
    // building starts, so an unknown name leaves the list untouched.
    if (look_index < 0 || variant_index < 0)
        return false;
    return create_physics_shapes_from_collision(offset, variant_index, shapes, collision, look_index, scene, actor);
}

}  // namespace zarel
