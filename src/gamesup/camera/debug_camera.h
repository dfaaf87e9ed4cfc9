// The developer's free-flying camera (camera mode 0), moved with the camera
// keys and the mouse while "g_developer" is set; the game derives its own
// developer camera from it.
//
// Stand-in: the class has no behaviour yet; the orbit and debug cameras
// bring its modes and its flight.
#pragma once

#include "gamesup/camera/core_camera.h"

namespace zarel {

class debug_camera_u : public core_camera_u {
    ZL_UNIT_CLASS(debug_camera_u, core_camera_u)
};

}  // namespace zarel
