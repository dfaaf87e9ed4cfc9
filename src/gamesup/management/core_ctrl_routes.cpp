// The route search over the map's nodes: best first (A*) from the start, two
// nodes being neighbours when one road or prefab holds both. It works in the
// route fields every node carries and allocates only its two lists, which
// it searches from end to end: the open list for the smallest estimate (the
// first of equal ones) and for membership, the closed list by serial.
#include <algorithm>
#include <cmath>
#include <vector>

#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/management/item/node_item.h"

namespace zarel {

namespace {

// The cost of what cannot be driven, and the cap of every sum. A sum that
// is not a number (a controller's weight gone wrong) is capped too, so that
// no answer is NaN.
constexpr float no_way = 3.37e38f;

float capped(float value) { return value < no_way ? value : no_way; }

bool item_holds(const kdop_item_u* item, const node_item_u* node)
{
    for (uint32_t i = 0; i < item->get_node_count(); ++i)
        if (item->get_node(i) == node)
            return true;
    return false;
}

float metres_between(const vec3_t& a, const vec3_t& b) { return vec3_t::length(a - b); }

// A step is priced by the item that makes the two nodes neighbours: where
// two items join the same pair (a road leaving a crossing and coming back
// to it) each step has its own price, not that of whichever item the node
// lists first.
float step_length(const kdop_item_u* item, const node_item_u* from, const node_item_u* to)
{
    if (item->get_type() == KIT_road) {
        const auto* road = dynamic_cast<const core_road_item_u*>(item);
        if (!road)
            return 0.0f;
        return road->one_way() && from != road->start_node() ? no_way : road->length;
    }
    if (item->get_type() == KIT_prefab) {
        vec3_t sum{0.0f, 0.0f, 0.0f};
        uint32_t count = 0;
        for (uint32_t i = 0; i < item->get_node_count(); ++i)
            if (const node_item_u* node = item->get_node(i)) {
                sum += node->position_metres();
                ++count;
            }
        if (count == 0)
            return 0.0f;
        const vec3_t centre = sum * (1.0f / float(count));
        return metres_between(centre, from->position_metres()) + metres_between(centre, to->position_metres());
    }
    return 0.0f;
}

}  // namespace

float straight_distance(const node_item_u* a, const node_item_u* b)
{
    double sum = 0.0;
    for (int axis = 0; axis < 3; ++axis) {
        const double d = double(int64_t(a->position[axis]) - int64_t(b->position[axis])) * (1.0 / 256.0);
        sum += d * d;
    }
    return float(std::sqrt(sum));
}

float edge_length(const node_item_u* from, const node_item_u* to)
{
    if (from == to)
        return 0.0f;
    bool joined = false;
    float least = no_way;
    for (const link_ptr_t<kdop_item_u>* link : {&from->backward_item, &from->forward_item})
        if (const kdop_item_u* item = link->get(); item && item_holds(item, to)) {
            least = joined ? std::min(least, step_length(item, from, to)) : step_length(item, from, to);
            joined = true;
        }
    return joined ? least : 0.0f;
}

float core_ctrl_u::find_route(node_item_u* start, node_item_u* goal, std::vector<node_item_u*>& path)
{
    if (!start || !goal || !start->is_live() || !goal->is_live())
        return -1.0f;
    path.clear();
    start->route_distance = 0.0f;
    start->route_cost = 0.0f;
    start->route_estimate = straight_distance(goal, start);
    start->route_parent.reset();
    std::vector<node_item_u*> open{start};
    std::vector<uint32_t> closed;

    while (!open.empty()) {
        size_t best = 0;
        for (size_t i = 1; i < open.size(); ++i)
            if (open[i]->route_estimate < open[best]->route_estimate)
                best = i;
        node_item_u* current = open[best];
        if (current == goal) {
            // Every parent was closed before its child was reached: the chain
            // ends at the start, within the map's nodes.
            for (node_item_u* node = goal; node && path.size() <= nodes.count(); node = node->route_parent.get())
                path.push_back(node);
            return goal->route_distance;
        }
        closed.push_back(current->serial);
        open.erase(open.begin() + std::ptrdiff_t(best));

        for (const link_ptr_t<kdop_item_u>* link : {&current->backward_item, &current->forward_item}) {
            const kdop_item_u* item = link->get();
            if (!item)
                continue;
            for (uint32_t i = 0; i < item->get_node_count(); ++i) {
                node_item_u* next = item->get_node(i);
                if (!next || next == current || !next->is_live() ||
                    std::find(closed.begin(), closed.end(), next->serial) != closed.end())
                    continue;
                // Reached through both items, the neighbour keeps the cheaper
                // step: the second is taken only when it costs less.
                const float e = step_length(item, current, next);
                const float d = capped(current->route_distance + e);
                const float c = capped(route_edge_weight(current, next, e) + current->route_cost);
                if (std::find(open.begin(), open.end(), next) == open.end())
                    open.push_back(next);
                else if (!(c < next->route_cost))
                    continue;
                next->route_parent.assign(current);
                next->route_cost = c;
                next->route_estimate = capped(c + straight_distance(goal, next));
                next->route_distance = d;
            }
        }
    }
    return -1.0f;
}

}  // namespace zarel
