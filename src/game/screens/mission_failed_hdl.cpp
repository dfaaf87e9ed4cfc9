/*
 * Tells the player why a job failed and ends the drive once the window hides. When the window
 * shows, the reason recorded in the running drive's HUD picks a row of a fixed table, and that
 * row's texts go into the title, picture and description views. Button events go to a
 * result-screen helper together with the restart flag. hidden() then hands that flag to the code
 * that ends the drive, so the flag has to be settled before the window closes.
 */
#include "game/screens/mission_failed_hdl.h"

#include <string>

#include "game/actors/game_actor.h"
#include "game/actors/game_actor_hud.h"
#include "game/management/game_ctrl.h"
#include "game/screens/base_menu_hdl.h"
#include "game/screens/job_result_end.h"
#include "sound/sound_system.h"
#include "system/log.h"
#include "ui/ui_event.h"
#include "ui/ui_view.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(mission_failed_hdl_u, "mission_failed_hdl")

namespace {

// Indexed by the fail reason; getting stuck in snow has the title of
// getting stuck and a description of its own.
constexpr mission_failed_hdl_u::reason_texts_t reasons[mission_failed_hdl_u::reason_count] = {
    {"@@ui_mfailed_title_nofuel@@", "no_fuel", "@@ui_mfailed_desc_nofuel@@"},
    {"@@ui_mfailed_title_totalled@@", "totalled", "@@ui_mfailed_desc_totalled@@"},
    {"@@ui_mfailed_title_overedge@@", "over_cliff", "@@ui_mfailed_desc_overedge@@"},
    {"@@ui_mfailed_title_stuck@@", "got_stuck", "@@ui_mfailed_desc_stuck@@"},
    {"@@ui_mfailed_title_icebreak@@", "ice_break", "@@ui_mfailed_desc_icebreak@@"},
    {"@@ui_mfailed_title_cargolost@@", "cargo_lost", "@@ui_mfailed_desc_cargolost@@"},
    {"@@ui_mfailed_title_slavetrlost@@", "slave_trailer_lost", "@@ui_mfailed_desc_slavetrlost@@"},
    {"@@ui_mfailed_title_overturn@@", "overturn", "@@ui_mfailed_desc_overturn@@"},
    {"@@ui_mfailed_title_stuck@@", "got_stuck", "@@ui_mfailed_desc_stuck_snow@@"},
};

// The one thing this screen reads of the HUD: the first failure it
// recorded for the job. 9 (none) without a drive, a truck or a HUD.
int32_t recorded_fail_reason()
{
    const game_ctrl_u* drive = running_drive();
    const game_actor_u* actor = drive ? drive->actor.get() : nullptr;
    return actor && actor->hud ? actor->hud->fail_reason : int32_t(FAIL_none);
}

}  // namespace

const mission_failed_hdl_u::reason_texts_t* mission_failed_hdl_u::reason_texts(int32_t reason)
{
    // The reason doubles as the table index, so both ends are checked: 8 gives the last row, while
    // -1 and 9, the code for no failure, give null.
    return reason >= 0 && reason < reason_count ? &reasons[reason] : nullptr;
}

void mission_failed_hdl_u::attached()
{
    if (ui::view_u* panel = find_view(panel_view)) {
        anim_view_id = int32_t(panel_view);
        anim_type = anim_from_above;
        home_rect = panel->coords();
    }
    // Collects the ids so that one log line names them all: with 200 and 1001 absent it reads 200,
    // 1001.
    std::string missing;
    for (uint32_t id : {title_view, picture_view, description_view, restart_button, menu_button})
        if (!find_view(id))
            missing += (missing.empty() ? "" : ", ") + std::to_string(id);
    if (!missing.empty())
        log_error("[ui] The mission failed window lacks the views %s; what they show is left out.",
                  missing.c_str());
}

void mission_failed_hdl_u::set_fail_reason_texts(int32_t reason)
{
    const reason_texts_t* row = reason_texts(reason);
    if (!row) {
        log_error("[ui] The mission failed screen has no texts for the fail reason %d.", int(reason));
        return;
    }
    set_view_value(find_view(title_view), row->title);
    set_view_value(find_view(picture_view), row->picture);
    set_view_value(find_view(description_view), row->description);
}

void mission_failed_hdl_u::shown()
{
    base_menu_hdl_u::shown();
    // Set anew on each show, so that a choice from an earlier showing does not carry over into
    // hidden().
    restart = true;
    // Read before the next line switches groups; afterwards it would only give the menu's own.
    saved_sound_group = sound_active_group();
    sound_set_active_group(menu_sound_group);
    // A screen opened without a recorded failure keeps the texts it has.
    if (const int32_t reason = recorded_fail_reason(); reason_texts(reason))
        set_fail_reason_texts(reason);
}

void mission_failed_hdl_u::hidden()
{
    base_menu_hdl_u::hidden();
    // The outcome is a default one: apart from the restart choice, this screen passes on nothing
    // about the job.
    end_drive_from_result_screen(*this, restart, job_outcome_t{});
}

bool mission_failed_hdl_u::on_event(ui::view_u* sender, int32_t code, const void* parameter)
{
    (void)parameter;
    return close_on_result_button(*this, sender, code, restart_button, menu_button, restart);
}

}  // namespace zarel
