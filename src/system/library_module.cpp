#include "system/library_module.h"

#include "system/process.h"

namespace zarel {

bool guarded_library_module_t::init()
{
    spawn_process(new dl_guard_t);
    return true;
}

}  // namespace zarel
