// The road and terrain definitions: the world's single road definition with
// its looks and materials, the terrain materials, the terrain profiles and
// the railing models. Map items link to them by name; the road and terrain
// builders read them.
#pragma once

#include <cstdint>

#include "gamesup/world/bend_weights.h"
#include "model/model_desc.h"
#include "model/model_template.h"
#include "render/material.h"
#include "zlcore/units/unit_class.h"

namespace zarel {

// Where the fallback material of every material list lives.
inline constexpr const char* notfound_material_path = "/system/notfound/notfound.mat";

// Puts the fallback material in front of the list's entries, so that an item
// index i reads entry i + 1 and -1 reaches the fallback. A list that cannot
// grow, or a fallback that cannot be had, leaves the list as it was.
void insert_fallback_material(resource_tie_array_t<material_u>& list);

class road_look_u : public unit_t {
    ZL_UNIT_CLASS(road_look_u, unit_t)

    string_dyn_t name;
    float road_size_left = 0.0f;
    float road_size_right = 0.0f;
    float road_offset = 0.0f;
    float ai_road_offset = 0.0f;
    float tex0_left = 0.0f;
    float tex1_left = 0.0f;
    float tex0_right = 0.0f;
    float tex1_right = 0.0f;
    float trans_tex0_left = 0.0f;
    float trans_tex1_left = 0.0f;
    float trans_tex0_right = 0.0f;
    float trans_tex1_right = 0.0f;
    float trans_tex0_center = 0.0f;
    float trans_tex1_center = 0.0f;
    float shoulder_size_left = 0.0f;
    float shoulder_tex0_left = 0.0f;
    float shoulder_tex1_left = 0.0f;
    float shoulder_size_right = 0.0f;
    float shoulder_tex0_right = 0.0f;
    float shoulder_tex1_right = 0.0f;
    float sidewalk_tex_2m = 0.5f;
    float sidewalk_tex_8m = 2.0f;
    float sidewalk_tex_4m = 1.0f;
    float shoulder_noise = 0.0f;
    float center_line_left_offset = 0.0f;
    float center_line_left_width = 0.0f;
    float center_line_right_offset = 0.0f;
    float center_line_right_width = 0.0f;
    int32_t center_line_left_style = 0;
    int32_t center_line_right_style = 0;
    int32_t inner_line_style = 0;
    int32_t outer_line_style = 0;
    int32_t ai_lane_count = 0;
    int32_t actor_lane_count = 0;
    uint32_t ai_speed_type = 0;
    bool one_way = false;
    bool no_wrong_way = false;
    bool use_perlin = true;
    bool slow_time = false;
    int32_t road_trans_style = 0;
    // What a vehicle on the road is in: 0x1000000 a city, 0x2000000 a
    // special area.
    uint32_t area_flags = 0;
    // The light a vehicle on the road is lit by: 0 the sun's, n > 0 the
    // scene's extra light n - 1 (a tunnel's).
    int32_t scene_light = 0;
};

// A (low, high) stretch across the road where a line is painted.
struct line_interval_t {
    float low = 0.0f;
    float high = 0.0f;
};

class road_def_u : public unit_t {
    ZL_UNIT_CLASS(road_def_u, unit_t)

    // The fallback materials, then the line intervals from the widths.
    bool on_loaded() override;

    resource_tie_t<resource_unit_u> road_lines;
    resource_tie_t<resource_unit_u> road_cracks;
    resource_tie_array_t<material_u> road_material;
    resource_tie_array_t<material_u> road_kerb_material;
    resource_tie_array_t<material_u> sidewalk_material;
    owner_array_t<road_look_u> road_look;
    float full_line_width = 0.32f;
    float broken_line_width = 0.2f;
    float boundary_dist = 0.0f;

    // Not attributes.
    line_interval_t broken_line_intervals[2];
    line_interval_t full_line_intervals[3];
};

class terrain_materials_u : public unit_t {
    ZL_UNIT_CLASS(terrain_materials_u, unit_t)

    bool on_loaded() override;

    resource_tie_array_t<material_u> material;
};

class terrain_profile_u : public unit_t {
    ZL_UNIT_CLASS(terrain_profile_u, unit_t)

    static constexpr uint32_t max_points = 64;
    static constexpr uint32_t table_size = 2 * max_points;

    // Checks the points (see is_usable); answers true, so that one bad
    // profile does not cost the file its others.
    bool on_loaded() override;

    // At least one height, no more than max_points of either, and no fewer
    // steps than heights.
    bool is_usable() const;

    // Heights times scale in out[0..63], steps in out[64..127], the last
    // point repeated to the end. A profile that is not usable fills zeros.
    void fill_height_table(float (&out)[table_size], float scale) const;

    string_dyn_t name;
    array_dyn_t<float> height;
    array_dyn_t<float> step;
};

class railing_model_u : public unit_t {
    ZL_UNIT_CLASS_CUSTOM(railing_model_u, unit_t)

    void destroy_attributes() override;
    unit_base_t* clone() const override;

    // Makes the template of the look and weighs every vertex within its
    // reference range (railing_parts.h). A missing reference part gives its
    // parts weight 0, with a warning; an unknown look gives look 0.
    void prepare();

    resource_tie_t<model_desc_u> model_desc;
    string_dyn_t look_name;
    uint32_t tunnel_type = 0;
    bool use_perlin = true;

    // Not attributes: made by prepare.
    owner_ptr_t<model_template_u> model;
    bend_weights_t weights;
};

}  // namespace zarel
