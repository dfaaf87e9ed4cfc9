// Writes the sample world's images into a data folder: Targa, PNG and DDS
// files of a few pixels each, made from fixed patterns so that every build
// writes the same bytes, and the texture objects that name them. The engine
// cannot be linked here (it links the data this tool makes), so the image
// formats are laid out by this file alone; the texture objects use the
// engine's own standard-library-only writer, and the DDS levels its image
// size rule.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "render/texture_object_file.h"
#include "zlcore/math/image_size.h"

namespace {

using bytes_t = std::vector<uint8_t>;

bool write_file(const std::filesystem::path& path, const bytes_t& bytes)
{
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

void put16(bytes_t& out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void put32(bytes_t& out, uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// Targa of 24-bit blue-green-red pixels, run-length packed, rows bottom first
// (descriptor 0): an 8 x 8 checker of two colours with a red top row.
bytes_t checker_tga()
{
    const int size = 8;
    std::vector<uint32_t> rows[size];
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            rows[y].push_back(y == 0 ? 0x0000FF : ((x / 2 + y / 2) % 2 ? 0xE0E0E0 : 0x404040));
    bytes_t out;
    out.insert(out.end(), {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    put16(out, size);
    put16(out, size);
    out.insert(out.end(), {24, 0x00});
    // Bottom row first; each row is packed in runs of equal pixels.
    for (int y = size - 1; y >= 0; --y) {
        for (int x = 0; x < size;) {
            int run = 1;
            while (x + run < size && rows[y][size_t(x + run)] == rows[y][size_t(x)])
                ++run;
            const uint32_t bgr = rows[y][size_t(x)];
            out.push_back(uint8_t(0x80 | (run - 1)));
            out.insert(out.end(), {uint8_t(bgr), uint8_t(bgr >> 8), uint8_t(bgr >> 16)});
            x += run;
        }
    }
    return out;
}

// Uncompressed 32-bit Targa, rows top first: a 4 x 4 alpha ramp.
bytes_t ramp_tga()
{
    bytes_t out{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    put16(out, 4);
    put16(out, 4);
    out.insert(out.end(), {32, 0x28});
    for (int i = 0; i < 16; ++i)
        out.insert(out.end(), {uint8_t(i * 16), 0x80, uint8_t(255 - i * 16), uint8_t(i * 17)});
    return out;
}

void append_png(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<bytes_t*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void flush_nothing(png_structp) {}

bytes_t make_png(uint32_t width, uint32_t height, int colour_type, const bytes_t& pixels, const bytes_t& palette,
                 const bytes_t& transparency)
{
    bytes_t out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return bytes_t();
    }
    png_set_write_fn(png, &out, append_png, flush_nothing);
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, width, height, 8, colour_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty())
        png_set_PLTE(png, info, reinterpret_cast<png_const_colorp>(palette.data()), int(palette.size() / 3));
    if (!transparency.empty())
        png_set_tRNS(png, info, transparency.data(), int(transparency.size()), nullptr);
    png_write_info(png, info);
    const size_t row = pixels.size() / height;
    for (uint32_t y = 0; y < height; ++y)
        png_write_row(png, pixels.data() + y * row);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

bytes_t gradient_png()
{
    bytes_t pixels;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            pixels.insert(pixels.end(), {uint8_t(x * 16), uint8_t(y * 16), 0x80});
    return make_png(16, 16, PNG_COLOR_TYPE_RGB, pixels, {}, {});
}

// Grey images load as alpha maps.
bytes_t mask_png()
{
    bytes_t pixels;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            pixels.push_back(uint8_t((x + y) * 17));
    return make_png(8, 8, PNG_COLOR_TYPE_GRAY, pixels, {}, {});
}

bytes_t stripes_png()
{
    bytes_t pixels;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            pixels.push_back(uint8_t(x % 3));
    return make_png(8, 8, PNG_COLOR_TYPE_PALETTE, pixels, {0xFF, 0xFF, 0xFF, 0x20, 0x60, 0xA0, 0xC0, 0x30, 0x30},
                    {0x00});
}

// The road surface transitions: a 16 x 16 grey alpha ramp across the joint,
// slot 0 linear, 1 sharper and 2 a soft edge in the middle, so that one
// road surface fades into the next.
bytes_t transition_png(int slot)
{
    bytes_t pixels;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const int ramp = x * 17;
            const int alpha = slot == 0 ? ramp : slot == 1 ? std::min(255, ramp * 2) : (x < 6 ? 0 : x > 9 ? 255 : (x - 5) * 51);
            pixels.insert(pixels.end(), {0x80, uint8_t(alpha)});
        }
    return make_png(16, 16, PNG_COLOR_TYPE_GRAY_ALPHA, pixels, {}, {});
}

// A terrain stamp: its two sizes, then 8 x 8 heights of a low mound.
bytes_t mound_stamp()
{
    bytes_t out{8, 8};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const int dx = 2 * x - 7, dy = 2 * y - 7;
            const int d2 = dx * dx + dy * dy;
            out.push_back(uint8_t(d2 >= 98 ? 0 : 255 - d2 * 255 / 98));
        }
    return out;
}

bytes_t dds_header(uint32_t flags, uint32_t width, uint32_t height, uint32_t mips, uint32_t pixel_flags,
                   const char* fourcc, const uint32_t masks[4], uint32_t bits)
{
    bytes_t out{'D', 'D', 'S', ' '};
    put32(out, 124);
    put32(out, flags);
    put32(out, height);
    put32(out, width);
    put32(out, 0);
    put32(out, 0);
    put32(out, mips);
    out.resize(76, 0);
    put32(out, 32);
    put32(out, pixel_flags);
    for (int i = 0; i < 4; ++i)
        out.push_back(fourcc ? uint8_t(fourcc[i]) : 0);
    put32(out, bits);
    for (int i = 0; i < 4; ++i)
        put32(out, masks[i]);
    put32(out, 0x1000);
    out.resize(128, 0);
    return out;
}

// A DXT1, DXT3 or DXT5 chain of `levels` levels, each level's blocks counted
// by the engine's own size rule (a partial block counts whole): every 4 x 4
// block two colours (565) and a 2-bit index pattern that draws a diagonal,
// behind an alpha block for DXT3 and DXT5.
bytes_t dxt_dds(const char* fourcc, uint32_t width, uint32_t height, uint32_t levels)
{
    const uint32_t no_masks[4] = {0, 0, 0, 0};
    const uint32_t format = fourcc[3] == '1' ? 12 : fourcc[3] == '3' ? 13 : 14;
    const uint64_t block_bytes = format == 12 ? 8 : 16;
    bytes_t out = dds_header(0x1 | 0x2 | 0x4 | 0x1000 | 0x20000, width, height, levels, 0x4, fourcc, no_masks, 0);
    for (uint32_t level = 0; level < levels; ++level) {
        const uint32_t w = width >> level ? width >> level : 1;
        const uint32_t h = height >> level ? height >> level : 1;
        const uint64_t blocks = zarel::image_level_bytes(format, w, h) / block_bytes;
        for (uint64_t b = 0; b < blocks; ++b) {
            if (format == 13) {
                put32(out, 0xFFFF0000u >> (level % 4));
                put32(out, 0x0000FFFFu);
            } else if (format == 14) {
                out.insert(out.end(), {0xFF, uint8_t(0x40 * level), 0x49, 0x92, 0x24, 0x49, 0x92, 0x24});
            }
            put16(out, (b + level) % 2 ? 0xF800 : 0x001F);
            put16(out, 0x07E0);
            put32(out, 0x1B1B1B1Bu >> (level % 4));
        }
    }
    return out;
}

// DXT1 16 x 16 with its five levels.
bytes_t checker_dds() { return dxt_dds("DXT1", 16, 16, 5); }

// 8 x 8 A8R8G8B8, one level, kept as blue-green-red-alpha bytes.
bytes_t tiles_dds()
{
    const uint32_t masks[4] = {0xFF0000, 0xFF00, 0xFF, 0xFF000000u};
    bytes_t out = dds_header(0x1 | 0x2 | 0x4 | 0x1000, 8, 8, 0, 0x41, nullptr, masks, 32);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            out.insert(out.end(), {uint8_t(x * 32), uint8_t(y * 32), 0x40, 0xFF});
    return out;
}

// The sample world's surfaces, drawn from a fixed hash so that every build
// writes the same bytes: a value 0..255 for a texel.
uint8_t texel_noise(int x, int y, int seed)
{
    uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ uint32_t(seed) * 83492791u;
    h ^= h >> 13;
    h *= 0x5BD1E995u;
    h ^= h >> 15;
    return uint8_t(h);
}

// Uncompressed 24-bit Targa, rows top first, of a colour per texel
// (0xRRGGBB).
template <typename F>
bytes_t tga24(int width, int height, F colour)
{
    bytes_t out{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    put16(out, uint32_t(width));
    put16(out, uint32_t(height));
    out.insert(out.end(), {24, 0x20});
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t rgb = colour(x, y);
            out.insert(out.end(), {uint8_t(rgb), uint8_t(rgb >> 8), uint8_t(rgb >> 16)});
        }
    return out;
}

template <typename F>
bytes_t png24(int width, int height, F colour)
{
    bytes_t pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t rgb = colour(x, y);
            pixels.insert(pixels.end(), {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)});
        }
    return make_png(uint32_t(width), uint32_t(height), PNG_COLOR_TYPE_RGB, pixels, {}, {});
}

uint32_t grey(int v) { return uint32_t(v) * 0x010101u; }

// Asphalt with the dashed centre line of a road running along v.
bytes_t asphalt_tga()
{
    return tga24(32, 32, [](int x, int y) {
        if ((x == 15 || x == 16) && (y / 8) % 2 == 0)
            return 0xF0F0E8u;
        return grey(60 + texel_noise(x, y, 1) % 24);
    });
}

bytes_t grass_png()
{
    return png24(16, 16, [](int x, int y) {
        const int n = texel_noise(x, y, 2) % 48;
        return uint32_t(40 + n / 2) << 16 | uint32_t(110 + n) << 8 | uint32_t(30 + n / 3);
    });
}

// Bark: brown furrows along the trunk.
bytes_t bark_tga()
{
    return tga24(16, 16, [](int x, int y) {
        const int furrow = (x % 4 == 0) ? 30 : 0;
        const int n = texel_noise(x, y / 4, 3) % 20;
        return uint32_t(110 - furrow + n) << 16 | uint32_t(75 - furrow + n / 2) << 8 | uint32_t(45 - furrow / 2);
    });
}

bytes_t leaves_png()
{
    return png24(16, 16, [](int x, int y) {
        const int n = texel_noise(x, y, 4);
        return n < 40 ? 0x1E4414u : uint32_t(50 + n % 40) << 16 | uint32_t(120 + n % 70) << 8 | 0x28u;
    });
}

// A house front: plaster with a window in every 8 x 8 cell, as 32-bit DDS.
bytes_t facade_dds()
{
    const uint32_t masks[4] = {0xFF0000, 0xFF00, 0xFF, 0xFF000000u};
    bytes_t out = dds_header(0x1 | 0x2 | 0x4 | 0x1000, 16, 16, 0, 0x41, nullptr, masks, 32);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool window = x % 8 >= 2 && x % 8 <= 5 && y % 8 >= 2 && y % 8 <= 6;
            const uint8_t p = uint8_t(200 + texel_noise(x, y, 5) % 30);
            if (window)
                out.insert(out.end(), {0x70, 0x50, 0x30, 0xFF});
            else
                out.insert(out.end(), {uint8_t(p - 30), uint8_t(p - 10), p, 0xFF});
        }
    return out;
}

// Paint of one colour (0xRRGGBB) with a soft highlight band. The unlit
// effects draw the texture as it is, so the colour is the texture's.
bytes_t paint_png(uint32_t colour)
{
    return png24(8, 8, [colour](int, int y) {
        const bool band = y == 2 || y == 3;
        uint32_t texel = 0;
        for (int shift = 0; shift <= 16; shift += 8) {
            const uint32_t c = colour >> shift & 0xFF;
            texel |= (band ? c + (255 - c) / 3 : c) << shift;
        }
        return texel;
    });
}

// A sign face: a white border round the board, the inside light grey.
bytes_t sign_face_png()
{
    return png24(16, 16, [](int x, int y) {
        const bool border = x == 0 || y == 0 || x == 15 || y == 15;
        return border ? 0xFFFFFFu : grey(200);
    });
}

// Red, green, blue and alpha of a colour per texel (0xAARRGGBB).
template <typename F>
bytes_t png32(int width, int height, F colour)
{
    bytes_t pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t argb = colour(x, y);
            pixels.insert(pixels.end(), {uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb), uint8_t(argb >> 24)});
        }
    return make_png(uint32_t(width), uint32_t(height), PNG_COLOR_TYPE_RGB_ALPHA, pixels, {}, {});
}

