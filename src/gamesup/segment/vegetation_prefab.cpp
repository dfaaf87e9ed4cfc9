// The vegetation of prefabs: the schemes of each node planted on its terrain
// strip, the schemes assigned to the model's "veg_" parts planted on every
// triangle of the part's first piece, and the detail vegetation of the node
// strips and of the model's own pieces.
#include <cmath>
#include <cstring>

#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/core_resource_server.h"
#include "gamesup/management/item/core_prefab_item.h"
#include "gamesup/segment/prefab_build_data.h"
#include "gamesup/segment/segment_geometry.h"
#include "gamesup/segment/vegetation_detail.h"
#include "gamesup/segment/vegetation_prefab.h"
#include "gamesup/world/prefab_desc_file.h"
#include "model/model_file_layout.h"
#include "model/model_geom.h"
#include "zlcore/math/quat.h"
#include "zlcore/units/token.h"

namespace zarel {

namespace {

constexpr uint32_t prefab_seed_factor = 333;
constexpr uint32_t prefab_side_seed = 666;
constexpr uint32_t part_seed_factor = 727;
constexpr uint32_t own_pieces_seed = 667;
constexpr uint32_t prefab_most_quads = 63;
constexpr char part_prefix[] = "veg_";

model_template_u* prefab_template(const core_prefab_item_u& prefab)
{
    const core_ctrl_u* controller = prefab.controller();
    core_resource_server_u* server = controller ? controller->resource_server.get() : nullptr;
    if (!server || !prefab.model)
        return nullptr;
    model_template_u* found = server->get_prefab_model_template(prefab.look, prefab.model.get());
    return found && found->get_geom() ? found : nullptr;
}

const uint8_t* prefab_descriptor(const core_prefab_item_u& prefab)
{
    prefab_model_u* definition = prefab.model.get();
    prefab_desc_u* desc = definition ? definition->prefab_desc.get() : nullptr;
    return desc && desc->is_ready() ? desc->get_data() : nullptr;
}

// The node strips as the prefab builder laid them out: item nodes in order,
// each descriptor node with terrain getting the next terrain piece. The
// builder logged whatever it left out.
void take_nodes(vegetation_build_t& build, const segment_t& segment, const core_prefab_item_u& prefab,
                const uint8_t* descriptor)
{
    const uint32_t count = prefab_file::node_count(descriptor);
    build.node_count = count;
    uint32_t piece = segment.first_terrain_piece >= 0 ? uint32_t(segment.first_terrain_piece) : 0;
    for (uint32_t b = 0; b < count; ++b) {
        const uint32_t e = (prefab.origin + b) % count;
        if (e >= core_prefab_item_u::node_slot_count)
            continue;
        vegetation_node_t& node = build.nodes.emplace_back();
        node.descriptor_node = e;
        node.terrain_word = prefab.terrain_flags[e];
        node.schemes[0].assign(prefab.vegetation_a[e].get());
        node.schemes[1].assign(prefab.vegetation_b[e].get());
        const uint32_t points = prefab_file::node(descriptor, e).terrain_points;
        const uint32_t quads = std::min(prefab.terrain_flags[e] & core_prefab_item_u::quad_count_mask, prefab_most_quads);
        uint32_t first_edge = 0;
        if (points == 0 || quads == 0 || !prefab_file::node_first_edge(descriptor, e, first_edge) ||
            uint64_t(quads + 1) * points > 0xFFFF || segment.first_terrain_piece < 0)
            continue;
        // The piece must be the one the builder sized for this node.
        if (piece < segment.pieces.count() && segment.pieces[piece].vertices.count() == (quads + 1) * points) {
            node.piece = int32_t(piece);
            node.rows = points - 1;
            node.columns = quads;
        }
        ++piece;
    }
}

// The "veg_" parts with an assignment naming a live scheme: the part's
// first piece moved into the segment's frame for the job.
void take_parts(vegetation_build_t& build, model_template_u& model, const core_prefab_item_u& prefab,
                const uint8_t* descriptor)
{
    quat_t rotation;
    vec3_t translation{};
    prefab_placement(prefab, descriptor, rotation, translation);
    const model_geom_u* geometry = model.get_geom();
    for (uint32_t p = 0; p < geometry->get_part_count(); ++p) {
        const zmg_part_t* part = geometry->get_part(p);
        if (!part)
            continue;
        char name[token_t::text_capacity];
        token_t token;
        token.value = model_token_bits(part->name);
        token_t::to_string(token, name);
        if (std::strncmp(name, part_prefix, sizeof part_prefix - 1) != 0)
            continue;
        for (const core_prefab_item_u::vegetation_assignment_t& assigned : prefab.vegetation) {
            if (!(assigned.name == token) || (!assigned.first.get() && !assigned.second.get()))
                continue;
            uint32_t count = 0, first = 0;
            if (!geometry->get_part_pieces(p, count, first) || count == 0)
                break;
            vegetation_part_t& taken = build.parts.emplace_back();
            taken.first_piece = first;
            taken.schemes[0].assign(assigned.first.get());
            taken.schemes[1].assign(assigned.second.get());
            const vegetation_mesh_t mesh = vegetation_piece_mesh(&model, first);
            for (uint32_t v = 0; v < mesh.vertex_count; ++v) {
                const vec3_t at{mesh.positions[3 * v], mesh.positions[3 * v + 1], mesh.positions[3 * v + 2]};
                taken.positions.push_back(quat_rotate_vector(rotation, at) + translation);
                const vec3_t n = mesh.normals ? vec3_t{mesh.normals[3 * v], mesh.normals[3 * v + 1],
                                                       mesh.normals[3 * v + 2]}
                                              : vec3_t{0.0f, 1.0f, 0.0f};
                taken.normals.push_back(quat_rotate_vector(rotation, n));
            }
            for (uint32_t i = 0; i + 2 < mesh.index_count; i += 3)
                if (mesh.indices[i] < mesh.vertex_count && mesh.indices[i + 1] < mesh.vertex_count &&
                    mesh.indices[i + 2] < mesh.vertex_count)
                    taken.indices.insert(taken.indices.end(), mesh.indices + i, mesh.indices + i + 3);
            break;
        }
    }
}

}  // namespace

bool vegetation_prepare_prefab(vegetation_build_t& build, segment_t& segment, core_prefab_item_u& prefab)
{
    model_template_u* model = prefab_template(prefab);
    const uint8_t* descriptor = prefab_descriptor(prefab);
    if (!model || !descriptor)
        return false;
    build.piece_base = segment_count_visible_pieces(model);
    take_nodes(build, segment, prefab, descriptor);
    take_parts(build, *model, prefab, descriptor);
    return true;
}

void vegetation_register_prefab(vegetation_build_t& build)
{
    for (const vegetation_node_t& node : build.nodes)
        for (const auto& link : node.schemes)
            if (vegetation_data_u* scheme = link.get())
                add_vegetation_scheme(build, *scheme);
    for (uint32_t list = 0; list < 2; ++list)
        for (const vegetation_part_t& part : build.parts)
            if (vegetation_data_u* scheme = part.schemes[list].get())
                add_vegetation_scheme(build, *scheme);
}

void vegetation_plant_prefab(vegetation_planting_t& planting)
{
    segment_t& segment = planting.segment;
    vegetation_build_t& build = planting.build;
    vegetation_placer_t& placer = planting.placer;
    for (uint32_t n = 0; n < build.nodes.size(); ++n) {
        const vegetation_node_t& node = build.nodes[n];
        for (uint32_t e = 0; e < 2; ++e) {
            mt_random_t::seed(placer.random, (build.item_index + e + n + prefab_side_seed) * prefab_seed_factor);
            const vegetation_data_u* scheme = node.schemes[e].get();
            if (!scheme || !planting.take_scheme(*scheme, scheme->hi_poly_veg_distance))
                continue;
            placer.side_flag = 0;
            if (node.piece >= 0 && node.rows && node.columns)
                vegetation_plant_grid(planting, *scheme, segment.pieces[uint32_t(node.piece)], 0, node.rows,
                                      node.columns, true);
        }
    }
    placer.corner_count = 3;
    const vec3_t origin = segment.origin_metres;
    for (uint32_t list = 0; list < 2; ++list) {
        for (const vegetation_part_t& part : build.parts) {
            mt_random_t::seed(placer.random, (build.item_index + prefab_side_seed) * part_seed_factor);
            const vegetation_data_u* scheme = part.schemes[list].get();
            if (!scheme || !planting.take_scheme(*scheme, vegetation_always_near))
                continue;
            for (size_t t = 0; t + 2 < part.indices.size(); t += 3) {
                for (uint32_t k = 0; k < 3; ++k)
                    placer.corners[k] = origin + part.positions[part.indices[t + k]];
                place_vegetation_in_quad(planting, part.normals[part.indices[t]], part.positions[part.indices[t]],
                                         true);
            }
        }
    }
    placer.corner_count = 4;
}

void detail_vegetation_prepare_prefab(vegetation_build_t& build, const segment_t& segment,
                                      core_prefab_item_u& prefab)
{
    model_template_u* model = prefab_template(prefab);
    const uint8_t* descriptor = prefab_descriptor(prefab);
    const prefab_model_u* definition = prefab.model.get();
    if (!model || !descriptor || !definition)
        return;
    build.piece_base = segment_count_visible_pieces(model);
    if (definition->tweak_detail_vegetation) {
        build.detail_scale = build.detail_model_scale_coef;
        build.detail_wrap = build.detail_wrap_coef;
    }
    const uint64_t distance = definition->detail_veg_max_distance_squared();
    build.detail_max_distance = distance == prefab_model_u::nil_squared ? -1.0f : float(distance);
    take_nodes(build, segment, prefab, descriptor);
    for (vegetation_node_t& node : build.nodes)
        if (node.piece >= 0)
            node.key = segment_ground_key(segment.pieces[uint32_t(node.piece)], false, node.has_key);
    if (prefab.item_flags & PREFAB_no_detail_vegetation)
        return;
    for (uint32_t i = 0; i < build.piece_base && i < segment.pieces.count(); ++i) {
        bool found = false;
        const uint32_t key = segment_ground_key(segment.pieces[i], true, found);
        build.piece_keys.push_back(found ? key : ~0u);
    }
}

void detail_vegetation_plant_prefab(vegetation_placer_t& placer, vegetation_build_t& build, segment_t& segment,
                                    const core_prefab_item_u& prefab)
{
    const float band_max = build.detail_max_distance >= 0.0f ? build.detail_max_distance : build.detail_max_global;
    for (uint32_t n = 0; n < build.nodes.size(); ++n) {
        const vegetation_node_t& node = build.nodes[n];
        mt_random_t::seed(placer.random, (build.item_index + n + prefab_side_seed) * prefab_seed_factor);
        if ((node.terrain_word & core_prefab_item_u::no_detail_vegetation_bit) || node.piece < 0 || !node.rows ||
            !node.columns || !node.has_key)
            continue;
        const vegetation_build_t::detail_kind_t* kind = detail_kind_of_key(build, node.key);
        if (!kind || kind->models.empty())
            continue;
        placer.side_flag = 0;
        detail_plant_grid(placer, build, segment, segment.pieces[uint32_t(node.piece)], 0, node.rows, node.columns,
                          band_max, &kind->models, nullptr);
    }
    if (prefab.item_flags & PREFAB_no_detail_vegetation)
        return;
    placer.wrap_size *= build.detail_wrap;
    mt_random_t::seed(placer.random, (build.item_index + own_pieces_seed) * prefab_seed_factor);
    for (uint32_t i = 0; i < build.piece_keys.size() && i < segment.pieces.count(); ++i) {
        const vegetation_build_t::detail_kind_t* kind = detail_kind_of_key(build, build.piece_keys[i]);
        if (kind && !kind->models.empty())
            place_detail_on_piece(placer, build, segment, segment.pieces[i], build.detail_scale, kind->models);
    }
}

}  // namespace zarel
