/*
 * Holds the one definition of bench_ctrl_u's unit attributes, outside its header.
 */
#include "map_bench_ctrl.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(bench_ctrl_u, "bench_ctrl")

}  // namespace zarel
