/*
 * A frame picture is softened and half drained of colour, either in memory or in a file that is
 * read, filtered and replaced under its own path. The file route unpacks the Targa into tightly
 * packed RGB rows, top row first, which is the layout the filter and the writer share. A failure
 * is logged and returns false.
 */
#include "game/screens/frame_picture_filter.h"

#include <algorithm>
#include <vector>

#include "render/image_files.h"
#include "system/log.h"
#include "ufs/file.h"
#include "ufs/fs.h"

namespace zarel {

namespace {

// The seven taps lean toward the upper right, as the original frame's blur
// did; the asymmetry is part of the look.
constexpr int32_t taps[7][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {0, -1}, {-1, 0}, {-1, -1}};

// Input and output must be different buffers, because later pixels still read the unblurred
// neighbours of earlier ones. At the borders the nearest row or column is repeated.
void blur_pass(const uint8_t* in, uint8_t* out, uint32_t width, uint32_t height)
{
    const int32_t w = int32_t(width);
    const int32_t h = int32_t(height);
    for (int32_t y = 0; y < h; ++y) {
        // Rows above and below, held to the picture: the inner loop then only
        // holds x.
        const uint8_t* rows[3] = {in + size_t(std::max(y - 1, 0)) * width * 3, in + size_t(y) * width * 3,
                                  in + size_t(std::min(y + 1, h - 1)) * width * 3};
        uint8_t* target = out + size_t(y) * width * 3;
        for (int32_t x = 0; x < w; ++x) {
            const int32_t xs[3] = {std::max(x - 1, 0) * 3, x * 3, std::min(x + 1, w - 1) * 3};
            for (int32_t c = 0; c < 3; ++c) {
                // Seven bytes add up to as much as 1785, so the sum needs more than a byte. The
                // division rounds down.
                uint32_t sum = 0;
                for (const auto& tap : taps)
                    sum += rows[tap[1] + 1][xs[tap[0] + 1] + c];
                target[x * 3 + c] = uint8_t(sum / 7);
            }
        }
    }
}

}  // namespace

void filter_frame_picture(uint8_t* rgb, uint32_t width, uint32_t height)
{
    if (!rgb || width == 0 || height == 0)
        return;
    // The first pass writes to the work buffer and the second back into rgb, so the result ends up
    // in the caller's picture without a final copy.
    std::vector<uint8_t> work(size_t(width) * height * 3);
    blur_pass(rgb, work.data(), width, height);
    blur_pass(work.data(), rgb, width, height);
    const size_t count = size_t(width) * height;
    for (size_t i = 0; i < count; ++i) {
        uint8_t* p = rgb + i * 3;
        // The weights add up to 1, so greys keep their value. Pure red, 255 0 0, has a luminance
        // of 76.5 and becomes 165 38 38.
        const float lum = 0.3f * p[0] + 0.59f * p[1] + 0.11f * p[2];
        for (int32_t c = 0; c < 3; ++c)
            p[c] = uint8_t(std::clamp(0.5f * lum + 0.5f * p[c], 0.0f, 255.0f));
    }
}

namespace {

// The application writes its frame as an uncompressed true-colour Targa of
// any size (the texture loader's power-of-two rule is no concern here), so
// the filter reads that form itself: type 2, 24 or 32 bits, rows either way.
bool read_true_colour(const std::vector<uint8_t>& bytes, const char* path, std::vector<uint8_t>& rgb,
                      uint32_t& width, uint32_t& height)
{
    constexpr size_t header_size = 18;
    if (bytes.size() < header_size || bytes[1] != 0 || bytes[2] != 2 || (bytes[16] != 24 && bytes[16] != 32)) {
        log_error("[hud] The frame picture '%s' is no uncompressed true-colour Targa.", path);
        return false;
    }
    // Sizes are stored low byte first: 0x80 0x07 reads as 1920.
    width = uint32_t(bytes[12]) | uint32_t(bytes[13]) << 8;
    height = uint32_t(bytes[14]) | uint32_t(bytes[15]) << 8;
    const size_t pixel_bytes = bytes[16] / 8;
    // Byte 0 is the length of an optional text between the header and the pixels, which has to be
    // skipped.
    const size_t start = header_size + bytes[0];
    const size_t count = size_t(width) * height;
    // The size is tested against start first, so the subtraction cannot wrap. A file with extra
    // bytes after its pixels is accepted.
    if (count == 0 || bytes.size() < start || (bytes.size() - start) / pixel_bytes < count) {
        log_error("[hud] The frame picture '%s' holds fewer pixels than its %u x %u.", path, width, height);
        return false;
    }
    // This bit marks a picture stored from the top. Without it, output row 0 is taken from the
    // last stored row.
    const bool top_first = (bytes[17] & 0x20) != 0;
    rgb.resize(count * 3);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = bytes.data() + start + size_t(top_first ? y : height - 1 - y) * width * pixel_bytes;
        uint8_t* out = rgb.data() + size_t(y) * width * 3;
        for (uint32_t x = 0; x < width; ++x) {
            // Targa stores blue, green, red, so the outer two are swapped; the fourth byte of a
            // 32-bit pixel is dropped.
            out[x * 3] = row[x * pixel_bytes + 2];
            out[x * 3 + 1] = row[x * pixel_bytes + 1];
            out[x * 3 + 2] = row[x * pixel_bytes];
        }
    }
    return true;
}

}  // namespace

bool filter_frame_picture_file(const char* path)
{
    std::vector<uint8_t> bytes;
    if (!path || !load_file_to_memory(path, bytes) || bytes.empty()) {
        log_error("[hud] The frame picture '%s' could not be read.", path ? path : "");
        return false;
    }
    std::vector<uint8_t> rgb;
    uint32_t width = 0;
    uint32_t height = 0;
    // No message here, as read_true_colour has already logged the reason.
    if (!read_true_colour(bytes, path, rgb, width, height))
        return false;
    filter_frame_picture(rgb.data(), width, height);
    if (ufs_write_replacing(path, [&](file_t& file) { return tga_write(&file, rgb.data(), width, height); }))
        return true;
    log_error("[hud] The frame picture '%s' could not be written.", path);
    return false;
}

}  // namespace zarel
