#include "gl/gl_library.h"

#include "system/process.h"

namespace zarel::gl {

namespace {
class gl_guard_t : public dl_guard_t {
};

class gl_library_t : public library_module_t {
public:
    bool init() override
    {
        spawn_process(new gl_guard_t);
        return true;
    }
    bool shutdown() override { return true; }
};
}  // namespace

library_module_t& get_gl_library()
{
    static gl_library_t library;
    return library;
}

}  // namespace zarel::gl
