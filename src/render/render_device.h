// Render front end: the driver table and the current render device.
#pragma once

namespace zarel {

void render_start();
void render_shutdown();

}  // namespace zarel
