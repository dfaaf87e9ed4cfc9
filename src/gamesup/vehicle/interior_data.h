// A truck's cab interior definition (models, gauges, mirrors), linked by
// interior_data of the truck definition.
//
// Stand-in: the class has no keys yet; the cab interior brings them.
#pragma once

#include "zlcore/units/unit_class.h"

namespace zarel {

class interior_data_u : public unit_t {
    ZL_UNIT_CLASS(interior_data_u, unit_t)
};

}  // namespace zarel
