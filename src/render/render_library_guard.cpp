#include "render/render_library_guard.h"

namespace zarel {

namespace {
render_library_guard_t* guard = nullptr;
}  // namespace

render_library_guard_t::render_library_guard_t() { guard = this; }

render_library_guard_t::~render_library_guard_t()
{
    if (guard == this)
        guard = nullptr;
}

render_library_guard_t* render_library_guard() { return guard; }

}  // namespace zarel
