// The colours the traffic paints its cars with, from "/def/car_colors.kul":
// written 0 to 255 a channel, held 0 to 1.
#pragma once

#include "zlcore/math/mt_random.h"
#include "zlcore/units/unit_class.h"

namespace zarel {

class car_colors_u : public unit_t {
    ZL_UNIT_CLASS(car_colors_u, unit_t)

    static constexpr const char* path = "/def/car_colors.kul";

    // Every channel must be a finite number from 0 to 255.
    bool on_loaded() override;
    // The paint of the colour at the index: white when there is no such
    // colour (no file, or none in it: the load said so).
    static vec3_t paint_of(const car_colors_u* colors, uint32_t index);
    // A colour index drawn uniformly with the generator; 0 without colours.
    static uint32_t draw_index(const car_colors_u* colors, mt_random_t& generator);

    array_dyn_t<vec3_t> color;
};

}  // namespace zarel
