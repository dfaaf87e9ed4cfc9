// The materials that blend one surface into another: the joint of two road
// materials, and a road or terrain material into a terrain material.
//
// Stand-in: the blends answer their first material (a new reference to it)
// and never swap; the blend materials come with the transition maker.
#pragma once

#include "render/material.h"
#include "zlcore/units/resource_tie.h"

namespace zarel {

// A new blend between two road surfaces through the transition texture of
// the slot; swapped tells that the weighted surface is the second.
resource_tie_t<material_u> create_surface_transition(const resource_tie_t<material_u>& first,
                                                     const resource_tie_t<material_u>& second,
                                                     uint32_t transition_texture, bool& swapped);
// The shared blend of a surface into a terrain material.
resource_tie_t<material_u> get_terrain_transition(const resource_tie_t<material_u>& first,
                                                  const resource_tie_t<material_u>& second, bool texgen);

}  // namespace zarel
