// Physics shapes from a model's collision description: each record of the
// variant's stream becomes a shape of the scene, in order, with the look's
// physics material and the record's user value. On an actor a shape moves
// with it (its local placement is the record's, plus the offset); without
// one it stands in the world at the record's placement.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "zlcore/math/vec.h"
#include "zlcore/units/token.h"

namespace zarel {

class model_coll_u;
class physics_actor_t;
class physics_scene_t;
class physics_shape_t;

// No record of a model's collision reaches farther than this from the
// model's origin (metres). A body carrying a shape tens of kilometres long
// meets things that far from its centre of mass, and ODE's solver cannot
// weigh those contacts against the near ones: its step ends the program.
// No model of the game comes near a kilometre.
inline constexpr float collision_reach_limit = 1000.0f;

// Appends one shape per record; true when every record made its shape. A
// record whose physics material is past the scene's, that is not a number or
// that reaches past the limit makes none, with a logged line naming the
// model.
bool create_physics_shapes_from_collision(const vec3_t* offset, int32_t variant,
                                          std::vector<std::unique_ptr<physics_shape_t>>& shapes,
                                          model_coll_u& collision, int32_t look, physics_scene_t& scene,
                                          physics_actor_t* actor);
// The same with the look and the variant by name; false, and no shape, when
// the model knows either name not (it says so).
bool create_physics_shapes_from_collision_by_name(model_coll_u& collision, physics_scene_t& scene,
                                                  physics_actor_t* actor,
                                                  std::vector<std::unique_ptr<physics_shape_t>>& shapes,
                                                  const vec3_t* offset, token_t look, token_t variant);

}  // namespace zarel
