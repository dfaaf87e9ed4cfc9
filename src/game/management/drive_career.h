// What a normal drive takes from the player's career before its actor is
// built: the location and game state of the active profile, the active
// job's truck and trailers for a new job, and the job's weather and
// coupling rules. A preview takes the sample location and puts its
// vehicles at the map's start.
#pragma once

#include <string>

#include "zlcore/math/placement.h"
#include "zlcore/units/unit_ptr.h"

namespace zarel {

class game_ctrl_u;
class game_proc_t;
class game_state_u;
class location_u;
class profile_manager_t;

// What the job gives the drive's weather and trailers.
struct drive_job_t {
    std::string weather_profile;
    float uglier_constraint = 1.0f;
    bool may_uncouple = true;
    // No truck was saved: the state was set up for the active job.
    bool new_job = false;
};

// "location.default" for a preview, else the career's location; empty when
// there is no career.
std::string drive_location_name(const game_proc_t& game, bool preview);

// The active profile's game state with its clock checked; null after an
// error line when there is no active profile or its file cannot be read.
owner_ptr_ret_t<game_state_u> load_profile_game_state(const profile_manager_t& profiles);

// A saved drive with fewer placements than vehicles (a broken or edited
// file) gets the start placement for every missing one, logged.
void complete_saved_placements(game_state_u& state, const placement_t& start);

// The vehicles' part of the drive load before the actor is built. False
// after an error line when the drive cannot go on: a normal drive without
// a saved truck needs an active job whose start and end are on the map.
bool prepare_drive_vehicles(game_ctrl_u& drive, game_proc_t& game, const location_u& location, bool preview,
                            drive_job_t& job);

}  // namespace zarel
