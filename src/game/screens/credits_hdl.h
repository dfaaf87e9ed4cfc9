// The credits of the main menu: a panel that slides in from above and a
// portal whose embedded window, the credits text, rises through it in an
// endless loop until back or ESC.
#pragma once

#include <cstdint>

#include "game/screens/base_menu_hdl.h"

namespace zarel {

class credits_hdl_u : public base_menu_hdl_u {
    ZL_UNIT_CLASS(credits_hdl_u, base_menu_hdl_u)

    static constexpr uint32_t panel_view = 10;
    static constexpr uint32_t portal_view = 100;
    static constexpr uint32_t back_button = 200;
    // UI units per second.
    static constexpr float scroll_speed = 60.0f;
    // The text starts this far below the portal's bottom edge.
    static constexpr float start_gap = 30.0f;
    // Past this offset the text has left the portal and starts over.
    static constexpr float restart_offset = 450.0f;

    void attached() override;
    void open() override;
    // After the base's step, and only while no slide runs: the text rises,
    // starts over once past the top and shows once the slide-in has ended.
    void step(float dt) override;
    bool on_event(ui::view_u* sender, int32_t code, const void* parameter) override;

    // Vertical offsets of the embedded window from the portal's bottom edge,
    // UI units.
    float start_offset = 0.0f;
    float scroll_offset = 0.0f;

private:
    void scroll_text(float offset);
};

}  // namespace zarel
