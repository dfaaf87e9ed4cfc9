// The prefab side of both vegetation builders: what the main-thread steps
// take from a prefab (its node strips with their schemes, its "veg_" parts
// moved into the segment's frame, the ground keys and detail settings), and
// what the jobs plant from it.
#pragma once

#include "gamesup/segment/vegetation_build.h"
#include "gamesup/segment/vegetation_planting.h"

namespace zarel {

class core_prefab_item_u;

// The piece base, the node strips and the "veg_" parts; false without a
// template or a loaded descriptor (nothing is planted).
bool vegetation_prepare_prefab(vegetation_build_t& build, segment_t& segment, core_prefab_item_u& prefab);
// Every live scheme of the nodes (two slots each, in node order), then the
// first scheme of every "veg_" part, then the second.
void vegetation_register_prefab(vegetation_build_t& build);
// The node strips (side flag 0, collision allowed), then the parts'
// triangles (always near), with their seeds.
void vegetation_plant_prefab(vegetation_planting_t& planting);

// The detail side: the definition's coefficients and distance, the node
// strips and their ground keys, and (without the item's no-detail flag) the
// ground keys of the model's own pieces.
void detail_vegetation_prepare_prefab(vegetation_build_t& build, const segment_t& segment,
                                      core_prefab_item_u& prefab);
void detail_vegetation_plant_prefab(vegetation_placer_t& placer, vegetation_build_t& build, segment_t& segment,
                                    const core_prefab_item_u& prefab);

}  // namespace zarel
