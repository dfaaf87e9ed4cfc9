// The colours the traffic paints its cars with, from "/def/car_colors.kul":
// written 0 to 255 a channel, held 0 to 1.
#pragma once

#include "zlcore/units/unit_class.h"

namespace zarel {

class car_colors_u : public unit_t {
    ZL_UNIT_CLASS(car_colors_u, unit_t)

    static constexpr const char* path = "/def/car_colors.kul";

    // Every channel must be a finite number from 0 to 255.
    bool on_loaded() override;

    array_dyn_t<vec3_t> color;
};

}  // namespace zarel
