// The hookup protocol: every drawable model and everything that hangs on a
// model's locators (flares, particles, overlays, other models) is a hookup.
// An owner clones the unit a locator names, places the clone at the locator
// and from then on updates, runs and draws it with itself.
//
// Owners publish one value per hookup class in a hookup map before they make
// their hookups; each hookup looks up its own class there.
#pragma once

#include <cstdint>

#include "zlcore/collections/map.h"
#include "zlcore/units/unit_class.h"

namespace zarel {

class model_template_u;
class r_draw_context_t;
struct placement_node_t;

using hookup_map_t = map_t<const unit_descriptor_t*, void*>;

class model_hookup_u : public unit_t {
    ZL_UNIT_CLASS_ABSTRACT(model_hookup_u, unit_t)

    // Once, after the hookup was cloned for a locator; the placement is the
    // locator's, relative to the owner.
    virtual void setup_hookup(model_hookup_u* owner, const placement_t& placement, const hookup_map_t& map) = 0;
    virtual void update_hookup(const hookup_map_t& map) = 0;
    // Run from the owner's own handler.
    virtual void handler() = 0;
    virtual void draw(r_draw_context_t& context) = 0;
    virtual placement_node_t* get_placement_node() = 0;

    // Makes the placement the hookup's local placement and invalidates its
    // node's subtree.
    static void set_placement(model_hookup_u* hookup, const placement_t& placement);
};

// The index of the model's locator of that name, -1 when it has none.
int32_t find_model_locator(const model_template_u* model, const char* name);

}  // namespace zarel
