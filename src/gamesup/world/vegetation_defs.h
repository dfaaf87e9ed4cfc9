// The vegetation the segment builders scatter along roads and prefabs:
// plant models, vegetation schemes, the world's detail vegetation settings
// and the kinds of detail vegetation.
#pragma once

#include <cstdint>

#include "model/model_desc.h"
#include "model/model_template.h"
#include "render/material.h"
#include "zlcore/units/unit_class.h"

namespace zarel {

inline constexpr const char* vegetation_scheme_prefix = "veg";

class vegetation_model_u : public unit_t {
    ZL_UNIT_CLASS(vegetation_model_u, unit_t)

    resource_tie_t<model_desc_u> model;
    resource_tie_t<model_desc_u> poly_model;
    vec3_t shadow_size{0.0f, 0.0f, 0.0f};
    bool use_collision = false;
    vec3_t colbox_size{2.0f, 5.0f, 2.0f};

    // Not attributes: the texture rectangle of the shadow part's first piece
    // (u, v minimum, u, v maximum) and its material, worked out by the
    // vegetation builder at the model's first use; -1 everywhere for a model
    // without a shadow.
    float shadow_rect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    resource_tie_t<material_u> shadow_material;
};

class vegetation_data_u : public unit_t {
    ZL_UNIT_CLASS(vegetation_data_u, unit_t)

    // Warns of a wrap size below the span, then stores fractions and squares.
    bool on_loaded() override;
    // Makes each model's resources load by making and dropping a template.
    void precache_models();

    string_dyn_t name;
    link_array_t<vegetation_model_u> models;
    float min_offset = 0.0f;
    float max_offset = 0.0f;
    float wrap_size = 0.0f;
    float min_size_perc = 100.0f;
    float max_size_perc = 100.0f;
    float hi_poly_veg_distance = 50.0f;
};

class detail_vegetation_data_u : public unit_t {
    ZL_UNIT_CLASS_CUSTOM(detail_vegetation_data_u, unit_t)

    void destroy_attributes() override;
    unit_base_t* clone() const override;
    bool on_loaded() override;

    // The template of the model, made and appended on first use; its index,
    // or -1 when no template can be made.
    int32_t find_or_add_template(model_desc_u* desc);

    float wrap_size = 100.0f;
    float min_distance = 0.0f;
    float max_distance = 10.0f;
    float wrap_size_tweak_coef = 1.0f;
    float model_scale_tweak_coef = 1.0f;

    // Not an attribute: one template per model any kind uses, in order of
    // first use.
    owner_array_t<model_template_u> shared_templates;
};

class detail_vegetation_def_u : public unit_t {
    ZL_UNIT_CLASS_CUSTOM(detail_vegetation_def_u, unit_t)

    void destroy_attributes() override;
    unit_base_t* clone() const override;

    string_dyn_t texture;
    resource_tie_array_t<model_desc_u> model;

    // Not attributes: set when the kinds are linked to the shared templates.
    uint32_t texture_hash = 0;
    array_dyn_t<uint32_t> model_indices;
};

// h = h x 31 + byte over the text's bytes, from 0, wrapping at 32 bits.
uint32_t texture_name_hash(const char* text);

}  // namespace zarel
