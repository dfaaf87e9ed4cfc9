// Walking the map controller's spatial trees. A visitor carries a query
// 10-DOP and one operation that the walk calls for every item of every leaf
// whose volume overlaps the query; the items themselves are tested by the
// visitor. Walks allocate nothing.
#pragma once

#include "zlcore/math/kdop_bounds.h"
#include "zlcore/math/vec.h"

namespace zarel {

class core_ctrl_u;
class kdop_item_u;

class kdop_visitor_t {
public:
    kdop_visitor_t(core_ctrl_u& controller, const kdop_bounds_t& query) : controller(controller), query(&query) {}
    virtual ~kdop_visitor_t() = default;
    kdop_visitor_t(const kdop_visitor_t&) = delete;
    kdop_visitor_t& operator=(const kdop_visitor_t&) = delete;

    virtual void visit(kdop_item_u* item) = 0;

    // Near-first walks take, at every inner node, the child whose centre
    // lies farther along the direction from the viewpoint last.
    void set_near_first(const vec3_t& from, const vec3_t& along)
    {
        near_first = true;
        viewpoint = from;
        direction = along;
    }

    core_ctrl_u& controller;
    const kdop_bounds_t* query;
    bool near_first = false;
    vec3_t viewpoint{};
    vec3_t direction{};
};

// Depth first from the root (null: nothing). A node disjoint from the query
// is skipped with its subtree; a leaf's items are visited in their order
// (empty slots of the item array are passed over, an index outside it is a
// broken contract). Without near-first the first child goes first; with it
// the first child goes first only when the second lies strictly farther
// along the direction, so equal distances take the second child first.
void walk(kdop_visitor_t& visitor, const kdop_bounds_t* root);

}  // namespace zarel
