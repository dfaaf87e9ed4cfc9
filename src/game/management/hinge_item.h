// The game's hinge item: the map's hinge with the render parameter packets
// the game gives its model.
#pragma once

#include "game/management/pp_array.h"
#include "gamesup/management/item/core_hinge_item.h"

namespace zarel {

class hinge_item_u : public core_hinge_item_u {
    ZL_UNIT_CLASS_CUSTOM(hinge_item_u, core_hinge_item_u)

    void destroy_attributes() override;
    unit_base_t* clone() const override;

    // A packet list of the scene's packets with a model packet and a scene
    // light of the hinge's own, held here and by the model, in place of the
    // list it held before. Nothing without a model.
    void setup_pp() override;

    shared_pp_array_t packets;
};

}  // namespace zarel
