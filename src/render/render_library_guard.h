// Guard process of the render core library: while it lives the memory server
// keeps running. It registers the render resource loaders and, while it
// stops, flushes the items of the render classes until none is bound.
#pragma once

#include "system/process.h"

namespace zarel {

class resource_loader_t;

class render_library_guard_t : public dl_guard_t {
public:
    render_library_guard_t();
    ~render_library_guard_t() override;

    void system() override;

private:
    void release_loaders();

    vprocess* memory_server_ = nullptr;
    resource_loader_t* rfx_loader_ = nullptr;
    bool released_ = false;
};

render_library_guard_t* render_library_guard();

}  // namespace zarel
