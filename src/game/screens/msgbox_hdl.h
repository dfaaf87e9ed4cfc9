// The game's one message box: a title, a text and one of four button sets,
// zooming out of the screen centre over a dimmed screen. The answer is left
// in msgbox_result, which the asking code polls until bit 0 (open) clears.
#pragma once

#include <cstdint>
#include <string>

#include "game/screens/base_menu_hdl.h"

namespace zarel {

class msgbox_hdl_u : public base_menu_hdl_u {
    ZL_UNIT_CLASS(msgbox_hdl_u, base_menu_hdl_u)

    // Button sets.
    static constexpr int32_t kind_ok_cancel = 1;
    static constexpr int32_t kind_close = 2;
    static constexpr int32_t kind_yes_no = 3;
    static constexpr int32_t kind_save_quit = 4;
    // Answer codes: bit 0 while open, then the button's code; a button's
    // code with bit 0 set while the box zooms out.
    static constexpr int32_t result_open = 1;
    static constexpr int32_t result_first = 2;
    static constexpr int32_t result_second = 8;
    static constexpr int32_t result_third = 4;
    // Views.
    static constexpr uint32_t first_button = 10;
    static constexpr uint32_t second_button = 20;
    static constexpr uint32_t third_button = 30;
    static constexpr uint32_t title_view = 100;
    static constexpr uint32_t text_view = 110;
    static constexpr uint32_t panel_view = 120;
    static constexpr uint32_t button_row_view = 130;
    static constexpr uint32_t dim_view = 140;
    // The dimming's strength with the box fully open.
    static constexpr float full_dim = 0.3f;

    // Called while the box is hidden; the application opens it a frame
    // later. A kind outside 1-4 keeps the buttons of the last question.
    void setup(const char* title, const char* text, int32_t kind, int32_t default_code);

    void attached() override;
    void open() override;
    void close() override;
    void shown() override;
    void hidden() override;
    void step(float dt) override;
    bool on_event(ui::view_u* sender, int32_t code, const void* parameter) override;

    // The dimming alpha "%0X" of min(255, trunc(dim x 255)).
    static std::string dim_text(float dim);

    int32_t pointer_index = -1;
    int32_t msgbox_result = 0;
    // 1-based: the button ENTER presses.
    int32_t default_button = -1;
    int32_t saved_pointer = -1;
    int32_t msgbox_kind = 0;
    bool was_animating = false;
    // The pause counters this box raised, lowered again as it hides even
    // when the game mode changed meanwhile.
    bool raised_pause = false;
    // The last dimming value given to view 140.
    std::string dim_value;

private:
    // A button's answer: its code with bit 0 still set, the click sound and
    // the zoom out.
    void answer(int32_t code);
    void set_dim(float dim);
};

}  // namespace zarel