// Squared distance of a texel's centre from the middle of a size x size
// image, 1.0 at the middle of its edges.
double centre_distance2(int x, int y, int size)
{
    const double half = size / 2.0;
    const double dx = (x + 0.5 - half) / half, dy = (y + 0.5 - half) / half;
    return dx * dx + dy * dy;
}

uint32_t with_alpha(uint32_t rgb, double alpha)
{
    return uint32_t(std::clamp(alpha, 0.0, 1.0) * 255.0 + 0.5) << 24 | rgb;
}

// The ground shadow of a tree: a soft dark blob, darkest at its middle and
// gone before the image's edges, so a shadow box never shows its outline.
bytes_t shadow_blob_png()
{
    return png32(32, 32, [](int x, int y) {
        const double r = centre_distance2(x, y, 32);
        const double fade = r >= 0.9 ? 0.0 : 1.0 - r / 0.9;
        return with_alpha(0x081008u, 0.75 * fade * fade);
    });
}

// A sign's shadow: a dark board with a soft rim.
bytes_t sign_shadow_png()
{
    return png32(16, 16, [](int x, int y) {
        const int rim = std::min(std::min(x, 15 - x), std::min(y, 15 - y));
        return with_alpha(0x000000u, rim >= 2 ? 0.6 : 0.2 + 0.2 * rim);
    });
}

// 0 at 0, 1 at 1, flat at both ends: a fade without a visible edge.
double smoothstep(double t) { return t * t * (3.0 - 2.0 * t); }

// A vehicle's shadow cast from above: dark under the body, softening
// towards the edges of the projector's volume and clear on its outermost
// texels, so the clamped edge never smears past the volume.
bytes_t proj_shadow_png()
{
    return png32(64, 64, [](int x, int y) {
        const int edge = std::min(std::min(x, 63 - x), std::min(y, 63 - y));
        const double fade = std::clamp((edge - 0.5) / 10.0, 0.0, 1.0);
        return with_alpha(0x000000u, 0.65 * smoothstep(fade));
    });
}

// White light falling off from the middle: light pools, lamp glows, flares
// and the sun's halo take their colour from the material or the vertices.
bytes_t glow_png()
{
    return png32(32, 32, [](int x, int y) {
        const double r = std::sqrt(centre_distance2(x, y, 32));
        const double fade = r >= 1.0 ? 0.0 : 1.0 - r;
        return with_alpha(0xFFFFFFu, fade * fade);
    });
}

// A HUD needle, 8 x 32: a blade of the colour narrowing toward the top
// with a white hub about the pivot, 4 columns in and 28 rows down.
bytes_t needle_png(uint32_t blade = 0xD02020u)
{
    return png32(8, 32, [blade](int x, int y) {
        const double dx = x + 0.5 - 4.0;
        const double dy = y + 0.5 - 28.0;
        if (dx * dx + dy * dy <= 9.0)
            return with_alpha(0xF0F0F0u, 1.0);
        const double half_width = 0.5 + 2.5 * y / 31.0;
        return with_alpha(blade, y < 28 && std::fabs(dx) <= half_width ? 1.0 : 0.0);
    });
}

// The HUD's own lettering, 3 x 5 cells read row by row from the top, the
// high bit of each row the left column: the digits, then N, E, S, W and F.
const uint8_t hud_glyphs[15][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 2, 2}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
    {6, 5, 5, 5, 5}, {7, 4, 6, 4, 7}, {7, 4, 7, 1, 7}, {5, 5, 5, 7, 5}, {7, 4, 6, 4, 4},
};
int hud_glyph_index(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    const char* letters = "NESWF";
    for (int i = 0; letters[i]; ++i)
        if (letters[i] == c)
            return 10 + i;
    return -1;
}

// Whether the texel lies on the text drawn centred at (cx, cy) in glyphs
// scale texels to a cell, one cell apart.
bool on_hud_text(const char* text, double cx, double cy, int scale, int x, int y)
{
    const int count = int(std::strlen(text));
    const double left = cx - (count * 4 - 1) * scale / 2.0;
    const double top = cy - 5 * scale / 2.0;
    const int col = int(std::floor((x + 0.5 - left) / scale));
    const int row = int(std::floor((y + 0.5 - top) / scale));
    if (col < 0 || row < 0 || row >= 5 || col >= count * 4)
        return false;
    const int glyph = hud_glyph_index(text[col / 4]);
    return glyph >= 0 && col % 4 < 3 && (hud_glyphs[glyph][row] >> (2 - col % 4) & 1) != 0;
}

// A mark on a dial: its angle clockwise from straight up, its length from
// the rim inward (0: a label only) and its label.
struct dial_mark_t {
    double angle;
    double length;
    const char* label;
};

