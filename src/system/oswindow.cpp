#include "system/oswindow.h"

namespace zarel {

// No window exists yet: nothing is pending.
void pump_messages() {}

}  // namespace zarel
