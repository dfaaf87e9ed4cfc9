#include "game/management/game_editor.h"

#include "game/management/editor_weather_settings.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(editor_u, "editor")

void editor_u::destroy_attributes()
{
    weather_settings.reset();
    destroy_unit_table(&descriptor, this);
    core_editor_u::destroy_attributes();
}

unit_base_t* editor_u::clone() const { return clone_unit_of_class(&descriptor, this); }

void editor_u::setup(core_ctrl_u* controller)
{
    owner_ptr_ret_t<editor_weather_settings_u> settings = create_default_unit<editor_weather_settings_u>();
    weather_settings.adopt(settings);
    core_editor_u::setup(controller);
}

}  // namespace zarel
