// What the career screens read of the running game: the player's job
// manager and the world it works on (the active controller's locations,
// cargo catalogue and game data). Both are empty outside a game.
#pragma once

#include "game/job_manager.h"

namespace zarel {

class location_u;

job_manager_u* career_job_manager();
// The routes are the menu controller's when it is the active one.
job_world_t career_job_world();
// The location of that unit name in the world; null without one.
const location_u* career_location(const job_world_t& world, const char* name);
// The job manager written to the active profile; false without one or
// when the write failed.
bool save_career(job_manager_u& jobs);

}  // namespace zarel
