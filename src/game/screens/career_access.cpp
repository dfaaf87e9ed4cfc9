/*
 * Fetches the job manager and job world from the game process anew on each call, so callers get
 * null or an empty world when no game runs.
 */
#include "game/screens/career_access.h"

#include "game/game_proc.h"
#include "game/management/menu_ctrl.h"
#include "game/world/resource_server.h"

namespace zarel {

job_manager_u* career_job_manager()
{
    game_proc_t* game = game_process();
    return game ? game->job_manager.get() : nullptr;
}

job_world_t career_job_world()
{
    game_proc_t* game = game_process();
    if (!game)
        return {};
    // With another controller active the cast gives null, and the world is built without routes.
    auto* menu = dynamic_cast<menu_ctrl_u*>(core_ctrl_u::current());
    return game->job_world(menu ? &menu->job_routes() : nullptr);
}

const location_u* career_location(const job_world_t& world, const char* name)
{
    return world.server && name ? world.server->find_location(name) : nullptr;
}

bool save_career(job_manager_u& jobs) { return jobs.save(career_job_world()); }

}  // namespace zarel
