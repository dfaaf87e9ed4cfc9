// The dialog the game shows when a drive runs too slowly: it lowers the
// graphics one step (reflections off and at most 4 samples, then detail
// vegetation off and at most 2), keeps the settings, or, with nothing left
// to lower, says so and stops the warning. During a drive it holds the
// drive paused while shown.
#pragma once

#include <cstdint>

#include "game/screens/base_menu_hdl.h"

namespace zarel {

// The views of "/ui/low_framerate.kul".
constexpr uint32_t low_framerate_lower_button = 201;
constexpr uint32_t low_framerate_close_button = 202;
constexpr uint32_t low_framerate_done_button = 203;
constexpr uint32_t low_framerate_ignore_toggle = 204;
constexpr uint32_t low_framerate_notice = 300;

class low_framerate_hdl_u : public base_menu_hdl_u {
    ZL_UNIT_CLASS(low_framerate_hdl_u, base_menu_hdl_u)

    void shown() override;
    void hidden() override;
    bool on_event(ui::view_u* sender, int32_t code, const void* parameter) override;

    // Reflections and detail vegetation are both off.
    static bool nothing_left_to_lower();

    // The drive's pause counts this dialog holds up.
    bool raised_pause = false;
};

// One step down the quality ladder; a step that must lower the
// multisampling posts the mode change with the new sample count.
void lower_graphics_settings();

}  // namespace zarel
