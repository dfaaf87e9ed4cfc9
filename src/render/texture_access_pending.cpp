// Stand-ins until texture objects answer these themselves: no texture can be
// had, so the pipelines bind nothing and sizes are unknown.
#include "render/render_resource_access.h"

namespace zarel {

c_item_t* texture_access_load(const char*) { return nullptr; }

bool texture_access_size(const c_item_t*, uint32_t&, uint32_t&) { return false; }

c_item_t* texture_access_create_depth(uint32_t, uint32_t) { return nullptr; }

}  // namespace zarel
