/*
 * Works out axis-aligned boxes for physics shapes. compute_shape_box_origin picks a box by kind
 * from the shape's parameters, centred on the shape's own origin; compute_shapes_box then turns
 * and moves each one by the shape's local placement and merges the results. Both rely on the
 * default aabox_t being inverted, so that it reads as empty and the first merge replaces it.
 */
#include "gamesup/physics/physics_shape_box.h"

#include <cmath>

#include "gamesup/physics/physics_shape.h"
#include "system/log.h"
#include "zlcore/math/quat.h"

namespace zarel {

namespace {

// One axis is enough, as the boxes tested come from compute_shape_box_origin. A zero-sized shape
// has equal corners and still counts.
bool box_is_empty(const aabox_t& box) { return box.minimum.x > box.maximum.x; }

aabox_t centred_box(const vec3_t& half)
{
    aabox_t box;
    box.minimum = half * -1.0f;
    box.maximum = half;
    return box;
}

// The box around the box turned by the rotation, then moved.
aabox_t turned_box(const aabox_t& box, const quat_t& rotation, const vec3_t& position)
{
    const vec3_t centre = (box.minimum + box.maximum) * 0.5f;
    const vec3_t half = (box.maximum - box.minimum) * 0.5f;
    // Each turned half axis adds its absolute components.
    const vec3_t x = quat_rotate_vector(rotation, {half.x, 0.0f, 0.0f});
    const vec3_t y = quat_rotate_vector(rotation, {0.0f, half.y, 0.0f});
    const vec3_t z = quat_rotate_vector(rotation, {0.0f, 0.0f, half.z});
    // A quarter turn about z takes half sizes (2, 1, 1) to the axes (0, 2, 0), (-1, 0, 0) and (0,
    // 0, 1), which add up to (1, 2, 1).
    const vec3_t turned_half{std::fabs(x.x) + std::fabs(y.x) + std::fabs(z.x),
                             std::fabs(x.y) + std::fabs(y.y) + std::fabs(z.y),
                             std::fabs(x.z) + std::fabs(y.z) + std::fabs(z.z)};
    const vec3_t turned_centre = quat_rotate_vector(rotation, centre) + position;
    aabox_t result;
    result.minimum = turned_centre - turned_half;
    result.maximum = turned_centre + turned_half;
    return result;
}

}  // namespace

aabox_t compute_shape_box_origin(const physics_shape_t& shape)
{
    const float* p = shape.parameters;
    switch (shape.kind) {
    case PHYSICS_SHAPE_sphere:
        return centred_box({p[0], p[0], p[0]});
    case PHYSICS_SHAPE_box:
        // Box parameters are whole edge lengths, so 4, 2, 2 gives half sizes 2, 1, 1; a sphere's
        // p[0] is a half size already.
        return centred_box(vec3_t{p[0], p[1], p[2]} * 0.5f);
    case PHYSICS_SHAPE_capsule:
        return centred_box({p[0], p[0], p[1] * 0.5f});
    case PHYSICS_SHAPE_plane:
        log_error("compute_shapes_box(): Unsupported physics shape type (plane).");
        return {};
    case PHYSICS_SHAPE_trimesh:
        log_error("compute_shapes_box(): Unsupported physics shape type (trimesh).");
        return {};
    case PHYSICS_SHAPE_none:
        log_warning("compute_shapes_box(): Uninitialized physics shape found.");
        return {};
    default:
        return {};
    }
}

aabox_t compute_shapes_box(const std::vector<std::unique_ptr<physics_shape_t>>& shapes)
{
    aabox_t result;
    for (const std::unique_ptr<physics_shape_t>& shape : shapes) {
        if (!shape)
            continue;
        const aabox_t own = compute_shape_box_origin(*shape);
        // An inverted box must not reach turned_box: its negative half sizes would turn positive
        // in the absolute values and swamp the merged box.
        if (box_is_empty(own))
            continue;
        const aabox_t box = turned_box(own, shape->local_placement.orientation, shape->local_placement.position);
        vec3_min_assign(result.minimum, box.minimum);
        vec3_max_assign(result.maximum, box.maximum);
    }
    return result;
}

}  // namespace zarel
