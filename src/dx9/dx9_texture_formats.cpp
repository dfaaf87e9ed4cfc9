/*
 * Maps engine pixel types to device formats and fills locked texture levels with their pixels. A
 * caller can take the formats to try from format_candidates, the level count from
 * choose_texture_levels, and have copy_texture_level write a level. That step copies block formats
 * unchanged, copies rows directly when source and target share a layout, and otherwise rebuilds
 * each pixel through the layout table, matching channels by letter. The tables are constant and
 * nothing is remembered between calls.
 */
#include "dx9/dx9_texture_formats.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/d3d9.h"
#include "render/resource_unit.h"
#include "system/log.h"

namespace zarel::dx9 {

namespace {

using namespace d3d9;

// The span only points at one of the constant arrays below, which live as long as the program, so
// callers may keep it.
struct candidates_t {
    int32_t pixel_type;
    std::span<const uint32_t> formats;
};

constexpr uint32_t dxt1[] = {format_dxt1};
constexpr uint32_t dxt3[] = {format_dxt3};
constexpr uint32_t dxt5[] = {format_dxt5};
// Formats with 8 bits per channel come before the 16-bit ones, so precision is given up only when
// the earlier candidates are refused.
constexpr uint32_t rgb[] = {format_r8g8b8,   format_x8r8g8b8, format_x8b8g8r8,  format_a8r8g8b8,
                            format_a8b8g8r8, format_r5g6b5,   format_x1r5g5b5, format_a4r4g4b4};
constexpr uint32_t rgba[] = {format_a8r8g8b8, format_a8b8g8r8, format_a4r4g4b4};
constexpr uint32_t r16f[] = {format_r16f};
constexpr uint32_t rg16f[] = {format_g16r16f};
constexpr uint32_t rgba16f[] = {format_a16b16g16r16f};
constexpr uint32_t r32f[] = {format_r32f};
constexpr uint32_t rg32f[] = {format_g32r32f};
constexpr uint32_t rgba32f[] = {format_a32b32g32r32f};
// In the fallback format the source's single channel lands in the top byte, and the colour
// channels are left zero.
constexpr uint32_t alpha[] = {format_a8, format_a8b8g8r8};
constexpr uint32_t luminance[] = {format_l8, format_l16};
constexpr uint32_t depth16[] = {format_d16};
constexpr uint32_t depth24[] = {format_d24x8, format_d24s8};
constexpr uint32_t depth24_stencil[] = {format_d24s8};
constexpr uint32_t depth32[] = {format_d32};
constexpr uint32_t df16[] = {format_df16};
constexpr uint32_t df24[] = {format_df24};
constexpr uint32_t intz[] = {format_intz};
constexpr uint32_t rawz[] = {format_rawz};
constexpr uint32_t null_target[] = {format_null};

const candidates_t candidate_table[] = {
    {hbmp_dxt1, dxt1},       {hbmp_dxt3, dxt3},
    {hbmp_dxt5, dxt5},       {hbmp_bgr8, rgb},
    {hbmp_rgb8, rgb},        {hbmp_bgra8, rgba},
    {hbmp_rgba8, rgba},      {hbmp_r16f, r16f},
    {hbmp_rg16f, rg16f},     {hbmp_rgba16f, rgba16f},
    {hbmp_r32f, r32f},       {hbmp_rg32f, rg32f},
    {hbmp_rgba32f, rgba32f}, {hbmp_a8, alpha},
    {hbmp_l8, luminance},    {hbmp_depth16, depth16},
    {hbmp_depth24, depth24}, {hbmp_depth24_stencil8, depth24_stencil},
    {hbmp_depth32, depth32}, {hbmp_df16, df16},
    {hbmp_df24, df24},       {hbmp_intz, intz},
    {hbmp_rawz, rawz},       {hbmp_null, null_target},
};

// Shifts count from the lowest bit of a pixel read low byte first, so blue at shift 0 is the first
// byte in memory. Luminance carries the letter 'a', which lets it pair with alpha layouts. The
// float and depth types have candidates but no row here, so copy_texture_level refuses them.
constexpr pixel_layout_t layouts[] = {
    {format_a8b8g8r8, hbmp_rgba8, 32, 4, {{'r', 8, 0}, {'g', 8, 8}, {'b', 8, 16}, {'a', 8, 24}}},
    {format_a8r8g8b8, hbmp_bgra8, 32, 4, {{'r', 8, 16}, {'g', 8, 8}, {'b', 8, 0}, {'a', 8, 24}}},
    {format_r8g8b8, hbmp_bgr8, 24, 3, {{'r', 8, 16}, {'g', 8, 8}, {'b', 8, 0}}},
    {format_unknown, hbmp_rgb8, 24, 3, {{'r', 8, 0}, {'g', 8, 8}, {'b', 8, 16}}},
    {format_x8r8g8b8, hbmp_none, 32, 3, {{'r', 8, 16}, {'g', 8, 8}, {'b', 8, 0}}},
    {format_x8b8g8r8, hbmp_none, 32, 3, {{'r', 8, 0}, {'g', 8, 8}, {'b', 8, 16}}},
    {format_r5g6b5, hbmp_none, 16, 3, {{'r', 5, 11}, {'g', 6, 5}, {'b', 5, 0}}},
    {format_x1r5g5b5, hbmp_none, 16, 3, {{'r', 5, 11}, {'g', 5, 5}, {'b', 5, 0}}},
    {format_a1r5g5b5, hbmp_none, 16, 4, {{'r', 5, 10}, {'g', 5, 5}, {'b', 5, 0}, {'a', 1, 15}}},
    {format_a4r4g4b4, hbmp_none, 16, 4, {{'r', 4, 8}, {'g', 4, 4}, {'b', 4, 0}, {'a', 4, 12}}},
    {format_a8, hbmp_a8, 8, 1, {{'a', 8, 0}}},
    {format_l8, hbmp_l8, 8, 1, {{'a', 8, 0}}},
    {format_l16, hbmp_none, 16, 1, {{'a', 16, 0}}},
};

// Assembles the pixel byte by byte, which needs no alignment and gives the same value on any host:
// bytes 11 22 33 (hex) read as 0x332211. The result holds at most 4 bytes.
uint32_t read_pixel(const uint8_t* at, uint32_t bytes)
{
    uint32_t value = 0;
    for (uint32_t i = 0; i < bytes; ++i)
        value |= uint32_t(at[i]) << (8 * i);
    return value;
}

void write_pixel(uint8_t* at, uint32_t bytes, uint32_t value)
{
    for (uint32_t i = 0; i < bytes; ++i)
        at[i] = uint8_t(value >> (8 * i));
}

// A shift by 32 is undefined for a 32-bit value, so the full mask is a case of its own.
uint32_t channel_mask(uint32_t bits) { return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1; }

// A narrower target keeps the top bits of the source channel; a wider one
// takes the value as it is, in its low bits.
uint32_t convert_pixel(const pixel_layout_t& from, const pixel_layout_t& to, uint32_t pixel)
{
    // Starting from zero means a target channel without a source counterpart stays 0.
    uint32_t out = 0;
    for (uint32_t i = 0; i < from.channel_count; ++i) {
        const pixel_channel_t& source = from.channels[i];
        const pixel_channel_t* target = nullptr;
        for (uint32_t j = 0; j < to.channel_count; ++j)
            if (to.channels[j].letter == source.letter)
                target = &to.channels[j];
        if (!target)
            continue;
        // The shift binds tighter than the mask, so the channel is moved down first and then cut
        // to its width. Going from 8-bit red to format_r5g6b5, 0xFF loses 3 bits, becomes 31 and
        // lands at shift 11 as 0xF800.
        uint32_t value = pixel >> source.shift & channel_mask(source.bits);
        if (target->bits < source.bits)
            value >>= source.bits - target->bits;
        out |= (value & channel_mask(target->bits)) << target->shift;
    }
    return out;
}

}  // namespace

std::span<const uint32_t> format_candidates(int32_t pixel_type)
{
    for (const candidates_t& entry : candidate_table)
        if (entry.pixel_type == pixel_type)
            return entry.formats;
    return {};
}

const pixel_layout_t* layout_of_format(uint32_t format)
{
    // The engine's 24-bit RGB row carries format_unknown, so without this test an unknown format
    // would be taken for that row.
    if (format == format_unknown)
        return nullptr;
    for (const pixel_layout_t& layout : layouts)
        if (layout.format == format)
            return &layout;
    return nullptr;
}

const pixel_layout_t* layout_of_type(int32_t pixel_type)
{
    // Several rows carry hbmp_none, and the search would otherwise return the first of them.
    if (pixel_type == hbmp_none)
        return nullptr;
    for (const pixel_layout_t& layout : layouts)
        if (layout.pixel_type == pixel_type)
            return &layout;
    return nullptr;
}

// For 256 x 64 the chain has 9 levels and none is forced out. A detail of 2 with no bias skips 2
// and leaves 7. If the image holds only 4 levels, the skip stays 2 and the count drops to 2.
texture_levels_t choose_texture_levels(uint32_t width, uint32_t height, bool single_level, int32_t detail,
                                       int32_t detail_bias, uint32_t available)
{
    texture_levels_t levels;
    if (single_level)
        return levels;
    // The 1 in the maximum keeps bit_width at 1 or more, so a zero size gives last = 0 instead of
    // wrapping.
    const auto last = uint32_t(std::bit_width(std::max({width, height, 1u}))) - 1;
    const uint32_t chain = last + 1;
    const uint32_t forced = chain > max_texture_levels ? chain - max_texture_levels : 0;
    // The subtraction is done in 64 bits so that extreme settings can't overflow. A negative
    // result skips nothing, and the upper bound keeps at least the smallest level.
    const auto wanted = uint32_t(std::clamp<int64_t>(int64_t(detail) - detail_bias, 0, last));
    levels.skip = std::max(forced, wanted);
    levels.count = chain - levels.skip;
    // No level is read past the image's pixels.
    if (available > 0) {
        // Limiting the skip to available - 1 keeps the subtraction on the next line from wrapping
        // and leaves at least one level to read.
        levels.skip = std::min(levels.skip, available - 1);
        levels.count = std::max(1u, std::min(levels.count, available - levels.skip));
    }
    return levels;
}

bool is_block_format(uint32_t format)
{
    return format == format_dxt1 || format == format_dxt3 || format == format_dxt5;
}

void texture_surface_simple_copy(const uint8_t* source, uint8_t* target, uint32_t rows, uint32_t row_bytes,
                                 uint32_t pitch)
{
    // With a smaller pitch each row would overwrite the end of the one before it.
    if (pitch < row_bytes)
        ZL_FATAL("Line pitch can't be smaller than line byte size!");
    if (pitch == row_bytes) {
        std::memcpy(target, source, size_t(rows) * row_bytes);
        return;
    }
    // Only row_bytes of each target row are written; the padding up to the pitch is left as it
    // was.
    for (uint32_t y = 0; y < rows; ++y)
        std::memcpy(target + size_t(y) * pitch, source + size_t(y) * row_bytes, row_bytes);
}

bool copy_texture_level(int32_t source_type, uint32_t target_format, uint32_t width, uint32_t height,
                        const uint8_t* source, uint64_t source_size, uint8_t* target, uint32_t pitch,
                        uint32_t target_rows)
{
    if (is_block_format(target_format)) {
        // A block covers 4 x 4 pixels, and partial blocks count as whole ones. A 10 x 6 DXT1 level
        // has 3 blocks of 8 bytes in each of 2 rows, 48 bytes in all. The source type isn't looked
        // at here, so the source must already hold blocks of the target format.
        const uint32_t row_bytes = (width + 3) / 4 * (target_format == format_dxt1 ? 8 : 16);
        const uint32_t rows = (height + 3) / 4;
        if (uint64_t(row_bytes) * rows > source_size || rows > target_rows) {
            log_error("[dx9] The image holds less than its level, or the texture less than the image.");
            return false;
        }
        texture_surface_simple_copy(source, target, rows, row_bytes, pitch);
        return true;
    }
    const pixel_layout_t* from = layout_of_type(source_type);
    const pixel_layout_t* to = layout_of_format(target_format);
    if (!from || !to) {
        log_error("[dx9] Unable to convert surfaces, source or target format not supported.");
        return false;
    }
    const uint32_t source_bytes = from->bits / 8;
    const uint32_t target_bytes = to->bits / 8;
    // The product is taken in 64 bits, so a level larger than 4 GB isn't mistaken for a small one.
    if (uint64_t(width) * height * source_bytes > source_size || height > target_rows) {
        log_error("[dx9] The image holds less than its level, or the texture less than the image.");
        return false;
    }
    // Both lookups return rows of the same table, so equal pointers mean the type is stored
    // exactly as the format. The engine's RGB type never gets here, because its row has no device
    // format.
    if (from == to) {
        texture_surface_simple_copy(source, target, height, width * source_bytes, pitch);
        return true;
    }
    // The row copy makes this check itself, but the conversion below writes directly and needs its
    // own.
    if (pitch < uint64_t(width) * target_bytes)
        ZL_FATAL("Line pitch can't be smaller than line byte size!");
    for (uint32_t y = 0; y < height; ++y) {
        // Source rows are packed while target rows advance by pitch, so both row starts are worked
        // out afresh from y.
        const uint8_t* in = source + size_t(y) * width * source_bytes;
        uint8_t* out = target + size_t(y) * pitch;
        for (uint32_t x = 0; x < width; ++x, in += source_bytes, out += target_bytes)
            write_pixel(out, target_bytes, convert_pixel(*from, *to, read_pixel(in, source_bytes)));
    }
    return true;
}

}  // namespace zarel::dx9
