// Writes a small Ogg Vorbis sound whose content can be predicted, for the
// sound tests and the sample data. Fixed encoder settings and stream serial
// give the same bytes on every run.
//
//   make_test_sound <out.ogg> <channels> <rate> <frames>
//                   [truncated | noise | rain <hz> | engine <hz> | chained <channels> <rate>]
//
// The sound is the rising tone of rising_tone.h.
// "noise" encodes white noise of a fixed sequence instead, for the hiss
// of air brakes, crashes and scraping.
// "rain" encodes the same noise through a one-pole low-pass of the given
// cut-off: the rain's hiss, heard open at a few kilohertz and dull through
// the cab at a few hundred.
// "engine" encodes an engine's drone for the truck's engine bands: a
// fundamental of the given whole, even number of hertz with falling
// harmonics, pulsing at half of it, so a one-second sound loops seamlessly
// and the game's pitch factor is heard as the engine's speed.
// "truncated" keeps the headers and the first 60 % of the audio pages' bytes,
// cutting a page in the middle, as a download that broke off would.
// "chained" appends a second logical stream (its own serial) of the same
// length with the channels and rate given after it, as a file joined from
// two recordings is.
#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "rising_tone.h"
#include "write_bytes_file.h"

namespace {

constexpr int stream_serial = 0x50D5;
constexpr int chained_serial = 0x50D6;
constexpr float quality = 0.4f;
constexpr int chunk_frames = 1024;
constexpr double kept_share = 0.6;

void append_page(std::vector<unsigned char>& out, const ogg_page& page)
{
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

// White noise at half the full scale from a fixed 32-bit linear
// congruential sequence, the same on every run.
class noise_source_t {
public:
    float next()
    {
        state_ = state_ * 1664525u + 1013904223u;
        return float(state_ >> 8) / float(1u << 24) - 0.5f;
    }

private:
    uint32_t state_ = 0x7E57u;
};

// The noise through a one-pole low-pass, raised again by the loudness the
// filter takes away (at most 1.5 times, so that it never clips).
class rain_hiss_t {
public:
    rain_hiss_t(int rate, int cutoff_hz)
        : alpha_(cutoff_hz > 0 ? 1.0f - std::exp(-2.0f * float(M_PI) * float(cutoff_hz) / float(rate)) : 1.0f),
          gain_(std::fmin(1.5f, std::sqrt((2.0f - alpha_) / alpha_)))
    {
    }
    float next()
    {
        level_ += alpha_ * (noise_.next() - level_);
        return level_ * gain_;
    }

private:
    noise_source_t noise_;
    float alpha_;
    float gain_;
    float level_ = 0.0f;
};

class engine_drone_t {
public:
    engine_drone_t(int rate, int hz) : rate_(rate), hz_(hz) {}

    float next(long frame) const
    {
        constexpr int harmonics = 10;
        const double t = double(frame) / rate_;
        double sum = 0.0;
        double peak = 0.0;
        for (int k = 1; k <= harmonics; ++k) {
            sum += std::sin(2.0 * M_PI * k * hz_ * t) / k;
            peak += 1.0 / k;
        }
        const double pulse = 0.75 + 0.25 * std::sin(2.0 * M_PI * (hz_ / 2) * t);
        return float(0.95 * pulse * sum / peak);
    }

private:
    int rate_;
    int hz_;
};

// The whole stream in memory: the truncated kind is cut from it. The size
// of the header pages goes to header_bytes.
bool encode(std::vector<unsigned char>& out, size_t& header_bytes, int channels, int rate, long frames,
            bool noise = false, int serial = stream_serial, int engine_hz = 0, int rain_hz = 0)
{
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, rate, quality) != 0) {
        vorbis_info_clear(&info);
        return false;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, serial);

    ogg_packet headers[3];
    vorbis_analysis_headerout(&dsp, &comment, &headers[0], &headers[1], &headers[2]);
    for (ogg_packet& header : headers)
        ogg_stream_packetin(&stream, &header);
    ogg_page page;
    while (ogg_stream_flush(&stream, &page) > 0)
        append_page(out, page);
    header_bytes = out.size();

