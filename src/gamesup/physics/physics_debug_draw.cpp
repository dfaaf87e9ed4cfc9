// The debug figures of the layer's objects: an actor's axes, a shape's
// outline by kind, a ball joint's anchor. Triangle meshes are the back
// end's to draw.
#include "gamesup/physics/physics_debug_draw.h"

#include <cmath>

#include "gamesup/physics/physics_actor.h"
#include "gamesup/physics/physics_joint.h"
#include "gamesup/physics/physics_scene.h"
#include "gamesup/physics/physics_shape.h"
#include "render/debug_lines.h"
#include "render/draw_context.h"

namespace zarel {

void physics_draw_world_line(r_draw_context_t& view, const vec3_t& a, const vec3_t& b, uint32_t colour)
{
    // Both ends are made relative to the view's origin before they reach the line drawer, so the
    // subtraction happens while the full world position is still at hand.
    const vec3_t from = position_relative_to_origin(a, view.view_origin);
    const vec3_t to = position_relative_to_origin(b, view.view_origin);
    lines_add_segment(&from.x, &to.x, colour, nullptr);
}

void physics_draw_scene_line(r_draw_context_t& view, const physics_scene_t* scene, const vec3_t& a,
                             const vec3_t& b, uint32_t colour)
{
    // Without a scene there is no origin or scale to apply, so the points are taken as world
    // positions already.
    if (!scene) {
        physics_draw_world_line(view, a, b, colour);
        return;
    }
    physics_draw_world_line(view, scene->origin + a * scene->scale, scene->origin + b * scene->scale, colour);
}

void physics_actor_t::draw_debug(r_draw_context_t& view, int32_t scene_mode)
{
    if (!physics_debug_draws(debug_draw_mode, scene_mode))
        return;
    const placement_t world = physics_actor_world_placement(this);
    // The axes are rotated but not multiplied by the scene's scale, so each line is half a world
    // unit long whatever the scale is.
    const vec3_t axes[3] = {{0.5f, 0.0f, 0.0f}, {0.0f, 0.5f, 0.0f}, {0.0f, 0.0f, 0.5f}};
    const uint32_t colours[3] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000};
    for (int i = 0; i < 3; ++i)
        physics_draw_world_line(view, world.position,
                                world.position + quat_rotate_vector(world.orientation, axes[i]), colours[i]);
}

void physics_joint_t::draw_debug(r_draw_context_t& view, int32_t scene_mode)
{
    if (joint_kind != PHYSICS_JOINT_ball || !physics_debug_draws(debug_draw_mode, scene_mode))
        return;
    // The anchor is in the scene's frame, so the two-unit lines are scaled with it: at scale 2 and
    // origin x 100, an anchor at x 1 is drawn at 102 and its x line ends at 106.
    const vec3_t at = anchor();
    const vec3_t axes[3] = {{2.0f, 0.0f, 0.0f}, {0.0f, 2.0f, 0.0f}, {0.0f, 0.0f, 2.0f}};
    for (const vec3_t& axis : axes)
        physics_draw_scene_line(view, scene, at, at + axis, 0xFFFFFFFF);
}

namespace {

constexpr float circle_step = 0.31415927f;  // 20 segments

// The shape's points, given in its own frame and scene units, drawn where
// the shape stands in the world.
struct shape_pen_t {
    r_draw_context_t& view;
    placement_t world;
    float scale;

    vec3_t at(const vec3_t& local) const
    {
        // The order matters: scale in the shape's own frame, then rotate, then move to the world
        // position, which is already in world units and must not be scaled again.
        return world.position + quat_rotate_vector(world.orientation, local * scale);
    }
    void line(const vec3_t& a, const vec3_t& b, uint32_t colour) const
    {
        physics_draw_world_line(view, at(a), at(b), colour);
    }
    // A circle of the radius in the plane of two unit axes about a centre,
    // as two half circles with their own colours.
    void circle(const vec3_t& centre, const vec3_t& u, const vec3_t& v, float radius, uint32_t first,
                uint32_t second, int segments = 20, float start = 0.0f) const
    {
        for (int i = 0; i < segments; ++i) {
            // Each segment starts one step after the last, so 20 segments close the circle and 10
            // cover half of it, beginning at the angle start, measured from u towards v.
            const float a = start + circle_step * float(i);
            const float b = a + circle_step;
            const vec3_t p = centre + u * (radius * std::cos(a)) + v * (radius * std::sin(a));
            const vec3_t q = centre + u * (radius * std::cos(b)) + v * (radius * std::sin(b));
            line(p, q, i < segments / 2 ? first : second);
        }
    }
};

}  // namespace

