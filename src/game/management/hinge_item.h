// The game's hinge item: the map's hinge with the render parameter packets
// the game gives its model.
#pragma once

#include "gamesup/management/item/core_hinge_item.h"

namespace zarel {

class hinge_item_u : public core_hinge_item_u {
    ZL_UNIT_CLASS_CUSTOM(hinge_item_u, core_hinge_item_u)

    void destroy_attributes() override;
    unit_base_t* clone() const override;

    // The controller's world packets, the only ones the game has so far.
    void setup_pp() override;
};

}  // namespace zarel
