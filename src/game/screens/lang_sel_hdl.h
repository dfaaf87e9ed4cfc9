// The language window: two arrow buttons step through the installed
// language folders, and each step switches the game's language at once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/ui_handler.h"

namespace zarel {

// The views of "/ui/language.kul".
enum lang_sel_view_t : uint32_t {
    lang_sel_name_view = 100,
    lang_sel_previous_button = 110,
    lang_sel_next_button = 120,
    lang_sel_close_button = 200,
};

class lang_sel_hdl_u : public ui::handler_u {
    ZL_UNIT_CLASS(lang_sel_hdl_u, ui::handler_u)

    // The folders are read anew whenever the window shows.
    void shown() override;
    bool on_event(ui::view_u* sender, int32_t code, const void* parameter) override;
    // The next folder after "g_lang" (or the one before), wrapping; nothing
    // with fewer than two folders or a "g_lang" that is none of them.
    void step(bool forward);
    // View 100 names the language of "g_lang".
    void show_current();

    std::vector<std::string> languages;
};

}  // namespace zarel
