#include "gamesup/management/kdop_tree.h"

#include <utility>

#include "gamesup/management/box_tree_builder.h"
#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/item/kdop_item.h"

namespace zarel {

namespace {

// Trees are as deep as the map's layout makes them: a walk keeps a stack of
// this many waiting nodes on the machine stack and goes one call deeper only
// when it is full, so no walk allocates and none recurses per level.
constexpr uint32_t walk_stack_size = 64;

void visit_leaf(kdop_visitor_t& visitor, const kdop_bounds_t& leaf)
{
    const uint32_t count = box_tree_leaf_count(leaf);
    for (uint32_t i = 0; i < count; ++i)
        if (kdop_item_u* item = visitor.controller.items.at(box_tree_leaf_id(leaf, i)))
            visitor.visit(item);
}

void walk_from(kdop_visitor_t& visitor, const kdop_bounds_t* node)
{
    const kdop_bounds_t* waiting[walk_stack_size];
    uint32_t top = 0;
    for (;;) {
        if (kdop_bounds_t::overlap(*visitor.query, *node)) {
            if (box_tree_is_leaf(*node)) {
                visit_leaf(visitor, *node);
            } else {
                const kdop_bounds_t* first = box_tree_first_child(*node);
                const kdop_bounds_t* second = box_tree_second_child(*node);
                if (visitor.near_first) {
                    const float d0 = vec3_t::dot(visitor.direction, kdop_bounds_t::centre(*first) - visitor.viewpoint);
                    const float d1 = vec3_t::dot(visitor.direction, kdop_bounds_t::centre(*second) - visitor.viewpoint);
                    if (!(d1 > d0))
                        std::swap(first, second);
                }
                if (top == walk_stack_size) {
                    walk_from(visitor, first);
                    node = second;
                } else {
                    waiting[top++] = second;
                    node = first;
                }
                continue;
            }
        }
        if (top == 0)
            return;
        node = waiting[--top];
    }
}

}  // namespace

void walk(kdop_visitor_t& visitor, const kdop_bounds_t* root)
{
    if (root)
        walk_from(visitor, root);
}

}  // namespace zarel
