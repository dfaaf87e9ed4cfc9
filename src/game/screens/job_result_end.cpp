/*
 * The shared ending of the two job result screens: a button click becomes a close with the choice
 * left in the caller's restart flag, and that choice later picks between restarting the drive and
 * booking the job before leaving.
 */
#include "game/screens/job_result_end.h"

#include "game/game_proc.h"
#include "game/job_manager.h"
#include "game/management/game_ctrl.h"
#include "game/screens/base_menu_hdl.h"
#include "game/screens/pause_menu_hdl.h"
#include "input/input_events.h"
#include "sound/sound_system.h"
#include "system/console.h"
#include "ui/ui_event.h"
#include "ui/ui_view.h"
#include "ui/window_manager.h"

namespace zarel {

bool close_on_result_button(base_menu_hdl_u& screen, const ui::view_u* sender, int32_t code, uint32_t restart_button,
                            uint32_t menu_button, bool& restart)
{
    if (code != ui::UI_MSG_CLICKED || !sender || (sender->id != restart_button && sender->id != menu_button))
        return false;
    // Written only on a match, so an earlier choice survives other events.
    restart = sender->id == restart_button;
    screen.close();
    return true;
}

void end_drive_from_result_screen(base_menu_hdl_u& screen, bool restart, const job_outcome_t& outcome)
{
    input_clear_key_queue();
    sound_set_active_group(screen.saved_sound_group);
    // The HUD raised each pause counter as it opened the screen.
    release_pause_hold();
    game_proc_t* game = game_process();
    if (restart) {
        restart_drive();
        return;
    }
    if (game && game->game_mode != GAME_MODE_preview) {
        game_ctrl_u* drive = running_drive();
        if (job_manager_u* jobs = game->job_manager.get()) {
            // Without a running drive the world is built with no job routes; the job is booked all
            // the same.
            const job_world_t world = game->job_world(drive ? &drive->job_routes() : nullptr);
            if (outcome.delivered)
                jobs->complete_active_job(world, outcome.damage, outcome.duration);
            else
                jobs->fail_active_job(world);
        }
        game->game_mode = GAME_MODE_job_screens;
    }
    // Posted in a preview and without a game process too; just the booking is left out there.
    post_command(command_queue_immediate, "exit");
}

}  // namespace zarel
