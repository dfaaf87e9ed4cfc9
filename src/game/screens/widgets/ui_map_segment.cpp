/*
 * Binds one batch of quads to the prototype that draws it. The prototype's two sources name the
 * segment as owner, and the range functions turn that owner into the arrays and counts in use. A
 * move therefore has to carry the contents over and then change the owner in both sources.
 */
#include "game/screens/widgets/ui_map_segment.h"

#include <cstring>

#include "system/log.h"

namespace zarel {

namespace {

buffer_range_t segment_vertex_range(const buffer_ref_t& reference)
{
    // The count is read at each call, so quads added after create_proto are included.
    const auto* segment = static_cast<const ui_map_segment_t*>(reference.owner);
    return {segment->vertices, segment->vertex_count};
}

buffer_range_t segment_index_range(const buffer_ref_t& reference)
{
    const auto* segment = static_cast<const ui_map_segment_t*>(reference.owner);
    return {segment->indices, segment->index_count};
}

// Shared by all segments; prototypes keep the address, and only the owner tells one batch from
// another.
const stream_descriptor_t geo_segment_vertex_stream = {&sysmem_vertex_layout, segment_vertex_range};
const stream_descriptor_t geo_segment_index_stream = {&index16_layout, segment_index_range};

}  // namespace

ui_map_segment_t::ui_map_segment_t(ui_map_segment_t&& other) noexcept { take(other); }

ui_map_segment_t& ui_map_segment_t::operator=(ui_map_segment_t&& other) noexcept
{
    // On self-assignment the reset would drop the prototype before take could move it.
    if (&other != this) {
        proto.reset();
        take(other);
    }
    return *this;
}

void ui_map_segment_t::take(ui_map_segment_t& other)
{
    proto = std::move(other.proto);
    // Counts past the storage would be a fault of ours; clamped so that the
    // copy below stays inside both records.
    vertex_count = other.vertex_count <= vertex_capacity ? other.vertex_count : vertex_capacity;
    index_count = other.index_count <= index_capacity ? other.index_count : index_capacity;
    // Only the used part is copied: 10 quads move 40 vertices and 60 indices.
    std::memcpy(vertices, other.vertices, vertex_count * sizeof(ui_map_vertex_t));
    std::memcpy(indices, other.indices, index_count * sizeof(uint16_t));
    // The emptied source has room again and starts at vertex 0.
    other.vertex_count = 0;
    other.index_count = 0;
    if (r_proto_t* held = proto.get()) {
        if (held->vertex_refs.size() != 1 || held->index_refs.size() != 1)
            ZL_FATAL("Index outside array boundaries.");
        held->vertex_refs[0].owner = this;
        held->index_refs[0].owner = this;
    }
}

void ui_map_segment_t::create_proto(c_item_t* material, const array_t<link_ptr_t<parameter_packet_u>>* packets)
{
    proto = smart_proto_t::adopt(proto_alloc());
    proto->primitive_type = r_triangle_list;
    proto->vertex_refs.emplace_back(&geo_segment_vertex_stream, nullptr, this, nullptr, -1);
    proto->index_refs.emplace_back(&geo_segment_index_stream, nullptr, this, nullptr, -1);
    proto->packets = packets;
    if (material)
        proto->set_material(material);
}

}  // namespace zarel
