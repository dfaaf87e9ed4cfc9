#include "game/actors/debug_camera_trv.h"

#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(debug_camera_trv_u, "debug_camera_trv")

}  // namespace zarel
