// PNG decoding through libpng. The library reports its errors by a long jump
// back into png_decode, so nothing between the jump buffer and the jumps may
// own resources with destructors.
#include <png.h>

#include <csetjmp>

#include "render/image_files.h"
#include "render/resource_unit.h"
#include "system/log.h"

namespace zarel {

namespace {

// What libpng hands back to the read callback: the stream to pull from and the name for the log.
// It lives on png_decode's stack, which lasts for the whole decode.
struct png_reader_t {
    image_source_t* source;
    const char* name;
};

void png_read_callback(png_structp png, png_bytep data, png_size_t length)
{
    auto* reader = static_cast<png_reader_t*>(png_get_io_ptr(png));
    if (!reader->source->read(data, length)) {
        log_error("[png] error reading image file %s", reader->name);
        // Does not return: it jumps to the setjmp branch in png_decode, so libpng never goes on
        // with a half-filled buffer.
        png_error(png, "[png] error reading image file");
    }
}

// Rows past this many bytes are refused: the record holds 16-bit sizes and
// the block a 32-bit size.
constexpr uint64_t max_png_block = 0xFFFFFFFFu;

}  // namespace

bool png_decode(image_source_t& source, const char* name, image_sink_t& sink)
{
    png_byte signature[8];
    if (!source.read(signature, sizeof signature)) {
        log_error("[png] Unable to read '%s' header.", name);
        return false;
    }
    if (png_sig_cmp(signature, 0, sizeof signature) != 0) {
        log_error("[png] File '%s' is not recognized as a PNG file", name);
        return false;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) {
        log_error("[png] failed to create read struct");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    png_reader_t reader{&source, name};
    // Changed after setjmp and read after a jump. Without volatile on the pointer itself its value
    // would then be indeterminate and the delete could get garbage.
    png_bytep* volatile rows = nullptr;
    // Zero on the first pass; a libpng error comes back here with another value. If rows is still
    // null the delete does nothing. A block already taken stays with the sink.
    if (setjmp(png_jmpbuf(png))) {
        delete[] rows;
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &reader, png_read_callback);
    // The signature was already taken from the source, so libpng must be told to start behind
    // those eight bytes.
    png_set_sig_bytes(png, sizeof signature);
    png_read_info(png, info);

    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int colour_type = png_get_color_type(png, info);
    uint32_t bytes = 0;
    switch (colour_type) {
    case PNG_COLOR_TYPE_RGB:
        bytes = 3;
        break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        bytes = 4;
        break;
    case PNG_COLOR_TYPE_PALETTE:
        png_set_palette_to_rgb(png);
        bytes = 3;
        // Transparency entries in the palette add an alpha channel, so a pixel grows from three
        // bytes to four.
        if (png_get_valid(png, info, PNG_INFO_tRNS)) {
            png_set_tRNS_to_alpha(png);
            bytes = 4;
        }
        break;
    case PNG_COLOR_TYPE_GRAY:
        bytes = 1;
        break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        bytes = 2;
        break;
    default:
        log_error("[png] unsupported image type!!!");
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    // The block holds 8-bit channels: deeper channels are cut, shallower
    // grey expanded, so every row is exactly width x bytes long.
    if (png_get_bit_depth(png, info) == 16)
        png_set_strip_16(png);
    if (colour_type == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE)
        png_set_interlace_handling(png);
    // Must follow the transformations and precede png_get_rowbytes, which then reports the
    // converted row: 100 pixels of 4-bit grey take 50 bytes in the file but 100 here.
    png_read_update_info(png, info);

    const uint64_t row_bytes = uint64_t(width) * bytes;
    const uint64_t block_size = sizeof(image_record_t) + row_bytes * height;
    // The row length from libpng must equal the computed one, because the row pointers are spaced
    // by it and a longer row would run into the next, or past the block at the end.
    if (width == 0 || height == 0 || width > 0xFFFF || height > 0xFFFF || block_size > max_png_block ||
        png_get_rowbytes(png, info) != row_bytes) {
        log_error("[png] unsupported image type!!!");
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    uint8_t* block = sink.alloc(uint32_t(block_size));
    if (!block) {
        log_info("[png] unable to allocate memory for '%s'", name);
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    // Indexed by bytes per pixel. The switch leaves 1 to 4, so the first entry just fills the gap;
    // one-byte grey is stored as hbmp_a8.
    static const int32_t formats[] = {hbmp_none, hbmp_a8, hbmp_la8, hbmp_rgb8, hbmp_rgba8};
    auto* record = reinterpret_cast<image_record_t*>(block);
    record->width = uint16_t(width);
    record->height = uint16_t(height);
    record->depth = 1;
    record->mip_count = 1;
    record->format = formats[bytes];
    record->pixels = block + sizeof(image_record_t);

    // The row pointers lead into the block, so libpng writes the pixels in place. They are stored
    // in rows before reading starts, which lets the error branch free them.
    rows = new png_bytep[height];
    for (png_uint_32 i = 0; i < height; ++i)
        rows[i] = record->pixels + i * row_bytes;
    png_read_image(png, rows);
    delete[] rows;
    // Cleared so that a later jump to the error branch would not delete the array twice.
    rows = nullptr;
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace zarel
