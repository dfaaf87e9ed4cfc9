// Effects: the passes of one `.rfx` record's technique for the current
// rendering path. The effect manager makes them and owns them; pipelines read
// their passes through the render resource access.
#pragma once

#include <cstdint>

#include "system/resource_item.h"
#include "zlcore/units/unit_class.h"

namespace zarel {

class effect_u;
class rfx_u;

class effect_pass_u : public unit_t {
    ZL_UNIT_CLASS_CUSTOM(effect_pass_u, unit_t)

    // The items and the effect link are no attributes: they go here.
    void destroy_attributes() override;
    // Passes are built from files, never copied.
    unit_base_t* clone() const override { return nullptr; }
    virtual bool init() { return true; }

    // Empty for the passes the effect builds itself.
    link_ptr_t<effect_u> effect;
    c_item_ptr_t state;
    c_item_ptr_t vertex_program;
    c_item_ptr_t fragment_program;
    token_t semantics;
};

class effect_u : public unit_t {
    ZL_UNIT_CLASS_CUSTOM(effect_u, unit_t)

    void destroy_attributes() override;
    unit_base_t* clone() const override { return nullptr; }
    // A pass in the memory server's unit system linked to this effect, not
    // yet owned by anybody; null when it cannot be made.
    virtual effect_pass_u* create_pass();

    // Takes one reference on the unit's item, dropping the previous source's.
    void set_source(rfx_u* unit);
    rfx_u* source() const { return source_; }

    owner_array_t<effect_pass_u> passes;
    // The record's flags, taken again at every build of the passes.
    uint32_t flags = 0;
    // The number by which renderers of the game know the effect (the game's
    // resource server gives the building and light-map effects theirs); 0
    // until set, and kept through every build of the passes.
    uint32_t tag = 0;

private:
    rfx_u* source_ = nullptr;
};

// The class the generic library's effects name in their `.rfx` records:
// clients pick the parameter packets of a model's pieces by it.
class dry_u : public effect_u {
    ZL_UNIT_CLASS_CUSTOM(dry_u, effect_u)
};

}  // namespace zarel
