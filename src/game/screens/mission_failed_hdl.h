// The screen after a failed job: a title, a picture and a description
// chosen by the reason the HUD recorded. Either button ends the drive as
// the screen hides: restarted, or booked as failed and left for the main
// menu.
#pragma once

#include <cstdint>

#include "game/screens/base_menu_hdl.h"

namespace zarel {

class mission_failed_hdl_u : public base_menu_hdl_u {
    ZL_UNIT_CLASS(mission_failed_hdl_u, base_menu_hdl_u)

    static constexpr uint32_t panel_view = 50;
    static constexpr uint32_t title_view = 100;
    static constexpr uint32_t picture_view = 200;
    static constexpr uint32_t description_view = 300;
    static constexpr uint32_t restart_button = 1000;
    static constexpr uint32_t menu_button = 1001;
    static constexpr int32_t menu_sound_group = 20;
    static constexpr int32_t reason_count = 9;

    struct reason_texts_t {
        const char* title;
        const char* picture;
        const char* description;
    };
    // The row of a fail reason 0 to 8; null for any other code.
    static const reason_texts_t* reason_texts(int32_t reason);

    void attached() override;
    // Shows the texts of the reason the drive's HUD recorded.
    void shown() override;
    void hidden() override;
    bool on_event(ui::view_u* sender, int32_t code, const void* parameter) override;

    // The title, picture and description of the reason; a code outside
    // 0 to 8 is logged and leaves the views as they are.
    void set_fail_reason_texts(int32_t reason);

    bool restart = true;
};

}  // namespace zarel
