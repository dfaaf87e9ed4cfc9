// The definitions of placed models: static models, prefabs (with their
// layout file), animated models, movers, hinges, terrain stamps and map
// sounds. Map items link to them by name with the prefixes below.
#pragma once

#include <cstdint>

#include "model/model_anim.h"
#include "model/model_coll.h"
#include "model/model_desc.h"
#include "model/model_template.h"
#include "zlcore/units/unit_class.h"
#include "zlcore/units/unit_resource_data.h"

namespace zarel {

class file_t;
struct io_cache_entry_t;

inline constexpr const char* model_def_prefix = "model";
inline constexpr const char* prefab_model_prefix = "prefab";
inline constexpr const char* animated_model_prefix = "anim_model";
inline constexpr const char* mover_model_prefix = "mover";
inline constexpr const char* hinge_model_prefix = "hinge";
inline constexpr const char* stamp_data_prefix = "stamp";
inline constexpr const char* sound_item_prefix = "sound";

class model_def_u : public unit_t {
    ZL_UNIT_CLASS_CUSTOM(model_def_u, unit_t)

    void destroy_attributes() override;
    unit_base_t* clone() const override;
    // has_shadow from shadow_size.
    bool on_loaded() override;

    resource_tie_t<model_desc_u> model_desc;
    uint32_t distance_type = 0;
    bool place_decals = false;
    vec3_t shadow_size{0.0f, 0.0f, 0.0f};

    // Not attributes.
    bool has_shadow = false;
    // One slot per look of the model, filled as looks are asked for.
    owner_array_t<model_template_u> templates;
};

// A prefab's layout file (nodes, curves, signs, traffic lights), read whole
// in the background from the moment it is named.
class prefab_desc_u : public unit_resource_data_u {
    ZL_UNIT_CLASS_CUSTOM(prefab_desc_u, unit_resource_data_u)

    ~prefab_desc_u() override;
    void destroy_attributes() override;
    unit_base_t* clone() const override;

    // Starts reading the file; false (logged) when it cannot be opened.
    bool set_file(const char* file_name) override;
    // The file's bytes, waiting for the read when needed; null when the read
    // failed, none was started, or the bytes are no descriptor the prefab
    // readers may trust (prefab_desc_file.h; logged once).
    const uint8_t* get_data() override;
    bool is_ready() override;
    // Valid once get_data answered bytes.
    uint32_t data_size() const { return size_; }

private:
    void drop_entry();

    io_cache_entry_t* entry_ = nullptr;
    uint32_t size_ = 0;
};

enum prefab_type_t : int32_t {
    prefab_normal = 0,
    prefab_crossroads = 1,
    prefab_roundabout = 2,
    prefab_special = 3,
};

class prefab_model_u : public unit_t {
    ZL_UNIT_CLASS_CUSTOM(prefab_model_u, unit_t)

    static constexpr uint32_t nil = 0xFFFFFFFFu;
    static constexpr uint64_t nil_squared = UINT64_MAX;

    void destroy_attributes() override;
    unit_base_t* clone() const override;
    // What squared distances are compared with: the distance squared in 64
    // bits (a distance of 65,536 or more does not fit 32), nil_squared for
    // nil. The attribute itself keeps the file's value, so a unit written
    // back is the unit read.
    uint64_t detail_veg_max_distance_squared() const;

    resource_tie_t<model_desc_u> model_desc;
    owner_ptr_t<prefab_desc_u> prefab_desc;
    bool use_perlin = true;
    bool tweak_detail_vegetation = false;
    bool slow_time = false;
    uint32_t detail_veg_max_distance = nil;
    token_t ui_draw_type;
    prefab_type_t prefab_type = prefab_normal;
    int32_t base_node_offset = 0;

    // Not an attribute: one slot per look, as for model definitions.
    owner_array_t<model_template_u> templates;
};

class animated_model_data_u : public unit_t {
    ZL_UNIT_CLASS(animated_model_data_u, unit_t)

    string_dyn_t name;
    resource_tie_t<model_desc_u> model;
    resource_tie_t<model_coll_u> collision;
    resource_tie_t<model_anim_u> animation;
    float trigger_distance_sq = 0.0f;
    bool one_shot = false;
};

class mover_model_u : public unit_t {
    ZL_UNIT_CLASS(mover_model_u, unit_t)

    string_dyn_t mover_name;
    resource_tie_t<model_desc_u> model_desc;
    resource_tie_t<model_coll_u> model_coll;
    resource_tie_t<model_anim_u> model_anim;
    array_dyn_t<string_dyn_t> sound_path;
    float sound_min_dist = 30.0f;
    float sound_max_dist = 300.0f;
    float active_dist = 350.0f;
};

class hinge_model_u : public unit_t {
    ZL_UNIT_CLASS(hinge_model_u, unit_t)

    string_dyn_t name;
    resource_tie_t<model_desc_u> model_desc;
    resource_tie_t<model_coll_u> model_coll;
    uint32_t distance_type = 0;
};

// A terrain stamp: a grid of a x b values from 0 to 255.
class stamp_data_u : public unit_t {
    ZL_UNIT_CLASS_CUSTOM(stamp_data_u, unit_t)

    void destroy_attributes() override;
    unit_base_t* clone() const override;
    // Reads the stamp file; answers true whatever the file holds.
    bool on_loaded() override;

    string_dyn_t stamp_name;
    string_dyn_t stamp_path;

    // Not attributes.
    uint32_t size_a = 0;
    uint32_t size_b = 0;
    array_dyn_t<uint32_t> values;
};

// The stamp file's layout: a and b (one byte each), then a x b value bytes.
// A file too short for the sizes gives an empty stamp; missing values are 0.
void read_stamp_file(file_t& file, uint32_t& a, uint32_t& b, array_t<uint32_t>& values);

class sound_item_data_u : public unit_t {
    ZL_UNIT_CLASS(sound_item_data_u, unit_t)

    string_dyn_t name;
    string_dyn_t sound_path;
    bool sound_is_3d = true;
    float min_dist = 10.0f;
    float max_dist = 100.0f;
};

}  // namespace zarel