// A round dial face, 80 x 80 like the HUD's gauge views: a dark disc with
// a light rim, white marks and labels inside them; the needle turns about
// the middle.
bytes_t dial_png(std::vector<dial_mark_t> marks, uint32_t accent = 0xF0F0F0u)
{
    return png32(80, 80, [marks, accent](int x, int y) {
        const double dx = x + 0.5 - 40.0, dy = y + 0.5 - 40.0;
        const double r = std::sqrt(dx * dx + dy * dy);
        if (r > 39.5)
            return with_alpha(0, 0.0);
        if (r > 37.0)
            return with_alpha(grey(170), 1.0);
        for (const dial_mark_t& m : marks) {
            const double a = m.angle * 3.14159265358979 / 180.0;
            const double ux = std::sin(a), uy = -std::cos(a);
            const double along = dx * ux + dy * uy;
            const double across = std::fabs(dx * uy - dy * ux);
            if (m.length > 0.0 && along > 36.0 - m.length && along <= 36.0 && across <= 1.0)
                return with_alpha(m.label && m.label[0] == 'N' ? 0xE03030u : accent, 1.0);
            if (m.label && on_hud_text(m.label, 40.0 + ux * 21.0, 40.0 + uy * 21.0, 2, x, y))
                return with_alpha(0xF0F0F0u, 1.0);
        }
        return with_alpha(grey(24), 0.8);
    });
}

// The marks from the angle min to max in steps, a long one with the label
// at each labelled step.
std::vector<dial_mark_t> dial_scale(double min, double max, int steps, std::vector<const char*> labels)
{
    std::vector<dial_mark_t> marks;
    const int per_label = labels.size() > 1 ? steps / int(labels.size() - 1) : steps + 1;
    for (int i = 0; i <= steps; ++i) {
        const bool labelled = i % per_label == 0 && size_t(i / per_label) < labels.size();
        marks.push_back({min + (max - min) * i / steps, labelled ? 8.0 : 4.0,
                         labelled ? labels[size_t(i / per_label)] : nullptr});
    }
    return marks;
}

// The odometer's digit drum, 16 x 512: digit k's cell is 15 rows high and
// centred on row 15 (k + 1), so the drum's value (k + 1) 15/512 shows it
// whole; an eleventh cell repeats 0 for the roll from 9. White figures on
// black, the cells' edges a shade lighter.
bytes_t odometer_drum_png()
{
    return png32(16, 512, [](int x, int y) {
        const double cell = (y + 0.5 - 7.5) / 15.0;
        const int k = int(std::floor(cell));
        if (k < 0 || k > 10)
            return with_alpha(0x101010u, 1.0);
        const char digit[2] = {char('0' + k % 10), 0};
        if (on_hud_text(digit, 8.0, 15.0 * (k + 1), 2, x, y))
            return with_alpha(0xF4F4F4u, 1.0);
        const double within = cell - k;
        return with_alpha(within < 0.07 || within > 0.93 ? 0x383838u : 0x101010u, 1.0);
    });
}

// The road map's strip texture, 16 x 64 in four bands of 16 rows read across
// the strip: band 0 the plain road with darker edges, band 1 the road's end
// with a dark bar, band 2 unused, band 3 the junction marking in stripes.
bytes_t map_road_png()
{
    return png32(16, 64, [](int x, int y) {
        const bool edge = x == 0 || x == 15;
        switch (y / 16) {
        case 0:
            return with_alpha(edge ? grey(96) : 0xFFFFFFu, 1.0);
        case 1:
            return with_alpha(edge || (y % 16) < 4 ? grey(96) : 0xFFFFFFu, 1.0);
        case 3:
            return with_alpha(edge ? grey(96) : ((x / 4) % 2 ? 0xFFFFFFu : 0xE03030u), 1.0);
        default:
            return with_alpha(0xFFFFFFu, 0.0);
        }
    });
}

// The truck arrow of the road map, 32 x 32: a white arrowhead pointing to
// the top edge with a dark rim.
bytes_t map_player_png()
{
    return png32(32, 32, [](int x, int y) {
        const double cx = std::fabs(x + 0.5 - 16.0);
        const double reach = (y + 0.5) * 0.5;
        if (cx > reach || y > 28)
            return with_alpha(0u, 0.0);
        const bool rim = cx > reach - 2.0 || y > 26;
        return with_alpha(rim ? grey(30) : 0xF8F8F8u, 1.0);
    });
}

// A round road map icon, 32 x 32: a disc of the colour with a white ring and
// a white mark in the middle drawn by the predicate.
template <typename F>
bytes_t map_icon_png(uint32_t colour, F mark)
{
    return png32(32, 32, [colour, mark](int x, int y) {
        const double d2 = centre_distance2(x, y, 32);
        if (d2 > 1.0)
            return with_alpha(0u, 0.0);
        if (d2 > 0.75 || mark(x, y))
            return with_alpha(0xFFFFFFu, 1.0);
        return with_alpha(colour, 1.0);
    });
}

bytes_t map_gas_png()
{
    // A pump: a block with a hose to its right.
    return map_icon_png(0x2060C0u, [](int x, int y) {
        return (x >= 10 && x <= 17 && y >= 9 && y <= 23) || (x == 20 && y >= 12 && y <= 20) ||
               (y == 12 && x >= 17 && x <= 20);
    });
}

bytes_t map_parking_png()
{
    // A "P": its stem and bowl.
    return map_icon_png(0x1840A0u, [](int x, int y) {
        const bool stem = x >= 11 && x <= 13 && y >= 8 && y <= 24;
        const double bx = x + 0.5 - 15.0, by = y + 0.5 - 12.5;
        const double r2 = bx * bx + by * by;
        return stem || (x >= 13 && r2 >= 9.0 && r2 <= 25.0);
    });
}

bytes_t map_end_point_png()
{
    // A target: a white dot inside the red disc.
    return map_icon_png(0xD02020u, [](int x, int y) { return centre_distance2(x, y, 32) < 0.1; });
}

// The offers page's condition icons, 48 x 48: a picture on a dark tile with
// rounded corners. The painter gets the texel's centre in 0..1 across and
// down and gives an RGB colour, or 0 where the tile shows.
template <typename F>
bytes_t condition_icon_png(F paint)
{
    return png32(48, 48, [paint](int x, int y) {
        const double u = (x + 0.5) / 48.0, v = (y + 0.5) / 48.0;
        const double cu = std::max(std::fabs(u - 0.5) - 0.36, 0.0);
        const double cv = std::max(std::fabs(v - 0.5) - 0.36, 0.0);
        if (cu * cu + cv * cv > 0.14 * 0.14)
            return with_alpha(0u, 0.0);
        const uint32_t colour = paint(u, v);
        return colour ? with_alpha(colour, 1.0) : with_alpha(0x28323Cu, 0.92);
    });
}

bool in_disc(double u, double v, double cu, double cv, double r)
{
    return (u - cu) * (u - cu) + (v - cv) * (v - cv) <= r * r;
}

// A cloud of three puffs over a flat base, centred at (cu, cv).
bool in_cloud(double u, double v, double cu, double cv)
{
    return in_disc(u, v, cu - 0.14, cv + 0.03, 0.11) || in_disc(u, v, cu + 0.02, cv - 0.04, 0.15) ||
           in_disc(u, v, cu + 0.16, cv + 0.04, 0.10) ||
           (u >= cu - 0.14 && u <= cu + 0.16 && v >= cv + 0.03 && v <= cv + 0.14);
}

constexpr uint32_t icon_sun = 0xFFD040u;
constexpr uint32_t icon_cloud = 0xE8ECF0u;
constexpr uint32_t icon_dark_cloud = 0x8890A0u;

// The sun over the horizon at a height (0 on it, 1 high up) in its colour,
// with the ground below the horizon.
bytes_t time_of_day_png(double across, double height, uint32_t sun, uint32_t sky)
{
    return condition_icon_png([=](double u, double v) -> uint32_t {
        const double horizon = 0.72;
        if (v > horizon && v < 0.86 && u > 0.14 && u < 0.86)
            return 0x3C5A30u;
        if (v <= horizon && in_disc(u, v, across, horizon - height * 0.45, 0.13))
            return sun;
        if (v <= horizon && v > 0.14 && u > 0.14 && u < 0.86)
            return sky;
        return 0u;
    });
}

// Three lines of road seen through air that hides more of them the thicker
// it is: fade 0 shows them whole, 1 hides all but the nearest.
bytes_t visibility_png(double fade)
{
    return condition_icon_png([=](double u, double v) -> uint32_t {
        for (int line = 0; line < 3; ++line) {
            const double at = 0.3 + 0.2 * line;
            const double half_width = 0.14 + 0.1 * line;
            if (std::fabs(v - at) < 0.035 && std::fabs(u - 0.5) < half_width) {
                const double seen = std::clamp(1.0 - fade * (2 - line) * 0.5, 0.15, 1.0);
                const int level = int(60 + 190 * seen);
                return grey(level);
            }
        }
        return fade > 0.0 ? grey(int(40 + 70 * fade)) : 0u;
    });
}

