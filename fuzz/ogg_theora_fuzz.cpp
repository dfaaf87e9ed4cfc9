// Opens arbitrary bytes as an Ogg Theora video held in a memory file, plays it
// forward a few times and copies each picture out as planes and as pixels.
// The work one input may cause is capped: the memory file serves a fixed
// number of bytes in all (and so of pages, rewinds included), and inputs
// whose Theora headers claim a frame beyond 512 pixels a side (but within
// what the stream accepts) are left out, since decoding such frames is slow
// without being any different.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz_support.h"
#include "media/ogg_stream.h"
#include "render/resource_unit.h"

namespace {

using namespace zarel;

constexpr uint64_t max_bytes_served = 256 * 1024;
constexpr uint32_t max_plane_side = 512;
// Sides in macroblocks: up to 512 pixels decode quickly; beyond 4096 the
// stream refuses the frame before the decoder is made.
constexpr uint32_t quick_macroblocks = 32;
constexpr uint32_t refused_macroblocks = 256;

bool claims_a_slow_frame(const uint8_t* data, size_t size)
{
    static const uint8_t signature[] = {0x80, 't', 'h', 'e', 'o', 'r', 'a'};
    for (size_t i = 0; i + 14 <= size; ++i) {
        if (std::memcmp(data + i, signature, sizeof signature) != 0)
            continue;
        const uint32_t across = uint32_t(data[i + 10]) << 8 | data[i + 11];
        const uint32_t down = uint32_t(data[i + 12]) << 8 | data[i + 13];
        for (uint32_t side : {across, down})
            if (side > quick_macroblocks && side <= refused_macroblocks)
                return true;
    }
    return false;
}

struct plane_buffer_t {
    plane_buffer_t(uint32_t width, uint32_t height) : pixels(size_t(width) * height + 1)
    {
        record.width = uint16_t(width);
        record.height = uint16_t(height);
        record.pixels = pixels.data();
    }
    std::vector<uint8_t> pixels;
    image_record_t record{};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzz::quiet_handler_t quiet;
    if (size > 256 * 1024 || claims_a_slow_frame(data, size))
        return 0;
    ogg_stream_t stream;
    if (!stream.ogg_decoder_init(std::make_unique<fuzz::budget_file_t>(data, size, max_bytes_served, "/fuzz.ogv")))
        return 0;
    uint32_t width = 0, height = 0;
    stream.picture_size(width, height);
    const bool copy = width > 0 && height > 0 && width <= max_plane_side && height <= max_plane_side;
    plane_buffer_t y(copy ? width : 1, copy ? height : 1);
    plane_buffer_t u(copy ? width / 2 : 1, copy ? height / 2 : 1);
    plane_buffer_t v(copy ? width / 2 : 1, copy ? height / 2 : 1);
    std::vector<uint32_t> pixels(copy ? size_t(width) * height : 1);
    for (float time : {0.0f, 0.25f, 0.25f, 1.5f, 60.0f, 0.5f}) {
        stream.advance(time);
        if (!copy)
            continue;
        stream.picture_to_planes(&y.record, &u.record, &v.record);
        stream.picture_to_pixels(pixels.data());
    }
    volatile double sink = stream.picture_time() + y.pixels[0] + u.pixels[0] + v.pixels[0] + double(pixels[0]);
    (void)sink;
    return 0;
}
