// Operating-system windows and the message pump the main loop runs each frame.
#pragma once

namespace zarel {

// Handles every pending window event and keeps a captured cursor near the
// centre of the render window.
void pump_messages();

}  // namespace zarel
