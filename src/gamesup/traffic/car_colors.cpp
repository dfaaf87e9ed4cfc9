#include "gamesup/traffic/car_colors.h"

#include "system/log.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(car_colors_u, "car_colors", ZL_ATTR(color))

bool car_colors_u::on_loaded()
{
    for (uint32_t i = 0; i < color.count(); ++i) {
        vec3_t& c = color[i];
        for (float* channel : {&c.x, &c.y, &c.z}) {
            if (!(*channel >= 0.0f && *channel <= 255.0f)) {
                log_error("[Traffic] The car colour %u has a channel outside 0 to 255.", i);
                return false;
            }
            *channel /= 255.0f;
        }
    }
    return true;
}

}  // namespace zarel
