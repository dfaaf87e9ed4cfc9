// The editor's drawing rules that tests and tools reach without a frame:
// the background plane, the node marker colours and which stamps are drawn.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "render/pt_vertex.h"
#include "zlcore/collections/arrays/array_dyn.h"
#include "zlcore/strings/mstring.h"

namespace zarel {

class editor_data_u;
class kdop_item_u;
class stamp_item_u;

// 17 x 17 vertices, 16 x 16 cells.
inline constexpr uint32_t editor_background_side = 17;
// In 1/256 m: a node's cross is drawn 38 above it, 25 out from it.
inline constexpr int32_t editor_marker_lift = 38;
inline constexpr int32_t editor_marker_half_size = 25;
// The rubber band of a chain being drawn, 550/256 m up.
inline constexpr int32_t editor_band_lift = 550;
inline constexpr uint32_t editor_band_colour = 0xFF6464FFu;

struct editor_background_t {
    std::vector<pt_vertex_t> vertices;
    std::vector<uint16_t> indices;
    std::string material;
};
// The plane 15 m below zero: the map's bcg_ entry when every array holds it,
// else a 60 km grid around the origin with the not-found material.
editor_background_t make_editor_background(const editor_data_u* data, const std::string& map_name);
// The editor data's parallel bcg_ arrays, entry i of each for bcg_map_name's i.
struct editor_background_entries_t {
    const array_dyn_t<string_dyn_t>& map_name;
    const array_dyn_t<string_dyn_t>& material;
    const array_dyn_t<float>& size_x;
    const array_dyn_t<float>& size_y;
    const array_dyn_t<float>& offset_x;
    const array_dyn_t<float>& offset_y;
};
editor_background_t make_editor_background(const editor_background_entries_t* entries, const std::string& map_name);
// Hovered, else by the node's start flag.
uint32_t editor_node_colour(bool hovered, uint32_t node_flags);
// A terrain-only road leaves out the stamps left of it.
bool editor_stamp_drawn(const kdop_item_u& road, const stamp_item_u& stamp);

}  // namespace zarel
