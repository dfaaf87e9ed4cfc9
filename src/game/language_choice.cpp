#include "game/language_choice.h"

#include "game/game_process.h"
#include "system/console.h"
#include "ui/localizer.h"
#include "ui/ui_view.h"
#include "ui/window_manager.h"

namespace zarel {

// The name the localiser settles on is not kept: "g_lang" stays what the
// player chose, and a missing folder falls back again at the next start.
void core_game_proc_t::change_language(const char* name)
{
    (void)set_language(name ? name : "");
    post_command(command_queue_game, "g_ui_recache");
}

void core_game_proc_t::choose_language()
{
    ui::window_u* window = language_window.get();
    if (!window || !window->is_live())
        language_window.move_assign(
            load_ui_script(language_window_name, language_window_class, language_show_flags, language_script_path));
    if (ui::window_u* shown = language_window.get())
        ui::show_window(shown);
}

}  // namespace zarel
