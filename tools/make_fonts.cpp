// Writes the game's bitmap fonts into a data folder: for each font a glyph
// atlas (PNG, white with the coverage in alpha; an outlined face's glyphs
// sit in a black ring), the texture object that
// names it, the material that names the texture object and the .font text
// with glyph rectangles, line metrics and kerning pairs, all made from the
// DejaVu faces through FreeType. Everything comes out in a fixed order with
// no time stamps, so every build writes the same bytes. The engine cannot be
// linked here (it links the data this tool makes), so the formats are laid
// out by this file alone.
//
// Glyph lines hold: $code, x, y, width, height (the rectangle in the atlas,
// rows counted from the top), x offset (pen to the picture's left edge), y
// offset (line top down to the picture's top edge) and advance, in pixels.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "render/texture_object_file.h"

namespace {

using bytes_t = std::vector<uint8_t>;

struct font_face_t {
    const char* name;
    const char* face_file;
    uint32_t pixels;
    // A black ring of one pixel round each glyph: the map's labels stay
    // readable over a bright map. The text's colour tints the fill only.
    bool outlined = false;
};

const char* const dejavu_folder = "/usr/share/fonts/truetype/dejavu/";

const font_face_t fonts[] = {
    {"normal", "DejaVuSans.ttf", 16},         {"small", "DejaVuSans.ttf", 12}, {"big", "DejaVuSans-Bold.ttf", 24},
    {"bold", "DejaVuSans-Bold.ttf", 16},      {"map", "DejaVuSans.ttf", 11},
    {"normal_o", "DejaVuSans.ttf", 12, true}, {"bold_o", "DejaVuSans-Bold.ttf", 12, true},
};

const char* const data_folder = "font/latin";
// The mark-up layout's font where a text names none: the normal face, its
// .font text written a second time under the engine's fixed path (its IMAGE
// line keeps naming the normal face's material).
const char* const default_font_face = "normal";
const char* const default_font_path = "system/font/default.font";
constexpr uint32_t first_code = 32;
constexpr uint32_t last_code = 255;
constexpr uint32_t atlas_width = 256;
constexpr uint32_t kern_capacity = 1024;
// Empty pixels around each picture, so that filtering never reaches a
// neighbour.
constexpr uint32_t padding = 1;

struct glyph_t {
    uint32_t code;
    uint32_t x = 0, y = 0, width = 0, height = 0;
    int32_t x_offset = 0, y_offset = 0, advance = 0;
    // Alpha, and the grey of the colour under it (white where empty).
    std::vector<uint8_t> coverage;
    std::vector<uint8_t> grey;
};

struct kern_t {
    uint32_t first, second;
    int32_t amount;
};

bool write_file(const std::filesystem::path& path, const void* data, size_t size)
{
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), std::streamsize(size));
    return bool(out);
}

bool write_text(const std::filesystem::path& path, const std::string& text)
{
    return write_file(path, text.data(), text.size());
}

