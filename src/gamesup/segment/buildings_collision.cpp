// The collision of buildings items: the row laid out and bent as the visual
// step does, with the collision parts, as one triangle mesh.
#include <vector>

#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/item/buildings_item.h"
#include "gamesup/segment/buildings_layout.h"
#include "gamesup/segment/segment.h"
#include "gamesup/segment/segment_builders.h"
#include "gamesup/segment/segment_collision.h"
#include "gamesup/world/building_defs.h"
#include "model/model_template.h"
#include "render/material.h"

namespace zarel {

namespace {

constexpr uint32_t limiter_group = 9;
constexpr uint32_t trigger_group = 10;
// The scene has this many materials; a trigger's substance past them
// takes material 0.
constexpr uint32_t scene_materials = 32;

uint32_t substance_of(const resource_tie_t<material_u>& material)
{
    // Collision may be asked for before anything drew the row: the
    // material's record is loaded now, or it would read as substance 0.
    if (material && material->get_item())
        material->get_item()->ensure_resident();
    const material_t* record = material ? material->material() : nullptr;
    return record ? record->substance : 0;
}

}  // namespace

// Returns true once the collision step is settled and false when no row can be built; the false
// paths leave SEGF_collision unset. An item of another type counts as settled without a shape.
bool segment_build_buildings_collision(segment_t& segment, kdop_item_u* item)
{
    auto* buildings = dynamic_cast<buildings_item_u*>(item);
    if (!buildings) {
        segment.flags |= SEGF_collision;
        return true;
    }
    // Written as a negated comparison so that a NaN length is refused too.
    if (!(buildings->length >= buildings_shortest) || !buildings->nodes[0] || !buildings->nodes[1])
        return false;
    // The context is local, so the one the visual step keeps in the segment's build_data is not
    // touched.
    seg_bld_ctx_t context;
    seg_bld_layout(context, *buildings);
    if (context.pieces.empty())
        return false;
    seg_bld_choose_collision_parts(context);
    const std::vector<seg_bld_section_t> sections = seg_bld_sections(context);

    std::vector<vec3_t> vertices;
    std::vector<uint32_t> indices;
    resource_tie_t<material_u> first_material;
    // Sections number one more than the pieces, so building j can use sections j and j + 1 without
    // a range check.
    for (uint32_t j = 0; j < context.pieces.size(); ++j) {
        const seg_bld_t& building = context.pieces[j];
        model_template_u* made = building.geometry ? building.geometry->model.get() : nullptr;
        if (!made)
            continue;
        const bend_weights_t& weights = building.geometry->weights;
        const bool follow = seg_bld_follows(building);
        for (const mdl_piece_t& part_piece : building.pieces) {
            const uint32_t source = part_piece.model_piece;
            // Taken before the geometry checks below: a piece without positions or triangles can
            // still supply the material that decides the collision group.
            if (!first_material)
                first_material = made->get_piece_material(source);
            const float* positions = made->piece_positions[source];
            const uint16_t* triangles = made->piece_indices[source];
            const uint32_t vertex_count = made->piece_vertex_counts[source];
            // Rounded down to whole triangles, since the loop below reads three indices at a time:
            // 20 indices become 18.
            const uint32_t index_count = made->piece_index_counts[source] / 3 * 3;
            if (!positions || !triangles)
                continue;
            // A piece without bend weights gets weight 0 throughout, which puts its vertices on
            // the building's start section.
            const float* vertex_weights =
                source < weights.piece_weights.size() ? weights.piece_weights[source] : nullptr;
            // Read before the vertices are added, because the model's indices count from its own
            // piece. With 100 vertices already in the mesh, triangle 0, 1, 2 becomes 100, 102,
            // 101; the last two are swapped to reverse the winding.
            const uint32_t base = uint32_t(vertices.size());
            for (uint32_t v = 0; v < vertex_count; ++v)
                vertices.push_back(seg_bld_bend(sections[j], sections[j + 1], positions + 3 * v,
                                                vertex_weights ? vertex_weights[v] : 0.0f, follow) +
                                   segment.origin_metres);
            for (uint32_t t = 0; t < index_count; t += 3)
                indices.insert(indices.end(), {base + triangles[t], base + triangles[t + 2], base + triangles[t + 1]});
        }
    }

    // The limiter is tested before the trigger, so a scheme marked as both becomes a limiter. The
    // substance of the first collision material decides the group only when the scheme is neither.
    const building_scheme_u* scheme = buildings->scheme.get();
    const core_ctrl_u* controller = buildings->controller();
    uint32_t group = segment_default_group;
    uint32_t material = segment_surface_material;
    if (scheme && scheme->player_limiter) {
        group = limiter_group;
    } else if (scheme && scheme->player_trigger) {
        group = trigger_group;
        // The trigger tells what it is by the substance of the segment's
        // first piece: the first material slot of the visual layout.
        seg_bld_ctx_t visual;
        // A second layout is needed because the collision parts take no material slots. Reporting
        // is off, so bad part choices are not logged from here.
        seg_bld_layout(visual, *buildings);
        seg_bld_choose_parts(visual, *buildings, false);
        const uint32_t substance = visual.slots.empty() ? 0 : substance_of(visual.slots[0]);
        material = substance < scene_materials ? substance : 0;
    } else if (controller && first_material) {
        group = controller->get_substance_collision_group(substance_of(first_material));
    }
    // A row whose models have no collision geometry adds no shape, yet it is still flagged as done
    // below.
    if (!vertices.empty())
        segment_add_trimesh_shape(segment, buildings, vertices.data(), uint32_t(vertices.size()), indices.data(),
                                  uint32_t(indices.size()), group, material);
    segment.flags |= SEGF_collision;
    return true;
}

}  // namespace zarel
