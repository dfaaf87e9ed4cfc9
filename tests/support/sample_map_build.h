// What the game loads before it builds a map, and the build of a loaded map's
// segments through the controller's pool, shared by the tests that build
// the sample map whole.
#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/core_resource_server.h"
#include "gamesup/management/item/kdop_segment_item.h"
#include "gamesup/segment/segment.h"
#include "gamesup/vehicle/game_material.h"
#include "render/substances.h"
#include "zlcore/units/unit_base.h"

namespace zarel::test {

// The hookups, the substances with the game's collision groups and the game
// materials, as the game loads them at start. False when a file is missing.
inline bool load_world_tables(owner_array_t<unit_base_t>& hookups, std::unique_ptr<game_materials_t>& materials)
{
    if (!load_unit_directory(hookups, &unit_t::descriptor, "/unit/hookup"))
        return false;
    set_substance_file("/material/material.db");
    load_substances();
    materials = std::make_unique<game_materials_t>();
    return materials->load("/def/material.kul");
}

// Every segment item of the controller's map prepared through its pool, in
// rounds of one step each as a drive builds them, so that neighbours weld
// their terrain seams and water takes its levels. The items when all are
// ready (their segments' visual step and second pass done), else none.
inline std::vector<kdop_segment_item_u*> prepare_every_segment(core_ctrl_u& controller)
{
    std::vector<kdop_segment_item_u*> items;
    for (uint32_t i = 0; i < controller.items.count(); ++i)
        if (kdop_item_u* item = controller.items.at(i); unit_class_is_kind_of(item, &kdop_segment_item_u::descriptor))
            items.push_back(static_cast<kdop_segment_item_u*>(item));
    const auto ready = [](const kdop_segment_item_u* item) {
        return item->get_segment() && (item->get_segment()->flags & SEGF_ready);
    };
    for (int round = 0; round < 64 && !std::all_of(items.begin(), items.end(), ready); ++round)
        for (kdop_segment_item_u* item : items) {
            if (segment_t* segment = item->get_segment())
                segment->wait_for_job();
            item->prepare(false);
        }
    if (!std::all_of(items.begin(), items.end(), ready))
        items.clear();
    return items;
}

}  // namespace zarel::test
