// Small image files made in memory for the image tests: Targa and DDS bytes
// laid out by hand, PNG files written through libpng.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zarel::test {

struct tga_image_t {
    uint8_t type = 2;
    uint16_t width = 2;
    uint16_t height = 2;
    uint8_t depth = 24;
    uint8_t descriptor = 0x20;
    uint8_t map_entry_bits = 0;
    std::string id;
    std::string map;
};

inline std::string make_tga(const tga_image_t& image, const std::string& pixel_data)
{
    const uint16_t map_length = image.map_entry_bits ? uint16_t(image.map.size() / (image.map_entry_bits / 8)) : 0;
    std::string out(18, '\0');
    out[0] = char(image.id.size());
    out[1] = char(map_length ? 1 : 0);
    out[2] = char(image.type);
    out[5] = char(map_length & 0xFF);
    out[6] = char(map_length >> 8);
    out[7] = char(image.map_entry_bits);
    out[12] = char(image.width & 0xFF);
    out[13] = char(image.width >> 8);
    out[14] = char(image.height & 0xFF);
    out[15] = char(image.height >> 8);
    out[16] = char(image.depth);
    out[17] = char(image.descriptor);
    return out + image.id + image.map + pixel_data;
}

struct dds_image_t {
    uint32_t flags = 0x1000;
    uint32_t width = 4;
    uint32_t height = 4;
    uint32_t mip_count = 1;
    uint32_t pixel_flags = 0;
    std::string fourcc = std::string(4, '\0');
    uint32_t bit_count = 0;
    uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
};

inline std::string make_dds(const dds_image_t& image, const std::string& pixel_data)
{
    std::string out(128, '\0');
    auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out[at + i] = char((v >> (8 * i)) & 0xFF);
    };
    out.replace(0, 4, "DDS ");
    put(4, 124);
    put(8, image.flags);
    put(12, image.height);
    put(16, image.width);
    put(28, image.mip_count);
    put(76, 32);
    put(80, image.pixel_flags);
    out.replace(84, 4, image.fourcc);
    put(88, image.bit_count);
    for (int i = 0; i < 4; ++i)
        put(92 + 4 * i, image.masks[i]);
    return out + pixel_data;
}

struct png_image_t {
    uint32_t width = 2;
    uint32_t height = 2;
    int colour_type = 0;
    int bit_depth = 8;
    // RGB triples of a palette image, and the alpha of its first entries.
    std::vector<uint8_t> palette;
    std::vector<uint8_t> transparency;
};

// Rows are given packed at the file's own bit depth.
std::string make_png(const png_image_t& image, const std::vector<std::string>& rows);

}  // namespace zarel::test
