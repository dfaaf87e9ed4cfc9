// The editor's tuning, read once by the editor's set-up from
// "/def/editor_data.kul". A file that is missing, broken or of another
// class leaves a unit of defaults: everything that reads it (the autosave,
// the load warnings, the kind list) then runs on the defaults.
#pragma once

#include <cstdint>

#include "model/model_desc.h"
#include "zlcore/units/unit_class.h"

namespace zarel {

class editor_data_u : public unit_t {
    ZL_UNIT_CLASS(editor_data_u, unit_t)

    static constexpr const char* path = "/def/editor_data.kul";

    // Never null: the file's unit, or one of defaults (logged) when it
    // cannot be read.
    static owner_ptr_ret_t<editor_data_u> load(const char* file = path);

    float free_camera_uplift = 1.0f;
    array_dyn_t<string_dyn_t> sub_mode_names;
    string_dyn_t autosave_default_name;
    // With or without the leading ".".
    string_dyn_t autosave_ext;
    // Minutes; 0 never saves.
    uint32_t autosave_interval = 0;
    // None draws a box at the start position.
    resource_tie_t<model_desc_u> startpos_model;
    float startpos_rotate_speed = 1.0f;
    float road_length_warning = 300.0f;
    uint32_t stamp_count_warning = 20;
    // Parallel arrays: entry i of each belongs to bcg_map_name entry i.
    array_dyn_t<string_dyn_t> bcg_map_name;
    array_dyn_t<string_dyn_t> bcg_material;
    array_dyn_t<float> bcg_size_x;
    array_dyn_t<float> bcg_size_y;
    array_dyn_t<float> bcg_offset_x;
    array_dyn_t<float> bcg_offset_y;
};

}  // namespace zarel
