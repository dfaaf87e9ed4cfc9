#include "gamesup/camera/mirror_camera.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(mirror_camera_u, "mirror_camera")

}  // namespace zarel
