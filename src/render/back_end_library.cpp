#include "render/back_end_library.h"

#include "render/render_device.h"
#include "system/memory_manager.h"
#include "system/memory_server.h"
#include "system/resource_loader.h"

namespace zarel {

void keep_probed_context(r_device_t& driver, r_context_t* made, bool (*probe)(r_context_t& context))
{
    if (r_context_t* current = current_render_context())
        current->api_release();
    set_current_render_context(made);
    const bool usable = made->api_init() && probe(*made);
    if (usable)
        driver.context = made;
    if (r_context_t* current = current_render_context())
        current->api_release();
    set_current_render_context(nullptr);
    if (!usable)
        delete made;
}

back_end_guard_t::back_end_guard_t(std::span<extension_loader_t> loaders,
                                   std::span<const unit_descriptor_t* const> flushed, r_device_t* driver)
    : loaders_(loaders), flushed_(flushed), driver_(driver)
{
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
        if (!loader.registered)
            continue;
        if (manager)
            manager->unregister_loader(&loader);
        loader.registered = 0;
    }
}

}  // namespace zarel
