// The game's editor: the editor core with the weather the map is shown
// under. The editor controller always makes this kind.
//
// Stand-in: the weather settings keep their defaults (no settings file) and
// there is no settings dialog yet.
#pragma once

#include "gamesup/management/editor/core_editor.h"

namespace zarel {

class editor_weather_settings_u;

class editor_u : public core_editor_u {
    ZL_UNIT_CLASS_CUSTOM(editor_u, core_editor_u)

    void destroy_attributes() override;
    unit_base_t* clone() const override;

    // The core's set-up, with default weather settings.
    void setup(core_ctrl_u* controller) override;

    owner_ptr_t<editor_weather_settings_u> weather_settings;
};

}  // namespace zarel
