/*
 * Turns the numbers stored in a texture object into OpenGL enums by table and switch, and works
 * out which mip levels are sent. The functions keep no state, so they may be called in any order.
 * The two format lookups share one table and one range check, and a code outside it is logged and
 * answered with false or 0 for the caller to test. The level choice rests on floor_log2, through
 * which image size and driver limit become comparable level counts.
 */
#include "gl/gl_texture_formats.h"

#include <algorithm>

#include "gl/gl_context.h"
#include "system/log.h"

namespace zarel::gl {

namespace {

struct format_entry_t {
    upload_format_t upload;
    GLenum internal;
};

// By pixel format code, from 1.
constexpr format_entry_t formats[] = {
    {{GL_RGB, GL_UNSIGNED_BYTE}, GL_RGB8},
    {{GL_RGBA, GL_UNSIGNED_BYTE}, GL_RGBA8},
    {{GL_BGR, GL_UNSIGNED_BYTE}, GL_RGB8},
    {{GL_BGRA, GL_UNSIGNED_BYTE}, GL_RGBA8},
    {{GL_ALPHA, GL_UNSIGNED_BYTE}, GL_ALPHA8},
    {{GL_LUMINANCE, GL_UNSIGNED_BYTE}, GL_LUMINANCE8},
    {{GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE}, GL_LUMINANCE8_ALPHA8},
    {{GL_HILO_NV, GL_UNSIGNED_SHORT}, GL_HILO16_NV},
    {{GL_HILO_NV, GL_SHORT}, GL_SIGNED_HILO16_NV},
    {{GL_HILO_NV, GL_UNSIGNED_BYTE}, GL_HILO8_NV},
    {{GL_HILO_NV, GL_BYTE}, GL_SIGNED_HILO8_NV},
    {{0, 0, true}, GL_COMPRESSED_RGB_S3TC_DXT1_EXT},
    {{0, 0, true}, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT},
    {{0, 0, true}, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT},
    {{GL_DEPTH_COMPONENT, GL_FLOAT}, GL_DEPTH_COMPONENT16},
    {{GL_DEPTH_COMPONENT, GL_FLOAT}, GL_DEPTH_COMPONENT24},
    {{GL_DEPTH_COMPONENT, GL_FLOAT}, GL_DEPTH_COMPONENT32},
    {{GL_DEPTH_STENCIL_NV, GL_UNSIGNED_INT_24_8_NV}, GL_DEPTH24_STENCIL8},
    {{GL_RGBA, GL_FLOAT}, GL_RGBA16F_ARB},
    {{GL_RED, GL_FLOAT}, GL_R16F},
    {{GL_RG, GL_FLOAT}, GL_RG16F},
    {{GL_RGBA, GL_FLOAT}, GL_RGBA32F_ARB},
    {{GL_RED, GL_FLOAT}, GL_R32F},
    {{GL_RG, GL_FLOAT}, GL_RG32F},
};
// Derived from the table, so a row added at the end extends the accepted codes by itself, while
// one inserted in the middle renumbers those after it.
constexpr int32_t format_count = int32_t(sizeof formats / sizeof formats[0]);

}  // namespace

bool texture_upload_format(int32_t code, upload_format_t& out)
{
    // The code is signed: zero and negative values have to be stopped here, before code - 1
    // becomes an index. On failure out keeps its old value.
    if (code < 1 || code > format_count) {
        log_error("[gl] Unsupported image type");
        return false;
    }
    out = formats[code - 1].upload;
    return true;
}

GLenum texture_internal_format(int32_t code)
{
    if (code < 1 || code > format_count) {
        log_error("[gl] Unsupported image type.");
        return 0;
    }
    return formats[code - 1].internal;
}

GLenum map_type_target(int32_t map_type)
{
    switch (map_type) {
    case 1: return GL_TEXTURE_1D;
    case 2: return GL_TEXTURE_2D;
    case 3: return GL_TEXTURE_RECTANGLE;
    case 4: return GL_TEXTURE_3D;
    case 5: return GL_TEXTURE_CUBE_MAP;
    default: return 0;
    }
}

GLenum selector_target(uint32_t selector)
{
    if (selector == 1)
        return GL_TEXTURE_2D;
    if (selector == 2)
        return GL_TEXTURE_RECTANGLE;
    // Relies on the six cube face enums being consecutive: selector 5 gives positive X plus 2,
    // which is positive Y.
    if (selector >= 3 && selector <= 8)
        return GL_TEXTURE_CUBE_MAP_POSITIVE_X + (selector - 3);
    return 0;
}

uint32_t texture_target_kind(GLenum target)
{
    switch (target) {
    case GL_TEXTURE_1D: return 0;
    case GL_TEXTURE_2D: return 1;
    case GL_TEXTURE_RECTANGLE: return 2;
    case GL_TEXTURE_3D: return 3;
    case GL_TEXTURE_CUBE_MAP: return 4;
    default: log_error("[gl] Incorrect gl target type!"); return texture_target_kinds;
    }
}

uint32_t floor_log2(uint32_t value)
{
    uint32_t n = 0;
    while (value >>= 1)
        ++n;
    return n;
}

uint32_t full_level_count(uint32_t width, uint32_t height) { return floor_log2(std::max({width, height, 1u})) + 1; }

texture_levels_t choose_texture_levels(uint32_t width, uint32_t height, uint32_t available, bool single_level,
                                       int32_t detail, int32_t detail_bias, int32_t max_texture_size)
{
    const uint32_t l = full_level_count(width, height) - 1;
    // A driver that reports no limit has at least one level.
    const uint32_t driver_levels = floor_log2(uint32_t(std::max(max_texture_size, 1))) + 1;
    // With a 4096 wide image and a limit of 2048, l is 12 and driver_levels is 12, so 13 - 12 = 1
    // level is forced out and the driver's top level is 2048 wide.
    const uint32_t forced = l + 1 > driver_levels ? l + 1 - driver_levels : 0;
    texture_levels_t levels;
    if (single_level) {
        levels.skip = forced;
        levels.count = 1;
    } else {
        // Subtracted in 64 bits so that extreme values cannot overflow. The upper bound l keeps
        // the smallest level: a 256 x 256 image never skips more than 8.
        const int64_t wanted = std::clamp<int64_t>(int64_t(detail) - detail_bias, 0, l);
        levels.skip = std::max(forced, uint32_t(wanted));
        levels.count = l + 1 - levels.skip;
    }
    // Taken before the clipping to available: a 256 x 256 image with one level of data and nothing
    // skipped ends with chain 9 and count 1.
    levels.chain = levels.count;
    // An image with fewer levels of data than the chain gives what it has:
    // no level is read past its pixels.
    available = std::max(available, 1u);
    if (levels.skip >= available)
        levels.skip = available - 1;
    levels.count = std::max(1u, std::min(levels.count, available - levels.skip));
    return levels;
}

}  // namespace zarel::gl
