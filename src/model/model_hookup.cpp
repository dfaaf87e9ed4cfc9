/*
 * Sets a hookup's local placement through its placement node and finds a model's locator by name.
 */
#include "model/model_hookup.h"

#include "model/model_geom.h"
#include "model/model_template.h"
#include "zlcore/math/placement_node.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES_ABSTRACT(model_hookup_u, "model_hookup")

void model_hookup_u::set_placement(model_hookup_u* hookup, const placement_t& placement)
{
    placement_node_t* node = hookup->get_placement_node();
    node->invalidate();
    node->local_placement = placement;
}

int32_t find_model_locator(const model_template_u* model, const char* name)
{
    token_t token;
    // A model without geometry and a name that is no token answer -1, like a missing locator.
    if (!model->get_geom() || !token_t::from_string(name, token))
        return -1;
    return model->get_geom()->find_locator(token);
}

}  // namespace zarel
