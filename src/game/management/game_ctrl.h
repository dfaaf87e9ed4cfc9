// The controller of a drive (and of a preview drive on a named map).
//
// Its frame is the least a drive needs so far: the game process will call
// `pre_update` once a frame and `update` with the frame step once the
// commands that start a drive exist. A drive gives segment preparation half
// the editor's time, since the player's frame rate matters more than how
// soon a far segment appears. The drive's radio lives and dies with it.
#pragma once

#include "game/management/base_ctrl.h"
#include "media/radio.h"

namespace zarel {

class game_ctrl_u : public base_ctrl_u {
    ZL_UNIT_CLASS_CUSTOM(game_ctrl_u, base_ctrl_u)

    static constexpr float drive_prepare_budget_ms = 10.0f;

    game_ctrl_u();
    void destroy_attributes() override;
    unit_base_t* clone() const override;

    // Once a frame, before the update and the drawing: the frame's prepare
    // budget starts unspent.
    void pre_update() override;

    // The map's frame, then the radio's.
    void update(float dt) override;

    owner_ptr_t<radio_u> radio;
};

}  // namespace zarel
