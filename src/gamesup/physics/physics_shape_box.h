// Axis-aligned boxes of physics shapes: one shape's in its own frame, and a
// set's in their actor's frame (vehicles size their bodies from them).
// Planes and triangle meshes have no box: they give the empty box with a
// logged line, so that broken vehicle data cannot end the game.
#pragma once

#include <memory>
#include <vector>

#include "zlcore/math/aabox.h"

namespace zarel {

class physics_shape_t;

// Sphere [-r, r] on every axis; box [-size / 2, size / 2]; capsule [-r, r]
// on x and y and [-length / 2, length / 2] on z; the empty box otherwise.
aabox_t compute_shape_box_origin(const physics_shape_t& shape);
// Every shape's box turned by its local rotation (the box around the turned
// box), moved by its local position and merged; shapes whose box is empty
// are skipped. The empty box for none.
aabox_t compute_shapes_box(const std::vector<std::unique_ptr<physics_shape_t>>& shapes);

}  // namespace zarel
