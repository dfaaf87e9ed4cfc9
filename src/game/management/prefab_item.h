// The game's prefab item: the map's prefab as the game makes it from its maps,
// with every record, geometry and traffic behaviour of the map's prefab.
#pragma once

#include "gamesup/management/item/core_prefab_item.h"

namespace zarel {

class prefab_item_u : public core_prefab_item_u {
    ZL_UNIT_CLASS_CUSTOM(prefab_item_u, core_prefab_item_u)

    void destroy_attributes() override;
    // A prefab of the game's class with the properties of this one.
    unit_base_t* clone() const override;
};

}  // namespace zarel
