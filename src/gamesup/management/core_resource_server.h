// The world definitions' resource server: the owner of every definition map
// items refer to (road looks, models, prefabs, signs, vegetation ...). The
// map controller holds one and asks it to load when its resources load.
//
// Stand-in: the definition lists are not here yet; load_all and
// reload_game_data load nothing, and cities stay empty, so there is no city
// reference to release.
#pragma once

#include <cstdint>

#include "zlcore/units/unit_class.h"

namespace zarel {

class core_resource_server_u : public unit_base_t {
    ZL_UNIT_CLASS_CUSTOM(core_resource_server_u, unit_base_t)

    void destroy_attributes() override;
    unit_base_t* clone() const override;

    // Reads every definition.
    virtual void load_all();
    // The game's own data; nothing of the engine's.
    virtual void reload_game_data();
    // Lets every city drop the units it refers to, before a map goes.
    virtual void release_city_references();

    owner_array_t<unit_t> cities;
};

// Appends the units of every ".kul" file of a directory (not its
// subdirectories) that are of the class or derive from it, or are
// unresolved references, in listing order. False when the directory cannot
// be listed or the destination cannot grow.
bool load_unit_directory(array_t<owner_ptr_t<unit_base_t>>& destination, const unit_descriptor_t* descriptor,
                         const char* path);

}  // namespace zarel
