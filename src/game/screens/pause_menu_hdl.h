// The menu over a paused drive: the job's information, restart the job,
// the options, end the drive (save and quit, or abandon the job) and
// resume. Leaving it lowers the pause and either resumes the drive with
// its HUD or posts "exit" for the main menu.
#pragma once

#include <cstdint>

#include "game/screens/base_menu_hdl.h"

namespace zarel {

// What every way out of a screen over a paused drive does first: each of
// the four pause counters goes one down (one at 0 stays there, or a later
// pause would stop nothing) and the pointer is hidden.
void release_pause_hold();
// Lowers the four pause counters, hides the pointer and then posts "exit"
// (exit_to_menu) or gives the drive its sound and HUD back. The pause menu
// calls it as it hides, the job information page as it closes.
void leave_pause(bool exit_to_menu);

class pause_menu_hdl_u : public base_menu_hdl_u {
    ZL_UNIT_CLASS(pause_menu_hdl_u, base_menu_hdl_u)

    static constexpr uint32_t panel_view = 10;
    static constexpr uint32_t job_info_button = 100;
    static constexpr uint32_t restart_button = 200;
    static constexpr uint32_t options_button = 300;
    static constexpr uint32_t end_drive_button = 400;
    static constexpr uint32_t resume_button = 500;
    // Answers handed to on_confirmed: leave for the menu, restart.
    static constexpr int32_t leave_action = 1;
    static constexpr int32_t restart_action = 3;
    static constexpr int32_t menu_sound_group = 20;
    static constexpr int32_t drive_sound_group = 10;

    void attached() override;
    void detached() override;
    void shown() override;
    void hidden() override;
    // After the base's step: the answer to the end-the-drive box, then,
    // unless a sub-window shows, the release of the chosen entry.
    void step(float dt) override;
    bool on_event(ui::view_u* sender, int32_t code, const void* parameter) override;
    void on_confirmed(int32_t action) override;

    // Set by the HUD: the job information was asked for with the help key.
    bool help_mode = false;
    owner_ptr_t<ui::window_u> info_window;
    owner_ptr_t<ui::window_u> options_window;
    bool exit_to_menu = true;
    bool info_opened = false;
    bool quit_box_pending = false;
    // The job information was asked for and is filled once it has opened.
    bool info_fill_pending = false;

private:
    void fill_job_info();
    void ask_end_drive();
    void end_drive_answered(int32_t answer);
    void open_job_info();
};

}  // namespace zarel
