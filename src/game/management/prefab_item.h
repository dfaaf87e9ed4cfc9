// The game's prefab item: the map's prefab as the game makes it from its maps,
// with every record, geometry and traffic behaviour of the map's prefab. It
// makes the game's own items at the spawn points of its descriptor (a gas
// station for type 3; the other types are not supported and make nothing)
// and moves them with the prefab.
#pragma once

#include <cstdint>
#include <vector>

#include "gamesup/management/item/core_prefab_item.h"
#include "gamesup/world/prefab_desc_file.h"

namespace zarel {

class prefab_item_u : public core_prefab_item_u {
    ZL_UNIT_CLASS_CUSTOM(prefab_item_u, core_prefab_item_u)

    // Spawn point types.
    static constexpr uint32_t spawn_trailer_position = 1;
    static constexpr uint32_t spawn_unload = 2;
    static constexpr uint32_t spawn_gas_station = 3;
    static constexpr uint32_t spawn_service = 4;
    static constexpr uint32_t spawn_truck_dealer = 7;
    static constexpr uint32_t spawn_parking = 10;
    static constexpr uint32_t spawn_company = 13;
    // The item flag of an item a prefab made for a spawn point.
    static constexpr uint32_t spawned_item_flag = 0x80000000u;

    void destroy_attributes() override;
    // A prefab of the game's class with the properties of this one.
    unit_base_t* clone() const override;

    // Nothing with the no-activation flag. Otherwise the items of the last
    // call are forgotten (the map keeps them) and each spawn point gets a
    // node of the controller at its placed position; a gas station is made
    // there through the controller's factory and joins the map's items.
    void create_spawn_items() override;
    // Every spawned item's node follows the spawn point that made it.
    void update_spawn_items() override;

    // The spawn point's placed position (metres) and direction.
    void place_spawn_point(const prefab_file::spawn_point_t& point, vec3_t& position, vec3_t& direction) const;

    // Beside spawned_items: the spawn point each item was made for, so that
    // a descriptor mixing types moves each item after its own point.
    std::vector<uint32_t> spawned_points;

private:
    // The gas station of spawn point `index` on the node; false when the
    // factory or the map has no room for it.
    bool make_gas_station(uint32_t index, node_item_u* node);
};

}  // namespace zarel
