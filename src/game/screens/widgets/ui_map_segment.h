// One batch of the road map's flat quads: vertex and index storage that the
// batch's own render prototype reads in place when it draws.
#pragma once

#include <cstdint>

#include "render/render_proto.h"

namespace zarel {

// Position in metres, colour as a 32-bit ARGB value, texture coordinates.
using ui_map_vertex_t = sysmem_vertex_t;

struct ui_map_segment_t {
    static constexpr uint32_t vertex_capacity = 4852;
    static constexpr uint32_t index_capacity = 7278;
    // A segment takes quads while it holds fewer vertices than this.
    static constexpr uint32_t vertex_limit = 4848;
    static constexpr uint32_t max_quads = 1212;

    ui_map_vertex_t vertices[vertex_capacity];
    uint16_t indices[index_capacity];
    uint32_t index_count = 0;
    uint32_t vertex_count = 0;
    smart_proto_t proto;
};

}  // namespace zarel
