#include "game/rain_texture.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(rain_texture_u, "rain_texture")

}  // namespace zarel
