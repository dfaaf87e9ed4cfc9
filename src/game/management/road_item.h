// The game's road item: the map's road as the game makes it from its maps,
// with every record, geometry and traffic behaviour of the map's road.
#pragma once

#include "gamesup/management/item/core_road_item.h"
#include "render/render_proto.h"

namespace zarel {

class road_item_u : public core_road_item_u {
    ZL_UNIT_CLASS_CUSTOM(road_item_u, core_road_item_u)

    void destroy_attributes() override;
    // A road of the game's class with the properties of this one.
    unit_base_t* clone() const override;

    // What a raindrop decal draws over this road in place of the road's
    // segment pieces, the first of the two that is set; with neither, the
    // decal covers the pieces as on any other item. The road owns their
    // buffers, which a decal copies its references from, so whoever sets
    // one keeps its geometry alive as long as the road (none of the sample
    // roads has one: their pieces take the splashes).
    smart_proto_t raindrop_protos[2];
    // The first record that is set, or null.
    r_proto_t* raindrop_proto() const;
};

}  // namespace zarel
