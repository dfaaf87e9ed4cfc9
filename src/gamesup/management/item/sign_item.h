// A sign: a road sign or roadside model that belongs to a road or prefab
// item, which creates it, places it, saves it inside its own record and
// draws it. It is no map item of its own and has no name.
//
// Stand-in: the map controller can make one; the boards, the model, the
// physics and the decals come with the signs.
#pragma once

#include "zlcore/units/unit_class.h"

namespace zarel {

class sign_item_u : public unit_base_t {
    ZL_UNIT_CLASS(sign_item_u, unit_base_t)
};

}  // namespace zarel
