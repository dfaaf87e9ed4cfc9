// Markers: hookups that only carry an area for the prefab that meets them
// among its model's locators, which registers the area with the map
// controller instead of making the hookup. The no-weather area draws its
// outline among the debug lines.
#pragma once

#include "gamesup/hookup/hookup_node.h"

namespace zarel {

class shadow_map_u : public placed_hookup_u {
    ZL_UNIT_CLASS(shadow_map_u, placed_hookup_u)

    float size_x = 0.0f;
    float size_y = 0.0f;
    float inside_day_value = 1.0f;
    float inside_night_value = 1.0f;
};

class no_weather_area_u : public placed_hookup_u {
    ZL_UNIT_CLASS(no_weather_area_u, placed_hookup_u)

    static constexpr uint32_t outline_colour = 0xFF0FFF0F;

    void draw(r_draw_context_t& context) override;

    float size_x = 0.0f;
    float size_y = 0.0f;
};

// The corners of the area around the placement, in drawing order: the
// rectangle size_x by size_y on the placement's x and z axes.
void area_outline(const placement_t& placement, float size_x, float size_y, vec3_t corners[4]);

}  // namespace zarel
