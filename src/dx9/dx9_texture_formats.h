// What the Direct3D 9 back end makes of the engine's pixel types: the device
// formats to try for each, in order; the channel layouts it converts between;
// the levels a texture gets; and the copy or conversion of one level into a
// locked device level.
#pragma once

#include <cstdint>
#include <span>

namespace zarel::dx9 {

// The candidates of a pixel type, in the order they are tried; empty for a
// type the device has no format for.
std::span<const uint32_t> format_candidates(int32_t pixel_type);

struct pixel_channel_t {
    char letter;
    uint8_t bits;
    uint8_t shift;
};

// One row of the layout table: a device format (format_unknown for the
// engine's own 24-bit RGB, which no device has) or the engine type stored as
// it (0 for none), the bits of a pixel and up to four channels.
struct pixel_layout_t {
    uint32_t format;
    int32_t pixel_type;
    uint32_t bits;
    uint32_t channel_count;
    pixel_channel_t channels[4];
};
const pixel_layout_t* layout_of_format(uint32_t format);
const pixel_layout_t* layout_of_type(int32_t pixel_type);

// The top level is at most 4096 pixels: a chain of more than 13 levels loses
// its largest ones.
constexpr uint32_t max_texture_levels = 13;

struct texture_levels_t {
    // Levels made, and levels of the image left out at the top.
    uint32_t count = 1;
    uint32_t skip = 0;
};

// The levels of a texture of width x height: one, none skipped, when it has no
// mip levels; otherwise the chain less the levels the 4096 limit forces out,
// or the texture detail less the descriptor's bias asks to leave out, if more.
// An image with fewer levels of data than that gives what it has (available
// 0: no image, the whole chain).
texture_levels_t choose_texture_levels(uint32_t width, uint32_t height, bool single_level, int32_t detail,
                                       int32_t detail_bias, uint32_t available);

// Whether the device format is block-compressed (DXT1, DXT3, DXT5).
bool is_block_format(uint32_t format);

// One level of pixel type source_type and width x height from packed rows at
// source (source_size bytes) into a locked level of the target format whose
// rows advance by pitch and which holds target_rows rows (of blocks for the
// block formats). Block formats are copied row of blocks by row of blocks;
// a pixel type stored as the target format is copied row by row (a pitch
// smaller than a row is fatal); any other pair is converted channel by
// channel. False (logged) when either side has no layout, or the source
// holds fewer bytes than the level or the target fewer rows.
bool copy_texture_level(int32_t source_type, uint32_t target_format, uint32_t width, uint32_t height,
                        const uint8_t* source, uint64_t source_size, uint8_t* target, uint32_t pitch,
                        uint32_t target_rows);

// Rows of row_bytes from packed source rows into rows that advance by pitch;
// one block when the two are equal.
void texture_surface_simple_copy(const uint8_t* source, uint8_t* target, uint32_t rows, uint32_t row_bytes,
                                 uint32_t pitch);

}  // namespace zarel::dx9
