/*
 * Makes the render resource classes loadable for as long as the guard process lives. Construction
 * ties the guard to the "mm" process, registers a loader per file extension, then starts the
 * effects and publishes the resource access object. Shutdown follows the process states: effects
 * stop at the quit request, bound items are flushed while stopping, and the loaders and the tie to
 * "mm" go once the process is dead. The destructor repeats the releases but not the flush, and
 * flags and null pointers turn what is already done into a no-op.
 */
#include "render/render_library_guard.h"

#include "render/def_unit.h"
#include "render/effect_file.h"
#include "render/font.h"
#include "render/image_units.h"
#include "render/texture_object.h"
#include "render/effect_manager.h"
#include "render/material.h"
#include "render/render_resource_access.h"
#include "render/render_state_file.h"
#include "system/memory_manager.h"
#include "system/memory_server.h"
#include "system/resource_loader.h"
#include "zlcore/zlutils/def_document.h"

namespace zarel {

namespace {
render_library_guard_t* guard = nullptr;

// With no current manager the loader stays unregistered, and unregister_from_manager later just
// deletes it.
void register_with_manager(extension_loader_t* loader)
{
    if (memory_manager_t* manager = current_memory_manager())
        manager->register_loader(loader);
}

void unregister_from_manager(std::unique_ptr<extension_loader_t>& loader)
{
    if (!loader)
        return;
    // The manager was handed a bare pointer, so it has to let go of the loader before the reset
    // below deletes it.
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
    image_loaders_ = std::make_unique<image_loaders_t>(current_memory_manager());
    mat_loader_ = std::make_unique<extension_loader_t>(".mat", &material_u::descriptor);
    register_with_manager(mat_loader_.get());
    def_reader_create_text_space();
    def_loader_ = std::make_unique<extension_loader_t>(".def", &def_u::descriptor);
    register_with_manager(def_loader_.get());
    set_def_document_class(&def_u::descriptor);
    tobj_loader_ = std::make_unique<extension_loader_t>(".tobj", &r_texobj_u::descriptor);
    register_with_manager(tobj_loader_.get());
    rfx_loader_ = std::make_unique<extension_loader_t>(".rfx", &rfx_u::descriptor);
    register_with_manager(rfx_loader_.get());
    font_loader_ = std::make_unique<extension_loader_t>(".font", &font_u::descriptor);
    register_with_manager(font_loader_.get());
    // Effect passes name render states: without a loader for them every
    // pass would get the bytes of its state file instead of the state.
    memory_manager_t* manager = current_memory_manager();
    // A sample path asks which class ".rs" files get now; if it is r_state_u already, rs_loader_
    // stays null and the unregistering skips it.
    if (manager && manager->guess_class("/render_state.rs") != &r_state_u::descriptor) {
        rs_loader_ = std::make_unique<extension_loader_t>(".rs", &r_state_u::descriptor);
        register_with_manager(rs_loader_.get());
    }
    effect_manager_init();
    effects_up_ = true;
    access_ = make_render_resource_access();
    set_render_resource_access(access_.get());
}

render_library_guard_t::~render_library_guard_t()
{
    stop_effects();
    // access_ is destroyed only after this body, so the global pointer is cleared first, but not
    // when another object has replaced it.
    if (render_resource_access() == access_.get())
        set_render_resource_access(nullptr);
    unregister_loaders();
    if (!released_)
        release_dependant_chain(memory_server_);
    if (guard == this)
        guard = nullptr;
}

void render_library_guard_t::stop_effects()
{
    if (effects_up_)
        effect_manager_shutdown();
    effects_up_ = false;
}

// Can run twice, at PROCESS_DEAD and again in the destructor. The text space is freed only while
// def_loader_ is set, and def_loader_ is reset right after, so the second call finds nothing left
// to do.
void render_library_guard_t::unregister_loaders()
{
    unregister_from_manager(tobj_loader_);
    if (def_loader_)
        def_reader_free_text_space();
    unregister_from_manager(def_loader_);
    unregister_from_manager(mat_loader_);
    unregister_from_manager(rfx_loader_);
    unregister_from_manager(font_loader_);
    unregister_from_manager(rs_loader_);
    image_loaders_.reset();
}

void render_library_guard_t::system()
{
    switch (state) {
    case PROCESS_QUIT_REQUESTED:
        stop_effects();
        break;
    case PROCESS_STOPPING:
        // Flushing the bound items of the render classes lowers this
        // process's own dependants until it may die.
        if (memory_manager_t* manager = current_memory_manager()) {
            manager->flush(&r_texobj_u::descriptor);
            // The images the texture objects let go of.
            manager->flush(&dds_u::descriptor);
            manager->flush(&png_u::descriptor);
            manager->flush(&targa_u::descriptor);
            manager->flush(&material_u::descriptor);
            manager->flush(&def_u::descriptor);
            manager->flush(&rfx_u::descriptor);
            manager->flush(&font_u::descriptor);
        }
        break;
    case PROCESS_DEAD:
        unregister_loaders();
        // Marking the release keeps the destructor from giving the chain back a second time.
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
