#include "game/screens/lang_sel_hdl.h"

#include "game/game_process.h"
#include "system/cvar.h"
#include "system/log.h"
#include "ui/button_common.h"
#include "ui/localizer.h"
#include "ui/ui_event.h"
#include "ui/ui_view.h"
#include "ui/window_manager.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(lang_sel_hdl_u, "lang_sel_hdl")

// A language shows its own name ("ui_language_" + folder) when the tables
// have one, else the folder's name.
void lang_sel_hdl_u::shown()
{
    offered = list_language_folders();
    if (offered.size() > lang_sel_button_count) {
        log_warning("[language] %u languages, the window offers the first %u.", uint32_t(offered.size()),
                    lang_sel_button_count);
        offered.resize(lang_sel_button_count);
    }
    ui::window_u* window = window_link.get();
    if (!window)
        return;
    for (uint32_t i = 0; i < lang_sel_button_count; ++i) {
        ui::view_u* view = window->find_view_by_id(lang_sel_first_button + i, false);
        if (!view)
            continue;
        view->set_visible(i < offered.size());
        auto* button = dynamic_cast<ui::button_common_u*>(view);
        if (!button || i >= offered.size())
            continue;
        const std::string key = "ui_language_" + offered[i];
        const char* own_name = translate_token(key.c_str());
        const std::string caption = own_name && *own_name ? "@@" + key + "@@" : offered[i];
        button->set_value(caption.c_str(), "");
    }
}

bool lang_sel_hdl_u::on_event(ui::view_u* sender, int32_t code, const void*)
{
    if (code != ui::UI_MSG_CLICKED || !sender || sender->id < lang_sel_first_button)
        return false;
    const uint32_t index = sender->id - lang_sel_first_button;
    if (index >= offered.size())
        return false;
    select(offered[index]);
    return true;
}

void lang_sel_hdl_u::select(const std::string& name)
{
    if (cvar_t* wanted = find_cvar("g_lang"))
        cvar_set_value(wanted, name.c_str());
    if (core_game_proc_t* game = core_game_process())
        game->change_language(name.c_str());
    else
        (void)set_language(name.c_str());
    if (ui::window_u* window = window_link.get())
        ui::hide_window(window);
}

}  // namespace zarel
