#include "render/render_library_guard.h"

#include "system/memory_server.h"

namespace zarel {

namespace {
render_library_guard_t* guard = nullptr;
}  // namespace

// The render resource classes register their loaders here as they arrive;
// none of them exists yet.
render_library_guard_t::render_library_guard_t() : memory_server_(find_process("mm"))
{
    add_dependant_chain(memory_server_);
    guard = this;
}

render_library_guard_t::~render_library_guard_t()
{
    if (!released_)
        release_dependant_chain(memory_server_);
    if (guard == this)
        guard = nullptr;
}

void render_library_guard_t::system()
{
    switch (state) {
    case PROCESS_DEAD:
        if (!released_) {
            release_dependant_chain(memory_server_);
            released_ = true;
        }
        break;
    default:
        break;
    }
}

render_library_guard_t* render_library_guard() { return guard; }

}  // namespace zarel
