/*
 * Gives resource units their default link to an item and routes hardware loading and freeing
 * through one shared pair of hooks.
 */
#include "zlcore/units/resource_unit.h"

#include "system/memory_manager.h"
#include "system/resource_item.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES_ABSTRACT(resource_unit_u, "resource_unit")

void resource_unit_u::bind_item(c_item_t* bound)
{
    item = bound;
    bound->hw_kind = item_hw_none;
    bound->content_class = -1;
}

void resource_unit_u::unbind_item(c_item_t*) { item = nullptr; }

void resource_unit_u::unload()
{
    if (item && item->manager)
        item->manager->free_item_data(item);
}

void resource_unit_u::hw_free()
{
    if (!item)
        return;
    item->flags &= ~uint32_t(item_hw_valid);
    item->hw_handle = nullptr;
}

void resource_unit_u::context_hw_load()
{
    if (resource_hardware_hooks().load)
        resource_hardware_hooks().load(item);
}

void resource_unit_u::context_hw_free()
{
    // Without a hook, or when it answers false, the base version clears the item. The qualified
    // call skips virtual dispatch, so an hw_free override can call context_hw_free without
    // recursing.
    if (!resource_hardware_hooks().free || !resource_hardware_hooks().free(item))
        resource_unit_u::hw_free();
}

resource_hardware_hooks_t& resource_hardware_hooks()
{
    // Made on the first call, with both hooks null until they are set.
    static resource_hardware_hooks_t hooks;
    return hooks;
}

}  // namespace zarel
