// The notice of the "pause" command: it blinks (0.75 s shown, 0.5 s
// hidden) while the game is paused, and only its own sound group plays
// meanwhile.
#pragma once

#include <cstdint>

#include "game/screens/base_menu_hdl.h"

namespace zarel {

class pause_hdl_u : public base_menu_hdl_u {
    ZL_UNIT_CLASS(pause_hdl_u, base_menu_hdl_u)

    static constexpr uint32_t notice_view = 10;
    static constexpr float shown_seconds = 0.75f;
    static constexpr float hidden_seconds = 0.5f;
    // Sounds of the other groups are held while the notice is up.
    static constexpr int32_t pause_sound_group = 30;

    void shown() override;
    void hidden() override;
    // The key delay times the blink.
    void step(float dt) override;
};

}  // namespace zarel
