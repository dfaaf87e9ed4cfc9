// The game process's career as the profiles give it: the active profile's
// job manager, or a new career's from the initial save.
#pragma once

namespace zarel {

class game_proc_t;

// Sounds take the options again, the player's actor its control settings,
// and the job manager is read from the active profile's file (none without
// an active profile or a readable file).
void reload_job_manager(game_proc_t& game);
// The job manager of a new career, from the initial save.
void reset_job_manager(game_proc_t& game);

}  // namespace zarel