void png_append(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<bytes_t*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void png_no_flush(png_structp) {}

// 8-bit red-green-blue-alpha, rows top first.
bool encode_png(const std::vector<uint8_t>& pixels, uint32_t width, uint32_t height, bytes_t& out)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_set_write_fn(png, &out, png_append, png_no_flush);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (uint32_t y = 0; y < height; ++y)
        png_write_row(png, pixels.data() + size_t(y) * width * 4);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// A two-dimensional texture object of one image: linear filters, no mip
// levels (the pictures are drawn at their own size), clamped to the edge.
bytes_t texture_object(const std::string& image_name)
{
    zarel::tobj_header_t header;
    header.map_type = zarel::tobj_map_2d;
    header.min_filter = zarel::tobj_filter_linear;
    header.mag_filter = zarel::tobj_filter_linear;
    header.mip_filter = zarel::tobj_filter_none;
    header.address_u = header.address_v = header.address_w = zarel::tobj_address_clamp_to_edge;
    header.no_anisotropy = 1;
    header.usage = zarel::tobj_usage_sampled;
    return zarel::tobj_file_bytes(header, {image_name});
}

int32_t pixels_of(FT_Pos value) { return int32_t((value + 32) >> 6); }

// The glyph grown by a pixel on every side: the alpha is the coverage spread
// over each pixel's neighbours, the colour white over black by the glyph's
// own coverage (an edge pixel is the mix of the two that the fill leaves).
void outline(glyph_t& glyph)
{
    const uint32_t w = glyph.width + 2;
    const uint32_t h = glyph.height + 2;
    const auto inside = [&](int64_t x, int64_t y) -> uint8_t {
        if (x < 0 || y < 0 || x >= int64_t(glyph.width) || y >= int64_t(glyph.height))
            return 0;
        return glyph.coverage[size_t(y) * glyph.width + size_t(x)];
    };
    std::vector<uint8_t> alpha(size_t(w) * h);
    std::vector<uint8_t> grey(size_t(w) * h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t ring = 0;
            for (int64_t dy = -1; dy <= 1; ++dy)
                for (int64_t dx = -1; dx <= 1; ++dx)
                    ring = std::max(ring, inside(int64_t(x) - 1 + dx, int64_t(y) - 1 + dy));
            const uint8_t fill = inside(int64_t(x) - 1, int64_t(y) - 1);
            alpha[size_t(y) * w + x] = ring;
            grey[size_t(y) * w + x] = ring ? uint8_t(std::min(255u, fill * 255u / ring)) : 255;
        }
    glyph.width = w;
    glyph.height = h;
    glyph.x_offset -= 1;
    glyph.y_offset -= 1;
    // The rings of neighbours would cover each other's fill.
    glyph.advance += 1;
    glyph.coverage = std::move(alpha);
    glyph.grey = std::move(grey);
}

// Shelves of the atlas's width, lowest first; the height is the next power
// of two that holds them.
uint32_t pack(std::vector<glyph_t>& glyphs)
{
    uint32_t x = 0, y = 0, shelf = 0;
    for (glyph_t& glyph : glyphs) {
        const uint32_t w = glyph.width + 2 * padding;
        const uint32_t h = glyph.height + 2 * padding;
        if (x + w > atlas_width) {
            x = 0;
            y += shelf;
            shelf = 0;
        }
        glyph.x = x + padding;
        glyph.y = y + padding;
        x += w;
        shelf = std::max(shelf, h);
    }
    uint32_t height = 1;
    while (height < y + shelf)
        height *= 2;
    return height;
}

bool make_font(FT_Library library, const font_face_t& font, const std::filesystem::path& folder)
{
    const std::string face_path = std::string(dejavu_folder) + font.face_file;
    FT_Face face = nullptr;
    if (FT_New_Face(library, face_path.c_str(), 0, &face)) {
        std::fprintf(stderr, "make_fonts: cannot open %s\n", face_path.c_str());
        return false;
    }
    FT_Set_Pixel_Sizes(face, 0, font.pixels);
    const int32_t ascender = pixels_of(face->size->metrics.ascender);
    const int32_t descender = pixels_of(face->size->metrics.descender);
    // Rounded apart, the step could fall a pixel short of the span.
    const int32_t line_step = std::max(pixels_of(face->size->metrics.height), ascender - descender);

    std::vector<glyph_t> glyphs;
    std::vector<FT_UInt> indices;
    for (uint32_t code = first_code; code <= last_code; ++code) {
        // Latin-1 codes are the first 256 code points.
        const FT_UInt index = FT_Get_Char_Index(face, code);
        if (!index || FT_Load_Glyph(face, index, FT_LOAD_RENDER))
            continue;
        const FT_GlyphSlot slot = face->glyph;
        glyph_t glyph;
        glyph.code = code;
        glyph.width = slot->bitmap.width;
        glyph.height = slot->bitmap.rows;
        glyph.x_offset = slot->bitmap_left;
        glyph.y_offset = ascender - slot->bitmap_top;
        glyph.advance = pixels_of(slot->advance.x);
        for (uint32_t row = 0; row < glyph.height; ++row) {
            const uint8_t* line = slot->bitmap.buffer + ptrdiff_t(row) * slot->bitmap.pitch;
            glyph.coverage.insert(glyph.coverage.end(), line, line + glyph.width);
        }
        if (font.outlined)
            outline(glyph);
        glyphs.push_back(std::move(glyph));
        indices.push_back(index);
    }

    std::vector<kern_t> kerns;
    if (FT_HAS_KERNING(face)) {
        for (size_t a = 0; a < glyphs.size(); ++a)
            for (size_t b = 0; b < glyphs.size(); ++b) {
                FT_Vector delta{};
                if (FT_Get_Kerning(face, indices[a], indices[b], FT_KERNING_DEFAULT, &delta))
                    continue;
                const int32_t amount = std::clamp<int32_t>(pixels_of(delta.x), -128, 127);
                if (amount)
                    kerns.push_back({glyphs[a].code, glyphs[b].code, amount});
            }
    }
    // A full table keeps the strongest pairs; the file lists them by first
    // character, as the reader wants them.
    if (kerns.size() > kern_capacity) {
        std::stable_sort(kerns.begin(), kerns.end(),
                         [](const kern_t& l, const kern_t& r) { return std::abs(l.amount) > std::abs(r.amount); });
        kerns.resize(kern_capacity);
    }
    std::sort(kerns.begin(), kerns.end(), [](const kern_t& l, const kern_t& r) {
        return l.first != r.first ? l.first < r.first : l.second < r.second;
    });
    FT_Done_Face(face);

    const uint32_t atlas_height = pack(glyphs);
    std::vector<uint8_t> pixels(size_t(atlas_width) * atlas_height * 4, 0);
    for (size_t i = 0; i < pixels.size(); i += 4)
        pixels[i] = pixels[i + 1] = pixels[i + 2] = 0xFF;
    for (const glyph_t& glyph : glyphs)
        for (uint32_t row = 0; row < glyph.height; ++row)
            for (uint32_t column = 0; column < glyph.width; ++column) {
                uint8_t* pixel = &pixels[(size_t(glyph.y + row) * atlas_width + glyph.x + column) * 4];
                const size_t at = size_t(row) * glyph.width + column;
                if (!glyph.grey.empty())
                    pixel[0] = pixel[1] = pixel[2] = glyph.grey[at];
                pixel[3] = glyph.coverage[at];
            }

    const std::string base = std::string("/") + data_folder + "/" + font.name;
    bytes_t png;
    if (!encode_png(pixels, atlas_width, atlas_height, png))
        return false;
    const std::filesystem::path out = folder / data_folder;
    const bytes_t tobj = texture_object(base + ".png");
    std::string mat = std::string("material : \"dry.tex.over\"\n{\n\ttexture : \"") + font.name +
                      ".tobj\"\n\ttexture_name : \"texture\"\n}\n";
    std::string text = std::string("# DejaVu ") + font.face_file + ", " + std::to_string(font.pixels) +
                       (font.outlined ? " pixels, outlined, Latin-1\n" : " pixels, Latin-1\n");
    text += "VERT_SPAN : " + std::to_string(ascender - descender) + "\n";
    text += "LINE_SPACING : " + std::to_string(line_step) + "\n";
    text += "IMAGE : " + base + ".mat\n";
    for (const glyph_t& g : glyphs)
        text += "$" + std::to_string(g.code) + ", " + std::to_string(g.x) + ", " + std::to_string(g.y) + ", " +
                std::to_string(g.width) + ", " + std::to_string(g.height) + ", " + std::to_string(g.x_offset) +
                ", " + std::to_string(g.y_offset) + ", " + std::to_string(g.advance) + "\n";
    for (const kern_t& k : kerns)
        text += "KERN : $" + std::to_string(k.first) + ", $" + std::to_string(k.second) + ", " +
                std::to_string(k.amount) + "\n";
    if (std::string(font.name) == default_font_face && !write_text(folder / default_font_path, text))
        return false;
    return write_file(out / (std::string(font.name) + ".png"), png.data(), png.size()) &&
           write_file(out / (std::string(font.name) + ".tobj"), tobj.data(), tobj.size()) &&
           write_text(out / (std::string(font.name) + ".mat"), mat) &&
           write_text(out / (std::string(font.name) + ".font"), text);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fonts <data folder>\n");
        return 1;
    }
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library)) {
        std::fprintf(stderr, "make_fonts: FreeType cannot start\n");
        return 1;
    }
    bool ok = true;
    for (const font_face_t& font : fonts)
        ok = make_font(library, font, argv[1]) && ok;
    FT_Done_FreeType(library);
    return ok ? 0 : 1;
}
