// The weather the editor shows the map under, kept in the user's home folder
// and edited by the editor's settings dialog.
#pragma once

#include <cstdint>

#include "game/weather_defs.h"
#include "zlcore/units/unit_class.h"

namespace zarel {

class editor_weather_settings_u : public unit_t {
    ZL_UNIT_CLASS(editor_weather_settings_u, unit_t)

    static constexpr const char* path = "/home/editor_weather_settings.kul";
    static constexpr uint32_t no_state = 0xFFFFFFFF;

    // A profile of the location's weather flow.
    string_dyn_t profile_name;
    // Minutes of the day; 720 is noon.
    uint32_t time = 720;
    uint32_t state_alt_idx = no_state;
    // Replaces the selected weather state when set.
    owner_ptr_t<weather_state_u> state_override;
    float sun_body_scale = 1.0f;
    float sun_halo_scale = 1.0f;
    float sun_overbright_scale = 1.0f;
};

}  // namespace zarel
