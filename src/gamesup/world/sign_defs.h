// What stands beside roads and what the map overlay names: sign models,
// traffic light models and the overlay's road and city names.
#pragma once

#include <cstdint>

#include "model/model_coll.h"
#include "model/model_desc.h"
#include "zlcore/units/unit_class.h"

namespace zarel {

inline constexpr const char* sign_model_prefix = "sign";

class sign_model_u : public unit_t {
    ZL_UNIT_CLASS(sign_model_u, unit_t)

    string_dyn_t sign_name;
    int32_t board_type = 0;
    resource_tie_t<model_desc_u> model_desc;
    resource_tie_t<model_coll_u> model_coll;
    token_t look_name;
    bool dynamic = false;
    bool short_distance = false;
    resource_tie_t<resource_unit_u> decal_mat;
    vec3_t decal_size{3.0f, 3.0f, 3.0f};
    vec3_t decal_off{0.0f, 0.0f, 0.0f};
    bool plain_decal = false;
    resource_tie_t<resource_unit_u> shadow_mat;
    vec3_t shadow_size{3.0f, 3.0f, 3.0f};
};

// Up to three variants of a traffic light; the lists need not be as long as
// each other.
class tr_lights_model_u : public unit_t {
    ZL_UNIT_CLASS(tr_lights_model_u, unit_t)

    static constexpr uint32_t max_variants = 3;

    // Keeps the first three entries of a longer list, with a warning.
    bool on_loaded() override;

    string_dyn_t name;
    resource_tie_array_t<model_desc_u> model_desc;
    resource_tie_array_t<model_coll_u> model_coll;
    array_dyn_t<vec3_t> decal_size;
    array_dyn_t<vec3_t> decal_offset;
    resource_tie_array_t<resource_unit_u> decal_material;
    bool dynamic = false;
};

class overlay_def_u : public unit_t {
    ZL_UNIT_CLASS(overlay_def_u, unit_t)

    array_dyn_t<token_t> road_names;
    array_dyn_t<token_t> city_names;
};

}  // namespace zarel