// An arrow to the right of a length (0..1 of the tile's inside).
bytes_t distance_png(double length)
{
    return condition_icon_png([=](double u, double v) -> uint32_t {
        const double start = 0.5 - length * 0.36, tip = 0.5 + length * 0.36;
        const bool shaft = u >= start && u <= tip - 0.12 && std::fabs(v - 0.5) < 0.05;
        const bool head = u > tip - 0.14 && u <= tip && std::fabs(v - 0.5) < (tip - u) * 1.1;
        const bool post = std::fabs(u - start) < 0.03 && std::fabs(v - 0.5) < 0.16;
        return shaft || head || post ? 0x70C8F0u : 0u;
    });
}

// The seventeen condition icons' pictures and the empty one by their material's base name.
std::vector<std::pair<std::string, bytes_t>> condition_icon_pngs()
{
    const auto sun_with = [](auto&& extra) {
        return condition_icon_png([extra](double u, double v) -> uint32_t {
            if (const uint32_t colour = extra(u, v))
                return colour;
            return in_disc(u, v, 0.5, 0.5, 0.2) ? icon_sun : 0u;
        });
    };
    const auto cloud_with = [](uint32_t cloud, auto&& below) {
        return condition_icon_png([cloud, below](double u, double v) -> uint32_t {
            if (in_cloud(u, v, 0.48, 0.38))
                return cloud;
            return below(u, v);
        });
    };
    std::vector<std::pair<std::string, bytes_t>> icons;
    icons.emplace_back("weather_clear", sun_with([](double u, double v) -> uint32_t {
        // Eight short rays around the disc.
        const double du = u - 0.5, dv = v - 0.5, r = std::sqrt(du * du + dv * dv);
        const double turn = std::atan2(dv, du) / (3.14159265358979 / 4.0);
        return r > 0.25 && r < 0.34 && std::fabs(turn - std::round(turn)) < 0.16 ? icon_sun : 0u;
    }));
    icons.emplace_back("weather_cloudy", condition_icon_png([](double u, double v) -> uint32_t {
        if (in_cloud(u, v, 0.52, 0.52))
            return icon_cloud;
        return in_disc(u, v, 0.38, 0.36, 0.16) ? icon_sun : 0u;
    }));
    icons.emplace_back("weather_overcast", condition_icon_png([](double u, double v) -> uint32_t {
        if (in_cloud(u, v, 0.5, 0.5))
            return icon_cloud;
        return in_cloud(u, v, 0.42, 0.34) ? icon_dark_cloud : 0u;
    }));
    icons.emplace_back("weather_rain", cloud_with(icon_cloud, [](double u, double v) -> uint32_t {
        // Slanted drops in three columns.
        const double w = u + (v - 0.6) * 0.3;
        const bool column = std::fabs(w - 0.34) < 0.025 || std::fabs(w - 0.5) < 0.025 || std::fabs(w - 0.66) < 0.025;
        return column && v > 0.58 && v < 0.84 && std::fmod(v * 10.0, 1.0) < 0.6 ? 0x50A0F0u : 0u;
    }));
    icons.emplace_back("weather_snow", cloud_with(icon_cloud, [](double u, double v) -> uint32_t {
        for (const auto& flake : {std::pair{0.34, 0.66}, {0.5, 0.78}, {0.66, 0.66}, {0.42, 0.84}, {0.6, 0.86}})
            if (in_disc(u, v, flake.first, flake.second, 0.04))
                return 0xFFFFFFu;
        return 0u;
    }));
    icons.emplace_back("weather_thunder", cloud_with(icon_dark_cloud, [](double u, double v) -> uint32_t {
        // A bolt: two slanted strokes.
        const bool upper = v > 0.56 && v < 0.72 && std::fabs(u - (0.56 - (v - 0.56) * 0.6)) < 0.04;
        const bool lower = v >= 0.7 && v < 0.88 && std::fabs(u - (0.5 - (v - 0.7) * 0.6) - 0.04) < 0.04;
        return upper || lower ? icon_sun : 0u;
    }));
    icons.emplace_back("time_sunrise", time_of_day_png(0.34, 0.05, 0xFF9040u, 0x704860u));
    icons.emplace_back("time_morning", time_of_day_png(0.34, 0.5, icon_sun, 0x80B0E0u));
    icons.emplace_back("time_noon", time_of_day_png(0.5, 1.0, 0xFFF0A0u, 0x70A8E8u));
    icons.emplace_back("time_evening", time_of_day_png(0.66, 0.5, 0xFFB040u, 0x9090C0u));
    icons.emplace_back("time_sunset", time_of_day_png(0.66, 0.05, 0xF05030u, 0x503858u));
    icons.emplace_back("visibility_clear", visibility_png(0.0));
    icons.emplace_back("visibility_mist", visibility_png(0.6));
    icons.emplace_back("visibility_fog", visibility_png(1.0));
    icons.emplace_back("distance_short", distance_png(0.35));
    icons.emplace_back("distance_middle", distance_png(0.65));
    icons.emplace_back("distance_long", distance_png(1.0));
    // The empty tile an icon shows before it has a condition to show.
    icons.emplace_back("blank", condition_icon_png([](double, double) { return 0u; }));
    return icons;
}

// The editor's pins, 12 x 12 on a clear ground: a disc or a square by what
// the pin marks, each in its own colour with a dark rim so it reads on any
// map.
std::vector<std::pair<std::string, bytes_t>> editor_pin_pngs()
{
    std::vector<std::pair<std::string, bytes_t>> pins;
    const auto pin = [](uint32_t rgb, bool square) {
        return png32(12, 12, [rgb, square](int x, int y) {
            const double dx = std::fabs(x + 0.5 - 6.0) / 6.0, dy = std::fabs(y + 0.5 - 6.0) / 6.0;
            const double r = square ? std::max(dx, dy) : std::sqrt(dx * dx + dy * dy);
            if (r > 0.95)
                return with_alpha(0u, 0.0);
            return with_alpha(r > 0.7 ? 0x202020u : rgb, 1.0);
        });
    };
    pins.emplace_back("ico_node_sel", pin(0xFFFFFFu, true));
    pins.emplace_back("ico_node_in", pin(0x38C048u, false));
    pins.emplace_back("ico_node_in_nt", pin(0xF09030u, false));
    pins.emplace_back("ico_node_all", pin(0x4080E0u, false));
    pins.emplace_back("ico_node_item", pin(0xF0E040u, true));
    pins.emplace_back("ico_node_sign", pin(0xD040D0u, false));
    pins.emplace_back("ico_node_cut", pin(0xE03030u, true));
    pins.emplace_back("ico_height_sel", pin(0x40E0E0u, true));
    return pins;
}

// The feature tiles' icons, 40 x 40 on a clear ground: the colour badges
// (a disc with a light rim) and the kind pictograms (a truck, a trailer) in
// light grey, by the name their records give.
std::vector<std::pair<std::string, bytes_t>> feature_icon_pngs()
{
    std::vector<std::pair<std::string, bytes_t>> icons;
    const auto badge = [](uint32_t rgb) {
        return png32(40, 40, [rgb](int x, int y) {
            const double r = std::sqrt(centre_distance2(x, y, 40));
            if (r > 0.9)
                return with_alpha(0u, 0.0);
            return with_alpha(r > 0.72 ? 0xF0F0F0u : rgb, (0.9 - r) / 0.08);
        });
    };
    icons.emplace_back("red", badge(0xD03028u));
    icons.emplace_back("green", badge(0x38A848u));
    icons.emplace_back("blue", badge(0x3068D0u));
    const auto pictogram = [](auto inside) {
        return png32(40, 40, [inside](int x, int y) {
            const double u = (x + 0.5) / 40.0, v = (y + 0.5) / 40.0;
            return inside(u, v) ? with_alpha(0xE0E4E8u, 1.0) : with_alpha(0u, 0.0);
        });
    };
    // A box body behind a cab, on two wheels.
    icons.emplace_back("truck", pictogram([](double u, double v) {
        const bool body = u >= 0.08 && u <= 0.62 && v >= 0.28 && v <= 0.68;
        const bool cab = u >= 0.66 && u <= 0.92 && v >= 0.42 && v <= 0.68;
        return body || cab || in_disc(u, v, 0.25, 0.76, 0.09) || in_disc(u, v, 0.78, 0.76, 0.09);
    }));
    // A long box on its axle with the coupling bar in front.
    icons.emplace_back("trailer", pictogram([](double u, double v) {
        const bool body = u >= 0.2 && u <= 0.92 && v >= 0.3 && v <= 0.66;
        const bool bar = u >= 0.06 && u < 0.2 && v >= 0.56 && v <= 0.62;
        return body || bar || in_disc(u, v, 0.72, 0.74, 0.09);
    }));
    return icons;
}

