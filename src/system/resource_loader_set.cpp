/*
 * Builds one extension loader per record, registers each in list order, and withdraws them on
 * destruction if their manager is still the current one.
 */
#include "system/resource_loader_set.h"

#include "system/memory_manager.h"
#include "system/memory_server.h"

namespace zarel {

extension_loader_set_t::extension_loader_set_t(memory_manager_t* manager,
                                               std::initializer_list<extension_record_t> records)
    : manager_(manager)
{
    for (const extension_record_t& record : records) {
        loaders_.push_back(std::make_unique<extension_loader_t>(record.extension, record.descriptor));
        // The manager gets the loader's own heap address, which stays valid when the vector grows.
        if (manager_)
            manager_->register_loader(loaders_.back().get());
    }
}

extension_loader_set_t::~extension_loader_set_t()
{
    if (!manager_ || manager_ != current_memory_manager())
        return;
    for (auto& loader : loaders_)
        if (loader->registered)
            manager_->unregister_loader(loader.get());
}

}  // namespace zarel
