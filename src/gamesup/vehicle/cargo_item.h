// What a truck or trailer carries as visible and collidable geometry: a
// model at the carrier's "cargo" locator, an optional collision model whose
// shapes join the chassis, and the model's animation parameters. A cargo
// that comes with its own trailer names that trailer's definition too.
#pragma once

#include "model/cargo_anim_params.h"
#include "model/model_coll.h"
#include "model/model_desc.h"
#include "zlcore/units/unit_class.h"

namespace zarel {

class core_vehicle_data_u;

class cargo_item_u : public unit_t {
    ZL_UNIT_CLASS(cargo_item_u, unit_t)

    resource_tie_t<model_desc_u> cargo_model;
    resource_tie_t<model_coll_u> cargo_collision;
    token_t cargo_model_look;
    token_t cargo_model_variant;
    owner_array_t<base_anim_param_u> cargo_animations;
};

class cargo_trailer_item_u : public cargo_item_u {
    ZL_UNIT_CLASS(cargo_trailer_item_u, cargo_item_u)

    // Null: only a cargo item.
    link_ptr_t<core_vehicle_data_u> trailer;
    token_t trailer_look;
    token_t trailer_variant;
};

}  // namespace zarel
