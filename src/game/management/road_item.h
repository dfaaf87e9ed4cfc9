// The game's road item: the map's road as the game makes it from its maps,
// with every record, geometry and traffic behaviour of the map's road.
#pragma once

#include "gamesup/management/item/core_road_item.h"

namespace zarel {

class road_item_u : public core_road_item_u {
    ZL_UNIT_CLASS_CUSTOM(road_item_u, core_road_item_u)

    void destroy_attributes() override;
    // A road of the game's class with the properties of this one.
    unit_base_t* clone() const override;
};

}  // namespace zarel