void physics_shape_t::draw_debug(r_draw_context_t& view, int32_t scene_mode)
{
    // This test comes before the mesh branch, so the draw modes hold for triangle meshes as well.
    if (kind == PHYSICS_SHAPE_none || kind == PHYSICS_SHAPE_plane || !physics_debug_draws(debug_draw_mode, scene_mode))
        return;
    if (kind == PHYSICS_SHAPE_trimesh) {
        draw_debug_mesh(view);
        return;
    }
    // A static actor reports itself asleep, so its shapes get the dim colours; a shape without an
    // actor gets the bright ones.
    const bool sleeping = attached_actor && attached_actor->is_sleeping();
    const uint32_t base = sleeping ? 0xFF606060 : 0xFFFFFFFF;
    const shape_pen_t pen{view, physics_shape_world_position(*this), scene ? scene->scale : 1.0f};
    const vec3_t x{1.0f, 0.0f, 0.0f}, y{0.0f, 1.0f, 0.0f}, z{0.0f, 0.0f, 1.0f}, o{0.0f, 0.0f, 0.0f};
    switch (kind) {
    case PHYSICS_SHAPE_sphere: {
        const float r = parameters[0];
        // Masking the base colour keeps one channel and dims it for sleepers: the first half is
        // 0xFFFF0000 awake and 0xFF600000 asleep, the second 0xFF500000 and 0xFF400000.
        pen.circle(o, x, y, r, base & 0xFFFF0000, base & 0xFF500000);
        pen.circle(o, y, z, r, base & 0xFF0000FF, base & 0xFF000050);
        pen.circle(o, x, z, r, base & 0xFF00FF00, base & 0xFF005000);
        break;
    }
    case PHYSICS_SHAPE_box: {
        const uint32_t colour = sleeping ? 0xFF006000 : 0xFF00FF00;
        // The box parameters are full edge lengths, while the corners are measured from the
        // centre, hence the halves. Bits 0, 1 and 2 of a corner's index pick the positive side in
        // x, y and z: corner 5 is (+x, -y, +z).
        const vec3_t h{parameters[0] * 0.5f, parameters[1] * 0.5f, parameters[2] * 0.5f};
        auto corner = [&](int i) {
            return vec3_t{i & 1 ? h.x : -h.x, i & 2 ? h.y : -h.y, i & 4 ? h.z : -h.z};
        };
        // An edge joins two corners that differ in one bit. Starting only from the corner where
        // that bit is clear draws each of the 12 edges once.
        for (int i = 0; i < 8; ++i)
            for (int bit : {1, 2, 4})
                if (!(i & bit))
                    pen.line(corner(i), corner(i | bit), colour);
        break;
    }
    case PHYSICS_SHAPE_capsule: {
        const uint32_t colour = base & 0xFF00FF00;
        const float r = parameters[0];
        // The second parameter is the length between the cap centres, so the whole figure is that
        // length plus two radii along z.
        const float half = parameters[1] * 0.5f;
        const vec3_t top{0.0f, 0.0f, half}, bottom{0.0f, 0.0f, -half};
        pen.circle(top, x, y, r, colour, colour);
        pen.circle(bottom, x, y, r, colour, colour);
        for (const vec3_t& side : {x, y, -x, -y})
            pen.line(bottom + side * r, top + side * r, colour);
        // The caps: half circles over the ends in two planes.
        pen.circle(top, x, z, r, colour, colour, 10);
        pen.circle(top, y, z, r, colour, colour, 10);
        // Starting at half a turn makes the sine negative, so these arcs bulge towards -z, away
        // from the top cap.
        pen.circle(bottom, x, z, r, colour, colour, 10, 3.1415927f);
        pen.circle(bottom, y, z, r, colour, colour, 10, 3.1415927f);
        break;
    }
    default:
        break;
    }
}

}  // namespace zarel
