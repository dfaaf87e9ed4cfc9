// The Direct3D 9 render context as far as it goes without a Direct3D 9
// runtime: its API start fails, so the driver keeps no context and the front
// end cannot select "dx9". Every other operation does nothing.
#pragma once

#include "render/idle_render_context.h"

namespace zarel::dx9 {

class context_t : public idle_render_context_t {
public:
    bool api_init() override;
    // The adapter and its capabilities; only ever reached after a started API.
    virtual bool probe() { return false; }
};

}  // namespace zarel::dx9
