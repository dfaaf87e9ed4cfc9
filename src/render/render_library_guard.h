// Guard process of the render core library: while it lives the memory server
// keeps running.
#pragma once

#include "system/process.h"

namespace zarel {

class render_library_guard_t : public dl_guard_t {
public:
    render_library_guard_t();
    ~render_library_guard_t() override;
};

render_library_guard_t* render_library_guard();

}  // namespace zarel
