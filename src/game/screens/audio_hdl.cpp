/*
 * Moves settings between console variables and the controls of two options pages. Showing a page,
 * or restoring its defaults, reads the variables into the controls; a click or list choice in
 * on_event() writes its variable at once, and the audio page also refreshes the sound system and
 * passes music changes on to the radio. Storing waits for hidden(), which both pages inherit, so
 * the event handlers store nothing themselves.
 */
#include "game/screens/audio_hdl.h"

#include "game/game_proc.h"
#include "game/screens/option_lists.h"
#include "game/screens/radio_hdl.h"
#include "input/input_events.h"
#include "media/radio.h"
#include "sound/sound_system.h"
#include "ui/button.h"
#include "ui/droplist.h"
#include "ui/list.h"
#include "ui/localizer.h"
#include "ui/slider.h"
#include "ui/ui_event.h"
#include "ui/ui_view.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(settings_page_hdl_u, "settings_page_hdl")
ZL_UNIT_ATTRIBUTES(audio_hdl_u, "audio_hdl")
ZL_UNIT_ATTRIBUTES(gameplay_hdl_u, "gameplay_hdl")

namespace {

// A toggle's new state comes as a bool in the click's parameter; a click without one counts as
// off.
bool page_state(const void* parameter) { return parameter && *static_cast<const bool*>(parameter); }

int32_t page_position(const ui::view_u* sender, const void* parameter)
{
    if (parameter)
        return *static_cast<const int32_t*>(parameter);
    // A click that carries no position falls back on the slider's own value, and a sender that is
    // no slider gives 0.
    const auto* slider = dynamic_cast<const ui::slider_u*>(sender);
    return slider ? slider->get_value() : 0;
}

// A window without the id, or with something other than a button under it, is passed over, so a
// layout may leave a toggle out.
void check_toggle(const base_menu_hdl_u& page, uint32_t id, bool on)
{
    ui::window_u* window = page.window_link.get();
    if (auto* toggle = window ? dynamic_cast<ui::button_u*>(window->find_view_by_id(id, false)) : nullptr)
        toggle->checked = on;
}

}  // namespace

void settings_page_hdl_u::hidden()
{
    options_base_hdl_u::hidden();
    save_option_settings();
}

void audio_hdl_u::shown()
{
    input_clear_key_queue();
    refresh();
}

void audio_hdl_u::refresh()
{
    check_toggle(*this, music_toggle, option_cvar_int("s_music_enabled") != 0);
    check_toggle(*this, sfx_toggle, option_cvar_int("s_sfx_enabled") != 0);
    check_toggle(*this, reverse_stereo_toggle, option_cvar_int("s_reverse_stereo") != 0);
    // The range of 0 to 100 matches set_cvar_percent(), which divides the position by a hundred
    // before storing it: 75 becomes 0.75.
    place_slider(*this, sfx_volume_slider, 0, 100, slider_position("s_sfx_volume", 100.0f));
    place_slider(*this, music_volume_slider, 0, 100, slider_position("s_music_volume", 100.0f));
}

void audio_hdl_u::restore_defaults()
{
    for (const char* name : {"s_music_enabled", "s_sfx_enabled", "s_reverse_stereo", "s_sfx_volume", "s_music_volume"})
        set_option_default(name);
    refresh();
    sound_refresh_all();
}

bool audio_hdl_u::on_event(ui::view_u* sender, int32_t code, const void* parameter)
{
    if (code != ui::UI_MSG_CLICKED || !sender)
        return false;
    radio_u* radio = radio_hdl_u::game_radio();
    switch (sender->id) {
    case sfx_toggle:
        play_click_sound();
        set_cvar_flag("s_sfx_enabled", page_state(parameter));
        sound_refresh_all();
        return true;
    case sfx_volume_slider:
        // No sound_refresh_all() follows here because set_cvar_percent() ends with one after
        // writing the variable.
        set_cvar_percent("s_sfx_volume", float(page_position(sender, parameter)));
        return true;
    case music_volume_slider: {
        const int32_t position = page_position(sender, parameter);
        set_cvar_percent("s_music_volume", float(position));
        // The radio takes a fraction of 1, so position 40 becomes 0.4; without a game radio only
        // the variable changes.
        if (radio)
            radio->set_volume(float(position) * 0.01f);
        return true;
    }
    case reverse_stereo_toggle:
        play_click_sound();
        set_cvar_flag("s_reverse_stereo", page_state(parameter));
        sound_refresh_all();
        return true;
    case music_toggle:
        play_click_sound();
        set_cvar_flag("s_music_enabled", page_state(parameter));
        if (radio) {
            if (page_state(parameter))
                radio->resume();
            else
                radio->pause();
        }
        sound_refresh_all();
        return true;
    case defaults_button:
        play_click_sound();
        restore_defaults();
        return true;
    default:
        return false;
    }
}

void gameplay_hdl_u::attached()
{
    options_base_hdl_u::attached();
    // With a single language, or none found, there is nothing to choose from.
    if (list_language_folders().size() <= 1)
        if (ui::view_u* button = find_view(language_button))
            button->set_visible(false);
}

void gameplay_hdl_u::shown()
{
    fill_transmission_list();
    refresh_toggles();
    input_clear_key_queue();
}

void gameplay_hdl_u::fill_transmission_list()
{
    // The list is emptied before it is filled, so showing the page again or restoring the defaults
    // does not add the two rows twice.
    ui::droplist_u* drop = empty_drop_list(*this, transmission_list);
    if (!drop)
        return;
    // The numbers 0 and 1 are the values that go into g_atrans when a row is chosen. They equal
    // the rows' positions, which choose_drop_index() relies on below, so the order must stay.
    add_drop_row(*drop, "@@ui_manual@@", 0);
    add_drop_row(*drop, "@@ui_automatic@@", 1);
    choose_drop_index(*drop, option_cvar_int("g_atrans"));
}

void gameplay_hdl_u::refresh_toggles()
{
    check_toggle(*this, mirrors_toggle, option_cvar_int("g_mirrors") != 0);
    check_toggle(*this, reverse_beep_toggle, option_cvar_int("g_rev_beep") != 0);
}

void gameplay_hdl_u::restore_defaults()
{
    for (const char* name : {"g_atrans", "g_mirrors", "g_rev_beep"})
        set_option_default(name);
    fill_transmission_list();
    refresh_toggles();
}

bool gameplay_hdl_u::on_event(ui::view_u* sender, int32_t code, const void* parameter)
{
    if (!sender)
        return false;
    // A list choice has a code of its own and is taken before the filter below, which lets only
    // clicks through.
    if (code == ui::UI_MSG_LIST_CHOSEN && sender->id == transmission_list && parameter) {
        play_click_sound();
        set_option_cvar_int("g_atrans", int32_t(static_cast<const ui::list_message_t*>(parameter)->value));
        return true;
    }
    if (code != ui::UI_MSG_CLICKED)
        return false;
    switch (sender->id) {
    case reverse_beep_toggle:
        play_click_sound();
        set_option_cvar_int("g_rev_beep", page_state(parameter) ? 1 : 0);
        return true;
    case language_button:
        play_click_sound();
        if (game_proc_t* game = game_process())
            game->choose_language();
        return true;
    case mirrors_toggle:
        play_click_sound();
        set_option_cvar_int("g_mirrors", page_state(parameter) ? 1 : 0);
        return true;
    case defaults_button:
        play_click_sound();
        restore_defaults();
        return true;
    default:
        return false;
    }
}

}  // namespace zarel
