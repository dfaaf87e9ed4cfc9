// What both job result screens do as they hide: the drive is over either
// way, restarted from its beginning or left for the main menu with the job
// booked as delivered or failed.
#pragma once

#include <cstdint>

namespace zarel {

class base_menu_hdl_u;
class game_ctrl_u;
namespace ui {
class view_u;
}


// A click on the screen's restart or menu button closes it, noting in
// restart which of the two it was; true when the click was one of them.
bool close_on_result_button(base_menu_hdl_u& screen, const ui::view_u* sender, int32_t code, uint32_t restart_button,
                            uint32_t menu_button, bool& restart);

// How the job ended: delivered with the truck's damage (0 to 1) and the
// game minutes the drive took, or failed.
struct job_outcome_t {
    bool delivered = false;
    float damage = 0.0f;
    uint32_t duration = 0;
};

// The pause the HUD raised is lowered, the screen's sound group and the
// pointer are given back; then, with restart, the drive starts again from
// its beginning and the job stays as it was; else, outside a map preview
// (which has no job to book), the job is booked as the outcome says, the
// game mode tells "exit" that a job screen ended the drive, and "exit" is
// posted.
void end_drive_from_result_screen(base_menu_hdl_u& screen, bool restart, const job_outcome_t& outcome);

}  // namespace zarel
