#include "input/input_system.h"

namespace zarel {

// No input devices or bindings exist yet.
void input_system_start() {}

}  // namespace zarel
