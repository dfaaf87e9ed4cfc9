// Tuning values that designers set in unit files rather than in code: the
// game's global tuning, read once per controller from "/def/game_data.kul",
// and a location's number of loading-screen steps, read from
// "/def/loading_" + the location's name + ".kul". Nothing writes the fields
// once a file is read.
#pragma once

#include <cstdint>

#include "zlcore/units/unit_class.h"

namespace zarel {

class game_data_u : public unit_t {
    ZL_UNIT_CLASS(game_data_u, unit_t)

    static constexpr const char* path = "/def/game_data.kul";

    // Camera limits of a tuning file; nothing reads them, so any length is
    // kept as it stands.
    array_dyn_t<float> camera_maxx;
    array_dyn_t<float> camera_minx;
    array_dyn_t<float> camera_maxz;
    array_dyn_t<float> camera_minz;
    array_dyn_t<float> zoom_uplift;
    // Degrees; the cab interior's field of view when positive.
    float interior_fov = 65.0f;
    float blinker_auto_off_limit = 0.7f;
    array_dyn_t<uint32_t> unlock_limit;
    // Fractions of the tank: a drive starts with a fuel level drawn between
    // them, so the defaults give a full tank.
    float start_fuel_min = 1.0f;
    float start_fuel_max = 1.0f;
    // Volume of the interior sound group in the cab view.
    float interior_sound_att = 0.5f;
};

class loading_count_data_u : public unit_t {
    ZL_UNIT_CLASS(loading_count_data_u, unit_t)

    // Steps of the loading screen; a file without the key gives none.
    uint32_t load_count = 0;
};

}  // namespace zarel
