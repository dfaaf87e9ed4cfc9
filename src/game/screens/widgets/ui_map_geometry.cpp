#include "game/screens/widgets/ui_map.h"

#include "gamesup/management/item/core_prefab_item.h"
#include "gamesup/management/item/core_road_item.h"

namespace zarel {

const token_t ui_map_u::link_a_prefab_name{};
const token_t ui_map_u::link_b_prefab_name{};
const token_t ui_map_u::bent_1_prefab_name{};
const token_t ui_map_u::bent_2_prefab_name{};
const token_t ui_map_u::branch_prefab_name{};
const token_t ui_map_u::crossing_prefab_name{};

ui_map_segment_t& ui_map_u::current_segment()
{
    if (segments.empty() || segments[segments.count() - 1].vertex_count >= ui_map_segment_t::vertex_limit)
        segments.set_count(segments.count() + 1);
    return segments[segments.count() - 1];
}

void ui_map_u::emit_quad(ui_map_segment_t&, uint32_t, uint32_t) {}

void ui_map_u::add_road(core_road_item_u*) {}

void ui_map_u::add_prefab(core_prefab_item_u*) {}

void ui_map_u::add_prefab_links(core_prefab_item_u*, const uint32_t (*)[2], uint32_t) {}

void ui_map_u::add_t_junction(core_prefab_item_u*) {}

void ui_map_u::add_branch_junction(core_prefab_item_u*) {}

void ui_map_u::add_crossing(core_prefab_item_u*) {}

void ui_map_u::add_bent_junction(core_prefab_item_u*, uint32_t) {}

void ui_map_u::release_segments() { segments.clear(); }

}  // namespace zarel
