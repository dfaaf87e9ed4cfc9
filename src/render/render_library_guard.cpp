#include "render/render_library_guard.h"

#include "render/def_unit.h"
#include "render/effect_file.h"
#include "render/font.h"
#include "render/texture_object.h"
#include "system/memory_manager.h"
#include "system/memory_server.h"
#include "system/resource_loader.h"
#include "zlcore/zlutils/def_document.h"

namespace zarel {

namespace {
render_library_guard_t* guard = nullptr;

void register_with_manager(extension_loader_t* loader)
{
    if (memory_manager_t* manager = current_memory_manager())
        manager->register_loader(loader);
}

void unregister_from_manager(std::unique_ptr<extension_loader_t>& loader)
{
    if (!loader)
        return;
    if (loader->registered)
        if (memory_manager_t* manager = current_memory_manager())
            manager->unregister_loader(loader.get());
    loader.reset();
}
}  // namespace

// The render resource classes register their loaders here as they arrive.
render_library_guard_t::render_library_guard_t() : memory_server_(find_process("mm"))
{
    add_dependant_chain(memory_server_);
    guard = this;
    def_reader_create_text_space();
    def_loader_ = std::make_unique<extension_loader_t>(".def", &def_u::descriptor);
    register_with_manager(def_loader_.get());
    tobj_loader_ = std::make_unique<extension_loader_t>(".tobj", &r_texobj_u::descriptor);
    register_with_manager(tobj_loader_.get());
    rfx_loader_ = std::make_unique<extension_loader_t>(".rfx", &rfx_u::descriptor);
    register_with_manager(rfx_loader_.get());
    font_loader_ = std::make_unique<extension_loader_t>(".font", &font_u::descriptor);
    register_with_manager(font_loader_.get());
}

render_library_guard_t::~render_library_guard_t()
{
    unregister_loaders();
    if (!released_)
        release_dependant_chain(memory_server_);
    if (guard == this)
        guard = nullptr;
}

void render_library_guard_t::unregister_loaders()
{
    unregister_from_manager(tobj_loader_);
    if (def_loader_)
        def_reader_free_text_space();
    unregister_from_manager(def_loader_);
    unregister_from_manager(rfx_loader_);
    unregister_from_manager(font_loader_);
}

void render_library_guard_t::system()
{
    switch (state) {
    case PROCESS_STOPPING:
        // Flushing the bound items of the render classes lowers this
        // process's own dependants until it may die.
        if (memory_manager_t* manager = current_memory_manager()) {
            manager->flush(&r_texobj_u::descriptor);
            manager->flush(&def_u::descriptor);
            manager->flush(&rfx_u::descriptor);
            manager->flush(&font_u::descriptor);
        }
        break;
    case PROCESS_DEAD:
        unregister_loaders();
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
