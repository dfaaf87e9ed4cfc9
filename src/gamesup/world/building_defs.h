// Buildings that line a curve: one building model (cut into parts and
// weighed along its length) and the schemes that group them.
#pragma once

#include <cstdint>

#include "gamesup/world/bend_weights.h"
#include "model/model_desc.h"
#include "model/model_template.h"
#include "zlcore/units/unit_class.h"

namespace zarel {

inline constexpr const char* building_scheme_prefix = "bld_scheme";
inline constexpr const char* building_model_prefix = "bld_model";

class building_model_u : public unit_t {
    ZL_UNIT_CLASS_CUSTOM(building_model_u, unit_t)

    void destroy_attributes() override;
    unit_base_t* clone() const override;

    // Makes the template and weighs every vertex and locator along the
    // building; measures the width where the file gives none. A look name
    // the model lacks gives look 0.
    void prepare();

    resource_tie_t<model_desc_u> model_desc;
    token_t look_name;
    float width = 0.0f;
    bool single_part = false;
    bool alternate_model = false;
    bool follow_dir = false;

    // Not attributes: made by prepare.
    owner_ptr_t<model_template_u> model;
    float center_length = 0.0f;
    bend_weights_t weights;
};

class building_scheme_u : public unit_t {
    ZL_UNIT_CLASS(building_scheme_u, unit_t)

    string_dyn_t name;
    link_array_t<building_model_u> models;
    bool player_limiter = false;
    bool player_trigger = false;
};

}  // namespace zarel
