/*
 * Turns DDS and Targa bytes into an image record with its pixels behind it in one block, and
 * writes 24-bit Targa files. Both decoders read the header, pick a pixel format and check sizes in
 * 64-bit sums before they ask the sink for memory; then they fill in the record and write the
 * pixels. DDS data is copied as it stands with the mip levels that are complete, while Targa
 * pixels are unpacked one at a time and flipped when the file stores its bottom row first.
 */
#include "render/image_files.h"

#include <algorithm>
#include <cstring>

#include "render/resource_unit.h"
#include "system/log.h"
#include "ufs/file.h"
#include "zlcore/math/image_size.h"

namespace zarel {

namespace {

// Puts the low byte first whatever the host's byte order, and reads bytewise so that p needs no
// alignment: 0x80 0x02 gives 640.
uint32_t read_u16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }

uint32_t read_u32(const uint8_t* p)
{
    // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would be
    // shifted into the sign bit.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Reads the text just as the header field is read, so the two compare equal on any host. The text
// needs at least four characters.
uint32_t fourcc(const char* text) { return read_u32(reinterpret_cast<const uint8_t*>(text)); }

// The largest block a record can describe and a 32-bit size can hold.
constexpr uint64_t max_image_block = 0xFFFFFFFFu;

// Sizes and level count are cut to 16 bits here, so callers must have checked them. The pixels
// pointer leads into the same block: freeing the block frees both, and moving it would leave the
// pointer stale.
image_record_t* start_record(uint8_t* block, uint32_t width, uint32_t height, uint32_t mip_count, int32_t format)
{
    auto* record = reinterpret_cast<image_record_t*>(block);
    record->width = uint16_t(width);
    record->height = uint16_t(height);
    record->depth = 1;
    record->mip_count = uint16_t(mip_count);
    record->format = format;
    record->pixels = block + sizeof(image_record_t);
    return record;
}

}  // namespace

// The one size rule of image levels is image_level_bytes, which knows the
// format codes by number.
static_assert(hbmp_dxt1 == 12 && hbmp_dxt3 == 13 && hbmp_dxt5 == 14, "the block-compressed codes of image_size");

uint64_t image_mip_size(uint32_t level, const image_record_t& record)
{
    uint32_t width = 0, height = 0, depth = 0;
    image_mip_dimensions(record, level, width, height, depth);
    // A negative format would turn into a huge unsigned code, so it is given a size of zero
    // instead.
    return record.format < 0 ? 0 : image_level_bytes(uint32_t(record.format), width, height);
}

void image_mip_dimensions(const image_record_t& record, uint32_t level, uint32_t& width, uint32_t& height,
                          uint32_t& depth)
{
    // Beyond 31 halvings every size is down to its floor.
    const uint32_t shift = std::min(level, 31u);
    // Each side stops at 1 on its own: level 7 of a 256 x 64 image is 2 x 1, as 64 >> 7 is 0.
    width = std::max(1u, uint32_t(record.width) >> shift);
    height = std::max(1u, uint32_t(record.height) >> shift);
    depth = 1;
}

void flip_image_rows(uint8_t* pixels, uint32_t height, int32_t format, uint32_t width)
{
    if (format < hbmp_rgb8 || format > hbmp_a8) {
        log_error("Image flip not supported on provided data type - check your data (unfortunately, you must guess "
                  "which file...).");
        return;
    }
    const uint32_t bytes = pixel_format_bytes(uint32_t(format));
    const size_t row = size_t(width) * bytes;
    // Swaps the outer rows first and works inwards. With 5 rows, 0 trades with 4 and 1 with 3,
    // while row 2 stays, so an odd height needs no special case.
    for (uint32_t i = 0; i < height / 2; ++i)
        std::swap_ranges(pixels + i * row, pixels + (i + 1) * row, pixels + (height - 1 - i) * row);
}

bool tga_write(file_t* file, uint8_t* pixels, uint32_t width, uint32_t height)
{
    // The header holds 16-bit sizes: a cut size would describe another image
    // than the pixels that follow.
    if (width > 0xFFFF || height > 0xFFFF) {
        log_error("[tga] Can not write a %u x %u image: sizes above 65535 do not fit the file.", width, height);
        return false;
    }
    uint8_t header[18] = {};
    header[2] = 2;
    // Sizes go out low byte first, the order read_u16 expects: a width of 640 is written as 0x80,
    // 0x02.
    header[12] = uint8_t(width);
    header[13] = uint8_t(width >> 8);
    header[14] = uint8_t(height);
    header[15] = uint8_t(height >> 8);
    header[16] = 24;
    // Marks the rows as stored top first; tga_decode tests the same bit to decide whether to flip.
    header[17] = 0x20;
    if (!file->write(header, sizeof header))
        return false;
    const size_t count = size_t(width) * height;
    // Targa stores blue first, so red and blue trade places in the caller's own buffer, which
    // saves a second copy of the image.
    for (size_t i = 0; i < count; ++i)
        std::swap(pixels[i * 3], pixels[i * 3 + 2]);
    // The result is kept rather than returned at once, because the caller's pixels must be swapped
    // back even when the write fails.
    const bool written = file->write(pixels, uint64_t(count) * 3);
    for (size_t i = 0; i < count; ++i)
        std::swap(pixels[i * 3], pixels[i * 3 + 2]);
    return written;
}

// ---- DDS ----

dds_header_t dds_read_header(const uint8_t* header)
{
    // Offsets count from the start of the file. The last field read ends at byte 108, so the
    // caller must supply at least that many bytes.
    dds_header_t h{};
    h.flags = read_u32(header + 8);
    h.height = read_u32(header + 12);
    h.width = read_u32(header + 16);
    h.mip_count = read_u32(header + 28);
    h.pixel_flags = read_u32(header + 80);
    h.fourcc = read_u32(header + 84);
    h.bit_count = read_u32(header + 88);
    h.red_mask = read_u32(header + 92);
    h.green_mask = read_u32(header + 96);
    h.blue_mask = read_u32(header + 100);
    h.alpha_mask = read_u32(header + 104);

    // The masks apply to a pixel read as a little-endian number: red at 0xFF0000 is the third byte
    // in memory, which makes the byte order blue, green, red.
    const bool bgr = h.red_mask == 0xFF0000 && h.green_mask == 0xFF00 && h.blue_mask == 0xFF;
    const bool rgb = h.red_mask == 0xFF && h.green_mask == 0xFF00 && h.blue_mask == 0xFF0000;
    // Alpha-only, luminance and FourCC are pixel-format flags: the header's
    // own flags word has 0x2 (height) and 0x20000 (mip count) in nearly every
    // file, and reading them there would refuse every compressed texture.
    // The bit count must match the format's pixel size: masks alone would
    // read a 32-bit file as 3 bytes a pixel and skew every row.
    h.format = hbmp_none;
    h.opaque_fourth_byte = false;
    // Without this bit the pixel-format fields are not consulted, and the file keeps hbmp_none,
    // which dds_accept_header refuses.
    if (!(h.flags & 0x1000))
        return h;
    if ((h.pixel_flags & 0x40) && (h.pixel_flags & 0x1)) {
        if (h.alpha_mask == 0xFF000000u && h.bit_count == 32)
            h.format = bgr ? hbmp_bgra8 : rgb ? hbmp_rgba8 : hbmp_none;
    } else if (h.pixel_flags & 0x40) {
        if (h.bit_count == 24) {
            h.format = bgr ? hbmp_bgr8 : rgb ? hbmp_rgb8 : hbmp_none;
        } else if (h.bit_count == 32) {
            h.format = bgr ? hbmp_bgra8 : rgb ? hbmp_rgba8 : hbmp_none;
            // Set only for a known channel order, so the fill step never touches a format it was
            // not meant for.
            h.opaque_fourth_byte = h.format != hbmp_none;
        }
    } else if (h.pixel_flags & 0x2) {
        h.format = h.alpha_mask == 0xFF && h.bit_count == 8 ? hbmp_a8 : hbmp_none;
    } else if ((h.pixel_flags & 0x20000) && (h.pixel_flags & 0x1)) {
        // Must be tested before plain luminance: a 16-bit luminance file with alpha also matches
        // the next branch, where its bit count would refuse it.
        h.format = h.alpha_mask == 0xFF00 && h.red_mask == 0xFF && h.bit_count == 16 ? hbmp_la8 : hbmp_none;
    } else if (h.pixel_flags & 0x20000) {
        h.format = h.red_mask == 0xFF && h.bit_count == 8 ? hbmp_l8 : hbmp_none;
    } else if (h.pixel_flags & 0x4) {
        h.format = h.fourcc == fourcc("DXT1")   ? hbmp_dxt1
                   : h.fourcc == fourcc("DXT3") ? hbmp_dxt3
                   : h.fourcc == fourcc("DXT5") ? hbmp_dxt5
                                                : hbmp_none;
    }
    return h;
}

uint32_t dds_levels_present(const dds_header_t& header, uint64_t data_size)
{
    // Checked before the casts below: a width of 65536 would become 0 in the 16-bit field.
    if (header.width == 0 || header.height == 0 || header.width > 0xFFFF || header.height > 0xFFFF)
        return 0;
    image_record_t record{};
    record.width = uint16_t(header.width);
    record.height = uint16_t(header.height);
    record.format = header.format;
    // A header count of 0 still means one image, and the upper limit is what the record's 16-bit
    // count can hold.
    const uint32_t wanted = std::min<uint32_t>(std::max(1u, header.mip_count), 0xFFFF);
    uint64_t used = 0;
    uint32_t levels = 0;
    // Every level holds at least one byte, so the walk ends with the data.
    while (levels < wanted) {
        // Sizes add up over the levels. A 4 x 4 image of four bytes a pixel needs 64, 80 and 84
        // bytes for one, two and three levels, so 80 bytes of data keep two.
        used += image_mip_size(levels, record);
        if (used > data_size)
            break;
        ++levels;
    }
    return levels;
}

void dds_fill_unused_alpha(const dds_header_t& header, image_record_t& record)
{
    if (!header.opaque_fourth_byte)
        return;
    uint64_t level_bytes = 0;
    // Only the bytes of the counted levels are filled. They fit the copied data, because
    // dds_levels_present stopped before the sum went past it.
    for (uint32_t level = 0; level < record.mip_count; ++level)
        level_bytes += image_mip_size(level, record);
    // Touches bytes 3, 7, 11 and so on. This must run after the pixels are copied, or the copy
    // would overwrite it.
    for (uint64_t i = 3; i < level_bytes; i += 4)
        record.pixels[i] = 0xFF;
}

uint32_t dds_accept_header(const uint8_t* header_bytes, uint64_t data_size, const char* name, dds_header_t& header)
{
    header = dds_read_header(header_bytes);
    if (header.format == hbmp_none) {
        log_error("[dds] Incompatible image type '%s'", name);
        return 0;
    }
    const uint32_t levels = dds_levels_present(header, data_size);
    // The sum is made in 64 bits, so a block that passes here can be cast to the sink's 32-bit
    // size without loss.
    if (levels == 0 || data_size + sizeof(image_record_t) > max_image_block) {
        log_error("[dds] The image '%s' holds less pixel data than its header states.", name);
        return 0;
    }
    return levels;
}

bool dds_decode(const uint8_t* bytes, size_t size, const char* name, image_sink_t& sink)
{
    if (size < dds_header_size) {
        log_error("[dds] Can not load '%s'", name);
        return false;
    }
    const uint64_t data_size = size - dds_header_size;
    dds_header_t header;
    const uint32_t levels = dds_accept_header(bytes, data_size, name, header);
    if (levels == 0)
        return false;
    // Asks for room for all data after the header, including bytes behind the last complete level,
    // since the copy below takes them too.
    uint8_t* block = sink.alloc(uint32_t(data_size + sizeof(image_record_t)));
    if (!block)
        return false;
    image_record_t* record = start_record(block, header.width, header.height, levels, header.format);
    std::memcpy(record->pixels, bytes + dds_header_size, data_size);
    dds_fill_unused_alpha(header, *record);
    return true;
}

// ---- Targa ----

namespace {

// A cursor over the pixel bytes. It is passed by value, so decoding does not move the caller's
// copy.
struct tga_reader_t {
    const uint8_t* at;
    const uint8_t* end;
    bool take(uint8_t* out, size_t count)
    {
        // Compares with what is left instead of forming at + count, which could point past the
        // buffer. A failed take moves nothing.
        if (size_t(end - at) < count)
            return false;
        std::memcpy(out, at, count);
        at += count;
        return true;
    }
};

// Decodes the pixel data of one image type into `out`, which holds exactly
// pixel_count pixels of out_bytes each. Colour-mapped pixels index `map`.
bool tga_decode_pixels(uint32_t type, tga_reader_t in, const uint8_t* map, uint32_t map_count, uint8_t* out,
                       uint64_t pixel_count, uint32_t out_bytes)
{
    const bool mapped = type == 1 || type == 9;
    const uint32_t in_bytes = mapped ? 1 : out_bytes;
    // Holds one pixel or one map index; tga_decode lets through pixel sizes of 3 and 4 bytes, or 1
    // for grey, so four bytes are enough.
    uint8_t value[4];
    auto put = [&](uint8_t* dst) {
        if (!mapped) {
            std::memcpy(dst, value, out_bytes);
            return true;
        }
        // An index past the map ends the decode instead of reading the bytes behind it. Index 5 in
        // a map of 3-byte entries reads from byte 15.
        if (value[0] >= map_count)
            return false;
        std::memcpy(dst, map + size_t(value[0]) * out_bytes, out_bytes);
        return true;
    };
    if (type == 1 || type == 2 || type == 3) {
        for (uint64_t i = 0; i < pixel_count; ++i)
            if (!in.take(value, in_bytes) || !put(out + i * out_bytes))
                return false;
        return true;
    }
    uint64_t done = 0;
    while (done < pixel_count) {
        uint8_t packet = 0;
        if (!in.take(&packet, 1))
            return false;
        // The low seven bits hold the count less one and the top bit marks a run: 0x83 repeats one
        // pixel 4 times, 0x02 is followed by 3 separate pixels.
        const uint32_t count = (packet & 0x7F) + 1u;
        // A packet running past the image is refused rather than clipped.
        if (count > pixel_count - done)
            return false;
        if (packet & 0x80) {
            if (!in.take(value, in_bytes))
                return false;
            for (uint32_t i = 0; i < count; ++i)
                if (!put(out + (done + i) * out_bytes))
                    return false;
        } else {
            for (uint32_t i = 0; i < count; ++i)
                if (!in.take(value, in_bytes) || !put(out + (done + i) * out_bytes))
                    return false;
        }
        done += count;
    }
    return true;
}

// A power of two shares no bits with its predecessor: 64 & 63 is 0, but 96 & 95 is 64. Zero passes
// as well, so the caller tests for it separately.
bool is_power_of_two(uint32_t v) { return (v & (v - 1)) == 0; }

}  // namespace

bool tga_decode(const uint8_t* bytes, size_t size, const char* name, image_sink_t& sink)
{
    constexpr size_t header_size = 18;
    if (size < header_size) {
        log_error("[tga] Failed to read in the image '%s'.", name);
        return false;
    }
    const uint32_t id_length = bytes[0];
    const uint32_t type = bytes[2];
    const uint32_t map_length = read_u16(bytes + 5);
    const uint32_t map_entry_bits = bytes[7];
    const uint32_t width = read_u16(bytes + 12);
    const uint32_t height = read_u16(bytes + 14);
    const uint32_t depth_bits = bytes[16];
    const uint32_t descriptor = bytes[17];

    if (!is_power_of_two(width) || !is_power_of_two(height)) {
        log_error("[tga] The image '%s' dimensions %u x %u are not power of two.", name, width, height);
        return false;
    }
    if (width == 0 || height == 0) {
        log_error("[tga] The image '%s' dimensions %u x %u must be non-zero.", name, width, height);
        return false;
    }
    int32_t format = hbmp_none;
    if (depth_bits == 24)
        format = hbmp_bgr8;
    else if (depth_bits == 32)
        format = hbmp_bgra8;
    else if (depth_bits == 8)
        format = map_entry_bits == 0 ? hbmp_a8 : map_entry_bits == 24 ? hbmp_bgr8 : map_entry_bits == 32 ? hbmp_bgra8
                                                                                                       : hbmp_none;
    const uint32_t out_bytes = format < 0 ? 0 : pixel_format_bytes(uint32_t(format));
    const bool mapped = type == 1 || type == 9;
    // The block is sized by the format; each type writes pixels of its own
    // size, so the two must agree before anything is written.
    const bool consistent = out_bytes != 0 && (type == 1 || type == 2 || type == 3 || type == 9 || type == 10) &&
                            (mapped ? depth_bits == 8 && map_entry_bits == out_bytes * 8
                             : type == 3 ? out_bytes == 1 && map_entry_bits == 0
                                         : depth_bits == 24 || depth_bits == 32);
    const uint64_t pixel_count = uint64_t(width) * height;
    // Counted for unmapped types too, since a map present in the file has to be skipped to reach
    // the pixels.
    const uint64_t map_bytes = uint64_t(map_length) * (map_entry_bits / 8);
    const uint64_t pixel_start = header_size + id_length + map_bytes;
    const uint64_t block_size = sizeof(image_record_t) + pixel_count * out_bytes;
    // The least input that can fill the image: plain pixels, or full runs.
    const uint32_t in_bytes = mapped ? 1 : out_bytes;
    // A run packet covers at most 128 pixels. A 256 x 256 image at 24 bits needs 512 packets of 4
    // bytes, so fewer than 2048 bytes are refused before any memory is asked for.
    const uint64_t least_input = (type == 9 || type == 10) ? (pixel_count + 127) / 128 * (1 + in_bytes)
                                                           : pixel_count * in_bytes;
    // The order matters: pixel_start > size comes first so that size - pixel_start cannot wrap
    // around to a huge number.
    if (!consistent || pixel_start > size || least_input > size - pixel_start || block_size > max_image_block) {
        log_error("[tga] Failed to decode image '%s'.", name);
        return false;
    }
    uint8_t* block = sink.alloc(uint32_t(block_size));
    if (!block)
        return false;
    image_record_t* record = start_record(block, width, height, 1, format);
    const uint8_t* map = bytes + header_size + id_length;
    if (!tga_decode_pixels(type, tga_reader_t{bytes + pixel_start, bytes + size}, map, mapped ? map_length : 0,
                           record->pixels, pixel_count, out_bytes)) {
        log_error("[tga] Failed to decode image '%s'.", name);
        return false;
    }
    // Brings the rows to top first, whichever way the file stores them.
    if (!(descriptor & 0x20))
        flip_image_rows(record->pixels, height, format, width);
    return true;
}

}  // namespace zarel
