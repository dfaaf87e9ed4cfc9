/*
 * Connects the running drive's radio with the station list and the music controls of the panel.
 * The radio is looked up at each use and may be null, so the methods that need it test it first.
 * Showing the panel loads the playlist, builds one row an entry, selects the current one, then
 * reads the music settings into the mute toggle and slider. Clicks go through on_event to the
 * radio, and step brings the radio's own change of entry back to the name line and the selection.
 */
#include "game/screens/radio_hdl.h"

#include <cmath>
#include <string>

#include "game/game_proc.h"
#include "game/management/game_ctrl.h"
#include "game/screens/base_menu_hdl.h"
#include "game/screens/menu_screen_parts.h"
#include "game/screens/pause_menu_hdl.h"
#include "gamesup/management/core_resource_server.h"
#include "media/radio.h"
#include "sound/sound_system.h"
#include "system/cvar.h"
#include "input/input_events.h"
#include "ui/button.h"
#include "ui/list.h"
#include "ui/slider.h"
#include "ui/text_common.h"
#include "ui/ui_event.h"
#include "ui/ui_view.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(radio_hdl_u, "radio_hdl")

namespace {

constexpr uint16_t radio_key_escape = 1;
constexpr const char* music_enabled = "s_music_enabled";
constexpr const char* music_volume = "s_music_volume";

// A variable that is not found counts as switched on, as does any nonzero value; only a stored 0
// blocks playing.
bool music_switched_on()
{
    const cvar_t* variable = find_cvar(music_enabled);
    return !variable || cvar_get_int(variable) != 0;
}

}  // namespace

radio_u* radio_hdl_u::game_radio()
{
    game_ctrl_u* drive = running_drive();
    return drive ? drive->radio.get() : nullptr;
}

void radio_hdl_u::shown()
{
    base_menu_hdl_u::shown();
    fill_station_list();
    sound_set_active_group(menu_sound_group);
    refresh_volume();
}

void radio_hdl_u::hidden()
{
    base_menu_hdl_u::hidden();
    leave_pause(false);
}

// Rows are matched by entry, not by the name shown: two files of the same
// name in two folders, or a stream named like a file, are different rows.
void radio_hdl_u::select_current_row()
{
    radio_u* radio = game_radio();
    auto* list = dynamic_cast<ui::list_u*>(find_view(station_list));
    if (!radio || !list || radio->current_entry.empty())
        return;
    ui::list_query_t query;
    query.text = radio->current_entry;
    query.mask = ui::LIST_FIELD_SECOND_TEXT;
    // A negative row means the entry is not in the list, and the selection then stays as it was.
    const int32_t row = list->find_item(query);
    if (row >= 0)
        list->select_item(row, false);
}

void radio_hdl_u::fill_station_list()
{
    radio_u* radio = game_radio();
    if (!radio)
        return;
    // The drive can be used without a test here: a radio was found, and game_radio only returns
    // one through a running drive.
    const core_resource_server_u* server = running_drive()->resource_server.get();
    radio->load_playlist(server ? server->live_streams.get() : nullptr);
    if (ui::view_u* notice = find_view(empty_notice))
        notice->set_visible(radio->playlist.empty());
    if (auto* list = dynamic_cast<ui::list_u*>(find_view(station_list))) {
        // Every show fills the list again, so the old rows must go first or each entry would
        // appear twice.
        list->clear_items();
        for (const std::string& entry : radio->playlist) {
            ui::list_item_t item;
            item.row.text = radio_entry_display_name(entry);
            item.row.second_text = entry;
            item.mask = ui::LIST_FIELD_TEXT | ui::LIST_FIELD_SECOND_TEXT;
            list->add_item(item);
        }
    }
    // Comes after the rows are added, because the selection is found by searching them.
    select_current_row();
    if (auto* now = dynamic_cast<ui::text_common_u*>(find_view(now_playing_view)))
        now->set_value(radio_entry_display_name(radio->current_entry).c_str());
}

// The shown name is compared with the current entry's name and set once: a
// name that held a path separator itself would differ from its own name
// again in every frame.
void radio_hdl_u::step(float dt)
{
    base_menu_hdl_u::step(dt);
    radio_u* radio = game_radio();
    if (!radio)
        return;
    // Updating before the name is read lets a change of entry appear in the same frame.
    radio->update(input_window_state().render_window_active);
    const std::string name = radio_entry_display_name(radio->current_entry);
    auto* now = dynamic_cast<ui::text_common_u*>(find_view(now_playing_view));
    if (!now || name == now->get_value())
        return;
    now->set_value(name.c_str());
    // While the radio is not playing, a changed name still appears but the selected row is left
    // alone.
    if (radio->is_playing())
        select_current_row();
}

