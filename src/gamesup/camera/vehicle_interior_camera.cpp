#include "gamesup/camera/vehicle_interior_camera.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(vehicle_interior_camera_u, "vehicle_interior_camera", ZL_ATTR(head_offset))

}  // namespace zarel
