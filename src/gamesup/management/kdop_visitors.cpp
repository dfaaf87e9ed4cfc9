/*
 * Carries out the per-item work of the tree walks and starts three of those walks for the
 * controller. The walk tests volumes only down to the leaf, so the visitors that prepare, build or
 * copy test the item's own bounds again before acting. Results go to the controller's lists, into
 * a neighbourhood, or stay in the visitor for its caller to read. Copy makers have to be entered
 * before neighbour copies are collected.
 */
#include "gamesup/management/kdop_visitors.h"

#include <cfloat>
#include <cmath>

#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/core_projected_texture.h"
#include "gamesup/management/item/node_item.h"

namespace zarel {

namespace {

constexpr uint32_t copy_maker_slots = 32;
// Indexed by item kind and shared by every controller; slots start null, which marks a kind that
// is not copied.
neighbour_copy_maker_t copy_makers[copy_maker_slots] = {};

bool overlaps_class_box(core_ctrl_u& controller, const kdop_item_u* item, uint32_t view_class)
{
    return kdop_bounds_t::overlap(item->bounds, controller.visibility_boxes[view_class]);
}

float distance_metres(const int32_t* a, const int32_t* b)
{
    double sum = 0.0;
    for (int i = 0; i < 3; ++i) {
        // Widening to 64 bits keeps the difference of two far-apart coordinates from overflowing;
        // 256 units make a metre, so 768 against 256 gives 2.0.
        const double d = double(int64_t(a[i]) - int64_t(b[i])) * (1.0 / 256.0);
        sum += d * d;
    }
    return float(std::sqrt(sum));
}

}  // namespace

segment_prepare_visitor_t::segment_prepare_visitor_t(core_ctrl_u& controller, const vec3_t& camera_position,
                                                     const vec3_t& camera_forward)
    : kdop_visitor_t(controller, controller.visibility_boxes[2])
{
    set_near_first(camera_position, camera_forward);
}

void segment_prepare_visitor_t::visit(kdop_item_u* item)
{
    if (overlaps_class_box(controller, item, item->get_view_class()))
        controller.timed_prepare(item);
}

void prepare_all_visitor_t::visit(kdop_item_u* item)
{
    if (kdop_bounds_t::overlap(item->bounds, *query))
        item->prepare(false);
}

void set_neighbour_copy_maker(uint32_t kind, neighbour_copy_maker_t maker)
{
    // A kind of 32 or more is dropped silently, and a second maker for the same kind replaces the
    // first.
    if (kind < copy_maker_slots)
        copy_makers[kind] = maker;
}

neighbour_copy_maker_t neighbour_copy_maker(uint32_t kind)
{
    return kind < copy_maker_slots ? copy_makers[kind] : nullptr;
}

neighbour_copies_visitor_t::neighbour_copies_visitor_t(core_ctrl_u& controller,
                                                       segment_neighbourhood_t& neighbourhood)
    : kdop_visitor_t(controller, neighbourhood.bounds), neighbourhood(neighbourhood)
{
}

void neighbour_copies_visitor_t::visit(kdop_item_u* item)
{
    if (item == neighbourhood.item || !kdop_bounds_t::overlap(item->bounds, *query))
        return;
    const neighbour_copy_maker_t maker = neighbour_copy_maker(item->get_type());
    if (!maker)
        return;
    owner_ptr_ret_t<kdop_item_u> copy = maker(item);
    if (!copy.get())
        return;
    // The array grows by one slot before the copy is adopted; if growing fails, the copy is left
    // out and the walk goes on.
    const uint32_t n = neighbourhood.neighbours.count();
    if (neighbourhood.neighbours.set_count(n + 1))
        neighbourhood.neighbours[n].adopt(copy);
}

void collision_visitor_t::visit(kdop_item_u* item)
{
    if (kdop_bounds_t::overlap(item->bounds, *query))
        item->build_collision();
}

void road_collision_visitor_t::visit(kdop_item_u* item)
{
    const uint32_t kind = item->get_type();
    if (kind == KIT_road || kind == KIT_prefab)
        collision_visitor_t::visit(item);
}

// The class-2 box prunes the tree, so an item in a leaf outside it is never tested against its own
// class box.
visibility_visitor_t::visibility_visitor_t(core_ctrl_u& controller)
    : kdop_visitor_t(controller, controller.visibility_boxes[2])
{
}

void visibility_visitor_t::visit(kdop_item_u* item)
{
    if (item->get_type() == KIT_city) {
        if (!overlaps_class_box(controller, item, 2))
            return;
    } else {
        if (!overlaps_class_box(controller, item, item->get_view_class()))
            return;
        // The culled bit is written only for items inside their class box; those outside it, and
        // cities, keep the value it had.
        if (controller.cut_planes_hide(item)) {
            item->runtime_flags |= IRF_culled;
            return;
        }
        item->runtime_flags &= ~IRF_culled;
    }
    controller.timed_prepare(item);
    controller.add_visible(item);
}

void cube_view_visitor_t::visit(kdop_item_u* item)
{
    if (!kdop_bounds_t::overlap(item->bounds, *query))
        return;
    item->prepare(false);
    controller.add_visible(item);
}

cut_plane_visitor_t::cut_plane_visitor_t(core_ctrl_u& controller)
    : kdop_visitor_t(controller, controller.visibility_boxes[2])
{
}

void cut_plane_visitor_t::visit(kdop_item_u* item)
{
    if (!kdop_bounds_t::overlap(item->bounds, *query))
        return;
    item->prepare(false);
    // Appends without emptying the list, so planes from an earlier walk stay until removed
    // elsewhere.
    controller.cut_planes.push_back(link_ptr_t<kdop_item_u>(item));
}

// The point is kept by address and must outlive the walk.
nearest_node_visitor_t::nearest_node_visitor_t(core_ctrl_u& controller, const kdop_bounds_t& query,
                                               const int32_t point[3])
    : kdop_visitor_t(controller, query), point(point), best_distance(FLT_MAX)
{
}

void nearest_node_visitor_t::visit(kdop_item_u* item)
{
    const uint32_t kind = item->get_type();
    const bool road = kind == KIT_road && !(item->item_flags & 0x10000);
    if (!road && kind != KIT_prefab)
        return;
    if (item->get_node_count() == 0)
        return;
    // Node 0 decides for the whole item: without a backward item there, none of its nodes is
    // considered.
    const node_item_u* first = item->get_node(0);
    if (!first || !first->backward_item.get())
        return;
    for (uint32_t i = 0; i < item->get_node_count(); ++i) {
        node_item_u* node = item->get_node(i);
        if (!node)
            continue;
        const float distance = distance_metres(node->position, point);
        // Strictly smaller, so of two nodes equally far away the one visited first stays.
        if (distance < best_distance) {
            best_distance = distance;
            best = node;
        }
    }
}

void core_ctrl_u::collect_projected_items(core_projected_texture_u& texture, const kdop_bounds_t& box,
                                          const kdop_bounds_t* root)
{
    projected_texture_visitor_t<core_projected_texture_u> visitor(*this, box, texture);
    walk(visitor, root);
}

void core_ctrl_u::collect_neighbour_copies(segment_neighbourhood_t& neighbourhood)
{
    neighbour_copies_visitor_t visitor(*this, neighbourhood);
    walk(visitor, tree(0).root());
}

// The radius only chooses which leaves are walked. Every node of a qualifying item in them
// competes, so the answer can lie farther away than the radius; it is null when no item qualifies.
node_item_u* core_ctrl_u::find_nearest_node(const int32_t point[3], float radius)
{
    kdop_bounds_t query;
    kdop_bounds_t::add_point(query, {float(point[0]) * (1.0f / 256.0f), float(point[1]) * (1.0f / 256.0f),
                                     float(point[2]) * (1.0f / 256.0f)});
    kdop_bounds_t::widen(query, radius);
    nearest_node_visitor_t visitor(*this, query, point);
    walk(visitor, tree(0).root());
    return visitor.best;
}

}  // namespace zarel
