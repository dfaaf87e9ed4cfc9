/*
 * Pauses a running drive while the dialog is up and offers either one more step down in quality
 * or, with none left, only a notice to acknowledge. shown() raises the pause counts and hidden()
 * lowers them again, tied together by raised_pause, so each raise is given back once. The lower
 * button and Enter both go through lower_graphics_settings() and then close(), and hidden() writes
 * the settings and the profile to disk whichever way the dialog was left.
 */
#include "game/screens/low_framerate_hdl.h"

#include "game/game_proc.h"
#include "game/game_variables.h"
#include "game/screens/display_mode_text.h"
#include "game/screens/option_lists.h"
#include "input/input_events.h"
#include "sound/sound_system.h"
#include "system/cvar.h"
#include "ui/button.h"
#include "ui/ui_event.h"
#include "ui/ui_view.h"
#include "ui/window_manager.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(low_framerate_hdl_u, "low_framerate_hdl")

namespace {

constexpr pause_count_t dialog_pauses[] = {PAUSE_map_cache, PAUSE_physics, PAUSE_controller};
constexpr uint16_t fps_key_escape = 1;
constexpr uint16_t fps_key_enter = 28;
constexpr uint16_t fps_key_pad_enter = 156;
constexpr int32_t fps_menu_sound_group = 20;
constexpr int32_t fps_drive_sound_group = 10;
constexpr int32_t fps_menu_pointer = 2;

bool fps_in_drive()
{
    const game_proc_t* game = game_process();
    return game && game->game_mode == GAME_MODE_drive;
}

// Lowers the multisampling to the limit through a mode change, when above.
void fps_limit_samples(int32_t samples, int32_t limit)
{
    // With a limit of 4, a count of 8 posts a mode change to 4, while 2 or 4 returns here and
    // spares the player a mode switch. The mode and fullscreen values are passed on as they stand,
    // so only the sample count is lowered.
    if (samples <= limit)
        return;
    (void)post_mode_command(option_cvar_text("r_mode"), option_cvar_int("r_fullscreen") != 0, limit);
    set_option_cvar_int("r_msaa", limit);
}

}  // namespace

bool low_framerate_hdl_u::nothing_left_to_lower()
{
    return option_cvar_int("g_reflection") == 0 && option_cvar_int("g_detail_veg") == 0;
}

void lower_graphics_settings()
{
    // Taken before either option changes, so the limit is judged against the count from before
    // this step.
    const int32_t samples = option_cvar_int("r_msaa");
    core_game_proc_t* process = core_game_process();
    // One call takes one step. From 8 samples with both options on, the first call turns
    // reflections off and goes to 4, the second turns vegetation off and goes to 2, and a third
    // changes nothing.
    if (option_cvar_int("g_reflection") > 0) {
        if (process)
            set_reflection_option(*process, 0);
        else
            set_option_cvar_int("g_reflection", 0);
        fps_limit_samples(samples, 4);
    } else if (option_cvar_int("g_detail_veg") > 0) {
        if (process)
            set_detail_vegetation_option(*process, 0);
        else
            set_option_cvar_int("g_detail_veg", 0);
        fps_limit_samples(samples, 2);
    }
}

void low_framerate_hdl_u::shown()
{
    // raised_pause keeps a second shown() without a hidden() between from raising the counts
    // twice, which one hidden() could not undo.
    if (game_proc_t* game = game_process(); game && fps_in_drive() && !raised_pause) {
        for (pause_count_t counter : dialog_pauses)
            ++game->pause_counts[counter];
        raised_pause = true;
    }
    // Keys still queued from driving would answer the dialog at once: Enter lowers the settings
    // and Escape closes it.
    input_clear_key_queue();
    sound_set_active_group(fps_menu_sound_group);
    if (ui::window_manager_t* manager = ui::get_window_manager())
        manager->select_pointer(fps_menu_pointer);
    const bool last = nothing_left_to_lower();
    if (ui::view_u* notice = find_view(low_framerate_notice))
        set_view_value(notice, last ? "@@ui_framerate_drop_last@@" : "@@ui_framerate_drop@@");
    // The lower and close buttons and the done button exclude each other, so the player sees
    // either a choice or a single way out.
    for (uint32_t id : {low_framerate_lower_button, low_framerate_close_button})
        if (ui::view_u* view = find_view(id))
            view->set_visible(!last);
    if (ui::view_u* view = find_view(low_framerate_done_button))
        view->set_visible(last);
    auto* toggle = dynamic_cast<ui::button_u*>(find_view(low_framerate_ignore_toggle));
    // With nothing left to lower the warning is switched off by showing the dialog, without a
    // click, and the toggle is set to match.
    if (last) {
        set_option_cvar_int("g_ignore_low_fps", 1);
        if (toggle)
            toggle->checked = true;
    } else if (toggle) {
        toggle->checked = option_cvar_int("g_ignore_low_fps") > 0;
    }
    if (toggle && toggle->checked)
        toggle->uncheck_radio_group(false);
}

void low_framerate_hdl_u::hidden()
{
    game_proc_t* game = game_process();
    // Decided by raised_pause and not by the game mode, which may have changed since shown().
    // Taking one off each count leaves pauses raised by others in force.
    if (game && raised_pause)
        for (pause_count_t counter : dialog_pauses)
            --game->pause_counts[counter];
    raised_pause = false;
    base_menu_hdl_u::hidden();
    save_cvars_to_file("/home/config.cfg", 0);
    if (game)
        game->profile_manager.save();
    // Outside a drive the menu's pointer stays: the menu under the dialog
    // goes on using it.
    if (fps_in_drive()) {
        sound_set_active_group(fps_drive_sound_group);
        if (ui::window_manager_t* manager = ui::get_window_manager())
            manager->select_pointer(-1);
    }
}

bool low_framerate_hdl_u::on_event(ui::view_u* sender, int32_t code, const void* parameter)
{
    if (code == ui::UI_MSG_KEY_DOWN) {
        // A message without a parameter reads as key 0, which matches no case below and is
        // swallowed like other keys.
        const uint16_t key = parameter ? static_cast<const ui::ui_key_message_t*>(parameter)->key : 0;
        if (key == fps_key_escape) {
            play_click_sound();
            close();
        } else if (key == fps_key_enter || key == fps_key_pad_enter) {
            play_click_sound();
            // On the last notice Enter acts as the done button and only closes.
            if (!nothing_left_to_lower())
                lower_graphics_settings();
            close();
        }
        return true;
    }
    if (code != ui::UI_MSG_CLICKED || !sender)
        return false;
    switch (sender->id) {
    case low_framerate_ignore_toggle:
        // The click's parameter points to the toggle's new state; without one it counts as off.
        set_option_cvar_int("g_ignore_low_fps", parameter && *static_cast<const bool*>(parameter) ? 1 : 0);
        return true;
    case low_framerate_lower_button:
        play_click_sound();
        lower_graphics_settings();
        close();
        return true;
    case low_framerate_close_button:
    case low_framerate_done_button:
        play_click_sound();
        close();
        return true;
    default:
        return false;
    }
}

}  // namespace zarel
