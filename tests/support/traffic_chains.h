// Whether a traffic's vehicle chains are sound: every chain runs from a head
// without a vehicle in front to a tail without one behind, each link is
// answered by its partner, lane 0 of a road holds nobody, and the chains of
// a road group or prefab entry hold its vehicle count. The first fault is
// described; an empty answer means none.
#pragma once

#include <string>

#include "gamesup/traffic/core_traffic.h"

namespace zarel::test {

inline std::string traffic_chain_fault(core_traffic_u& traffic)
{
    const uint32_t none = core_traffic_u::none;
    auto walk = [&](const core_traffic_u::chain_t& chain, uint32_t& count) -> std::string {
        uint32_t previous = none;
        for (uint32_t at = chain.head; at != none; at = traffic.get_vehicle(at).behind) {
            if (traffic.get_vehicle(at).ahead != previous)
                return "vehicle " + std::to_string(at) + " does not point at the one in front";
            if (++count > traffic.slot_count)
                return "a chain runs in a circle";
            previous = at;
        }
        return chain.tail == previous ? std::string() : "a chain's tail is not its last vehicle";
    };
    for (const core_traffic_u::road_group_t& group : traffic.road_groups) {
        uint32_t count = 0;
        for (const core_traffic_u::chain_t& chain : group.lanes)
            if (std::string fault = walk(chain, count); !fault.empty())
                return fault;
        if (group.lanes[core_traffic_u::max_lane].head != none)
            return "lane 0 of road " + std::to_string(group.road_id) + " holds a vehicle";
        if (count != group.vehicle_count)
            return "road " + std::to_string(group.road_id) + " counts " + std::to_string(group.vehicle_count) +
                   " vehicles, its chains hold " + std::to_string(count);
    }
    for (const core_traffic_u::prefab_entry_t& entry : traffic.prefab_entries) {
        uint32_t count = 0;
        for (const core_traffic_u::chain_t& chain : entry.curves)
            if (std::string fault = walk(chain, count); !fault.empty())
                return fault;
        if (count != entry.vehicle_count)
            return "a prefab counts " + std::to_string(entry.vehicle_count) + " vehicles, its chains hold " +
                   std::to_string(count);
    }
    return std::string();
}

}  // namespace zarel::test
