// The language window's handler: one button for each language folder, and
// the one pressed becomes the game's language.
//
// Stand-in: the window offers as many folders as it has buttons (four);
// the language screen with its list comes with the game's screens.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/ui_handler.h"

namespace zarel {

// The views of "/ui/language.kul": the buttons in order.
constexpr uint32_t lang_sel_first_button = 10;
constexpr uint32_t lang_sel_button_count = 4;

class lang_sel_hdl_u : public ui::handler_u {
    ZL_UNIT_CLASS(lang_sel_hdl_u, ui::handler_u)

    // The folders are read anew whenever the window shows.
    void shown() override;
    bool on_event(ui::view_u* sender, int32_t code, const void* parameter) override;
    // "g_lang" takes the name, the game changes to it and the window hides.
    void select(const std::string& name);

    // The folders the buttons offer, in button order.
    std::vector<std::string> offered;
};

}  // namespace zarel
