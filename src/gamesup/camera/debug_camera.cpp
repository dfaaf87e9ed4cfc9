#include "gamesup/camera/debug_camera.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(debug_camera_u, "debug_camera")

}  // namespace zarel