// The sun's disc: white, its rim softened over a texel or two.
bytes_t sun_png()
{
    return png32(32, 32, [](int x, int y) {
        const double r = std::sqrt(centre_distance2(x, y, 32));
        return with_alpha(0xFFFFFFu, (0.8 - r) / 0.15);
    });
}

// A sky's colour on row y of `rows`: `top` overhead (row 0) rising to
// `horizon` (the last row), channel by channel, in 0xRRGGBB.
uint32_t sky_rise(int y, int rows, uint32_t top, uint32_t horizon)
{
    uint32_t colour = 0;
    for (int shift : {16, 8, 0}) {
        const int a = int(top >> shift & 0xFF), b = int(horizon >> shift & 0xFF);
        colour |= uint32_t(a + (b - a) * y / (rows - 1)) << shift;
    }
    return colour;
}

// A sky of one rise, over the height of the dome's faces.
bytes_t sky_gradient_png(uint32_t top, uint32_t horizon)
{
    return png24(4, 32, [top, horizon](int, int y) { return sky_rise(y, 32, top, horizon); });
}

// The sky dome: deep blue overhead, paler towards the horizon.
bytes_t sky_png() { return sky_gradient_png(0x4678CD, 0xBED4F0); }

// The sky at dusk: violet overhead, orange at the horizon.
bytes_t sky_dusk_png() { return sky_gradient_png(0x3C326E, 0xEB8246); }

// The sky behind rain, fog or snow by day: grey cloud overhead, paler
// towards the horizon.
bytes_t sky_overcast_png() { return sky_gradient_png(0x808691, 0xC4C8CE); }

// The night's darkness: near black overhead, a faint glow at the horizon.
constexpr uint32_t night_top = 0x040610, night_horizon = 0x161A30;

// The night sky with a sprinkling of stars above the horizon. A face of the
// sky's box fills the view, so a texel is drawn some pixels wide: at this
// size a star stays a point of light rather than a blurred blob, and few
// texels are stars.
bytes_t sky_night_png()
{
    return png24(512, 512, [](int x, int y) {
        if (y < 384 && texel_noise(x, y, 21) > 252 && texel_noise(x, y, 23) > 230) {
            const uint32_t star = 150 + texel_noise(x, y, 22) % 100;
            return star << 16 | star << 8 | std::min<uint32_t>(255, star + 20);
        }
        return sky_rise(y, 512, night_top, night_horizon);
    });
}

// The night sky behind rain, fog or snow: its stars hidden.
bytes_t sky_night_overcast_png() { return sky_gradient_png(night_top, night_horizon); }

// Smooth value noise 0..1 with a period of `cells` cells across a size x size
// image, so that it tiles.
double value_noise(int x, int y, int size, int cells, int seed)
{
    const double u = double(x) * cells / size, v = double(y) * cells / size;
    const int i = int(u), j = int(v);
    const double fu = u - i, fv = v - j;
    const auto corner = [&](int a, int b) { return texel_noise((i + a) % cells, (j + b) % cells, seed) / 255.0; };
    const double su = smoothstep(fu), sv = smoothstep(fv);
    const double top = corner(0, 0) + (corner(1, 0) - corner(0, 0)) * su;
    const double bottom = corner(0, 1) + (corner(1, 1) - corner(0, 1)) * su;
    return top + (bottom - top) * sv;
}

// Clouds: white puffs over clear sky. The layer is one square over the land,
// seen from below: the puffs thin out to nothing before its rim, which would
// otherwise cut a straight edge across the sky.
bytes_t clouds_png()
{
    return png32(64, 64, [](int x, int y) {
        const double n = 0.6 * value_noise(x, y, 64, 4, 11) + 0.4 * value_noise(x, y, 64, 8, 12);
        const double rim = std::clamp((0.95 - std::sqrt(centre_distance2(x, y, 64))) / 0.35, 0.0, 1.0);
        return with_alpha(0xFFFFFFu, (n - 0.45) / 0.3 * smoothstep(rim));
    });
}

// Road cracks: thin dark lines wandering across, clear elsewhere.
bytes_t cracks_png()
{
    std::vector<double> alpha(32 * 32, 0.0);
    for (int crack = 0; crack < 3; ++crack) {
        int x = texel_noise(crack, 0, 13) % 32;
        for (int y = 0; y < 32; ++y) {
            alpha[size_t(y * 32 + x)] = 1.0;
            x = (x + 32 + int(texel_noise(crack, y, 14) % 3) - 1) % 32;
        }
    }
    return png32(32, 32, [&alpha](int x, int y) { return with_alpha(0x303030u, alpha[size_t(y * 32 + x)]); });
}

// Asphalt of a junction's surface: the road's grain without its line.
bytes_t asphalt_plain_tga()
{
    return tga24(32, 32, [](int x, int y) { return grey(60 + texel_noise(x, y, 1) % 24); });
}

// Concrete slabs: light grey grain with a dark joint every 16 texels.
bytes_t concrete_tga()
{
    return tga24(32, 32, [](int x, int y) {
        if (y % 16 == 0)
            return grey(120);
        return grey(185 + texel_noise(x, y, 15) % 30);
    });
}

// Water: blue ripples along one direction; the material's dark blue
// deepens them.
bytes_t water_png()
{
    return png24(16, 16, [](int x, int y) {
        const int n = int(value_noise(x, y, 16, 4, 16) * 40.0) + (y % 4 == 0 ? 15 : 0);
        return uint32_t(80 + n) << 16 | uint32_t(130 + n) << 8 | uint32_t(215 + n / 2);
    });
}

// Dirt: light earth with darker clods; the material's brown colours it.
bytes_t dirt_png()
{
    return png24(16, 16, [](int x, int y) {
        const int n = texel_noise(x, y, 17);
        const int v = n < 50 ? 150 + n / 2 : 200 + n % 40;
        return uint32_t(v) << 16 | uint32_t(v - 10) << 8 | uint32_t(v - 25);
    });
}

// Gravel: pebbles of several greys.
bytes_t gravel_png()
{
    return png24(16, 16, [](int x, int y) {
        const int pebble = texel_noise(x / 2, y / 2, 18) % 90;
        const int grain = texel_noise(x, y, 19) % 16;
        return grey(150 + pebble + grain > 255 ? 255 : 150 + pebble + grain);
    });
}

// A tyre's rubber: near black, darker grooves of tread across it.
bytes_t tyre_png()
{
    return png24(16, 16, [](int x, int y) { return grey((y % 4 == 0 ? 18 : 40) + texel_noise(x, y, 20) % 10); });
}

// A galvanised guard rail: light metal with the two folds of its profile.
bytes_t guard_rail_png()
{
    return png24(16, 16, [](int x, int y) {
        const int fold = (y == 5 || y == 10) ? 60 : 0;
        return uint32_t(200 - fold + texel_noise(x / 4, y, 21) % 12) * 0x010101u;
    });
}

// A wooden crate's side: four planks with dark gaps between them and a
// darker framing board round the edge, the grain running along the planks.
bytes_t crate_png()
{
    return png24(32, 32, [](int x, int y) {
        const bool frame = x < 3 || x > 28 || y < 3 || y > 28;
        const bool gap = !frame && (y - 3) % 7 == 6;
        const int v = gap ? 60 : (frame ? 150 : 185) + texel_noise(x / 6, y, 22) % 28;
        return uint32_t(v) << 16 | uint32_t(v * 3 / 4) << 8 | uint32_t(v / 2);
    });
}

// A head light's beam as the lamp sees it: across, the slope x / d from
// -0.5 (left edge) to 0.5; down, y / d from 0.25 (top row) to -0.25, the lamp
// looking down its axis (the shader's lamp_beam.fpi reads it so). The dipped
// beam lies below a sharp cut at the axis' height, brightest a little below
// it, where it meets the road some 20 m ahead; the main beam reaches above
// the axis to light the road far ahead. The edge is dark: nothing outside
// the cone takes light. The truck-light mask starts as the dipped one.
bytes_t beam_png(bool main_beam)
{
    const double top = main_beam ? 0.08 : 0.0;
    const double peak = main_beam ? 0.0 : -0.03;
    return png24(64, 32, [=](int x, int y) {
        const double across = (x + 0.5) / 64.0 - 0.5;
        const double up = 0.25 - (y + 0.5) / 32.0 * 0.5;
        const double side = std::clamp(1.0 - across * across / (0.42 * 0.42), 0.0, 1.0);
        // Up to the peak from the lowest slope lit, -0.22, then to the cut.
        const double rise = smoothstep(std::clamp((up + 0.22) / (peak + 0.22), 0.0, 1.0));
        const double cut = smoothstep(std::clamp((top - up) / (top - peak), 0.0, 1.0));
        return grey(int(255.0 * side * side * std::min(rise, cut) + 0.5));
    });
}

