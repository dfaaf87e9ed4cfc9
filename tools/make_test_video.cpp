// Writes a small Ogg Theora clip whose pictures can be predicted, for the
// video tests and the sample data. Fixed encoder settings and stream serial
// give the same bytes on every run.
//
//   make_test_video <out.ogv> <width> <height> <frames> <fps>
//                   [plain | broken | huge] [420 | 422] [flat=Y,U,V]
//
// Picture k (from 0, counted modulo 4), pixel (x, y):
//   Y = 40 + 20 k + (x >= width / 2 ? 80 : 0) + (y >= height / 2 ? 40 : 0)
//   U = 100 + 8 k, V = 150 - 8 k
// "422" stores the chroma at half the width and the full height (4:2:0,
// half of both, is the default); its chroma rows from height / 2 on add 48
// to U and take 48 from V, so that a reader can tell the rows apart.
// "flat=Y,U,V" gives every sample of every picture those values instead.
// Every picture is a key frame at the best quality, so flat areas decode to
// within a step or two. "plain" writes an Ogg file whose only stream is
// text, with no video in it; "broken" spoils the signature of the second
// video header inside well-formed pages; "huge" claims a coded frame 0xFFFF
// macroblocks (1048560 pixels) wide in the first header, far larger than any
// video may be, around the same small pictures.
#include <theora/theoraenc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int stream_serial = 0x5A17;

bool write_page(std::FILE* out, const ogg_page& page)
{
    return std::fwrite(page.header, 1, size_t(page.header_len), out) == size_t(page.header_len) &&
           std::fwrite(page.body, 1, size_t(page.body_len), out) == size_t(page.body_len);
}

bool flush_pages(std::FILE* out, ogg_stream_state& stream)
{
    ogg_page page;
    while (ogg_stream_flush(&stream, &page) > 0)
        if (!write_page(out, page))
            return false;
    return true;
}

bool write_plain(std::FILE* out)
{
    ogg_stream_state stream;
    ogg_stream_init(&stream, stream_serial);
    const char* texts[] = {"not a video", "still not a video", "the end"};
    bool ok = true;
    for (int i = 0; i < 3 && ok; ++i) {
        ogg_packet packet{};
        packet.packet = reinterpret_cast<unsigned char*>(const_cast<char*>(texts[i]));
        packet.bytes = long(std::strlen(texts[i]));
        packet.b_o_s = i == 0;
        packet.e_o_s = i == 2;
        packet.packetno = i;
        ogg_stream_packetin(&stream, &packet);
        ok = flush_pages(out, stream);
    }
    ogg_stream_clear(&stream);
    return ok;
}

// The first header: "\x80theora", three version bytes, then the coded
// frame's width in macroblocks, 16 bits, big-endian.
constexpr long frame_size_offset = 10;

struct clip_options_t {
    bool plain = false;
    bool broken = false;
    bool huge = false;
    bool chroma_422 = false;
    bool flat = false;
    int flat_values[3] = {};
};

// The sample of picture k at (x, y) of a plane: 0 luma, 1 U, 2 V; chroma
// positions count in chroma samples.
unsigned char sample(const clip_options_t& options, int plane, int k, int x, int y, int width, int height)
{
    if (options.flat)
        return static_cast<unsigned char>(options.flat_values[plane]);
    if (plane == 0)
        return static_cast<unsigned char>(40 + 20 * k + (x >= width / 2 ? 80 : 0) + (y >= height / 2 ? 40 : 0));
    const int lower = options.chroma_422 && y >= height / 2 ? 48 : 0;
    return static_cast<unsigned char>(plane == 1 ? 100 + 8 * k + lower : 150 - 8 * k - lower);
}

