/*
 * Holds one table of hook pairs shared by all callers.
 */
#include "system/library_hooks.h"

namespace zarel {

library_reference_hook_t* library_reference_hooks()
{
    static library_reference_hook_t hooks[library_reference_hook_count];
    return hooks;
}

}  // namespace zarel
