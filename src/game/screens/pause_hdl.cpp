/*
 * Switches the active sound group while the notice is up and toggles the notice view whenever the
 * inherited key delay has run out.
 */
#include "game/screens/pause_hdl.h"

#include "input/input_events.h"
#include "sound/sound_system.h"
#include "ui/ui_view.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(pause_hdl_u, "pause_hdl")

void pause_hdl_u::shown()
{
    base_menu_hdl_u::shown();
    if (ui::view_u* notice = find_view(notice_view))
        notice->set_visible(true);
    key_delay = shown_seconds;
    saved_sound_group = sound_active_group();
    sound_set_active_group(pause_sound_group);
}

void pause_hdl_u::hidden()
{
    input_clear_key_queue();
    sound_set_active_group(saved_sound_group);
}

void pause_hdl_u::step(float dt)
{
    base_menu_hdl_u::step(dt);
    if (key_delay > 0.0f)
        return;
    ui::view_u* notice = find_view(notice_view);
    const bool was_shown = notice && notice->visible;
    if (notice)
        notice->set_visible(!was_shown);
    // The wait belongs to the state just entered: a shown notice is now hidden for 0.5 s. A
    // missing notice counts as hidden.
    key_delay = was_shown ? hidden_seconds : shown_seconds;
}

}  // namespace zarel