void radio_hdl_u::play_selected()
{
    radio_u* radio = game_radio();
    auto* list = dynamic_cast<ui::list_u*>(find_view(station_list));
    if (!radio || !list || list->selected_row < 0 || !music_switched_on())
        return;
    ui::list_item_t item;
    // The row is asked for its second text, the entry itself; the shown name could not tell two
    // equal names apart.
    item.mask = ui::LIST_FIELD_SECOND_TEXT;
    if (list->get_item(list->selected_row, item))
        radio->play(item.row.second_text);
}

void radio_hdl_u::play_neighbour(bool next)
{
    radio_u* radio = game_radio();
    auto* list = dynamic_cast<ui::list_u*>(find_view(station_list));
    if (!radio || !list || list->row_count() == 0)
        return;
    const int32_t rows = list->row_count();
    const int32_t selected = list->selected_row;
    int32_t row = 0;
    // Adding rows before taking 1 away keeps the left side of % from going negative. With 5 rows,
    // previous from row 0 gives (0 + 5 - 1) % 5 = 4, and next from row 4 gives 5 % 5 = 0.
    if (selected >= 0 && selected < rows)
        row = next ? (selected + 1) % rows : (selected + rows - 1) % rows;
    if (!music_switched_on())
        return;
    ui::list_item_t item;
    item.mask = ui::LIST_FIELD_SECOND_TEXT;
    if (list->get_item(row, item))
        radio->play(item.row.second_text);
}

void radio_hdl_u::refresh_volume()
{
    const bool muted = !music_switched_on();
    if (auto* toggle = dynamic_cast<ui::button_u*>(find_view(mute_toggle)))
        toggle->checked = muted;
    auto* slider = dynamic_cast<ui::slider_u*>(find_view(volume_slider));
    if (!slider)
        return;
    slider->min_value = 0;
    slider->max_value = 100;
    const cvar_t* volume = find_cvar(music_volume);
    const float percent = volume ? cvar_get_float(volume) * 100.0f : 0.0f;
    // Muted music shows as 0 while the stored volume stays, so unmuting brings the old position
    // back. A stored 0.375 gives 37.5 and shows as 37. The finite test comes first because
    // converting NaN or infinity to an integer is undefined.
    slider->set_position(muted || !std::isfinite(percent) ? 0 : int32_t(std::trunc(percent)), false);
}

bool radio_hdl_u::on_event(ui::view_u* sender, int32_t code, const void* parameter)
{
    if (code == ui::UI_MSG_KEY_DOWN) {
        // Keys other than escape are reported as not handled.
        if (!parameter || static_cast<const ui::ui_key_message_t*>(parameter)->key != radio_key_escape)
            return false;
        play_click_sound();
        close_open_sub_window(*this);
        close();
        return true;
    }
    if (code == ui::UI_MSG_LIST_DOUBLE_CLICK && sender && sender->id == station_list) {
        play_selected();
        return false;
    }
    if (code != ui::UI_MSG_CLICKED || !sender)
        return false;
    radio_u* radio = game_radio();
    // A button's click carries its checked state, the slider's its position.
    const auto state = [parameter] { return parameter && *static_cast<const bool*>(parameter); };
    switch (sender->id) {
    case back_button:
        if (state())
            start_press(back_button);
        else
            close();
        return true;
    case play_button:
        play_selected();
        return true;
    case stop_button:
        if (radio)
            radio->stop();
        return true;
    case pause_button:
        if (radio)
            radio->pause();
        return true;
    case mute_toggle:
        // A checked toggle means muted, so the stored flag is its opposite. It has to be written
        // before refresh_volume, which reads it back to set the toggle and the slider.
        set_cvar_flag(music_enabled, !state());
        if (radio) {
            if (state())
                radio->pause();
            else
                radio->resume();
        }
        refresh_volume();
        return true;
    case volume_slider: {
        const auto* slider = dynamic_cast<const ui::slider_u*>(sender);
        // Without a parameter the slider's own value is used. Position 40 is stored as 40 percent
        // and reaches the radio as 0.4.
        const int32_t position =
            parameter ? *static_cast<const int32_t*>(parameter) : (slider ? slider->get_value() : 0);
        set_cvar_percent(music_volume, float(position));
        if (radio)
            radio->set_volume(float(position) * 0.01f);
        // Moving the slider above 0 also ends muting; at 0 the flag is left as it is. The volume
        // is already stored by now, so the refresh puts the slider at the new position, not the
        // old one.
        if (position > 0) {
            set_cvar_flag(music_enabled, true);
            refresh_volume();
        }
        return true;
    }
    case previous_button:
        play_neighbour(false);
        return true;
    case next_button:
        play_neighbour(true);
        return true;
    default:
        return false;
    }
}

}  // namespace zarel
