#include "game/management/game_state.h"

#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(game_state_u, "game_state", ZL_ATTR(game_time), ZL_ATTR(truck), ZL_ATTR(trailers),
                   ZL_ATTR(vehicle_positions), ZL_ATTR(trailer_connected))

}  // namespace zarel
