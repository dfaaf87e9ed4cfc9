// The model builder of model items: the model's visible part copied into the
// segment's own pieces under the item's scale and rotation (job 8), then,
// for definitions with a shadow size, the model's ground shadow projected
// onto the surrounding map (job 9).
#pragma once

#include <cstdint>

#include "zlcore/math/mat_sq.h"

namespace zarel {

class core_ctrl_u;
class material_u;
class model_item_u;

// The effect a material names to keep its model pieces out of the
// surfaces decals fall on.
inline constexpr const char* model_dry_none_effect = "/effect/generic/dry_void/dry.none.rfx";

// The item's scale followed by its rotation (heading about Y, pitch about
// X, roll about Z, in degrees) as one matrix acting on column vectors, the
// rotation alone into `rotation` when given; answers the length of the scale
// vector. The position stays out: vertices are relative to the segment's
// origin at the item's node.
float model_item_transform(const model_item_u& item, mat4_t& out, mat4_t* rotation);

// The piece flags a model piece gets from its material's effect (its flag
// word and file): 0x1 (kept out of the surfaces) for the controller's model
// test (any of 0x50010) or the dry-none effect, else 0x4 for its
// second-material projection test.
uint32_t model_piece_flags(const core_ctrl_u* controller, uint32_t effect_flags, const char* effect_file);
uint32_t model_piece_flags(const core_ctrl_u* controller, const material_u* material);

}  // namespace zarel
