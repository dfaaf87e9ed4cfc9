#include "gamesup/segment/decal_batch.h"

namespace zarel {

namespace {

buffer_range_t batch_vertices(const buffer_ref_t& reference)
{
    const auto& batch = *static_cast<const decal_batch_t*>(reference.owner);
    return {batch.vertices.data(), batch.vertices.count()};
}

buffer_range_t batch_indices(const buffer_ref_t& reference)
{
    const auto& batch = *static_cast<const decal_batch_t*>(reference.owner);
    return {batch.indices.data(), batch.indices.count()};
}

}  // namespace

// The 36-byte layout of segment vertices: ".position" 0x3300, ".normal"
// 0x330C, ".color" 0x4C18, ".tex_coord_0" 0x321C.
const stream_descriptor_t decal_batch_vertex_stream = {&pnct_vertex_layout, batch_vertices};
const stream_descriptor_t decal_batch_index_stream = {&index16_layout, batch_indices};

decal_batch_t::decal_batch_t(c_item_t* material) : proto_(smart_proto_t::adopt(proto_alloc()))
{
    proto_->set_material(material);
    // Both streams live in memory: they name the shared null buffer, which
    // the reference counts while it is held.
    proto_->vertex_refs.emplace_back(&decal_batch_vertex_stream, nullptr, this, nullptr, -1);
    proto_->index_refs.emplace_back(&decal_batch_index_stream, nullptr, this, nullptr, -1);
}

void decal_batch_t::resize_to_requested()
{
    vertices.set_count(requested_vertices);
    indices.set_count(requested_indices);
}

}  // namespace zarel
