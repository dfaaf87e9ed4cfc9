/*
 * Owns the mesh that a precipitation effect fills and hands to the view. The constructor sizes the
 * buffers and creates the model packet; a derived class then writes through mesh_vertices,
 * positions the box with place and calls submit with the number to draw. The two free functions
 * bound a particle count and a viewer's move.
 */
#include "game/precipitation_effect.h"

#include <algorithm>
#include <ctime>

#include "game/management/pp_array.h"
#include "render/draw_context.h"
#include "render/game_effect_packets.h"
#include "render/material.h"
#include "render/render_proto.h"
#include "system/log.h"
#include "ufs/fs.h"
#include "zlcore/math/placement.h"

namespace zarel {

precipitation_effect_t::precipitation_effect_t(const char* material_name, uint32_t vertex_count)
    : mesh_(std::make_unique<sysmem_mesh_t>()), packets_(make_pp_array())
{
    mt_random_t::seed(random_, uint32_t(std::time(nullptr)));
    // Allocated once: a frame only moves what is there.
    mesh_->vertices.resize(vertex_count);
    // The indices simply count up, so the first n of them draw the first n vertices. They are 16
    // bits wide, which limits vertex_count to 65536.
    mesh_->indices.resize(vertex_count);
    for (uint32_t i = 0; i < vertex_count; ++i)
        mesh_->indices[i] = uint16_t(i);
    mesh_->proto->packets = packets_.get();
    mesh_->proto->element_count_override = 0;
    model_packet_ = packets_->create_model_packet();
    // A missing material's stand-in would draw the particles in the
    // missing-material checker: without it the effect draws nothing.
    if (fs_file_exists(material_name))
        material_ = load_material(material_name);
    if (c_item_t* item = material_ ? material_->get_item() : nullptr)
        mesh_->proto->set_material(item);
    else
        log_error("[weather] Unable to load the precipitation material '%s'.", material_name);
}

// Defined here because deleting through the unique_ptr needs the complete sysmem_mesh_t.
precipitation_effect_t::~precipitation_effect_t() = default;

const pct_vertex_t* precipitation_effect_t::vertices() const { return mesh_->vertices.data(); }
pct_vertex_t* precipitation_effect_t::mesh_vertices() { return mesh_->vertices.data(); }

uint32_t precipitation_effect_t::drawn_element_count() const
{
    return uint32_t(std::max(mesh_->proto->element_count_override, 0));
}

void precipitation_effect_t::place(const placement_t& placement)
{
    packet_offset_ = placement.position;
    if (model_packet_)
        model_packet_->set_placement(placement);
}

void precipitation_effect_t::submit(r_draw_context_t& view, uint32_t vertex_count)
{
    // A count above the capacity is cut to the whole mesh.
    mesh_->proto->element_count_override = int32_t(std::min<size_t>(vertex_count, mesh_->indices.size()));
    // Without a material the mesh would draw in the missing-material checker.
    if (vertex_count > 0 && material_)
        view.add(mesh_->proto.get(), 0.0f);
}

uint32_t precipitation_count(float intensity, uint32_t capacity)
{
    // The negated test also catches NaN, which would fail a plain "<= 0" and reach the cast.
    if (!(intensity > 0.0f))
        return 0;
    if (intensity >= 1.0f)
        return capacity;
    return std::min(capacity, uint32_t(intensity * float(capacity)));
}

vec3_t clamp_viewer_move(const vec3_t& move, const vec3_t& limit)
{
    // Infinity becomes 0, not the limit: with a limit of 2, a move of 5 gives 2. Limits must not
    // be negative, as std::clamp needs its low bound first.
    const auto one = [](float v, float l) { return std::isfinite(v) ? std::clamp(v, -l, l) : 0.0f; };
    return {one(move.x, limit.x), one(move.y, limit.y), one(move.z, limit.z)};
}

}  // namespace zarel
