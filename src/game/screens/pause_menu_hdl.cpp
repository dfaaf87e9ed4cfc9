/*
 * Drives the menu over a paused drive and its ways out. Buttons and keys mostly just set flags and
 * close the window; hidden() then reads info_opened and exit_to_menu to decide whether the pause
 * ends here and whether the drive goes on. Questions are answered later: step() polls the
 * save-or-abandon box, and the other confirmations come back through on_confirmed(). The job
 * information page is opened first and filled from step() once it is the current sub-window.
 */
#include "game/screens/pause_menu_hdl.h"

#include "game/actors/game_actor.h"
#include "game/actors/game_actor_hud.h"
#include "game/game_proc.h"
#include "game/job_manager.h"
#include "game/management/game_ctrl.h"
#include "game/screens/base_menu_hdl.h"
#include "game/screens/menu_screen_parts.h"
#include "game/screens/missions_hdl.h"
#include "game/world/job_data.h"
#include "game/screens/msgbox_hdl.h"
#include "sound/sound_system.h"
#include "system/console.h"
#include "system/log.h"
#include "ui/ui_event.h"
#include "ui/ui_view.h"
#include "ui/window_manager.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(pause_menu_hdl_u, "pause_menu_hdl")

namespace {

constexpr uint16_t pause_menu_key_escape = 1;

}  // namespace

void release_pause_hold()
{
    if (game_proc_t* game = game_process())
        for (int32_t& counter : game->pause_counts)
            if (counter > 0)
                --counter;
    if (ui::window_manager_t* manager = ui::get_window_manager(); manager && manager->active_pointer() != -1)
        manager->select_pointer(-1);
}

void leave_pause(bool exit_to_menu)
{
    release_pause_hold();
    if (exit_to_menu) {
        // Leaving for the main menu stops here, since the sound group and the HUD are restored
        // only for a drive that goes on.
        post_command(command_queue_game, "exit");
        return;
    }
    sound_set_active_group(pause_menu_hdl_u::drive_sound_group);
    game_ctrl_u* drive = running_drive();
    game_actor_u* actor = drive ? drive->actor.get() : nullptr;
    // With no drive, actor or HUD there is nothing more to restore; the counters and the sound
    // group have already been dealt with.
    if (!actor || !actor->hud)
        return;
    // The HUD comes back; its pending screen takes the background away.
    actor->refresh_hud();
    if (actor->hud->hud_window)
        ui::show_window(actor->hud->hud_window.get(), 0);
    actor->hud->pending_screen = game_actor_hud_u::SCREEN_pause;
}

void pause_menu_hdl_u::attached()
{
    load_sub_window(options_window, "/ui/options.kul", "options", "options", ui::UI_SHOW_EVENT_FILTER);
    load_sub_window(info_window, "/ui/jobs/info.kul", "assignment", "info", 0);
    animate_from_below(*this, panel_view);
}

void pause_menu_hdl_u::detached()
{
    sub_window.reset();
    next_sub_window.reset();
    options_window.reset();
    info_window.reset();
}

void pause_menu_hdl_u::shown()
{
    base_menu_hdl_u::shown();
    // Leaving for the main menu is the default, so a path that lets the drive go on must clear
    // this flag before the window hides.
    exit_to_menu = true;
    info_opened = false;
    info_fill_pending = false;
    quit_box_pending = false;
    sound_set_active_group(menu_sound_group);
}

void pause_menu_hdl_u::hidden()
{
    base_menu_hdl_u::hidden();
    // The information page took over; it leaves the pause when it closes.
    if (info_opened)
        return;
    leave_pause(exit_to_menu);
}

void pause_menu_hdl_u::open_job_info()
{
    // Set before close(), because hidden() reads it to keep the pause for the information page.
    info_opened = true;
    info_fill_pending = true;
    open_sub_window(info_window.get());
    close();
}

// The page empties its detail as it is shown, so the active job goes in
// once the window has opened (in the base's step, while this menu slides
// away).
void pause_menu_hdl_u::fill_job_info()
{
    ui::window_u* info = info_window.get();
    // The pending flag stays set until the page is the current sub-window, so a step that comes
    // too early simply leaves the work to a later one.
    if (!info_fill_pending || !info || sub_window.get() != info)
        return;
    info_fill_pending = false;
    const game_proc_t* game = game_process();
    const job_data_u* job = game && game->job_manager ? game->job_manager->active_job.get() : nullptr;
    missions_hdl_u::show_job_detail(info->handler(), job);
}