// The windscreen drops: a 4 x 4 atlas of 16 x 16 cells. Each 2 x 2 quadrant
// is a stage of a drop's growth (the lower right the smallest, then upper
// right, upper left, lower left), its four cells variants with the drop off
// centre a little. A drop is water, mostly seen through: a faint pale body,
// a darker rim where it bends the light and a bright glint up and to the
// left; solid white discs read as snow or confetti.
bytes_t drops_png()
{
    // Cell column and row of each stage's quadrant, and the drop's radius.
    const int quadrant[4][2] = {{2, 2}, {2, 0}, {0, 0}, {0, 2}};
    const double radius[4] = {2.5, 4.0, 5.5, 7.0};
    bytes_t pixels;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const int cx = x / 16, cy = y / 16;
            int stage = 0;
            while (stage < 3 && !(cx / 2 * 2 == quadrant[stage][0] && cy / 2 * 2 == quadrant[stage][1]))
                ++stage;
            const double ox = 7.5 + (cx % 2 ? 1.0 : -1.0), oy = 7.5 + (cy % 2 ? 1.0 : -1.0);
            const double dx = (x % 16 - ox) / radius[stage], dy = (y % 16 - oy) / radius[stage];
            const double r = std::sqrt(dx * dx + dy * dy);
            if (r >= 1.0) {
                pixels.insert(pixels.end(), {0xFF, 0xFF, 0xFF, 0});
                continue;
            }
            // Body, rim and glint, each blended over the one before.
            double grey = 215.0, alpha = 45.0;
            const double rim = std::clamp((r - 0.65) / 0.25, 0.0, 1.0) * std::clamp((1.0 - r) / 0.1, 0.0, 1.0);
            grey += (70.0 - grey) * rim;
            alpha += (120.0 - alpha) * rim;
            const double gx = dx + 0.35, gy = dy + 0.35;
            const double glint = std::clamp(1.0 - std::sqrt(gx * gx + gy * gy) / 0.3, 0.0, 1.0);
            grey += (255.0 - grey) * glint;
            alpha += (230.0 - alpha) * glint;
            pixels.insert(pixels.end(), {uint8_t(grey), uint8_t(grey), uint8_t(std::min(255.0, grey + 10.0)),
                                         uint8_t(alpha)});
        }
    return make_png(64, 64, PNG_COLOR_TYPE_RGB_ALPHA, pixels, {}, {});
}

// A rain streak, drawn on a thin triangle with its tip at (0.5, 0) and its
// base along the bottom: a pale blue-white line down the middle, clear at
// the tip and strongest near the base, soft across.
bytes_t rain_streak_png()
{
    return png32(8, 64, [](int x, int y) {
        const double across = std::fabs((x + 0.5) / 8.0 - 0.5) * 2.0;
        const double along = (y + 0.5) / 64.0;
        const double alpha = (1.0 - across * across) * along * 0.55;
        return with_alpha(0xDCE6F0u, std::max(alpha, 0.0));
    });
}

// A snow flake: a white disc with a soft rim.
bytes_t snow_flake_png()
{
    return png32(16, 16, [](int x, int y) {
        const double r = std::sqrt(centre_distance2(x, y, 16));
        const double alpha = r >= 1.0 ? 0.0 : std::min(1.0, (1.0 - r) * 2.5);
        return with_alpha(0xFFFFFFu, alpha);
    });
}

// Frame n (1 to 7) of the raindrop splashes on a wet road, tiled: sixteen
// drops land at fixed places and times, each a ring that widens and fades
// over four frames, so that every frame shows a few rings at other stages.
bytes_t raindrops_png(int frame)
{
    struct drop_t {
        double x, y;
        int start;
    };
    drop_t drops[16];
    for (int i = 0; i < 16; ++i)
        drops[i] = {double(texel_noise(i, 1, 31)) / 4.0, double(texel_noise(i, 2, 37)) / 4.0,
                    texel_noise(i, 3, 41) % 7};
    return png32(64, 64, [&drops, frame](int x, int y) {
        double alpha = 0.0;
        for (const drop_t& d : drops) {
            const int age = (frame - 1 - d.start + 7) % 7;
            if (age > 3)
                continue;
            // The nearest copy of the drop on the tiled texture.
            double dx = std::fabs(x + 0.5 - d.x), dy = std::fabs(y + 0.5 - d.y);
            dx = std::min(dx, 64.0 - dx);
            dy = std::min(dy, 64.0 - dy);
            const double radius = 1.5 + 2.0 * age;
            const double ring = std::fabs(std::sqrt(dx * dx + dy * dy) - radius);
            if (ring < 1.0)
                alpha = std::max(alpha, (1.0 - ring) * (0.7 - 0.15 * age));
        }
        return with_alpha(0xE8F0F8u, alpha);
    });
}

// The frames' images (ui::frame): each piece of a frame is cut from the
// half of its texture that lies toward the texture's middle, so the rim
// runs along the middle lines: a light edge two texels wide with a soft
// shadow inside it, clear beyond, where the frame's inside shows. Corners
// are 32 x 32 (a 2 x 2 grid of 16 x 16 cells), the top and bottom edges
// 32 x 8 (two 32 x 4 halves one above the other), the sides 8 x 32.
uint32_t frame_rim(int from_middle)
{
    switch (from_middle) {
    case 0: return with_alpha(0xE8ECF0u, 1.0);
    case 1: return with_alpha(0xB8C0C8u, 0.95);
    case 2: return with_alpha(0x101418u, 0.55);
    case 3: return with_alpha(0x101418u, 0.25);
    default: return 0;
    }
}

// Texels from the middle line of a side of that many texels.
int from_middle(int at, int size) { return at < size / 2 ? size / 2 - 1 - at : at - size / 2; }

bytes_t frame_corner_png()
{
    return png32(32, 32, [](int x, int y) { return frame_rim(std::min(from_middle(x, 32), from_middle(y, 32))); });
}

bytes_t frame_hline_png()
{
    return png32(32, 8, [](int, int y) { return frame_rim(from_middle(y, 8)); });
}

bytes_t frame_vline_png()
{
    return png32(8, 32, [](int x, int) { return frame_rim(from_middle(x, 8)); });
}

// The not-found texture: an 8 x 8 black and magenta checker anyone notices.
bytes_t notfound_png()
{
    bytes_t pixels;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const uint8_t on = (x / 2 + y / 2) % 2 ? 0xFF : 0x00;
            pixels.insert(pixels.end(), {on, 0x00, on});
        }
    return make_png(8, 8, PNG_COLOR_TYPE_RGB, pixels, {}, {});
}

bytes_t texture_object(zarel::tobj_map_type_t map_type, uint8_t address, const std::vector<std::string>& names,
                       uint8_t mip_filter = zarel::tobj_filter_linear)
{
    zarel::tobj_header_t header;
    header.map_type = map_type;
    header.min_filter = zarel::tobj_filter_linear;
    header.mag_filter = zarel::tobj_filter_linear;
    header.mip_filter = mip_filter;
    header.address_u = header.address_v = header.address_w = address;
    header.usage = zarel::tobj_usage_sampled;
    return zarel::tobj_file_bytes(header, names);
}

// A light's mask, read at slopes that change from pixel to pixel: one
// level, so that none is chosen per pixel.
bytes_t beam_mask(const char* image)
{
    return texture_object(zarel::tobj_map_2d, zarel::tobj_address_clamp_to_edge, {image}, zarel::tobj_filter_none);
}

bytes_t repeated(const char* image)
{
    return texture_object(zarel::tobj_map_2d, zarel::tobj_address_repeat, {image});
}

bytes_t clamped(const char* image)
{
    return texture_object(zarel::tobj_map_2d, zarel::tobj_address_clamp_to_edge, {image});
}

bytes_t mirror_texture()
{
    return texture_object(zarel::tobj_map_2d, zarel::tobj_address_clamp_to_edge, {"/texture/vehicle/mirror_glass.png"});
}

bytes_t reflection_cube()
{
    return texture_object(zarel::tobj_map_cube, zarel::tobj_address_clamp_to_edge,
                          std::vector<std::string>(6, "/texture/environment/reflection_sky.png"));
}

