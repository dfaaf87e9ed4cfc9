// The job offers page's picture of a location: the roads of a map
// description seen from above, on the frame the location's `world_to_ui`
// numbers place the page's pins on.
#pragma once

#include <rapidjson/document.h>

#include <cstdint>
#include <vector>

namespace zarel {

// Picture x = (offs_x + world x) * coef_x across the picture's width in UI
// units, picture y = (offs_y + world z) * coef_y down from its top; the
// image of width x height pixels is stretched over those units.
struct location_picture_frame_t {
    float coef_x = 1.0f;
    float coef_y = 1.0f;
    float offs_x = 0.0f;
    float offs_y = 0.0f;
    float ui_width = 336.0f;
    float ui_height = 240.0f;
    uint32_t width = 512;
    uint32_t height = 256;
};

// Red, green and blue of each pixel, rows top first. The description is
// one make_map has read and checked: nodes with positions and directions,
// roads naming two nodes, prefabs listing theirs, cities at nodes.
std::vector<uint8_t> draw_location_picture(const rapidjson::Document& description,
                                           const location_picture_frame_t& frame);

}  // namespace zarel
