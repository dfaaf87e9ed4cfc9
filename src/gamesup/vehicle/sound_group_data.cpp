#include "gamesup/vehicle/sound_group_data.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(sound_group_data_u, "sound_group_data")

}  // namespace zarel
