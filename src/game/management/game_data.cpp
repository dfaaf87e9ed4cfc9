/*
 * Lists the attributes of the game's tuning unit and of the loading step count, so a new field
 * needs an entry here as well as its declaration.
 */
#include "game/management/game_data.h"

#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(game_data_u, "game_data", ZL_ATTR(camera_maxx), ZL_ATTR(camera_minx), ZL_ATTR(camera_maxz),
                   ZL_ATTR(camera_minz), ZL_ATTR(zoom_uplift), ZL_ATTR(interior_fov), ZL_ATTR(blinker_auto_off_limit),
                   ZL_ATTR(unlock_limit), ZL_ATTR(start_fuel_min), ZL_ATTR(start_fuel_max),
                   ZL_ATTR(interior_sound_att))

ZL_UNIT_ATTRIBUTES(loading_count_data_u, "loading_count_data", ZL_ATTR(load_count))

}  // namespace zarel
