/*
 * Looks up road lengths between named mission points on the map and remembers the answers. A name
 * leads through its registered link to an item and that item's node 0, and the route search runs
 * between the road nodes nearest to the two ends. The cache asks its source only for a pair it
 * does not hold yet.
 */
#include "game/job_routes.h"

#include <vector>

#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/item/kdop_link.h"
#include "gamesup/management/item/node_item.h"
#include "zlcore/units/unit_naming.h"

namespace zarel {

namespace {

const node_item_u* linked_node(const char* name)
{
    unit_t* found = find_unit_by_name(kdop_link_u::link_name(name ? name : "").c_str());
    const auto* link = dynamic_cast<const kdop_link_u*>(found);
    const kdop_item_u* item = link && link->is_live() ? link->item.get() : nullptr;
    return item && item->get_node_count() > 0 ? item->get_node(0) : nullptr;
}

}  // namespace

float map_job_routes_t::route_length(const char* start, const char* end)
{
    const node_item_u* from = linked_node(start);
    const node_item_u* to = linked_node(end);
    if (!from || !to)
        return 0.0f;
    std::vector<node_item_u*> path;
    const float length = map_.find_route(map_.find_nearest_node(from->position, road_node_radius),
                                         map_.find_nearest_node(to->position, road_node_radius), path);
    return length < 0.0f ? 0.0f : length;
}

float cached_job_routes_t::route_length(const char* start, const char* end)
{
    // The newline keeps the two names apart: "ab" with "c" and "a" with "bc" get different keys. A
    // pair asked in reverse is an entry of its own, and a length of 0 is remembered too.
    std::string key = start ? start : "";
    key += '\n';
    key += end ? end : "";
    const auto found = lengths_.find(key);
    if (found != lengths_.end())
        return found->second;
    const float length = source_.route_length(start, end);
    lengths_.emplace(std::move(key), length);
    return length;
}

}  // namespace zarel
