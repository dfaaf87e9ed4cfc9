#include "system/resource_item.h"

#include "system/log.h"

namespace zarel {

void c_item_t::add_reference()
{
    if (ref_count_ == UINT32_MAX)
        ZL_FATAL_AT("system/resource_item", "[mem] Resource item reference count overflow.");
    ++ref_count_;
}

void c_item_t::release_reference()
{
    if (ref_count_ == 0)
        ZL_FATAL_AT("system/resource_item", "[mem] Resource item released more often than referenced.");
    if (--ref_count_ == 0)
        release();
}

}  // namespace zarel
