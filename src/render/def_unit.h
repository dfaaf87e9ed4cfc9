// Definition files as resources: the parsed document of a `.def` file is the
// data of its memory-manager item. Items of this class never enter the memory
// LRU: other documents hold their data locked as external files.
#pragma once

#include "render/resource_unit.h"

namespace zarel {

class def_u : public resource_unit_u {
    ZL_UNIT_CLASS(def_u, resource_unit_u)

    void bind_item(c_item_t* bound) override;
    void unbind_item(c_item_t* bound) override;
    bool load() override;
    void unload() override;
    int32_t reload() override;
};

}  // namespace zarel
