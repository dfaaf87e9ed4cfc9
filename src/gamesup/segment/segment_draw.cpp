// Drawing a segment relative to a view: only the difference of two
// fixed-point origins, over 256, reaches the floats, so a segment far from
// the map's zero point draws exactly like one near it. Also the editor's
// collision lines.
#include "gamesup/segment/segment_draw.h"

#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/item/kdop_item.h"
#include "gamesup/segment/segment.h"
#include "gamesup/segment/segment_pp_model.h"
#include "render/debug_lines.h"
#include "render/draw_context.h"
#include "system/log.h"
#include "zlcore/math/math_kernels.h"

namespace zarel {

namespace {

// Pieces with any of these are drawn through a cache, or not at all.
constexpr uint32_t never_drawn_alone =
    SEGP_never_alone | SEGP_detail_mask | SEGP_far | SEGP_refilled;

// Road items without a boundary wall, and those whose wall is a half step.
constexpr uint32_t road_no_boundary = 0x8000000;
constexpr uint32_t road_half_step = 0x1000000;
constexpr uint32_t prefab_no_boundary = 0x10000;
constexpr uint32_t collision_colour = 0xFF0000FF;
constexpr uint32_t half_step_colour = 0xFF00FFFF;

void place_for_view(segment_t& segment, const r_draw_context_t& view)
{
    parameter_packet_u* packet = segment.packet.get();
    if (packet && unit_class_is_kind_of(packet, &segment_pp_model_u::descriptor))
        static_cast<segment_pp_model_u*>(packet)->place_for_view(segment.origin, view.view_origin);
}

void add_joint_piece(const segment_t& segment, r_draw_context_t& view)
{
    if (segment.joint_piece)
        if (r_proto_t* joint = segment.joint_piece->proto.get())
            view.add(joint, 0.0f);
}

void report_empty(const segment_t& segment)
{
    const kdop_item_u* item = segment.owner.get();
    const core_ctrl_u* controller = item ? item->controller() : nullptr;
    log_error("Empty segment! (item %d)", controller ? int32_t(controller->get_item_index(item)) : -1);
}

}  // namespace

void segment_t::draw(r_draw_context_t* view)
{
    place_for_view(*this, *view);
    add_joint_piece(*this, *view);
    kdop_item_u* item = owner.get();
    if (flags & SEGF_all_cached) {
        if (item)
            item->draw(view);
        return;
    }
    if (pieces.count() == 0) {
        report_empty(*this);
        return;
    }
    // The pieces' spheres are around the origin: moved by the origin's
    // difference to the view's, worked in 64 bits.
    const auto metres_apart = [&](int axis) {
        return float(int64_t(origin[axis]) - int64_t(view->view_origin[axis])) / 256.0f;
    };
    const vec3_t shift{metres_apart(0), metres_apart(1), metres_apart(2)};
    bool any_alone = false;
    for (segment_data_t& piece : pieces) {
        if (piece.indices.count() == 0 || !piece.proto.get() || (piece.flags & never_drawn_alone))
            continue;
        any_alone = true;
        if (view->is_visible(piece.centre + shift, piece.radius))
            view->add(piece.proto.get(), 0.0f);
    }
    if (!any_alone)
        flags |= SEGF_all_cached;
    if (item)
        item->draw(view);
}

void segment_t::draw_cube(r_draw_context_t* view)
{
    if (!joint_piece)
        return;
    place_for_view(*this, *view);
    add_joint_piece(*this, *view);
}

void segment_draw_collision_debug(const segment_t& segment, const kdop_item_u* item, const r_draw_context_t& view)
{
    if (segment.pieces.count() == 0) {
        report_empty(segment);
        return;
    }
    if (!item || segment.collision_pieces.count() == 0)
        return;
    const bool road = segment.kind == SEGMENT_road || segment.kind == SEGMENT_terrain;
    if (segment.kind == SEGMENT_prefab && (item->item_flags & prefab_no_boundary))
        return;
    if (road && (item->item_flags & road_no_boundary))
        return;
    const uint32_t colour = road && (item->item_flags & road_half_step) ? half_step_colour : collision_colour;
    mat4_t to_view;
    math_kernels.mat4_translation(&to_view, {-float(view.view_origin[0]) / 256.0f,
                                             -float(view.view_origin[1]) / 256.0f,
                                             -float(view.view_origin[2]) / 256.0f});
    const segment_col_data_t& boundary = segment.collision_pieces[0];
    const uint32_t triangles = boundary.indices.count() / 3;
    for (uint32_t t = 0; t < triangles; ++t) {
        const vec3_t* corner[3];
        for (uint32_t k = 0; k < 3; ++k)
            corner[k] = &boundary.vertices[boundary.indices[3 * t + k]];
        for (uint32_t k = 0; k < 3; ++k)
            lines_add_segment(&corner[(k + 1) % 3]->x, &corner[k]->x, colour, &to_view);
    }
}

}  // namespace zarel
