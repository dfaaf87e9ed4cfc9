// The saved state of a drive: the truck, its trailers, where they stand,
// whether the first trailer is coupled, and the game clock. A preview drive
// reads it from the sample data; the rest of a career's state (time
// compression, the cab switches) comes with the profiles.
#pragma once

#include "game/actors/vehicle.h"
#include "game/world/cargo_data.h"
#include "zlcore/units/unit_class.h"

namespace zarel {

class game_state_u : public unit_t {
    ZL_UNIT_CLASS(game_state_u, unit_t)

    static constexpr const char* preview_path = "/def/initial_save/preview/game_state.kul";

    // Scaled seconds become game minutes, real seconds real minutes; the
    // clock stays below a day.
    void advance_time(float dt);
    // Returns the whole minutes the reduction below a day took off.
    uint32_t add_minutes(uint32_t minutes);

    // Minutes of the day, 11:00 unless the file says other.
    float game_time = 660.0f;
    float game_time_secs = 0.0f;
    uint32_t game_duration = 0;
    uint32_t real_time_duration = 0;
    float real_time_secs = 0.0f;
    float time_compression_normal = 1.0f;
    float time_compression_city = 1.0f;
    // Game minutes per 60 scaled seconds.
    float fake_slow_down = 1.0f;
    float time_compression_coef = 1.0f;
    // The cargo of the job; none in a preview.
    link_ptr_t<cargo_data_u> cargo;
    owner_ptr_t<vehicle_u> truck;
    owner_array_t<vehicle_u> trailers;
    // The truck first, then one per trailer.
    array_dyn_t<placement_t> vehicle_positions;
    bool trailer_connected = false;
};

}  // namespace zarel
