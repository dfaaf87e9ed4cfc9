// The question after a display mode change: keep the new mode, or switch
// back, which happens by itself after 20 seconds, so that a mode the
// monitor cannot show is undone without input.
#pragma once

#include <cstdint>

#include "game/screens/base_menu_hdl.h"

namespace zarel {

class gfx_test_hdl_u : public base_menu_hdl_u {
    ZL_UNIT_CLASS(gfx_test_hdl_u, base_menu_hdl_u)

    static constexpr uint32_t countdown_text = 100;
    static constexpr uint32_t keep_button = 200;
    static constexpr uint32_t revert_button = 210;
    static constexpr float test_seconds = 20.0f;
    // Past the time-out the countdown jumps here, so the time-out runs once
    // although the dialog may be updated again before it hides.
    static constexpr float timed_out = 999999.0f;

    void shown() override;
    void step(float dt) override;
    bool on_event(ui::view_u* sender, int32_t code, const void* parameter) override;

    // Hides the dialog and gives the display page the answer.
    void finish(bool keep);

    link_ptr_t<ui::window_u> display_window;
    float countdown = 0.0f;

private:
    void hover(uint32_t id);
};

}  // namespace zarel
