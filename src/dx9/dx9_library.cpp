#include "dx9/dx9_library.h"

#include "system/dl_library.h"
#include "system/log.h"
#include "system/process.h"

namespace zarel::dx9 {

namespace {
class dx9_guard_t : public dl_guard_t {
};

class dx9_library_t : public library_module_t {
public:
    bool init() override
    {
        spawn_process(new dx9_guard_t);
        // The runtime is looked up at start-up; without it this back end has nothing to drive.
        if (!dl_Direct3DCreate9)
            log_warning("[dx9] Direct3D 9 is not available: \"Direct3DCreate9\" was not found.");
        return true;
    }
    bool shutdown() override { return true; }
};
}  // namespace

library_module_t& get_dx9_library()
{
    static dx9_library_t library;
    return library;
}

}  // namespace zarel::dx9