void pause_menu_hdl_u::ask_end_drive()
{
    if (quit_box_pending || confirm_pending)
        return;
    game_proc_t* game = game_process();
    // A refused box is not waited for: the answer then read would be that
    // of the box on screen, and its Close (8) would abandon the job.
    if (game && game->show_message_box(msgbox_hdl_u::kind_save_quit, "@@ui_confirmation@@",
                                       "@@ui_quit_game_confirm@@", msgbox_hdl_u::result_third, -1)) {
        quit_box_pending = true;
        return;
    }
    log_info("[menu] The message box is busy; the drive goes on.");
}

bool pause_menu_hdl_u::on_event(ui::view_u* sender, int32_t code, const void* parameter)
{
    if (code == ui::UI_MSG_KEY_DOWN) {
        // A key message without a parameter reads as key 0, which is not escape and is passed on.
        const uint16_t key = parameter ? static_cast<const ui::ui_key_message_t*>(parameter)->key : 0;
        if (key != pause_menu_key_escape)
            return false;
        play_click_sound();
        exit_to_menu = false;
        close();
        return true;
    }
    if (code != ui::UI_MSG_CLICKED || !sender)
        return false;
    const uint32_t id = sender->id;
    // Clicks on other views leave before the click sound. A new entry has to be added here as well
    // as to the switch, and to the list that step() releases.
    if (id != job_info_button && id != restart_button && id != options_button && id != end_drive_button &&
        id != resume_button)
        return false;
    play_click_sound();
    switch (id) {
    case job_info_button:
        open_job_info();
        break;
    case restart_button:
        ask_confirmation("@@ui_restart_job_warn@@", restart_action);
        break;
    case options_button:
        open_sub_window(options_window.get());
        break;
    case end_drive_button:
        ask_end_drive();
        break;
    case resume_button:
        exit_to_menu = false;
        close_open_sub_window(*this);
        close();
        break;
    default:
        break;
    }
    return false;
}

// The answer is tested by bits: the first result saves and leaves, the second abandons the job and
// leaves. With neither bit set nothing is closed and the drive stays paused.
void pause_menu_hdl_u::end_drive_answered(int32_t answer)
{
    game_proc_t* game = game_process();
    if (answer & msgbox_hdl_u::result_first) {
        game_ctrl_u* drive = running_drive();
        // A missing drive and a failed save are both logged, and the menu is left in either case.
        if (!drive || !drive->save_progress())
            log_error("[menu] The drive could not be saved before leaving it.");
        exit_to_menu = true;
        // The player has already answered, so the leave action runs directly without a second
        // question.
        on_confirmed(leave_action);
    } else if (answer & msgbox_hdl_u::result_second) {
        base_ctrl_u* drive = running_drive();
        if (game && game->job_manager && drive)
            game->job_manager->fail_active_job(game->job_world(&drive->job_routes()));
        if (game)
            game->game_mode = GAME_MODE_job_screens;
        exit_to_menu = true;
        close();
    }
}

void pause_menu_hdl_u::step(float dt)
{
    base_menu_hdl_u::step(dt);
    fill_job_info();
    if (quit_box_pending) {
        const int32_t state = message_box_state();
        // While result_open is set the box still waits for its answer. The pending flag is cleared
        // before the answer is handled, so one answer acts only once.
        if ((state & msgbox_hdl_u::result_open) == 0) {
            quit_box_pending = false;
            end_drive_answered(state);
        }
    }
    if (sub_window_showing(*this))
        return;
    release_checked_entry(*this, {job_info_button, restart_button, options_button, end_drive_button, resume_button},
                          panel_view);
    sub_window.reset();
}

void pause_menu_hdl_u::on_confirmed(int32_t action)
{
    // Leaving does not set exit_to_menu itself and relies on the caller having done so.
    if (action == leave_action) {
        close_open_sub_window(*this);
        close();
    } else if (action == restart_action) {
        // Cleared so that hidden() does not post "exit" when the menu goes away for a restart.
        exit_to_menu = false;
        restart_drive();
    }
}

}  // namespace zarel
