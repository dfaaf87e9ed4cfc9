/*
 * Works on a physics actor the caller already holds: shapes are built on it and tagged, its mass
 * is spread, and its world placement is read back whenever a model is to be placed for a view.
 * That last step overwrites the placement of the model's node, so the actor, not the model, holds
 * the lasting position.
 */
#include "gamesup/management/item/roadside_body.h"

#include "gamesup/physics/collision_shapes.h"
#include "gamesup/physics/physics_actor.h"
#include "gamesup/physics/physics_scene.h"
#include "gamesup/physics/physics_shape.h"
#include "model/model_object.h"
#include "render/draw_context.h"
#include "zlcore/math/sphere.h"

namespace zarel {

float add_roadside_shapes(std::vector<std::unique_ptr<physics_shape_t>>& shapes, physics_scene_t& scene,
                          physics_actor_t& actor, model_coll_u& collision)
{
    // The vector may already hold shapes: with two in it, tagging starts at index 2 and the value
    // returned is that of shape 2.
    const size_t first = shapes.size();
    create_physics_shapes_from_collision(nullptr, 0, shapes, collision, 0, scene, &actor);
    for (size_t i = first; i < shapes.size(); ++i) {
        shapes[i]->group = roadside_collision_group;
        shapes[i]->set_material(roadside_shape_setting);
    }
    return shapes.size() > first ? shapes[first]->user_value : 0.0f;
}

void set_roadside_mass(physics_actor_dynamic_t& actor, const physics_scene_t& scene, float side, float height)
{
    actor.set_mass_box(roadside_mass, vec3_t{side, height, side} * scene.inverse_scale);
}

bool place_for_view(model_object_u& model, const physics_actor_t& actor, const r_draw_context_t& view)
{
    placement_t placement = physics_actor_world_placement(&actor);
    placement.position = position_relative_to_origin(placement.position, view.view_origin);
    model.node.set_world_placement(placement);
    const sphere_t sphere = model.get_world_bounding_sphere();
    return view.is_visible(sphere.centre, sphere.radius);
}

}  // namespace zarel
