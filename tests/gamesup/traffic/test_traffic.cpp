#include "gamesup/traffic/test_traffic.h"

namespace zarel::test {

ZL_UNIT_ATTRIBUTES(test_traffic_u, "test_traffic")

}  // namespace zarel::test
