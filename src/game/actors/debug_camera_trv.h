// The game's developer camera (camera mode 0): the engine's free-flying
// camera, which the player's actor puts in the developer slot for a drive.
// Its overlay of traffic and map facts comes with the game objects.
#pragma once

#include "gamesup/camera/debug_camera.h"

namespace zarel {

class debug_camera_trv_u : public debug_camera_u {
    ZL_UNIT_CLASS(debug_camera_trv_u, debug_camera_u)
};

}  // namespace zarel
