// One batch of road map quads with the render prototype that draws it. The
// map view fills a list of these at each collection and draws them unchanged
// until the next one; a batch is full at 1212 quads so that its 16-bit
// indices never wrap.
#pragma once

#include <cstdint>

#include "render/render_proto.h"

namespace zarel {

class parameter_packet_u;

// The map's vertex: position in metres, colour as the 32-bit ARGB value
// (bytes B, G, R, A in memory), texture coordinates. The system-memory mesh
// vertex has exactly this form, so its layout serves the prototype.
using ui_map_vertex_t = sysmem_vertex_t;

struct ui_map_segment_t {
    static constexpr uint32_t vertex_capacity = 4852;
    static constexpr uint32_t index_capacity = 7278;
    // A segment takes quads while fewer vertices than this are in use.
    static constexpr uint32_t vertex_limit = 4848;
    static constexpr uint32_t max_quads = vertex_limit / 4;

    // Without a prototype: the form the record array constructs before it
    // moves a record in. User-provided, so that the array's value
    // initialisation does not clear 130 kB of storage that only the counts
    // make readable.
    ui_map_segment_t() {}
    // A record takes over the other's prototype, counts and the vertices and
    // indices in use, and points the prototype's two sources at itself: the
    // record array moves records whenever it grows, and a prototype left
    // pointing at the old storage would draw freed memory. A prototype
    // without exactly one vertex and one index source is a broken contract.
    ui_map_segment_t(ui_map_segment_t&& other) noexcept;
    ui_map_segment_t& operator=(ui_map_segment_t&& other) noexcept;
    ui_map_segment_t(const ui_map_segment_t&) = delete;
    ui_map_segment_t& operator=(const ui_map_segment_t&) = delete;
    ~ui_map_segment_t() = default;

    // A new prototype with the material, the packet set and the segment's
    // two sources; any held one is released first.
    void create_proto(c_item_t* material, const array_t<link_ptr_t<parameter_packet_u>>* packets);
    bool has_room() const { return vertex_count < vertex_limit; }
    uint32_t quad_count() const { return vertex_count / 4; }

    ui_map_vertex_t vertices[vertex_capacity];
    uint16_t indices[index_capacity];
    uint32_t index_count = 0;
    uint32_t vertex_count = 0;
    smart_proto_t proto;

private:
    void take(ui_map_segment_t& other);
};

}  // namespace zarel
