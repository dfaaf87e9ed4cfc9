// A map of roads and prefabs for the traffic and route tests: the map
// fixture with the road, look, prefab and traffic classes registered, looks
// made as the tests need them, and roads and prefabs put on nodes.
#pragma once

#include "gamesup/management/item/core_prefab_item.h"
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/management/item/sign_item.h"
#include "gamesup/management/item/stamp_item.h"
#include "gamesup/management/item/traffic_light_timer.h"
#include "gamesup/traffic/core_traffic.h"
#include "gamesup/traffic/test_traffic.h"
#include "gamesup/world/road_defs.h"
#include "map_test_support.h"
#include "zlcore/units/unit_system.h"

namespace zarel::test {

class road_network : public map_fixture {
public:
    void SetUp() override
    {
        map_fixture::SetUp();
        for (const unit_descriptor_t* d :
             {&core_road_item_u::descriptor, &core_prefab_item_u::descriptor, &road_look_u::descriptor,
              &sign_item_u::descriptor, &stamp_item_u::descriptor, &test_traffic_u::descriptor,
              &traffic_light_timer_u::descriptor})
            register_unit_type(bank, d);
    }
    void TearDown() override
    {
        looks.clear();
        map_fixture::TearDown();
    }

    road_look_u* look(float road_offset, int32_t lanes, bool one_way = false)
    {
        owner_ptr_ret_t<road_look_u> made = create_default_unit<road_look_u>();
        road_look_u* made_look = made.get();
        made_look->road_offset = road_offset;
        made_look->ai_lane_count = lanes;
        made_look->one_way = one_way;
        const uint32_t n = looks.count();
        looks.set_count(n + 1);
        looks[n].adopt(made);
        return made_look;
    }
    // A straight road from a to b of the look: both nodes face from a to
    // b, and the length is the distance between them (the curve's own
    // measure differs in the last digits).
    core_road_item_u* road(node_item_u* a, node_item_u* b, road_look_u* with)
    {
        owner_ptr_ret_t<core_road_item_u> made = create_default_unit<core_road_item_u>();
        core_road_item_u* added = controller->append_item(made);
        added->look.assign(with);
        added->attach_nodes(a, b);
        vec3_t along = b->position_metres() - a->position_metres();
        added->length = vec3_t::length(along);
        vec3_t::normalize(along);
        a->direction = b->direction = along;
        return added;
    }
    // A prefab whose first node is the given one (its forward item).
    template <typename prefab_t = core_prefab_item_u>
    prefab_t* prefab(node_item_u* node)
    {
        owner_ptr_ret_t<prefab_t> made = create_default_unit<prefab_t>();
        prefab_t* added = controller->append_item(made);
        added->attach_nodes(node, nullptr);
        return added;
    }

    owner_array_t<road_look_u> looks;
};

}  // namespace zarel::test
