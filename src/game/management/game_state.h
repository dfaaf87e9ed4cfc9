// The saved state of a drive: the truck, its trailers, where they stand,
// whether the first trailer is coupled, and the game clock. A preview drive
// reads it from the sample data; the rest of a career's state (cargo, time
// compression, the cab switches) comes with the profiles.
#pragma once

#include "game/actors/vehicle.h"
#include "zlcore/units/unit_class.h"

namespace zarel {

class game_state_u : public unit_t {
    ZL_UNIT_CLASS(game_state_u, unit_t)

    static constexpr const char* preview_path = "/def/initial_save/preview/game_state.kul";

    // Minutes of the day, 11:00 unless the file says other.
    float game_time = 660.0f;
    owner_ptr_t<vehicle_u> truck;
    owner_array_t<vehicle_u> trailers;
    // The truck first, then one per trailer.
    array_dyn_t<placement_t> vehicle_positions;
    bool trailer_connected = false;
};

}  // namespace zarel
