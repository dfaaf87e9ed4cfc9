// The game-wide physics definition, the single root unit of
// "/def/vehicle/physics.kul", held by the map controller for the vehicles'
// surface friction.
//
// Stand-in: the class has no keys yet; the vehicle physics brings them.
#pragma once

#include "zlcore/units/unit_class.h"

namespace zarel {

class physics_data_u : public unit_t {
    ZL_UNIT_CLASS(physics_data_u, unit_t)
};

}  // namespace zarel
