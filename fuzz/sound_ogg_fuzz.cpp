// Opens arbitrary bytes as a sound file held in a memory file, through the
// decoder's own file callbacks: reads the format and the length as a sample
// does, then decodes a few fills as a device would (from the start, on from
// there, from the middle, and over the end so that it wraps; a sound shorter
// than a fill goes round several times), once with the seekable callbacks
// and once with the unseekable ones. The work one input
// may cause is capped: each memory file serves a fixed number of bytes in
// all (seeks and rewinds included), and a fill is at most 16 KiB.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz_support.h"
#include "sound/sound_buffer.h"
#include "sound/sound_ogg.h"

namespace {

using namespace zarel;

constexpr size_t max_input = 256 * 1024;
constexpr uint64_t max_bytes_served = 1024 * 1024;
constexpr uint32_t fill_bytes = 16 * 1024;

// A sample without a device: its metadata and silence are the buffer's own.
struct plain_sample_t : sound::buffer_t {
    sound_channel_t* create_channel(uint32_t) override { return nullptr; }
    void destroy_channel(sound_channel_t*) override {}
    bool ready() override { return true; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzz::quiet_handler_t quiet;
    if (size > max_input)
        return 0;
    plain_sample_t sample;
    sample.raw_format = sound::buffer_t::raw_format_ogg_vorbis;
    fuzz::budget_file_t probe(data, size, max_bytes_served, "/fuzz.ogg");
    if (!sample.init_metadata(&probe))
        return 0;
    const uint64_t total = sample.format.total_bytes;
    const uint32_t block = sample.format.block_align ? sample.format.block_align : 1;
    const uint32_t fill = fill_bytes / block * block;
    const uint64_t middle = total / 2 / block * block;
    const uint64_t near_end = total > fill / 2 ? (total - fill / 2) / block * block : 0;
    std::vector<uint8_t> out(fill_bytes);
    uint32_t sum = 0;
    for (bool seekable : {true, false}) {
        sound::ogg_streamer_t streamer(
            std::make_unique<fuzz::budget_file_t>(data, size, max_bytes_served, "/fuzz.ogg"), seekable);
        if (!streamer.is_open())
            continue;
        for (uint64_t wanted : {uint64_t(0), uint64_t(fill), middle, near_end}) {
            // Round the sound, as a device asks for a looped one.
            const uint64_t position = total ? wanted % total : 0;
            streamer.request(out.data(), position, fill);
            streamer.fill();
            const uint32_t filled = streamer.filled();
            if (filled > fill)
                __builtin_trap();
            sample.generate_silence(out.data() + filled, fill - filled);
            for (uint32_t i = 0; i < fill; ++i)
                sum = sum * 31 + out[i];
        }
    }
    volatile uint32_t sink = sum;
    (void)sink;
    return 0;
}
