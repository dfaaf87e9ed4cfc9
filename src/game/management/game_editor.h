// The game's editor: the editor core with the weather the map is shown
// under, kept in the user's home folder and edited by the editor's settings
// dialog. The editor controller always makes this kind.
#pragma once

#include "gamesup/management/editor/core_editor.h"

namespace zarel {

class editor_weather_settings_u;

class editor_u : public core_editor_u {
    ZL_UNIT_CLASS_CUSTOM(editor_u, core_editor_u)

    void destroy_attributes() override;
    unit_base_t* clone() const override;

    // The core's set-up, then the weather settings from the home folder, or
    // their defaults when there is no file or it cannot be read (logged).
    void setup(core_ctrl_u* controller) override;
    std::unique_ptr<editor_dialog_t> create_settings_dialog() override;
    // The core's switch; then the weather's fog is off over the top camera
    // and on for every other kind.
    void switch_camera(uint32_t kind) override;

    // The settings into their file, which is replaced only by a whole write;
    // a failed write is logged and keeps the settings in memory.
    void save_weather_settings();

    // Never null between set-up and destruction.
    owner_ptr_t<editor_weather_settings_u> weather_settings;
};

}  // namespace zarel
