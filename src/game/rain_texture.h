// The raindrop splashes projected onto the road and terrain around the
// viewer while it rains. A unit of its own already, so that the game
// controller can hold one; it steps and draws nothing yet.
#pragma once

#include "zlcore/units/unit_class.h"

namespace zarel {

class rain_texture_u : public unit_t {
    ZL_UNIT_CLASS(rain_texture_u, unit_t)
};

}  // namespace zarel
