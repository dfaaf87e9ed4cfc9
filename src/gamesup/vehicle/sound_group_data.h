// A vehicle's sound set: a truck has one heard from inside the cab and one
// from outside (sdata_int and sdata_ext of its definition).
//
// Stand-in: the class has no keys yet; the vehicle sounds bring them.
#pragma once

#include "zlcore/units/unit_class.h"

namespace zarel {

class sound_group_data_u : public unit_t {
    ZL_UNIT_CLASS(sound_group_data_u, unit_t)
};

}  // namespace zarel
