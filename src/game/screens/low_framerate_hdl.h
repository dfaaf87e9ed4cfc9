// The dialog that tells the player the game runs too slowly.
//
// Stand-in: its open shows the window; each of the three buttons closes it
// (the detail settings are lowered by the option screens, which come with
// the game's screens), and the toggle sets "g_ignore_low_fps" so the
// warning does not come again.
#pragma once

#include <cstdint>

#include "ui/ui_handler.h"

namespace zarel {

// The views of "/ui/low_framerate.kul".
constexpr uint32_t low_framerate_lower_button = 201;
constexpr uint32_t low_framerate_close_button = 202;
constexpr uint32_t low_framerate_done_button = 203;
constexpr uint32_t low_framerate_ignore_toggle = 204;

class low_framerate_hdl_u : public ui::handler_u {
    ZL_UNIT_CLASS(low_framerate_hdl_u, ui::handler_u)

    virtual void open();
    bool on_event(ui::view_u* sender, int32_t code, const void* parameter) override;
};

}  // namespace zarel
