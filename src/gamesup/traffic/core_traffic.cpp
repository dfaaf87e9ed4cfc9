#include "gamesup/traffic/core_traffic.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(core_traffic_u, "core_traffic")

}  // namespace zarel
