// What the items that place a model definition share when a new one is made
// or a stored look is refused: the first definition of the resource
// server's list, and the first look of a model.
#pragma once

#include "model/model_desc.h"
#include "zlcore/units/token.h"
#include "zlcore/units/unit_ptr.h"

namespace zarel {

// The model's first look; none for no model or a model without looks.
inline token_t first_look(model_desc_u* desc)
{
    return desc && desc->get_look_count() ? desc->get_look_name(0) : token_t{};
}

// The list's first definition, with the first look of its model. With no
// list or an empty one, none of either and false: the caller logs what its
// item will lack.
template <typename definition_t>
bool take_first_definition(const owner_array_t<definition_t>* list, link_ptr_t<definition_t>& definition,
                           token_t& look)
{
    definition_t* first = list && list->count() ? list->at(0) : nullptr;
    if (!first) {
        definition.reset();
        look = token_t{};
        return false;
    }
    definition.assign(first);
    look = first_look(first->model_desc.get());
    return true;
}

}  // namespace zarel
