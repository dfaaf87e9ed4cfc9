// The order in which the back ends draw a sorted pass: items that share
// back-end state are brought together so that it is bound once, but the
// groups keep the order in which their first items were added, and the items
// of a group their own order.
//
// Ordering the groups by the addresses of their setups would batch as well,
// but those addresses change from run to run (and with the order in which
// the worker threads allocated), so coplanar pieces, a road's edge over the
// ground beside it, would be drawn in another order, and show otherwise,
// from one start of the game to the next.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace zarel {

struct render_item_t;

// `key_of` gives an item's shared state as a value with operator<.
template <typename KeyOf>
void group_render_items(render_item_t** items, uint32_t count, KeyOf key_of)
{
    if (count < 2)
        return;
    using key_t = decltype(key_of(items[0]));
    // The map is only looked up, never walked: its order does not reach the
    // result.
    std::map<key_t, uint32_t> first_of_group;
    std::vector<std::pair<uint32_t, render_item_t*>> ranked;
    ranked.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const auto found = first_of_group.emplace(key_of(items[i]), i).first;
        ranked.emplace_back(found->second, items[i]);
    }
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (uint32_t i = 0; i < count; ++i)
        items[i] = ranked[i].second;
}

}  // namespace zarel
