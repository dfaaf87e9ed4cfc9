// The radio panel a drive's HUD opens: the radio's music files and streams
// by the names a player reads, what plays now, play, stop, pause, previous,
// next, mute and the music volume. The drive stays paused while it shows;
// hiding it gives the drive back its pause counts, sounds and HUD.
#pragma once

#include <cstdint>

#include "game/screens/base_menu_hdl.h"

namespace zarel {

class radio_u;

class radio_hdl_u : public base_menu_hdl_u {
    ZL_UNIT_CLASS(radio_hdl_u, base_menu_hdl_u)

    static constexpr uint32_t station_list = 100;
    static constexpr uint32_t now_playing_view = 110;
    static constexpr uint32_t empty_notice = 120;
    static constexpr uint32_t back_button = 500;
    static constexpr uint32_t play_button = 600;
    static constexpr uint32_t stop_button = 610;
    static constexpr uint32_t pause_button = 620;
    static constexpr uint32_t mute_toggle = 630;
    static constexpr uint32_t volume_slider = 640;
    static constexpr uint32_t previous_button = 650;
    static constexpr uint32_t next_button = 660;
    static constexpr int32_t menu_sound_group = 20;

    void shown() override;
    void hidden() override;
    // After the base's step: the radio's own update, and the playing
    // entry's name and row once the radio has moved on to another.
    void step(float dt) override;
    bool on_event(ui::view_u* sender, int32_t code, const void* parameter) override;

    // The radio reads its music folder and stream lists again; one row an
    // entry, the current one selected.
    void fill_station_list();
    void play_selected();
    // The row after (or before) the selected one, round the list; row 0
    // without a selection. The selection itself follows what then plays.
    void play_neighbour(bool next);
    // The mute toggle and the volume slider from the music settings.
    void refresh_volume();

    // The running drive's radio; null outside a drive.
    static radio_u* game_radio();

private:
    // The row whose entry is the radio's current one, when there is one.
    void select_current_row();
};

}  // namespace zarel
