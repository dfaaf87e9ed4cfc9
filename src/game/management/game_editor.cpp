/*
 * Adds weather settings with a file of their own to the editor core. Set-up loads them or falls
 * back to defaults, the settings dialog is handed this editor, and saving writes to the path that
 * set-up reads.
 */
#include "game/management/game_editor.h"

#include "game/management/editor_settings_dialog.h"
#include "game/management/editor_weather_settings.h"
#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/editor/edit_camera.h"
#include "system/log.h"
#include "ufs/fs.h"
#include "zlcore/units/unit_reader.h"
#include "zlcore/units/unit_system.h"
#include "zlcore/units/unit_writer.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(editor_u, "editor")

void editor_u::destroy_attributes()
{
    // The attribute list above is empty, so the table's teardown does not know this member; it is
    // released by hand first.
    weather_settings.reset();
    destroy_unit_table(&descriptor, this);
    core_editor_u::destroy_attributes();
}

unit_base_t* editor_u::clone() const { return clone_unit_of_class(&descriptor, this); }

void editor_u::setup(core_ctrl_u* controller)
{
    core_editor_u::setup(controller);
    const char* path = editor_weather_settings_u::path;
    // Cleared first so that a repeated set-up drops the old settings, and the null test below
    // covers both a missing file and a failed load.
    weather_settings.reset();
    if (fs_file_exists(path)) {
        owner_ptr_ret_t<editor_weather_settings_u> loaded = load_unit_tree<editor_weather_settings_u>(path);
        weather_settings.adopt(loaded);
        if (!weather_settings)
            log_error("Failed to load weather settings for editor from '%s'!", path);
    }
    if (!weather_settings) {
        owner_ptr_ret_t<editor_weather_settings_u> settings = create_default_unit<editor_weather_settings_u>();
        weather_settings.adopt(settings);
    }
}

std::unique_ptr<editor_dialog_t> editor_u::create_settings_dialog()
{
    auto dialog = std::make_unique<editor_settings_dialog_t>();
    dialog->set_editor(this);
    return dialog;
}

void editor_u::switch_camera(uint32_t kind)
{
    core_editor_u::switch_camera(kind);
    if (core_ctrl_u* controller = map_ctrl.get())
        controller->set_fog_enabled(kind == ECK_top ? 0 : 1);
}

void editor_u::save_weather_settings()
{
    const char* path = editor_weather_settings_u::path;
    // Null settings end the test before the write and log the same error as a failed one.
    if (!weather_settings || !save_unit_tree(path, weather_settings.get()))
        log_error("[editor] Unable to save weather settings '%s'!", path);
}

}  // namespace zarel
