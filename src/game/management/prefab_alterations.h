// The prefab alterations of a drive (prefab_alterations.cpp).
#pragma once

#include <cstdint>

#include "zlcore/units/unit_ptr.h"

namespace zarel {

class core_ctrl_u;
class prefab_alteration_data_u;

// Every prefab of the map, in item order, whose definition's last name part
// leads a group takes a member of it: index (n x draw) >> 32 of a generator
// seeded with the seed. A member that names no prefab definition leaves the
// prefab as it is, logged.
void apply_prefab_alterations(core_ctrl_u& map, const owner_array_t<prefab_alteration_data_u>& groups,
                              uint32_t seed);

}  // namespace zarel
