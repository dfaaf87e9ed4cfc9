#include "dx9/dx9_context.h"

#include "system/dl_library.h"
#include "system/log.h"

namespace zarel::dx9 {

// Without the runtime's entry points the module has already warned at
// start-up; calling them would go through a null pointer. A runtime that is
// there but makes no interface is the failure worth an error.
bool context_t::api_init()
{
    if (!dl_Direct3DCreate9)
        return false;
    if (!dl_Direct3DCreate9(32)) {
        log_error("[dx9] Failed to detect Direct3D9.");
        return false;
    }
    // Nothing can drive an interface yet.
    return false;
}

}  // namespace zarel::dx9
