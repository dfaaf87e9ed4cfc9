// The resource base of the game-support layer: a file-backed resource
// without data of its own whose bound items keep the memory server alive,
// as the engine's resources do.
#pragma once

#include "render/resource_unit.h"

namespace zarel {

class gamesup_resource_u : public resource_unit_u {
    ZL_UNIT_CLASS_ABSTRACT(gamesup_resource_u, resource_unit_u)

    void bind_item(c_item_t* bound) override;
    void unbind_item(c_item_t* bound) override;
};

}  // namespace zarel
