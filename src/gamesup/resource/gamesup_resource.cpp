/*
 * Ties bound items to the current memory server: binding adds the dependency after the base class
 * has bound, and unbinding releases it before the base unbinds.
 */
#include "gamesup/resource/gamesup_resource.h"

#include "system/memory_server.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES_ABSTRACT(gamesup_resource_u, "gamesup_resource")

void gamesup_resource_u::bind_item(c_item_t* bound)
{
    resource_unit_u::bind_item(bound);
    vprocess::add_dependant_chain(current_memory_server());
}

void gamesup_resource_u::unbind_item(c_item_t* bound)
{
    vprocess::release_dependant_chain(current_memory_server());
    resource_unit_u::unbind_item(bound);
}

}  // namespace zarel
