#include "gamesup/camera/vehicle_camera.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(vehicle_camera_u, "vehicle_camera")

}  // namespace zarel
