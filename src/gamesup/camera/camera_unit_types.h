// The unit classes of the cameras that the vehicles' list leaves out: the
// orbit camera, the animations it plays and the vehicle cameras' own kinds.
#pragma once

namespace zarel {

// Phase 1 registers, phase 2 unregisters.
void register_camera_unit_types(int phase);

}  // namespace zarel
