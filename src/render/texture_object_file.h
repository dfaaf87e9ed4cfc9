// The .tobj file: a 40-byte little-endian header followed by the image names,
// each a 64-bit length (only its low 32 bits count) and that many bytes of
// text without a terminator. One name for the one- and two-dimensional maps,
// six for a cube map. Standard library only: the sample-data tool, which
// cannot link the engine, writes these files with the same code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zarel {

constexpr uint32_t tobj_version = 0x70B10A01u;
constexpr uint32_t tobj_header_size = 40;

enum tobj_map_type_t : int8_t {
    tobj_map_1d = 1,
    tobj_map_2d = 2,
    tobj_map_rect = 3,
    tobj_map_3d = 4,
    tobj_map_cube = 5,
};

enum tobj_filter_t : uint8_t {
    tobj_filter_nearest = 0,
    tobj_filter_linear = 1,
    tobj_filter_none = 2,
    // Taken as linear.
    tobj_filter_default = 3,
};

enum tobj_address_t : uint8_t {
    tobj_address_repeat = 0,
    tobj_address_clamp = 1,
    tobj_address_clamp_to_edge = 2,
    tobj_address_clamp_to_border = 3,
    tobj_address_mirror = 4,
    tobj_address_mirror_once = 5,
    tobj_address_mirror_once_edge = 6,
};

enum tobj_usage_t : uint8_t {
    tobj_usage_sampled = 0x01,
    tobj_usage_color_target = 0x02,
    tobj_usage_depth_target = 0x04,
};

// The header exactly as the file holds it; the back ends read it from the
// item's data block.
struct tobj_header_t {
    uint32_t version = tobj_version;
    float border_color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    uint8_t unused_20[2] = {0, 0};
    int8_t detail_bias = 0;
    uint8_t unused_23 = 0;
    int8_t map_type = 0;
    uint8_t unused_25 = 0;
    uint8_t min_filter = 0;
    uint8_t mag_filter = 0;
    uint8_t mip_filter = 0;
    // Format (hbmp_type_t) of an object without an image.
    uint8_t format = 0;
    uint8_t address_u = 0;
    uint8_t address_v = 0;
    uint8_t address_w = 0;
    uint8_t unused_33[2] = {0, 0};
    // 0 lets the back end filter anisotropically.
    uint8_t no_anisotropy = 0;
    // Non-zero: the back end sets the border colour.
    uint8_t border = 0;
    uint8_t usage = 0;
    uint8_t unused_38[2] = {0, 0};
};
static_assert(sizeof(tobj_header_t) == tobj_header_size, "the header is stored byte for byte");

// Header bytes to and from the file's little-endian layout.
void tobj_header_to_bytes(const tobj_header_t& header, uint8_t out[tobj_header_size]);
tobj_header_t tobj_header_from_bytes(const uint8_t bytes[tobj_header_size]);

// The whole file: the header, then every name as written (the caller decides
// how many the map type wants).
std::vector<uint8_t> tobj_file_bytes(const tobj_header_t& header, const std::vector<std::string>& image_names);

}  // namespace zarel
