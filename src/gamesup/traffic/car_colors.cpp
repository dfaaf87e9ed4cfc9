#include "gamesup/traffic/car_colors.h"

#include "gamesup/traffic/traffic_random.h"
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
    if (color.count() == 0)
        log_warning("[Traffic] %s has no colours: the traffic's cars are painted white.", path);
    return true;
}

vec3_t car_colors_u::paint_of(const car_colors_u* colors, uint32_t index)
{
    if (!colors || index >= colors->color.count())
        return {1.0f, 1.0f, 1.0f};
    return colors->color[index];
}

uint32_t car_colors_u::draw_index(const car_colors_u* colors, mt_random_t& generator)
{
    const uint32_t n = colors ? colors->color.count() : 0;
    return n == 0 ? 0 : traffic_random_index(generator, n);
}

}  // namespace zarel
