// What signs and traffic lights share of their standing in the world: the
// collision shapes on their physics actor, the mass of a dynamic one, and
// their model placed for a view where the actor stands.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace zarel {

class model_coll_u;
class model_object_u;
class physics_actor_dynamic_t;
class physics_actor_t;
class physics_scene_t;
class physics_shape_t;
class r_draw_context_t;

// The physics world's collision group of roadside objects, and the shape
// setting they pass.
inline constexpr uint32_t roadside_collision_group = 8;
inline constexpr uint32_t roadside_shape_setting = 3;
inline constexpr float roadside_mass = 200.0f;

// Appends the shapes of look 0 and variant 0 of the collision on the actor,
// each in the roadside group with the roadside setting. The first shape's
// height value (what the collision gives its item), 0 without shapes.
float add_roadside_shapes(std::vector<std::unique_ptr<physics_shape_t>>& shapes, physics_scene_t& scene,
                          physics_actor_t& actor, model_coll_u& collision);
// The roadside mass spread as in a box of side x height x side metres, in
// the scene's units.
void set_roadside_mass(physics_actor_dynamic_t& actor, const physics_scene_t& scene, float side, float height);
// The model at the actor's world placement, measured from the view's
// origin; whether the view sees the model's sphere there.
bool place_for_view(model_object_u& model, const physics_actor_t& actor, const r_draw_context_t& view);

}  // namespace zarel