bytes_t water_reflection_texture()
{
    return texture_object(zarel::tobj_map_2d, zarel::tobj_address_clamp_to_edge,
                          {"/texture/environment/water_sky.png"});
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sample_images <data folder>\n");
        return 2;
    }
    const std::filesystem::path root = argv[1];
    const struct {
        const char* name;
        bytes_t bytes;
    } files[] = {
        {"texture/samples/checker.tga", checker_tga()},
        {"texture/samples/ramp.tga", ramp_tga()},
        {"texture/samples/gradient.png", gradient_png()},
        {"texture/samples/mask.png", mask_png()},
        {"texture/samples/stripes.png", stripes_png()},
        {"texture/samples/checker.dds", checker_dds()},
        // Sides that are no multiple of the 4 x 4 block: partial blocks at
        // every level (6, 3, 1 and 10 x 6, 5 x 3, 2 x 1, 1 x 1).
        {"texture/samples/odd_dxt1.dds", dxt_dds("DXT1", 6, 6, 3)},
        {"texture/samples/odd_dxt5.dds", dxt_dds("DXT5", 10, 6, 4)},
        {"texture/samples/tiles.dds", tiles_dds()},
        {"system/ui/default/frame_corner.png", frame_corner_png()},
        {"system/ui/default/frame_hline.png", frame_hline_png()},
        {"system/ui/default/frame_vline.png", frame_vline_png()},
        {"system/ui/default/frame_corner.tobj", repeated("/system/ui/default/frame_corner.png")},
        {"system/ui/default/frame_hline.tobj", repeated("/system/ui/default/frame_hline.png")},
        {"system/ui/default/frame_vline.tobj", repeated("/system/ui/default/frame_vline.png")},
        {"texture/samples/checker_tga.tobj",
         texture_object(zarel::tobj_map_2d, zarel::tobj_address_repeat, {"/texture/samples/checker.tga"})},
        {"texture/samples/stripes.tobj",
         texture_object(zarel::tobj_map_2d, zarel::tobj_address_repeat, {"/texture/samples/stripes.png"})},
        {"texture/samples/gradient.tobj",
         texture_object(zarel::tobj_map_2d, zarel::tobj_address_clamp_to_edge, {"/texture/samples/gradient.png"})},
        {"texture/samples/checker_dds.tobj",
         texture_object(zarel::tobj_map_2d, zarel::tobj_address_repeat, {"/texture/samples/checker.dds"})},
        {"texture/samples/tiles_cube.tobj",
         texture_object(zarel::tobj_map_cube, zarel::tobj_address_clamp_to_edge,
                        std::vector<std::string>(6, "/texture/samples/tiles.dds"))},
        {"material/road/trans0.png", transition_png(0)},
        {"material/road/trans1.png", transition_png(1)},
        {"material/road/trans2.png", transition_png(2)},
        {"material/road/trans0.tobj",
         texture_object(zarel::tobj_map_2d, zarel::tobj_address_clamp_to_edge, {"/material/road/trans0.png"})},
        {"material/road/trans1.tobj",
         texture_object(zarel::tobj_map_2d, zarel::tobj_address_clamp_to_edge, {"/material/road/trans1.png"})},
        {"material/road/trans2.tobj",
         texture_object(zarel::tobj_map_2d, zarel::tobj_address_clamp_to_edge, {"/material/road/trans2.png"})},
        {"stamp/mound.stamp", mound_stamp()},
        {"texture/world/asphalt.tga", asphalt_tga()},
        {"texture/world/grass.png", grass_png()},
        {"texture/world/bark.tga", bark_tga()},
        {"texture/world/leaves.png", leaves_png()},
        {"texture/world/facade.dds", facade_dds()},
        {"texture/world/paint.png", paint_png(0xE1E1E1)},
        {"texture/world/paint_red.png", paint_png(0xB02418)},
        {"texture/world/paint_blue.png", paint_png(0x2850A0)},
        {"texture/world/paint_dark.png", paint_png(0x303234)},
        {"texture/world/sign_face.png", sign_face_png()},
        {"texture/world/asphalt.tobj",
         texture_object(zarel::tobj_map_2d, zarel::tobj_address_repeat, {"/texture/world/asphalt.tga"})},
        {"texture/world/grass.tobj",
         texture_object(zarel::tobj_map_2d, zarel::tobj_address_repeat, {"/texture/world/grass.png"})},
        {"texture/world/bark.tobj",
         texture_object(zarel::tobj_map_2d, zarel::tobj_address_repeat, {"/texture/world/bark.tga"})},
        {"texture/world/leaves.tobj",
         texture_object(zarel::tobj_map_2d, zarel::tobj_address_repeat, {"/texture/world/leaves.png"})},
        {"texture/world/facade.tobj",
         texture_object(zarel::tobj_map_2d, zarel::tobj_address_repeat, {"/texture/world/facade.dds"})},
        {"texture/world/paint.tobj",
         texture_object(zarel::tobj_map_2d, zarel::tobj_address_repeat, {"/texture/world/paint.png"})},
        {"texture/world/sign_face.tobj",
         texture_object(zarel::tobj_map_2d, zarel::tobj_address_repeat, {"/texture/world/sign_face.png"})},
        {"texture/world/asphalt_plain.tga", asphalt_plain_tga()},
        {"texture/world/concrete.tga", concrete_tga()},
        {"texture/world/cracks.png", cracks_png()},
        {"texture/world/dirt.png", dirt_png()},
        {"texture/world/gravel.png", gravel_png()},
        {"texture/world/guard_rail.png", guard_rail_png()},
        {"texture/world/shadow_blob.png", shadow_blob_png()},
        {"texture/world/crate.png", crate_png()},
        {"texture/world/sign_shadow.png", sign_shadow_png()},
        {"texture/world/proj_shadow.png", proj_shadow_png()},
        {"texture/world/glow.png", glow_png()},
        {"texture/world/asphalt_plain.tobj", repeated("/texture/world/asphalt_plain.tga")},
        {"texture/world/concrete.tobj", repeated("/texture/world/concrete.tga")},
        {"texture/world/cracks.tobj", repeated("/texture/world/cracks.png")},
        {"texture/world/dirt.tobj", repeated("/texture/world/dirt.png")},
        {"texture/world/gravel.tobj", repeated("/texture/world/gravel.png")},
        {"texture/world/guard_rail.tobj", repeated("/texture/world/guard_rail.png")},
        {"texture/world/shadow_blob.tobj", clamped("/texture/world/shadow_blob.png")},
        {"texture/world/crate.tobj", repeated("/texture/world/crate.png")},
        {"texture/world/paint_red.tobj", repeated("/texture/world/paint_red.png")},
        {"texture/world/paint_blue.tobj", repeated("/texture/world/paint_blue.png")},
        {"texture/world/paint_dark.tobj", repeated("/texture/world/paint_dark.png")},
        {"texture/world/sign_shadow.tobj", clamped("/texture/world/sign_shadow.png")},
        {"texture/world/proj_shadow.tobj", clamped("/texture/world/proj_shadow.png")},
        {"texture/world/glow.tobj", clamped("/texture/world/glow.png")},
        {"texture/ui/gauge_needle.png", needle_png()},
        {"texture/ui/gauge_needle.tobj", clamped("/texture/ui/gauge_needle.png")},
        {"texture/ui/needle_rpm.png", needle_png(0xE03020u)},
        {"texture/ui/needle_rpm.tobj", clamped("/texture/ui/needle_rpm.png")},
        {"texture/ui/needle_speed.png", needle_png(0xF07010u)},
        {"texture/ui/needle_speed.tobj", clamped("/texture/ui/needle_speed.png")},
        {"texture/ui/needle_fuel.png", needle_png(0xF0D020u)},
        {"texture/ui/needle_fuel.tobj", clamped("/texture/ui/needle_fuel.png")},
        {"texture/ui/needle_compass.png", needle_png(0xE8E8E8u)},
        {"texture/ui/needle_compass.tobj", clamped("/texture/ui/needle_compass.png")},
        {"texture/ui/needle_direction.png", needle_png(0x30D050u)},
        {"texture/ui/needle_direction.tobj", clamped("/texture/ui/needle_direction.png")},
        {"texture/ui/dial_rpm.png", dial_png(dial_scale(-120.0, 120.0, 12, {"0", "1", "2", "3"}))},
        {"texture/ui/dial_rpm.tobj", clamped("/texture/ui/dial_rpm.png")},
        {"texture/ui/dial_speed.png", dial_png(dial_scale(-120.0, 120.0, 10, {"0", "50", "100"}))},
        {"texture/ui/dial_speed.tobj", clamped("/texture/ui/dial_speed.png")},
        {"texture/ui/dial_fuel.png", dial_png(dial_scale(-60.0, 60.0, 4, {"E", "", "F"}), 0xF0D020u)},
        {"texture/ui/dial_fuel.tobj", clamped("/texture/ui/dial_fuel.png")},
        {"texture/ui/dial_compass.png",
         dial_png({{0, 8, "N"}, {90, 8, "E"}, {180, 8, "S"}, {270, 8, "W"}, {45, 4, nullptr}, {135, 4, nullptr},
                   {225, 4, nullptr}, {315, 4, nullptr}})},
        {"texture/ui/dial_compass.tobj", clamped("/texture/ui/dial_compass.png")},
        {"texture/ui/dial_direction.png",
         dial_png({{0, 12, nullptr}, {90, 4, nullptr}, {180, 4, nullptr}, {270, 4, nullptr}}, 0x30D050u)},
        {"texture/ui/dial_direction.tobj", clamped("/texture/ui/dial_direction.png")},
        {"texture/ui/dial_steering.png", dial_png(dial_scale(-90.0, 90.0, 4, {}))},
        {"texture/ui/dial_steering.tobj", clamped("/texture/ui/dial_steering.png")},
        {"texture/ui/odometer_drum.png", odometer_drum_png()},
        {"texture/ui/odometer_drum.tobj", clamped("/texture/ui/odometer_drum.png")},
        // The offers page's picture of the sample map, which make_map draws.
        {"texture/ui/location/sample.tobj", clamped("/texture/ui/location/sample.tga")},
        {"texture/ui/map/road.png", map_road_png()},
        {"texture/ui/map/road.tobj", clamped("/texture/ui/map/road.png")},
        {"texture/ui/map/player.png", map_player_png()},
        {"texture/ui/map/player.tobj", clamped("/texture/ui/map/player.png")},
        {"texture/ui/map/gas_ico.png", map_gas_png()},
        {"texture/ui/map/gas_ico.tobj", clamped("/texture/ui/map/gas_ico.png")},
        {"texture/ui/map/parking_ico.png", map_parking_png()},
        {"texture/ui/map/parking_ico.tobj", clamped("/texture/ui/map/parking_ico.png")},
        {"texture/ui/map/end_point.png", map_end_point_png()},
        {"texture/ui/map/end_point.tobj", clamped("/texture/ui/map/end_point.png")},
        {"texture/environment/sky.png", sky_png()},
        {"texture/environment/sun.png", sun_png()},
        {"texture/environment/clouds.png", clouds_png()},
        {"texture/environment/water.png", water_png()},
        {"texture/environment/sky.tobj", clamped("/texture/environment/sky.png")},
        {"texture/environment/sky_dusk.png", sky_dusk_png()},
        {"texture/environment/sky_dusk.tobj", clamped("/texture/environment/sky_dusk.png")},
        {"texture/environment/sky_night.png", sky_night_png()},
        {"texture/environment/sky_night.tobj", clamped("/texture/environment/sky_night.png")},
        {"texture/environment/sky_overcast.png", sky_overcast_png()},
        {"texture/environment/sky_overcast.tobj", clamped("/texture/environment/sky_overcast.png")},
        {"texture/environment/sky_night_overcast.png", sky_night_overcast_png()},
        {"texture/environment/sky_night_overcast.tobj", clamped("/texture/environment/sky_night_overcast.png")},
        {"texture/environment/sun.tobj", clamped("/texture/environment/sun.png")},
        {"texture/environment/clouds.tobj", repeated("/texture/environment/clouds.png")},
        {"texture/environment/water.tobj", repeated("/texture/environment/water.png")},
        {"texture/vehicle/tyre.png", tyre_png()},
        {"texture/vehicle/tyre.tobj", repeated("/texture/vehicle/tyre.png")},
        {"texture/vehicle/beam_low.png", beam_png(false)},
        {"texture/vehicle/beam_high.png", beam_png(true)},
        {"texture/vehicle/beam_low.tobj", beam_mask("/texture/vehicle/beam_low.png")},
        {"texture/vehicle/beam_high.tobj", beam_mask("/texture/vehicle/beam_high.png")},
        {"material/custom/trucklight_mask.tobj", beam_mask("/texture/vehicle/beam_low.png")},
        {"texture/environment/drops.png", drops_png()},
        {"texture/environment/drops.tobj",
         texture_object(zarel::tobj_map_2d, zarel::tobj_address_clamp_to_edge, {"/texture/environment/drops.png"})},
        {"texture/environment/rain_streak.png", rain_streak_png()},
        {"texture/environment/rain_streak.tobj", clamped("/texture/environment/rain_streak.png")},
        {"texture/environment/snow_flake.png", snow_flake_png()},
        {"texture/environment/snow_flake.tobj", clamped("/texture/environment/snow_flake.png")},
        {"material/decal/raindrops/raindrops1.png", raindrops_png(1)},
        {"material/decal/raindrops/raindrops2.png", raindrops_png(2)},
        {"material/decal/raindrops/raindrops3.png", raindrops_png(3)},
        {"material/decal/raindrops/raindrops4.png", raindrops_png(4)},
        {"material/decal/raindrops/raindrops5.png", raindrops_png(5)},
        {"material/decal/raindrops/raindrops6.png", raindrops_png(6)},
        {"material/decal/raindrops/raindrops7.png", raindrops_png(7)},
        {"material/decal/raindrops/raindrops1.tobj", repeated("/material/decal/raindrops/raindrops1.png")},
        {"material/decal/raindrops/raindrops2.tobj", repeated("/material/decal/raindrops/raindrops2.png")},
        {"material/decal/raindrops/raindrops3.tobj", repeated("/material/decal/raindrops/raindrops3.png")},
        {"material/decal/raindrops/raindrops4.tobj", repeated("/material/decal/raindrops/raindrops4.png")},
        {"material/decal/raindrops/raindrops5.tobj", repeated("/material/decal/raindrops/raindrops5.png")},
        {"material/decal/raindrops/raindrops6.tobj", repeated("/material/decal/raindrops/raindrops6.png")},
        {"material/decal/raindrops/raindrops7.tobj", repeated("/material/decal/raindrops/raindrops7.png")},
        // What the mirror targets show until the cab draws into them.
        {"texture/vehicle/mirror_glass.png", png24(4, 4, [](int, int) { return 0x5A6470u; })},
        {"material/environment/close_mirror_reflection.tobj", mirror_texture()},
        {"material/environment/far_mirror_reflection.tobj", mirror_texture()},
        {"material/environment/side_mirror_reflection.tobj", mirror_texture()},
        {"material/environment/front_mirror_reflection.tobj", mirror_texture()},
        // The environment targets' first pictures: a sky over grey ground
        // for the two reflection cubes, a dark panel for the dashboard.
        {"texture/environment/reflection_sky.png",
         png24(4, 4, [](int, int y) { return y < 2 ? 0x8CA8C8u : 0x606060u; })},
        {"material/environment/vehicle_reflection.tobj", reflection_cube()},
        {"material/environment/generic_reflection.tobj", reflection_cube()},
        {"texture/vehicle/dashboard_panel.png", png24(4, 4, [](int, int) { return 0x202428u; })},
        {"vehicle/truck/share/dashboard.tobj", clamped("/texture/vehicle/dashboard_panel.png")},
        // What the water levels' reflection targets (one a level, numbered
        // from 0 as a run acquires them) show until the game draws into them.
        {"texture/environment/water_sky.png", png24(4, 4, [](int, int) { return 0x7890A8u; })},
        {"procedural/precise_water0.tobj", water_reflection_texture()},
        {"procedural/precise_water1.tobj", water_reflection_texture()},
        {"system/notfound/notfound.png", notfound_png()},
        {"system/notfound/notfound.tobj",
         texture_object(zarel::tobj_map_2d, zarel::tobj_address_repeat, {"/system/notfound/notfound.png"})},
        // The default UI panel: plain white, tiled and tinted by the looks
        // that draw it (the buttons' default looks at 0x30 alpha).
        {"system/ui/default/uidefault.png", png32(8, 8, [](int, int) { return 0xFFFFFFFFu; })},
        {"system/ui/default/uidefault.tobj", repeated("/system/ui/default/uidefault.png")},
    };
    for (const auto& file : files) {
        if (file.bytes.empty() || !write_file(root / file.name, file.bytes)) {
            std::fprintf(stderr, "make_sample_images: cannot write %s\n", file.name);
            return 1;
        }
    }
    for (const auto& [name, png] : editor_pin_pngs()) {
        const std::string image = "texture/editor/" + name + ".png";
        const std::string object = "texture/editor/" + name + ".tobj";
        if (!write_file(root / image, png) || !write_file(root / object, clamped(("/" + image).c_str()))) {
            std::fprintf(stderr, "make_sample_images: cannot write %s\n", image.c_str());
            return 1;
        }
    }
    for (const auto& [name, png] : feature_icon_pngs()) {
        const std::string image = "texture/ui/feat/" + name + ".png";
        const std::string object = "texture/ui/feat/" + name + ".tobj";
        if (!write_file(root / image, png) || !write_file(root / object, clamped(("/" + image).c_str()))) {
            std::fprintf(stderr, "make_sample_images: cannot write %s\n", image.c_str());
            return 1;
        }
    }
    for (const auto& [name, png] : condition_icon_pngs()) {
        const std::string image = "texture/ui/icons/" + name + ".png";
        const std::string object = "texture/ui/icons/" + name + ".tobj";
        if (!write_file(root / image, png) || !write_file(root / object, clamped(("/" + image).c_str()))) {
            std::fprintf(stderr, "make_sample_images: cannot write %s\n", image.c_str());
            return 1;
        }
    }
    return 0;
}
