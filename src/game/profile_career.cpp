/*
 * Fills the game process's job manager by loading a unit tree, either from the active profile's
 * file or from the initial save folder.
 */
#include "game/profile_career.h"

#include <string>

#include "game/actors/game_actor.h"
#include "game/game_proc.h"
#include "game/job_manager.h"
#include "game/management/game_ctrl.h"
#include "game/profile_manager.h"
#include "sound/sound_system.h"
#include "ufs/fs.h"

namespace zarel {

void reload_job_manager(game_proc_t& game)
{
    sound_refresh_all();
    if (auto* drive = dynamic_cast<game_ctrl_u*>(game.active_controller.get()); drive && drive->actor)
        drive->actor->apply_control_settings();
    // Reset before the path is tested, so that without a usable file the game is left with no job
    // manager and not with the previous profile's.
    game.job_manager.reset();
    string_dyn_t path;
    profile_manager_t::profile_file_path<job_manager_u>(&game.profile_manager, path);
    if (path.c_str()[0] && fs_file_exists(path.c_str()))
        game.job_manager.move_assign(load_unit_tree<job_manager_u>(path.c_str()));
}

void reset_job_manager(game_proc_t& game)
{
    const std::string path = std::string(profile_manager_t::initial_save_folder) + "/" +
                             job_manager_u::descriptor.type_name() + ".kul";
    game.job_manager.move_assign(load_unit_tree<job_manager_u>(path.c_str()));
}

}  // namespace zarel
