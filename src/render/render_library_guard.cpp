#include "render/render_library_guard.h"

#include "render/effect_file.h"
#include "system/memory_server.h"
#include "system/resource_loader.h"

namespace zarel {

namespace {
render_library_guard_t* guard = nullptr;
}  // namespace

// The render resource classes register their loaders here as they arrive.
render_library_guard_t::render_library_guard_t() : memory_server_(find_process("mm"))
{
    add_dependant_chain(memory_server_);
    if (memory_server_t* server = current_memory_server()) {
        rfx_loader_ = new extension_loader_t(".rfx", &rfx_u::descriptor);
        server->manager().register_loader(rfx_loader_);
    }
    guard = this;
}

render_library_guard_t::~render_library_guard_t()
{
    release_loaders();
    if (!released_)
        release_dependant_chain(memory_server_);
    if (guard == this)
        guard = nullptr;
}

void render_library_guard_t::system()
{
    switch (state) {
    case PROCESS_STOPPING:
        if (memory_server_t* server = current_memory_server())
            server->manager().flush(&rfx_u::descriptor);
        break;
    case PROCESS_DEAD:
        release_loaders();
        if (!released_) {
            release_dependant_chain(memory_server_);
            released_ = true;
        }
        break;
    default:
        break;
    }
}

void render_library_guard_t::release_loaders()
{
    if (!rfx_loader_)
        return;
    if (memory_server_t* server = current_memory_server())
        server->manager().unregister_loader(rfx_loader_);
    delete rfx_loader_;
    rfx_loader_ = nullptr;
}

render_library_guard_t* render_library_guard() { return guard; }

}  // namespace zarel
