// Physics shapes from a model's collision description: each item of the
// variant's stream becomes a shape of the scene, on the given actor (or
// standing alone for none), with the look's physics material.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace zarel {

class model_coll_u;
class physics_actor_t;
class physics_scene_t;
class physics_shape_t;

// Appends the shapes it made; true when every item made its shape.
bool create_physics_shapes_from_collision(std::vector<std::unique_ptr<physics_shape_t>>& shapes,
                                          physics_scene_t* scene, physics_actor_t* actor, model_coll_u* collision,
                                          int32_t look, int32_t variant);

}  // namespace zarel