bool write_clip(std::FILE* out, int width, int height, int frames, int fps, const clip_options_t& options)
{
    const bool broken = options.broken;
    const bool huge = options.huge;
    th_info info;
    th_info_init(&info);
    info.frame_width = uint32_t(width + 15) & ~15u;
    info.frame_height = uint32_t(height + 15) & ~15u;
    info.pic_width = uint32_t(width);
    info.pic_height = uint32_t(height);
    info.pic_x = 0;
    info.pic_y = 0;
    info.colorspace = TH_CS_UNSPECIFIED;
    info.pixel_fmt = options.chroma_422 ? TH_PF_422 : TH_PF_420;
    info.target_bitrate = 0;
    info.quality = 63;
    info.fps_numerator = uint32_t(fps);
    info.fps_denominator = 1;
    info.aspect_numerator = 1;
    info.aspect_denominator = 1;
    th_enc_ctx* encoder = th_encode_alloc(&info);
    th_info_clear(&info);
    if (!encoder)
        return false;
    int key_every = 1;
    th_encode_ctl(encoder, TH_ENCCTL_SET_KEYFRAME_FREQUENCY_FORCE, &key_every, sizeof key_every);

    ogg_stream_state stream;
    ogg_stream_init(&stream, stream_serial);
    th_comment comment;
    th_comment_init(&comment);
    ogg_packet packet;
    bool ok = true;
    // The first header alone on the stream's first page, the others after it.
    bool first = true;
    std::vector<unsigned char> spoilt;
    while (ok && th_encode_flushheader(encoder, &comment, &packet) > 0) {
        if (broken && packet.packetno == 1 && packet.bytes > 1) {
            spoilt.assign(packet.packet, packet.packet + packet.bytes);
            spoilt[1] ^= 0xFF;
            packet.packet = spoilt.data();
        }
        if (huge && packet.packetno == 0 && packet.bytes > frame_size_offset + 2) {
            spoilt.assign(packet.packet, packet.packet + packet.bytes);
            spoilt[frame_size_offset] = 0xFF;
            spoilt[frame_size_offset + 1] = 0xFF;
            packet.packet = spoilt.data();
        }
        ogg_stream_packetin(&stream, &packet);
        if (first)
            ok = flush_pages(out, stream);
        first = false;
    }
    ok = ok && flush_pages(out, stream);
    th_comment_clear(&comment);

    const int frame_width = (width + 15) & ~15;
    const int frame_height = (height + 15) & ~15;
    const int chroma_width = frame_width / 2;
    const int chroma_height = options.chroma_422 ? frame_height : frame_height / 2;
    std::vector<unsigned char> y(size_t(frame_width) * frame_height);
    std::vector<unsigned char> u(size_t(chroma_width) * chroma_height);
    std::vector<unsigned char> v(u.size());
    for (int n = 0; n < frames && ok; ++n) {
        const int k = n % 4;
        for (int row = 0; row < frame_height; ++row)
            for (int column = 0; column < frame_width; ++column)
                y[size_t(row) * frame_width + column] = sample(options, 0, k, column, row, width, height);
        for (int row = 0; row < chroma_height; ++row)
            for (int column = 0; column < chroma_width; ++column) {
                const size_t at = size_t(row) * chroma_width + column;
                u[at] = sample(options, 1, k, column, row, width, height);
                v[at] = sample(options, 2, k, column, row, width, height);
            }
        th_ycbcr_buffer planes;
        planes[0] = {frame_width, frame_height, frame_width, y.data()};
        planes[1] = {chroma_width, chroma_height, chroma_width, u.data()};
        planes[2] = {chroma_width, chroma_height, chroma_width, v.data()};
        if (th_encode_ycbcr_in(encoder, planes) != 0) {
            ok = false;
            break;
        }
        while (th_encode_packetout(encoder, n + 1 == frames, &packet) > 0) {
            ogg_stream_packetin(&stream, &packet);
            ogg_page page;
            while (ok && ogg_stream_pageout(&stream, &page) > 0)
                ok = write_page(out, page);
        }
    }
    ok = ok && flush_pages(out, stream);
    ogg_stream_clear(&stream);
    th_encode_free(encoder);
    return ok;
}

bool read_options(int count, char** words, clip_options_t& options)
{
    int modes = 0;
    for (int i = 0; i < count; ++i) {
        const char* word = words[i];
        if (std::strcmp(word, "plain") == 0) {
            options.plain = true;
            ++modes;
        } else if (std::strcmp(word, "broken") == 0) {
            options.broken = true;
            ++modes;
        } else if (std::strcmp(word, "huge") == 0) {
            options.huge = true;
            ++modes;
        } else if (std::strcmp(word, "420") == 0) {
            options.chroma_422 = false;
        } else if (std::strcmp(word, "422") == 0) {
            options.chroma_422 = true;
        } else if (std::strncmp(word, "flat=", 5) == 0) {
            int* v = options.flat_values;
            char end = 0;
            if (std::sscanf(word + 5, "%d,%d,%d%c", &v[0], &v[1], &v[2], &end) != 3)
                return false;
            for (int j = 0; j < 3; ++j)
                if (v[j] < 0 || v[j] > 255)
                    return false;
            options.flat = true;
        } else {
            return false;
        }
    }
    return modes <= 1;
}

}  // namespace

int main(int argc, char** argv)
{
    clip_options_t options;
    if (argc < 6 || !read_options(argc - 6, argv + 6, options)) {
        std::fprintf(stderr, "usage: make_test_video <out.ogv> <width> <height> <frames> <fps> "
                             "[plain | broken | huge] [420 | 422] [flat=Y,U,V]\n");
        return 2;
    }
    const int width = std::atoi(argv[2]);
    const int height = std::atoi(argv[3]);
    const int frames = std::atoi(argv[4]);
    const int fps = std::atoi(argv[5]);
    if (width < 2 || height < 2 || width > 4096 || height > 4096 || frames < 1 || frames > 1000 || fps < 1) {
        std::fprintf(stderr, "make_test_video: bad size, frame count or rate\n");
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    const bool ok = options.plain ? write_plain(out) : write_clip(out, width, height, frames, fps, options);
    if (std::fclose(out) != 0 || !ok) {
        std::fprintf(stderr, "make_test_video: could not write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
