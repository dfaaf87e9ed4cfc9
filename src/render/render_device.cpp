#include "render/render_device.h"

namespace zarel {

// No driver is registered yet, so there is nothing to choose or release.
void render_start() {}
void render_shutdown() {}

}  // namespace zarel
