// The buildings builder: the row's building models bent along the item's
// curve, the pieces of one material merged into one segment piece (job 10),
// then the hookups at their bent locators.
#include <cmath>
#include <memory>

#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/item/buildings_item.h"
#include "gamesup/management/item/kdop_item.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/segment/buildings_layout.h"
#include "gamesup/segment/segment.h"
#include "gamesup/segment/segment_build_job.h"
#include "gamesup/segment/segment_builders.h"
#include "gamesup/segment/segment_draw_setup.h"
#include "gamesup/segment/segment_pp_model.h"
#include "gamesup/world/building_defs.h"
#include "model/model_template.h"
#include "render/effect.h"
#include "render/effect_manager.h"
#include "system/log.h"

namespace zarel {

namespace {

// The step leaves BUILDINGS_start only when the mesh job has been submitted or the item has no
// row. A failed start keeps it, so a later call begins again.
enum buildings_step_t : uint32_t { BUILDINGS_start = 0, BUILDINGS_wait_for_mesh = 1, BUILDINGS_done = 2 };

// Applies the upper 3 by 3 part of the matrix without its translation, as a normal is a direction
// and not a point.
vec3_t rotate(const mat4_t& m, const float* v)
{
    return {m.at(0, 0) * v[0] + m.at(0, 1) * v[1] + m.at(0, 2) * v[2],
            m.at(1, 0) * v[0] + m.at(1, 1) * v[1] + m.at(1, 2) * v[2],
            m.at(2, 0) * v[0] + m.at(2, 1) * v[1] + m.at(2, 2) * v[2]};
}

// Both nodes are dereferenced unchecked; the caller has tested them. The centre is the middle of
// the straight line between the nodes, not of the curve, while the origin is node 0, from which
// the bent vertices are measured.
void place_origin(segment_t& segment, const buildings_item_u& item)
{
    const node_item_u& start = *item.nodes[0].get();
    const node_item_u& end = *item.nodes[1].get();
    segment.centre = (start.position_metres() + end.position_metres()) * 0.5f;
    segment.set_origin(start.position);
    if (auto* packet = dynamic_cast<segment_pp_model_u*>(segment.packet.get()))
        packet->place_absolute(segment.origin);
}

// One segment piece a material slot, reserved for its totals; a slot too
// big for 16-bit indices gets no storage and no render set-up.
bool set_up_slots(segment_t& segment, const seg_bld_ctx_t& context, const core_ctrl_u* controller)
{
    // Segment pieces and slots share their numbering. A slot that is skipped below therefore keeps
    // its empty piece, so the later ones do not shift.
    if (!segment.pieces.set_count(uint32_t(context.slots.size())))
        return false;
    for (uint32_t s = 0; s < context.slots.size(); ++s) {
        // A slot of 65535 vertices still passes and one of 65536 does not. The mesh job repeats
        // this test to leave the same slots out.
        if (context.slot_vertices[s] >= buildings_slot_vertex_limit) {
            log_warning("Building segment maximal data size exceede!");
            continue;
        }
        segment_data_t& piece = segment.pieces[s];
        // Reserved for the slot's full totals, because the mesh job adds to the piece one model
        // piece at a time.
        if (!piece.vertices.reserve(context.slot_vertices[s]) || !piece.indices.reserve(context.slot_indices[s]))
            return false;
        const material_u* material = context.slots[s].get();
        const material_t* record = material ? material->material() : nullptr;
        const uint32_t flags = record ? effect_flags(record->effect.get()) : 0;
        // A private segment gets no render set-up here, but its surface flags are still set below.
        if (!(segment.flags & SEGF_private))
            segment_setup_piece_render(segment, int32_t(s), material ? material->get_item() : nullptr,
                                       controller && controller->effect_test_pass(flags) ? SEGMENT_PACKETS_second
                                                                                         : SEGMENT_PACKETS_default);
        // An effect that passes both tests is marked as having no surface; the secondary
        // projection is considered only after that.
        if (controller && controller->effect_test_no_surface(flags))
            piece.flags |= SEGP_no_surface;
        else if (controller && controller->effect_test_secondary_projection(flags))
            piece.flags |= SEGP_secondary_projection;
    }
    return true;
}

// Lays out the row, chooses its parts, places the segment and hands the vertex work to a job.
// False means that nothing was submitted and the build step has not moved.
bool buildings_visual_start(segment_t& segment, buildings_item_u& item)
{
    if (!(item.length >= buildings_shortest) || !item.nodes[0] || !item.nodes[1])
        return false;
    segment.build_data.reset();
    auto context = std::make_unique<seg_bld_ctx_t>();
    seg_bld_layout(*context, item);
    seg_bld_choose_parts(*context, item);
    place_origin(segment, item);
    if (!set_up_slots(segment, *context, item.controller()))
        return false;
    // The context must belong to the segment before the job is submitted, since the mesh is built
    // from it. It is also read after the job, to place the hookups.
    segment.build_data = std::move(context);
    segment.submit_visual_job(std::make_unique<segment_build_job_t>(segment, segment_build_job_t::buildings_mesh));
    segment.build_step = BUILDINGS_wait_for_mesh;
    return true;
}

// The item's hookups again, at the locators of each building's hookup part
// bent as its vertices are, in the world.
void seg_bld_place_hookups(segment_t& segment, const seg_bld_ctx_t& context, buildings_item_u& item)
{
    // Emptied first, so building the segment again replaces the hookups instead of doubling them.
    item.hookups.clear();
    const std::vector<seg_bld_section_t> sections = seg_bld_sections(context);
    for (uint32_t j = 0; j < context.pieces.size(); ++j) {
        const seg_bld_t& piece = context.pieces[j];
        model_template_u* made = piece.geometry ? piece.geometry->model.get() : nullptr;
        model_geom_u* geom = made ? made->get_geom() : nullptr;
        uint32_t count = 0, first = 0;
        // Only the last part added to a building supplies locators. A building that got no part
        // has -1 here and is passed over.
        if (!geom || piece.hookup_part < 0 || !geom->get_part_locators(uint32_t(piece.hookup_part), count, first))
            continue;
        const quat_t turn = seg_bld_piece_rotation(sections[j + 1]);
        const std::vector<float>& weights = piece.geometry->weights.locator_weights;
        // Bounded by the geometry's locator count as well, in case the part's range runs past it.
        for (uint32_t l = first; l < first + count && l < geom->get_locator_count(); ++l) {
            float transform[8] = {};
            if (!geom->get_locator_transform(l, transform))
                continue;
            // A locator beyond the weight list sits on the start section, as an unweighted vertex
            // does.
            const float weight = l < weights.size() ? weights[l] : 0.0f;
            placement_t at;
            // The bend works relative to node 0; adding the origin gives the world position that
            // the hookup needs.
            at.position =
                seg_bld_bend(sections[j], sections[j + 1], transform, weight, seg_bld_follows(piece)) +
                segment.origin_metres;
            // The first three floats of the transform are the position and the last four the
            // orientation. The latter is combined with the same turn that the building's normals
            // get.
            at.orientation = quat_product(turn, quat_t{transform[4], transform[5], transform[6], transform[7]});
            item.add_hookup(made, l, at);
        }
    }
}

}  // namespace

// Called repeatedly, one step at a time. True does not mean finished, as it is also the answer
// while the job is pending; SEGF_visual_done marks the end.
bool segment_build_buildings(segment_t& segment, kdop_item_u* item)
{
    auto* buildings = dynamic_cast<buildings_item_u*>(item);
    switch (segment.build_step) {
    case BUILDINGS_start:
        segment.kind = SEGMENT_buildings;
        segment.owner.assign(item);
        // An item of the buildings kind that is no buildings item has no
        // row to build.
        if (!buildings) {
            segment.flags |= SEGF_visual_done;
            segment.build_step = BUILDINGS_done;
            return true;
        }
        return buildings_visual_start(segment, *buildings);
    case BUILDINGS_wait_for_mesh:
        if (segment.job_pending())
            return true;
        // The hookups wait until the job is over and are placed here, outside it, because they
        // change the item. Materials are switched last, when the segment's pieces have been
        // filled.
        if (auto* context = dynamic_cast<seg_bld_ctx_t*>(segment.build_data.get()); context && buildings) {
            seg_bld_place_hookups(segment, *context, *buildings);
            if (core_ctrl_u* controller = buildings->controller())
                controller->switch_segment_materials(&segment);
        }
        // Released only now, after its last use; the hookups above still needed the layout.
        segment.build_data.reset();
        segment.flags |= SEGF_visual_done;
        segment.build_step = BUILDINGS_done;
        return true;
    default:
        return true;
    }
}

// Works from the context alone and ignores the item. A missing or foreign context, or an empty
// row, leaves the segment's pieces without vertices.
void segment_job_buildings_mesh(segment_t& segment, kdop_item_u*, segment_build_data_t* build_data)
{
    auto* context = dynamic_cast<seg_bld_ctx_t*>(build_data);
    if (!context || context->pieces.empty())
        return;
    const std::vector<seg_bld_section_t> sections = seg_bld_sections(*context);
    // The bounds start inside out, so the first vertex of a slot sets both its low and its high
    // corner.
    std::vector<vec3_t> low(segment.pieces.count(), vec3_t{1e30f, 1e30f, 1e30f});
    std::vector<vec3_t> high(segment.pieces.count(), vec3_t{-1e30f, -1e30f, -1e30f});
    for (uint32_t j = 0; j < context->pieces.size(); ++j) {
        const seg_bld_t& building = context->pieces[j];
        model_template_u* made = building.geometry ? building.geometry->model.get() : nullptr;
        if (!made)
            continue;
        const bend_weights_t& weights = building.geometry->weights;
        // One turn serves the whole building: its vertices are bent one by one, but its normals
        // all rotate by the same amount.
        const mat4_t turn = quat_to_matrix(seg_bld_piece_rotation(sections[j + 1]));
        const bool follow = seg_bld_follows(building);
        for (const mdl_piece_t& part_piece : building.pieces) {
            if (part_piece.slot >= segment.pieces.count() ||
                context->slot_vertices[part_piece.slot] >= buildings_slot_vertex_limit)
                continue;
            segment_data_t& piece = segment.pieces[part_piece.slot];
            const uint32_t source = part_piece.model_piece;
            const uint32_t vertices = made->piece_vertex_counts[source];
            const uint32_t indices = made->piece_index_counts[source];
            // Buildings that share a material append to the same segment piece, so the counts are
            // read before it grows. If a first building brought 24 vertices, index 5 of the next
            // one becomes 29.
            const uint32_t base = piece.vertices.count();
            const uint32_t first_index = piece.indices.count();
            if (!piece.vertices.set_count(base + vertices) || !piece.indices.set_count(first_index + indices))
                continue;
            const float* positions = made->piece_positions[source];
            const float* normals = made->piece_normals[source];
            const float* uv = made->piece_texcoords[source];
            const uint32_t* colours = made->piece_colors[source];
            const float* vertex_weights = source < weights.piece_weights.size() ? weights.piece_weights[source] : nullptr;
            for (uint32_t v = 0; v < vertices; ++v) {
                segment_vertex_t& out = piece.vertices[base + v];
                const float w = vertex_weights ? vertex_weights[v] : 0.0f;
                const float zero[3] = {0.0f, 0.0f, 0.0f};
                // Left relative to node 0, which is the segment's origin; the collision mesh adds
                // the origin instead. A piece without positions has its vertices bent from the
                // point 0, 0, 0.
                out.position = seg_bld_bend(sections[j], sections[j + 1], positions ? positions + 3 * v : zero, w,
                                            follow);
                out.normal = normals ? rotate(turn, normals + 3 * v) : vec3_t{};
                // Missing colours become opaque white, and missing texture coordinates become
                // zero.
                out.colour = colours ? colours[v] : 0xFFFFFFFFu;
                out.u = uv ? uv[2 * v] : 0.0f;
                out.v = uv ? uv[2 * v + 1] : 0.0f;
                vec3_t& lo = low[part_piece.slot];
                vec3_t& hi = high[part_piece.slot];
                lo = {std::fmin(lo.x, out.position.x), std::fmin(lo.y, out.position.y),
                      std::fmin(lo.z, out.position.z)};
                hi = {std::fmax(hi.x, out.position.x), std::fmax(hi.y, out.position.y),
                      std::fmax(hi.z, out.position.z)};
            }
            const uint16_t* source_indices = made->piece_indices[source];
            // The sum fits 16 bits because slots with 65536 or more vertices were skipped above.
            // The source order of the triangle corners is kept here, unlike in the collision mesh.
            for (uint32_t i = 0; i < indices; ++i)
                piece.indices[first_index + i] = uint16_t((source_indices ? source_indices[i] : 0) + base);
        }
    }
    for (uint32_t s = 0; s < segment.pieces.count(); ++s) {
        segment_data_t& piece = segment.pieces[s];
        // A piece that received no indices is skipped, as its bounds may still hold the inside-out
        // starting values.
        if (piece.indices.count() == 0)
            continue;
        piece.centre = (low[s] + high[s]) * 0.5f;
        const vec3_t half = (high[s] - low[s]) * 0.5f;
        // Half the box's diagonal, so the sphere encloses the whole box. Corners 0, 0, 0 and 4, 2,
        // 4 give the centre 2, 1, 2 and a radius of 3.
        piece.radius = std::sqrt(half.x * half.x + half.y * half.y + half.z * half.z);
    }
}

}  // namespace zarel
