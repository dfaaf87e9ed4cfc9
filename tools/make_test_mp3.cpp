// Writes a small MP3 file whose content can be predicted, for the radio's
// tests: the rising tone of rising_tone.h, encoded with libmp3lame at fixed
// settings (constant 64 kbit/s per channel, no ID3 tag and no VBR header), so
// the same bytes on every run. The file is a bare run of MPEG audio frames,
// so it serves as the body of an MP3 stream as well.
//
//   make_test_mp3 <out.mp3> <channels> <rate> <frames>
#include <lame/lame.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "rising_tone.h"
#include "write_bytes_file.h"

namespace {

constexpr int chunk_frames = 1152;
constexpr int kbps_per_channel = 64;
constexpr int encoder_quality = 5;

bool valid_format(int channels, int rate, long frames)
{
    return channels >= 1 && channels <= 2 && rate >= 8000 && rate <= 48000 && frames >= 1 && frames <= 10L * rate * 60;
}

bool encode(std::vector<unsigned char>& out, int channels, int rate, long frames)
{
    lame_global_flags* lame = lame_init();
    if (!lame)
        return false;
    lame_set_num_channels(lame, channels);
    lame_set_in_samplerate(lame, rate);
    lame_set_out_samplerate(lame, rate);
    lame_set_mode(lame, channels == 1 ? MONO : STEREO);
    lame_set_brate(lame, kbps_per_channel * channels);
    lame_set_quality(lame, encoder_quality);
    lame_set_bWriteVbrTag(lame, 0);
    lame_set_write_id3tag_automatic(lame, 0);
    if (lame_init_params(lame) < 0) {
        lame_close(lame);
        return false;
    }
    rising_tone_t tone(channels, rate, frames);
    std::vector<short> planes[2];
    planes[0].resize(chunk_frames);
    planes[1].resize(chunk_frames);
    // The worst case the library names for a chunk: 1.25 x samples + 7200.
    std::vector<unsigned char> encoded(size_t(chunk_frames) * 5 / 4 + 7200);
    bool ok = true;
    for (long written = 0; written < frames && ok;) {
        const int count = int(frames - written < chunk_frames ? frames - written : chunk_frames);
        for (int i = 0; i < count; ++i)
            for (int c = 0; c < channels; ++c)
                planes[c][size_t(i)] = short(32767.0f * tone.next(written + i, c));
        const int bytes = lame_encode_buffer(lame, planes[0].data(), channels == 2 ? planes[1].data() : nullptr,
                                             count, encoded.data(), int(encoded.size()));
        ok = bytes >= 0;
        if (ok)
            out.insert(out.end(), encoded.begin(), encoded.begin() + bytes);
        written += count;
    }
    if (ok) {
        const int bytes = lame_encode_flush(lame, encoded.data(), int(encoded.size()));
        ok = bytes >= 0;
        if (ok)
            out.insert(out.end(), encoded.begin(), encoded.begin() + bytes);
    }
    lame_close(lame);
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: make_test_mp3 <out.mp3> <channels> <rate> <frames>\n");
        return 2;
    }
    const int channels = std::atoi(argv[2]);
    const int rate = std::atoi(argv[3]);
    const long frames = std::atol(argv[4]);
    if (!valid_format(channels, rate, frames)) {
        std::fprintf(stderr, "make_test_mp3: bad channel count, rate or length\n");
        return 2;
    }
    std::vector<unsigned char> bytes;
    if (!encode(bytes, channels, rate, frames)) {
        std::fprintf(stderr, "make_test_mp3: the encoder refused %d channel(s) at %d Hz\n", channels, rate);
        return 1;
    }
    return write_bytes_file("make_test_mp3", argv[1], bytes) ? 0 : 1;
}
