// The audio and gameplay pages of the options window: settings written to
// their variables as soon as they change, stored whenever a page hides.
#pragma once

#include <cstdint>

#include "game/screens/options_base_hdl.h"

namespace zarel {

// What both pages do when hidden: the base's, then "/home/config.cfg" and
// the active profile are stored, changed or not.
class settings_page_hdl_u : public options_base_hdl_u {
    ZL_UNIT_CLASS(settings_page_hdl_u, options_base_hdl_u)

    void hidden() override;
};

// Sound effects and music on or off and their volumes, reversed stereo; the
// music switch and volume reach a drive's radio at once.
class audio_hdl_u : public settings_page_hdl_u {
    ZL_UNIT_CLASS(audio_hdl_u, settings_page_hdl_u)

    static constexpr uint32_t sfx_volume_slider = 100;
    static constexpr uint32_t music_volume_slider = 110;
    static constexpr uint32_t reverse_stereo_toggle = 120;
    static constexpr uint32_t sfx_toggle = 130;
    static constexpr uint32_t music_toggle = 140;
    static constexpr uint32_t defaults_button = 1100;

    void shown() override;
    bool on_event(ui::view_u* sender, int32_t code, const void* parameter) override;

    void refresh();
    // The sound settings go back to their defaults; the radio's volume and
    // pause are left as they are.
    void restore_defaults();
};

// Transmission, mirrors, reverse beep and the language choice.
class gameplay_hdl_u : public settings_page_hdl_u {
    ZL_UNIT_CLASS(gameplay_hdl_u, settings_page_hdl_u)

    static constexpr uint32_t language_button = 100;
    static constexpr uint32_t transmission_list = 120;
    static constexpr uint32_t mirrors_toggle = 160;
    static constexpr uint32_t reverse_beep_toggle = 170;
    static constexpr uint32_t defaults_button = 1100;

    void attached() override;
    void shown() override;
    bool on_event(ui::view_u* sender, int32_t code, const void* parameter) override;

    // A "g_atrans" other than 0 or 1 leaves the list without a choice.
    void fill_transmission_list();
    void refresh_toggles();
    void restore_defaults();
};

}  // namespace zarel
