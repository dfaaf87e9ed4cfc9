// What the OpenGL back end makes of a texture object's numbers: the upload
// format and internal format of each pixel format code, the OpenGL target of
// each map type and target selector, and the choice of the mip levels that
// go to the driver.
#pragma once

#include <cstdint>

#include "gl/gl_entry_points.h"

namespace zarel::gl {

struct upload_format_t {
    GLenum format = 0;
    GLenum type = 0;
    bool compressed = false;
};

// False, logged, for a code without one.
bool texture_upload_format(int32_t code, upload_format_t& out);
// 0, logged, for a code without one.
GLenum texture_internal_format(int32_t code);
// 0 for a map type or selector without a target.
GLenum map_type_target(int32_t map_type);
GLenum selector_target(uint32_t selector);
// 0 to 4 by target (1D, 2D, rectangle, 3D, cube); any other target logs and
// answers texture_target_kinds.
uint32_t texture_target_kind(GLenum target);

// The largest n with 2^n <= value; 0 for 0.
uint32_t floor_log2(uint32_t value);
// Levels of a full chain down to 1 x 1 from the larger side rounded down to a
// power of two: log2 of it plus one, for any size.
uint32_t full_level_count(uint32_t width, uint32_t height);

struct texture_levels_t {
    // Source levels left out at the top, and levels given to the driver.
    uint32_t skip = 0;
    uint32_t count = 0;
    // Levels the chain calls for below the skipped ones: more than count
    // when the image holds fewer levels than its mip filter wants (a PNG
    // holds one).
    uint32_t chain = 0;
};

// The levels of an image of width x height with `available` levels of data
// (at least 1): with a single level (mip code 2) only the levels the driver's
// limit forces out are skipped; otherwise the texture detail minus the
// descriptor's bias (each level of it halving the texture) as well. Never
// more levels than the image holds.
texture_levels_t choose_texture_levels(uint32_t width, uint32_t height, uint32_t available, bool single_level,
                                       int32_t detail, int32_t detail_bias, int32_t max_texture_size);

}  // namespace zarel::gl
