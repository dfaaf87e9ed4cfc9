/*
 * Starts and stops a render back end's context, and ties the back end's loaders and driver record
 * to the life of a guard process. The driver tries out a fresh context in init and keeps it only
 * if it proves usable. The guard owns the driver, so deleting the guard also shuts down a context
 * that is still held.
 */
#include "render/back_end_library.h"

#include "system/memory_manager.h"
#include "system/memory_server.h"
#include "system/resource_loader.h"

namespace zarel {

back_end_driver_t::~back_end_driver_t() { back_end_driver_t::shutdown(); }

void back_end_driver_t::init()
{
    shutdown();
    r_context_t* made = make_context();
    if (r_context_t* current = current_render_context())
        current->api_release();
    set_current_render_context(made);
    // The probe needs a started API, so it runs only after api_init succeeds.
    const bool usable = made->api_init() && probe(*made);
    if (usable)
        context = made;
    if (r_context_t* current = current_render_context())
        current->api_release();
    set_current_render_context(nullptr);
    // Deletion waits until the context is released and no longer current, so the current pointer
    // never dangles.
    if (!usable)
        delete made;
}

void back_end_driver_t::shutdown()
{
    if (!context)
        return;
    if (current_render_context() == context)
        set_current_render_context(nullptr);
    context->api_release();
    delete context;
    context = nullptr;
}

back_end_guard_t::back_end_guard_t(std::span<extension_loader_t> loaders,
                                   std::span<const unit_descriptor_t* const> flushed, r_device_t* driver,
                                   back_end_guard_t** running)
    : loaders_(loaders), flushed_(flushed), driver_(driver), running_(running)
{
    *running_ = this;
    if (memory_manager_t* manager = current_memory_manager())
        for (extension_loader_t& loader : loaders_)
            manager->register_loader(&loader);
    device_table_add(driver_);
}

back_end_guard_t::~back_end_guard_t()
{
    device_table_remove(driver_);
    delete driver_;
    // A guard killed before it died still leaves no loader behind.
    unregister_loaders();
    // Another guard may have recorded itself here since; its entry is left alone.
    if (*running_ == this)
        *running_ = nullptr;
}

void back_end_guard_t::system()
{
    if (state == PROCESS_STOPPING) {
        if (memory_manager_t* manager = current_memory_manager())
            for (const unit_descriptor_t* unit_class : flushed_)
                manager->flush(unit_class);
    } else if (state == PROCESS_DEAD) {
        unregister_loaders();
    }
}

void back_end_guard_t::unregister_loaders()
{
    memory_manager_t* manager = current_memory_manager();
    for (extension_loader_t& loader : loaders_) {
        // The flag lets this run twice, once when the process is dead and again from the
        // destructor, without unregistering a loader twice.
        if (!loader.registered)
            continue;
        if (manager)
            manager->unregister_loader(&loader);
        loader.registered = 0;
    }
}

}  // namespace zarel
