// The vertex of world-space sprites drawn from system memory: position,
// packed colour (bytes red, green, blue, alpha), one texture coordinate.
// It is the system-memory mesh's vertex, so such sprites draw through a
// sysmem_mesh_t whose buffers read the arrays in place.
#pragma once

#include "render/render_proto.h"

namespace zarel {

using pct_vertex_t = sysmem_vertex_t;

}  // namespace zarel
