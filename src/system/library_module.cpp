/*
 * Spawns the module's guard process, then warns if the runtime test fails; init succeeds either
 * way.
 */
#include "system/library_module.h"

#include "system/log.h"
#include "system/process.h"

namespace zarel {

bool guarded_library_module_t::init()
{
    spawn_process(make_guard_ ? make_guard_() : new dl_guard_t);
    if (runtime_found_ && !runtime_found_())
        log_warning("%s", missing_warning_);
    return true;
}

}  // namespace zarel
