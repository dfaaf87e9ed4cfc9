#include "game/screens/intro_screen_hdl.h"

#include "game/management/menu_ctrl.h"
#include "system/log.h"
#include "ui/ui_view.h"
#include "ui/window_manager.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(intro_screen_hdl_u, "intro_screen_hdl")

void intro_screen_hdl_u::load_data()
{
    // The intro's data class comes with the game's screens; until then
    // there is nothing the file could be read into.
    const unit_system_t* units = get_default_unit_system();
    if (!units || !units->bank().find("intro_screen_data"))
        return;
    log_info("The intro's data \"%s\" waits for its screens.", data_path);
}

bool intro_screen_hdl_u::start()
{
    ui::window_u* window = window_link.get();
    if (!window)
        return false;
    ui::show_window(window, 0);
    running = true;
    first_frame = true;
    report(0);
    return true;
}

void intro_screen_hdl_u::update()
{
    if (!running)
        return;
    // The frame of the start shows the intro's window; the next ends it.
    if (first_frame) {
        first_frame = false;
        return;
    }
    running = false;
    if (ui::window_u* window = window_link.get())
        ui::hide_window(window);
    report(-1);
}

void intro_screen_hdl_u::report(int32_t event)
{
    if (menu_ctrl_u* target = menu.get())
        target->on_intro_screen(event);
}

}  // namespace zarel
