/*
 * Steps the game through the language folders listed when the window shows, with the variable
 * "g_lang" as the one record of the current choice. step() finds that value in the list, writes
 * its neighbour back and applies it, and show_current() reads the variable again for the caption.
 * Because the list is filled only in shown(), a step before the first show finds it empty and does
 * nothing.
 */
#include "game/screens/lang_sel_hdl.h"

#include <algorithm>

#include "game/game_process.h"
#include "input/input_events.h"
#include "system/console.h"
#include "system/cvar.h"
#include "ui/localizer.h"
#include "ui/ui_event.h"
#include "ui/ui_view.h"
#include "ui/window_manager.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(lang_sel_hdl_u, "lang_sel_hdl")

namespace {

std::string current_language()
{
    const cvar_t* wanted = find_cvar("g_lang");
    const char* value = wanted ? cvar_value_string(wanted) : nullptr;
    return value ? value : "";
}

}  // namespace

void lang_sel_hdl_u::shown()
{
    // A key pressed before the window came must not step it.
    input_clear_key_queue();
    languages = list_language_folders();
    show_current();
}

// A language shows its own name ("ui_language_" + folder) when the tables
// have one, else the folder's name.
void lang_sel_hdl_u::show_current()
{
    ui::window_u* window = window_link.get();
    ui::view_u* name = window ? window->find_view_by_id(lang_sel_name_view, false) : nullptr;
    if (!name)
        return;
    const std::string folder = current_language();
    const std::string key = "ui_language_" + folder;
    const char* own_name = folder.empty() ? nullptr : translate_token(key.c_str());
    // The caption carries the token, not the text just looked up: a folder "de" with an entry
    // gives "@@ui_language_de@@", and without one plain "de".
    const std::string caption = own_name && *own_name ? "@@" + key + "@@" : folder;
    name->set_text(("<align hstyle=center>" + caption + "</align>").c_str());
}

bool lang_sel_hdl_u::on_event(ui::view_u* sender, int32_t code, const void*)
{
    // No key reaches the screens under the window while it is up.
    if (code == ui::UI_MSG_KEY_DOWN)
        return true;
    if (code != ui::UI_MSG_CLICKED || !sender)
        return false;
    switch (sender->id) {
    case lang_sel_previous_button: step(false); break;
    case lang_sel_next_button: step(true); break;
    case lang_sel_close_button:
        if (ui::window_u* window = window_link.get())
            ui::hide_window(window);
        break;
    default: break;
    }
    return false;
}

void lang_sel_hdl_u::step(bool forward)
{
    if (languages.size() < 2)
        return;
    const auto found = std::find(languages.begin(), languages.end(), current_language());
    if (found == languages.end())
        return;
    const size_t count = languages.size();
    const size_t at = size_t(found - languages.begin());
    // Adding count before subtracting keeps the unsigned index from going below zero: with three
    // folders, back from 0 gives (0 + 3 - 1) % 3 = 2, and forward from 2 gives 3 % 3 = 0.
    const std::string& chosen = languages[forward ? (at + 1) % count : (at + count - 1) % count];
    if (cvar_t* wanted = find_cvar("g_lang"))
        cvar_set_value(wanted, chosen.c_str());
    // Read back from the variable, so the language applied is the one "g_lang" holds now.
    const std::string name = current_language();
    if (core_game_proc_t* game = core_game_process()) {
        game->change_language(name.c_str());
    } else {
        (void)set_language(name.c_str());
        post_command(command_queue_game, "g_ui_recache");
    }
    show_current();
}

}  // namespace zarel
