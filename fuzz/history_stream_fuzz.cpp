// Reads arbitrary bytes as a stored placement history stream through the bit
// reader, at most 4096 keyframes. Whatever was read, even from a stream that
// failed, must save and read back to the same keyframes bit for bit, and
// sampling and trimming it must stay in bounds.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "gamesup/vehicle/history_stream.h"
#include "zlcore/zlutils/bit_stream.h"

namespace {

struct bytes_reader_t : zarel::bit_reader_t {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t position = 0;
    size_t read(void* buffer, size_t count) override
    {
        const size_t n = std::min(count, size - position);
        if (n)
            std::memcpy(buffer, data + position, n);
        position += n;
        return n;
    }
};

struct bytes_writer_t : zarel::bit_writer_t {
    std::vector<uint8_t> bytes;
    void write(const void* source, size_t count) override
    {
        const auto* p = static_cast<const uint8_t*>(source);
        bytes.insert(bytes.end(), p, p + count);
    }
};

bool same_bits(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

bool same_keyframe(const zarel::history_keyframe_t& a, const zarel::history_keyframe_t& b)
{
    const zarel::placement_t& p = a.sample;
    const zarel::placement_t& q = b.sample;
    return a.time == b.time && same_bits(p.position.x, q.position.x) && same_bits(p.position.y, q.position.y) &&
           same_bits(p.position.z, q.position.z) && same_bits(p.orientation.w, q.orientation.w) &&
           same_bits(p.orientation.x, q.orientation.x) && same_bits(p.orientation.y, q.orientation.y) &&
           same_bits(p.orientation.z, q.orientation.z);
}

constexpr size_t keyframe_limit = 4096;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace zarel;
    static fuzz::quiet_handler_t quiet;
    history_stream_base_t stream(0.1f, 0.08726647f, false, 0, 0);
    bytes_reader_t reader;
    reader.data = data;
    reader.size = size;
    stream.load(reader, keyframe_limit);
    if (stream.keyframes().size() > keyframe_limit)
        std::abort();

    bytes_writer_t writer;
    stream.save(writer, 0, ~uint64_t(0));
    writer.finish();
    history_stream_base_t again(0.1f, 0.08726647f, false, 0, 0);
    bytes_reader_t back;
    back.data = writer.bytes.data();
    back.size = writer.bytes.size();
    if (!again.load(back, keyframe_limit) || again.keyframes().size() != stream.keyframes().size())
        std::abort();
    for (size_t i = 0; i < stream.keyframes().size(); ++i)
        if (!same_keyframe(stream.keyframes()[i], again.keyframes()[i]))
            std::abort();

    if (stream.has_keyframes()) {
        const uint64_t first = stream.keyframes().front().time;
        const uint64_t last = stream.latest_keyframe_time();
        placement_t sample;
        const uint64_t after = last == ~uint64_t(0) ? last : last + 1;
        for (uint64_t t : {first, first + (last - first) / 3, last, after})
            if (!stream.sample_at(t, sample))
                std::abort();
        stream.trim(first + (last - first) / 2, (last - first) / 4);
        if (!stream.has_keyframes())
            std::abort();
    }
    return 0;
}
