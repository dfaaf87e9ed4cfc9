/*
 * Ties the editor's weather settings to their unit name and lists the fields that are exposed as
 * attributes.
 */
#include "game/management/editor_weather_settings.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(editor_weather_settings_u, "editor_weather_settings", ZL_ATTR(profile_name), ZL_ATTR(time),
                   ZL_ATTR(state_alt_idx), ZL_ATTR(state_override), ZL_ATTR(sun_body_scale),
                   ZL_ATTR(sun_halo_scale), ZL_ATTR(sun_overbright_scale))

}  // namespace zarel