    rising_tone_t tone(channels, rate, frames);
    noise_source_t hiss;
    rain_hiss_t rain(rate, rain_hz);
    const engine_drone_t drone(rate, engine_hz);
    long written = 0;
    bool ended = false;
    while (!ended) {
        const long count = frames - written < chunk_frames ? frames - written : chunk_frames;
        if (count > 0) {
            float** planes = vorbis_analysis_buffer(&dsp, int(count));
            for (long i = 0; i < count; ++i) {
                for (int c = 0; c < channels; ++c)
                    planes[c][i] = noise            ? hiss.next()
                                   : rain_hz > 0   ? rain.next()
                                   : engine_hz > 0 ? drone.next(written + i)
                                                   : tone.next(written + i, c);
            }
            written += count;
        }
        vorbis_analysis_wrote(&dsp, int(count));
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                ended = ended || packet.e_o_s;
            }
        }
        // A page per chunk: small sounds still span many pages, so seeks
        // and cuts land inside the audio.
        while (ogg_stream_flush(&stream, &page) > 0)
            append_page(out, page);
    }
    while (ogg_stream_flush(&stream, &page) > 0)
        append_page(out, page);

    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return true;
}

}  // namespace

bool valid_format(int channels, int rate, long frames)
{
    return channels >= 1 && channels <= 2 && rate >= 8000 && rate <= 96000 && frames >= 1 && frames <= 10L * rate * 60;
}

int main(int argc, char** argv)
{
    const bool truncated = argc == 6 && std::strcmp(argv[5], "truncated") == 0;
    const bool noise = argc == 6 && std::strcmp(argv[5], "noise") == 0;
    const bool chained = argc == 8 && std::strcmp(argv[5], "chained") == 0;
    const bool engine = argc == 7 && std::strcmp(argv[5], "engine") == 0;
    const bool rain = argc == 7 && std::strcmp(argv[5], "rain") == 0;
    if (argc != 5 && !truncated && !noise && !chained && !engine && !rain) {
        std::fprintf(stderr, "usage: make_test_sound <out.ogg> <channels> <rate> <frames> "
                             "[truncated | noise | rain <hz> | engine <hz> | chained <channels> <rate>]\n");
        return 2;
    }
    const int rain_hz = rain ? std::atoi(argv[6]) : 0;
    if (rain && (rain_hz < 20 || rain_hz > 20000)) {
        std::fprintf(stderr, "make_test_sound: a rain's cut-off is a whole number of hertz from 20 to 20000\n");
        return 2;
    }
    const int engine_hz = engine ? std::atoi(argv[6]) : 0;
    if (engine && (engine_hz < 2 || engine_hz > 2000 || engine_hz % 2 != 0)) {
        std::fprintf(stderr, "make_test_sound: an engine's hertz are a whole, even number from 2 to 2000\n");
        return 2;
    }
    const int channels = std::atoi(argv[2]);
    const int rate = std::atoi(argv[3]);
    const long frames = std::atol(argv[4]);
    const int second_channels = chained ? std::atoi(argv[6]) : channels;
    const int second_rate = chained ? std::atoi(argv[7]) : rate;
    if (!valid_format(channels, rate, frames) || !valid_format(second_channels, second_rate, frames)) {
        std::fprintf(stderr, "make_test_sound: bad channel count, rate or length\n");
        return 2;
    }
    std::vector<unsigned char> bytes;
    size_t header_bytes = 0;
    if (!encode(bytes, header_bytes, channels, rate, frames, noise, stream_serial, engine_hz, rain_hz)) {
        std::fprintf(stderr, "make_test_sound: the encoder refused %d channel(s) at %d Hz\n", channels, rate);
        return 1;
    }
    if (truncated)
        bytes.resize(header_bytes + size_t(double(bytes.size() - header_bytes) * kept_share));
    size_t second_header_bytes = 0;
    if (chained && !encode(bytes, second_header_bytes, second_channels, second_rate, frames, false, chained_serial)) {
        std::fprintf(stderr, "make_test_sound: the encoder refused %d channel(s) at %d Hz\n", second_channels,
                     second_rate);
        return 1;
    }
    return write_bytes_file("make_test_sound", argv[1], bytes) ? 0 : 1;
}
