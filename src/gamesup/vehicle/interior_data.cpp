#include "gamesup/vehicle/interior_data.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(interior_data_u, "interior_data")

}  // namespace zarel
