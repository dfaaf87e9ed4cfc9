#include "media/ogg_stream.h"

#include <theora/theora.h>
#include <vorbis/codec.h>

#include <algorithm>
#include <cstring>

#include "render/resource_unit.h"
#include "system/log.h"
#include "ufs/file.h"

namespace zarel {

namespace {

constexpr uint32_t page_chunk_size = 4096;
// The coded frame's largest side: room for every picture up to 4K.
constexpr unsigned max_coded_side = 4096;

}  // namespace

struct ogg_stream_t::codec_t {
    ogg_sync_state sync{};
    ogg_page page{};
    ogg_packet packet{};
    // 0 while no Theora stream was found.
    int theora_headers = 0;
    theora_info info{};
    theora_state state{};
    theora_comment comment{};
    ogg_stream_state theora_stream{};
    yuv_buffer yuv{};
    // The audio records exist so that a file's Vorbis stream could be
    // started; nothing recognises one, so they are never used.
    int vorbis_headers = 0;
    vorbis_info audio_info{};
    vorbis_dsp_state audio_dsp{};
    vorbis_block audio_block{};
    vorbis_comment audio_comment{};
    ogg_stream_state audio_stream{};

    bool theora_stream_started = false;
    bool decoder_started = false;
    bool has_picture = false;
};

ogg_stream_t::ogg_stream_t() : codec_(std::make_unique<codec_t>())
{
    ogg_sync_init(&codec_->sync);
    theora_info_init(&codec_->info);
    theora_comment_init(&codec_->comment);
    vorbis_info_init(&codec_->audio_info);
    vorbis_comment_init(&codec_->audio_comment);
}

ogg_stream_t::~ogg_stream_t()
{
    codec_t& c = *codec_;
    if (c.decoder_started)
        theora_clear(&c.state);
    if (c.theora_stream_started)
        ogg_stream_clear(&c.theora_stream);
    theora_comment_clear(&c.comment);
    theora_info_clear(&c.info);
    vorbis_comment_clear(&c.audio_comment);
    vorbis_info_clear(&c.audio_info);
    ogg_sync_clear(&c.sync);
}

bool ogg_stream_t::read_page()
{
    codec_t& c = *codec_;
    for (;;) {
        // Negative answers are skipped bytes while the sync looks for a page.
        const int answer = ogg_sync_pageout(&c.sync, &c.page);
        if (answer > 0)
            return true;
        if (answer < 0)
            continue;
        if (!file_ || bytes_read_ >= file_size_)
            return false;
        const uint32_t chunk = uint32_t(std::min<uint64_t>(page_chunk_size, file_size_ - bytes_read_));
        char* buffer = ogg_sync_buffer(&c.sync, long(chunk));
        if (!buffer || !file_->read(buffer, chunk)) {
            // An unreadable file counts as read to its end.
            bytes_read_ = file_size_;
            return false;
        }
        ogg_sync_wrote(&c.sync, long(chunk));
        bytes_read_ += chunk;
    }
}

bool ogg_stream_t::ogg_decoder_init(std::unique_ptr<file_t> file)
{
    codec_t& c = *codec_;
    file_ = std::move(file);
    alpha_ = 1.0f;
    c.theora_headers = 0;
    c.vorbis_headers = 0;
    if (!file_) {
        log_error("[ogg] No video file to decode.");
        return false;
    }
    file_size_ = file_->get_size();
    bytes_read_ = 0;

    // Every logical stream starts with a first page; the first whose opening
    // packet is a Theora header becomes the video.
    bool page_pending = false;
    while (read_page()) {
        if (!ogg_page_bos(&c.page)) {
            page_pending = true;
            break;
        }
        ogg_stream_state probe;
        ogg_stream_init(&probe, ogg_page_serialno(&c.page));
        ogg_stream_pagein(&probe, &c.page);
        if (c.theora_headers == 0 && ogg_stream_packetout(&probe, &c.packet) == 1 &&
            theora_decode_header(&c.info, &c.comment, &c.packet) >= 0) {
            c.theora_stream = probe;
            c.theora_stream_started = true;
            c.theora_headers = 1;
        } else {
            ogg_stream_clear(&probe);
        }
    }
    if (c.theora_headers == 0) {
        log_error("[ogg] '%s' holds no Theora video stream.", file_->path().c_str());
        return false;
    }
    if (page_pending)
        ogg_stream_pagein(&c.theora_stream, &c.page);
    if (!ogg_decoder_init_2())
        return false;
    // Headers can be well formed and still describe a frame of up to 1048560
    // pixels a side: the decoder would take gigabytes for it before it gives
    // up, and no plane texture could hold it anyway.
    if (c.info.width > max_coded_side || c.info.height > max_coded_side) {
        log_error("[ogg] '%s': a %ux%u frame is larger than the %ux%u a video may have.", file_->path().c_str(),
                  unsigned(c.info.width), unsigned(c.info.height), max_coded_side, max_coded_side);
        return false;
    }
    const int answer = theora_decode_init(&c.state, &c.info);
    if (answer != 0) {
        log_error("[ogg] '%s': the Theora decoder cannot start for a %ux%u frame (error %d).", file_->path().c_str(),
                  unsigned(c.info.width), unsigned(c.info.height), answer);
        return false;
    }
    c.decoder_started = true;
    return true;
}

bool ogg_stream_t::ogg_decoder_init_2()
{
    codec_t& c = *codec_;
    while (c.theora_headers < 3) {
        const int answer = ogg_stream_packetout(&c.theora_stream, &c.packet);
        if (answer > 0) {
            if (theora_decode_header(&c.info, &c.comment, &c.packet) < 0) {
                log_error("Theora init_2 failure");
                return false;
            }
            ++c.theora_headers;
        } else if (answer == 0) {
            if (!read_page()) {
                log_error("[ogg] '%s' ends inside its Theora headers.", file_->path().c_str());
                return false;
            }
            ogg_stream_pagein(&c.theora_stream, &c.page);
        }
        // A gap in the stream (negative answer) loses one packet; go on.
    }
    return true;
}

// Takes the next video packet that decodes to a picture; false when the
// file is exhausted first.
bool ogg_stream_t::decode_next_picture()
{
    codec_t& c = *codec_;
    for (;;) {
        const int answer = ogg_stream_packetout(&c.theora_stream, &c.packet);
        if (answer > 0) {
            // Header packets met again after a rewind are not pictures.
            if (theora_packet_isheader(&c.packet) || theora_decode_packetin(&c.state, &c.packet) < 0)
                continue;
            if (theora_decode_YUVout(&c.state, &c.yuv) == 0 && c.yuv.y)
                c.has_picture = true;
            return true;
        }
        if (answer == 0) {
            if (!read_page())
                return false;
            ogg_stream_pagein(&c.theora_stream, &c.page);
        }
    }
}

// The decoder keeps counting pictures across the rewind, so the clip plays
// again after its end with times that go on rising.
void ogg_stream_t::rewind()
{
    codec_t& c = *codec_;
    file_->set_position(0);
    bytes_read_ = 0;
    // Half-read pages and packets of the old pass would otherwise be glued to
    // the first bytes of the new one.
    ogg_sync_reset(&c.sync);
    ogg_stream_reset(&c.theora_stream);
}

// The decoder answers time 0 before its first picture; a negative time makes
// the first advance, even to time 0, show the first picture.
double ogg_stream_t::picture_time() const
{
    codec_t& c = *codec_;
    if (!c.decoder_started || !c.has_picture)
        return -1.0;
    return theora_granule_time(&c.state, c.state.granulepos);
}

int ogg_stream_t::theora_header_count() const
{
    return codec_->theora_headers;
}

// Times compare as the caller's float: a play time of 0.1f must not pass the
// picture that ends at 0.1 s.
void ogg_stream_t::advance(float time)
{
    if (!codec_->decoder_started)
        return;
    while (float(picture_time()) < time) {
        if (!decode_next_picture()) {
            rewind();
            return;
        }
    }
}

bool ogg_stream_t::picture_size(uint32_t& width, uint32_t& height)
{
    // A stream whose headers stopped half-way knows a size it will never
    // show: callers would make planes for pictures that never come.
    const bool ready = codec_->decoder_started;
    width = ready ? codec_->info.frame_width : 0;
    height = ready ? codec_->info.frame_height : 0;
    return true;
}

namespace {

uint8_t clamp_byte(int value)
{
    return uint8_t(std::clamp(value, 0, 255));
}

// The picture's window inside a decoded plane, cut to the plane's bounds
// when a header claims more than the decoder gave.
struct plane_window_t {
    const uint8_t* first = nullptr;
    int stride = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};

plane_window_t plane_window(const uint8_t* base, int stride, int plane_width, int plane_height, uint32_t x,
                            uint32_t y, uint32_t width, uint32_t height)
{
    plane_window_t window;
    if (!base || plane_width <= 0 || plane_height <= 0 || x >= uint32_t(plane_width) || y >= uint32_t(plane_height))
        return window;
    window.first = base + ptrdiff_t(y) * stride + x;
    window.stride = stride;
    window.width = std::min(width, uint32_t(plane_width) - x);
    window.height = std::min(height, uint32_t(plane_height) - y);
    return window;
}

struct chroma_window_t {
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};

void copy_plane(const plane_window_t& from, image_record_t& to)
{
    const uint32_t width = std::min<uint32_t>(from.width, to.width);
    const uint32_t height = std::min<uint32_t>(from.height, to.height);
    if (!to.pixels || width == 0 || height == 0)
        return;
    if (from.stride == int(width) && to.width == width) {
        std::memcpy(to.pixels, from.first, size_t(width) * height);
        return;
    }
    for (uint32_t row = 0; row < height; ++row)
        std::memcpy(to.pixels + size_t(row) * to.width, from.first + ptrdiff_t(row) * from.stride, width);
}

// The chroma samples under the picture: from the one under its first pixel
// to the one under its last.
chroma_window_t chroma_window(const theora_info& info, uint32_t rx, uint32_t ry)
{
    chroma_window_t window;
    window.x = info.offset_x / rx;
    window.y = info.offset_y / ry;
    window.width = (info.offset_x + info.frame_width + rx - 1) / rx - window.x;
    window.height = (info.offset_y + info.frame_height + ry - 1) / ry - window.y;
    return window;
}

}  // namespace

bool ogg_stream_t::picture_to_pixels(uint32_t* destination)
{
    codec_t& c = *codec_;
    if (!destination || !c.has_picture || c.yuv.uv_width <= 0 || c.yuv.uv_height <= 0)
        return false;
    const yuv_buffer& b = c.yuv;
    const plane_window_t luma = plane_window(b.y, b.y_stride, b.y_width, b.y_height, c.info.offset_x,
                                             c.info.offset_y, c.info.frame_width, c.info.frame_height);
    // The ratio of the planes' sizes, applied to absolute positions so that
    // an odd picture offset still finds its own chroma sample.
    const uint32_t rx = std::max(1, b.y_width / b.uv_width);
    const uint32_t ry = std::max(1, b.y_height / b.uv_height);
    const uint8_t alpha = clamp_byte(int(alpha_ * 255.0f));
    auto* out = reinterpret_cast<uint8_t*>(destination);
    for (uint32_t i = 0; i < c.info.frame_height; ++i) {
        for (uint32_t j = 0; j < c.info.frame_width; ++j) {
            uint8_t* pixel = out + (size_t(i) * c.info.frame_width + j) * 4;
            if (i >= luma.height || j >= luma.width) {
                std::memset(pixel, 0, 4);
                continue;
            }
            const uint32_t ci = std::min<uint32_t>((c.info.offset_y + i) / ry, uint32_t(b.uv_height) - 1);
            const uint32_t cj = std::min<uint32_t>((c.info.offset_x + j) / rx, uint32_t(b.uv_width) - 1);
            const int cy = 298 * luma.first[ptrdiff_t(i) * luma.stride + j] - 4768;
            const int d = b.u[ptrdiff_t(ci) * b.uv_stride + cj] - 128;
            const int e = b.v[ptrdiff_t(ci) * b.uv_stride + cj] - 128;
            pixel[0] = clamp_byte((cy + 516 * d + 128) >> 8);
            pixel[1] = clamp_byte((cy - 100 * d - 208 * e + 128) >> 8);
            pixel[2] = clamp_byte((cy + 409 * e + 128) >> 8);
            pixel[3] = alpha;
        }
    }
    return true;
}

bool ogg_stream_t::chroma_size(uint32_t& width, uint32_t& height)
{
    codec_t& c = *codec_;
    width = 0;
    height = 0;
    if (!c.decoder_started)
        return false;
    // The header's format, as no picture may have been decoded yet.
    const uint32_t rx = c.info.pixelformat == OC_PF_444 ? 1 : 2;
    const uint32_t ry = c.info.pixelformat == OC_PF_420 ? 2 : 1;
    const chroma_window_t window = chroma_window(c.info, rx, ry);
    width = window.width;
    height = window.height;
    return true;
}

bool ogg_stream_t::picture_to_planes(image_record_t* y, image_record_t* u, image_record_t* v)
{
    codec_t& c = *codec_;
    if (!y || !u || !v || !c.has_picture || c.yuv.uv_width <= 0 || c.yuv.uv_height <= 0)
        return false;
    const yuv_buffer& b = c.yuv;
    copy_plane(plane_window(b.y, b.y_stride, b.y_width, b.y_height, c.info.offset_x, c.info.offset_y,
                            c.info.frame_width, c.info.frame_height),
               *y);
    // 4:2:2 chroma has the picture's height: the planes are cut by the
    // decoder's own ratios, not by halves.
    const chroma_window_t window = chroma_window(c.info, uint32_t(std::max(1, b.y_width / b.uv_width)),
                                                 uint32_t(std::max(1, b.y_height / b.uv_height)));
    copy_plane(plane_window(b.u, b.uv_stride, b.uv_width, b.uv_height, window.x, window.y, window.width,
                            window.height),
               *u);
    copy_plane(plane_window(b.v, b.uv_stride, b.uv_width, b.uv_height, window.x, window.y, window.width,
                            window.height),
               *v);
    return true;
}

}  // namespace zarel
