// The ten visitors of the map's trees. Each is started by one operation of
// the map controller or of its view passes; they live on the stack of the
// operation that walks with them.
#pragma once

#include <cstdint>

#include "gamesup/management/kdop_tree.h"
#include "gamesup/management/item/kdop_item.h"
#include "gamesup/segment/segment.h"
#include "gamesup/segment/segment_neighbourhood.h"

namespace zarel {

// Segment items met near-first from the camera: those inside the visibility
// box of their own view class get a timed prepare, so the nearest ones are
// prepared while time is left. The query is the class-2 visibility box.
class segment_prepare_visitor_t : public kdop_visitor_t {
public:
    segment_prepare_visitor_t(core_ctrl_u& controller, const vec3_t& camera_position, const vec3_t& camera_forward);
    void visit(kdop_item_u* item) override;
};

// Items whose segment is complete and that overlap the texture's volume are
// handed to the projected texture (its project_onto_segment).
template <typename texture_t>
class projected_texture_visitor_t : public kdop_visitor_t {
public:
    projected_texture_visitor_t(core_ctrl_u& controller, const kdop_bounds_t& query, texture_t& texture)
        : kdop_visitor_t(controller, query), texture(texture)
    {
    }
    void visit(kdop_item_u* item) override
    {
        segment_t* segment = item->get_segment();
        if (segment && (segment->flags & SEGF_ready) && kdop_bounds_t::overlap(item->bounds, *query))
            texture.project_onto_segment(segment);
    }

    texture_t& texture;
};

// Every item overlapping the query prepares, not over budget.
class prepare_all_visitor_t : public kdop_visitor_t {
public:
    using kdop_visitor_t::kdop_visitor_t;
    void visit(kdop_item_u* item) override;
};

// Makes a temporary copy of an item of a kind a segment build looks at
// (answering null when that item is not one to copy).
using neighbour_copy_maker_t = owner_ptr_ret_t<kdop_item_u> (*)(kdop_item_u* source);
// The road, prefab and model classes enter their copy makers here; kinds
// without one are not copied.
void set_neighbour_copy_maker(uint32_t kind, neighbour_copy_maker_t maker);
neighbour_copy_maker_t neighbour_copy_maker(uint32_t kind);

// Copies of the items overlapping a segment neighbourhood's bounds, but for
// its own item, go into the neighbourhood in the walk's order.
class neighbour_copies_visitor_t : public kdop_visitor_t {
public:
    neighbour_copies_visitor_t(core_ctrl_u& controller, segment_neighbourhood_t& neighbourhood);
    void visit(kdop_item_u* item) override;

    segment_neighbourhood_t& neighbourhood;
};

// Items overlapping the query build their collision at once.
class collision_visitor_t : public kdop_visitor_t {
public:
    using kdop_visitor_t::kdop_visitor_t;
    void visit(kdop_item_u* item) override;
};

// The same for roads and prefabs alone.
class road_collision_visitor_t : public collision_visitor_t {
public:
    using collision_visitor_t::collision_visitor_t;
    void visit(kdop_item_u* item) override;
};

// The items of trees 1 and 3 that a view sees: inside the visibility box of
// their view class (cities: the class-2 box) and, but for cities, not
// hidden by a cut plane. They get a timed prepare and join the visible list;
// the culled bit keeps the cut-plane verdict.
class visibility_visitor_t : public kdop_visitor_t {
public:
    explicit visibility_visitor_t(core_ctrl_u& controller);
    void visit(kdop_item_u* item) override;
};

// The reflection cube's pass: overlapping items prepare and join the visible
// list.
class cube_view_visitor_t : public kdop_visitor_t {
public:
    using kdop_visitor_t::kdop_visitor_t;
    void visit(kdop_item_u* item) override;
};

// Cut planes inside the class-2 visibility box prepare and are listed for
// the view pass.
class cut_plane_visitor_t : public kdop_visitor_t {
public:
    explicit cut_plane_visitor_t(core_ctrl_u& controller);
    void visit(kdop_item_u* item) override;
};

// The closest node of the roads (not terrain only) and prefabs around a
// point, among items whose first node continues an item backward.
class nearest_node_visitor_t : public kdop_visitor_t {
public:
    nearest_node_visitor_t(core_ctrl_u& controller, const kdop_bounds_t& query, const int32_t point[3]);
    void visit(kdop_item_u* item) override;

    const int32_t* point;
    node_item_u* best = nullptr;
    float best_distance;
};

}  // namespace zarel
