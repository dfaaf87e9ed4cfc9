#include "sound/sound_ogg.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

#include "gamesup/vehicle/object_error.h"
#include "system/log.h"
#include "ufs/file.h"

namespace zarel::sound {

namespace {

// What the decoder's callbacks read from. The size is taken once: the file
// does not change under a sample, and asking for it costs a call per read.
struct ogg_source_t {
    file_t* file = nullptr;
    uint64_t size = 0;
    bool read_failed = false;
};

// Whole items only, never beyond the end of the file. The decoder takes 0
// with errno set as a failed read and 0 without as the end of the file.
size_t read_callback(void* memory, size_t size, size_t count, void* data)
{
    auto* source = static_cast<ogg_source_t*>(data);
    const uint64_t position = source->file->get_position();
    const uint64_t available = position < source->size ? source->size - position : 0;
    if (size == 0 || available < size) {
        errno = 0;
        return 0;
    }
    const uint64_t items = count < available / size ? count : available / size;
    if (!source->file->read(memory, items * size)) {
        log_error("[ogg] Not sure how this can be, the file reported data available, yet read failed.");
        source->read_failed = true;
        errno = EIO;
        return 0;
    }
    return size_t(items);
}

int seek_callback(void* data, ogg_int64_t offset, int origin)
{
    auto* source = static_cast<ogg_source_t*>(data);
    file_t* file = source->file;
    int64_t base = 0;
    switch (origin) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = int64_t(file->get_position()); break;
    case SEEK_END: base = int64_t(source->size); break;
    default: return -1;
    }
    // Offsets come from the stream itself: no sum may wrap.
    if ((offset < 0 && offset < -base) || (offset > 0 && offset > std::numeric_limits<int64_t>::max() - base))
        return -1;
    file->set_position(uint64_t(base + offset));
    return 0;
}

int unseekable_seek_callback(void*, ogg_int64_t, int) { return -1; }

// The file belongs to the streamer or to the caller.
int close_callback(void*) { return 0; }

long tell_callback(void* data)
{
    const uint64_t position = static_cast<ogg_source_t*>(data)->file->get_position();
    return position > uint64_t(std::numeric_limits<long>::max()) ? -1 : long(position);
}

constexpr ov_callbacks seekable_callbacks = {read_callback, seek_callback, close_callback, tell_callback};
constexpr ov_callbacks unseekable_callbacks = {read_callback, unseekable_seek_callback, close_callback,
                                               tell_callback};

const char* ov_error_name(long code)
{
    switch (code) {
    case OV_HOLE: return "OV_HOLE";
    case OV_EBADLINK: return "OV_EBADLINK";
    case OV_EREAD: return "OV_EREAD";
    case OV_EFAULT: return "OV_EFAULT";
    case OV_EINVAL: return "OV_EINVAL";
    default: return "OV_E?";
    }
}

}  // namespace

struct ogg_streamer_t::decoder_t {
    ogg_source_t source;
    OggVorbis_File vorbis{};
    bool open = false;
    uint32_t block_align = 0;

    ~decoder_t()
    {
        if (open)
            ov_clear(&vorbis);
    }
};

file_stream_source_t::file_stream_source_t(std::unique_ptr<file_t> file) : file_(std::move(file)) {}

file_stream_source_t::~file_stream_source_t() = default;

ogg_streamer_t::ogg_streamer_t(std::unique_ptr<file_t> file, bool seekable)
    : file_stream_source_t(std::move(file)), decoder_(std::make_unique<decoder_t>()), seekable_(seekable)
{
    if (!file_) {
        log_error("[ogg] Streamer - file not recognised.");
        return;
    }
    file_->set_position(0);
    decoder_->source.file = file_.get();
    decoder_->source.size = file_->get_size();
    const ov_callbacks& callbacks = seekable ? seekable_callbacks : unseekable_callbacks;
    if (ov_open_callbacks(&decoder_->source, &decoder_->vorbis, nullptr, 0, callbacks) != 0) {
        log_error("[ogg] Streamer - file not recognised.");
        return;
    }
    decoder_->open = true;
    const vorbis_info* info = ov_info(&decoder_->vorbis, -1);
    decoder_->block_align = info && info->channels > 0 ? uint32_t(info->channels) * 2 : 0;
}

ogg_streamer_t::~ogg_streamer_t() = default;

bool ogg_streamer_t::is_open() const { return decoder_->open; }

void ogg_streamer_t::request(void* output, uint64_t position, uint32_t count)
{
    output_ = static_cast<uint8_t*>(output);
    requested_position_ = position;
    requested_count_ = count;
}

void ogg_streamer_t::fill()
{
    filled_ = output_ ? decode(output_, requested_position_, requested_count_) : 0;
    output_ = nullptr;
    requested_position_ = 0;
    requested_count_ = 0;
}

void ogg_streamer_t::tick() { ZL_FATAL("Not implemented!"); }

uint32_t ogg_streamer_t::refuse(uint32_t written)
{
    failed_ = true;
    return written;
}

// Positions are bytes of decoded PCM. The decoder's own raw seek takes bytes
// of the compressed file, which agree with them only at the start: any other
// position goes by its frame (position / block align), so it lands on the
// frame asked for.
bool ogg_streamer_t::seek_to(uint64_t position)
{
    OggVorbis_File* vorbis = &decoder_->vorbis;
    int result = 0;
    if (position == 0) {
        result = ov_raw_seek(vorbis, 0);
    } else if (decoder_->block_align == 0 ||
               position / decoder_->block_align > uint64_t(std::numeric_limits<ogg_int64_t>::max())) {
        result = OV_EINVAL;
    } else {
        result = ov_pcm_seek(vorbis, ogg_int64_t(position / decoder_->block_align));
    }
    if (result != 0) {
        log_error("[ogg] Seek error, code %d.", result);
        return false;
    }
    return true;
}

// The end of the stream wraps to its start within a fill. A fill longer
// than the whole stream (a short loop) decodes the stream once from its
// start and repeats that pass for the rest, so a loop of any length keeps
// playing at the cost of one pass; a pass from the start that gives nothing
// stops the stream.
uint32_t ogg_streamer_t::decode(uint8_t* output, uint64_t position, uint32_t count)
{
    if (failed_ || !decoder_->open)
        return refuse(0);
    if (position != decoder_position_) {
        if (!seek_to(position))
            return refuse(0);
        decoder_position_ = position;
    }
    OggVorbis_File* vorbis = &decoder_->vorbis;
    uint32_t written = 0;
    // Where in the output the pass from the stream's start began; none until
    // the decoder stands at the start.
    constexpr uint32_t no_pass = std::numeric_limits<uint32_t>::max();
    uint32_t pass_start = decoder_position_ == 0 ? 0 : no_pass;
    while (written < count) {
        int link = 0;
        const uint32_t wanted = count - written;
        const long got = ov_read(vorbis, reinterpret_cast<char*>(output + written),
                                 int(wanted > uint32_t(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                                         : wanted),
                                 0, 2, 1, &link);
        // The decoder takes a failed read for the end of the stream: it is
        // no end, and starting again would play the sound's start twice.
        if (decoder_->source.read_failed) {
            log_error("[ogg] Unexpected return value while decoding stream. Refusing to continue. (%s)",
                      file_->path().c_str());
            return refuse(written + (got > 0 ? uint32_t(std::min<long>(got, long(wanted))) : 0u));
        }
        if (got > 0) {
            // Never more than was asked for; the decoder promises as much.
            const uint32_t step = uint32_t(got) < wanted ? uint32_t(got) : wanted;
            written += step;
            decoder_position_ += step;
        } else if (got == 0) {
            if (pass_start != no_pass && written > pass_start && seekable_)
                return repeat_pass(output, pass_start, written, count);
            if (pass_start != no_pass) {
                log_error("[ogg] Unable to read data after the seek.");
                return refuse(written);
            }
            if (ov_raw_seek(vorbis, 0) != 0) {
                log_error("[ogg] Seek error while restarting stream.");
                return refuse(written);
            }
            decoder_position_ = 0;
            pass_start = written;
        } else {
            log_error("[ogg] Unexpected return value while decoding stream. Refusing to continue. (%s)",
                      file_->path().c_str());
            return refuse(written);
        }
    }
    return written;
}

// The whole stream lies decoded at [pass_start, written): the rest of the
// fill is copies of it, and the decoder goes to where the last copy ends.
uint32_t ogg_streamer_t::repeat_pass(uint8_t* output, uint32_t pass_start, uint32_t written, uint32_t count)
{
    const uint32_t pass = written - pass_start;
    while (written < count) {
        const uint32_t step = std::min(pass, count - written);
        std::memcpy(output + written, output + pass_start, step);
        written += step;
    }
    const uint64_t into_pass = uint64_t(count - pass_start) % pass;
    if (!seek_to(into_pass))
        return refuse(count);
    decoder_position_ = into_pass;
    return count;
}

bool read_ogg_metadata(file_t* file, ogg_metadata_t& out)
{
    out = ogg_metadata_t();
    ogg_source_t source;
    source.file = file;
    source.size = file->get_size();
    OggVorbis_File vorbis{};
    if (ov_open_callbacks(&source, &vorbis, nullptr, 0, seekable_callbacks) != 0) {
        report_object_error(file, "[ogg] File format not recognised.");
        return false;
    }
    // Every link must play in the first one's format: the sample is made
    // for that, and its length counts every link.
    const vorbis_info* info = ov_info(&vorbis, 0);
    for (long link = 1; info && link < ov_streams(&vorbis); ++link) {
        const vorbis_info* other = ov_info(&vorbis, int(link));
        if (!other || other->channels != info->channels || other->rate != info->rate) {
            report_object_error(file, "[ogg] The links of this chained stream differ in channels or rate.");
            ov_clear(&vorbis);
            return false;
        }
    }
    if (info) {
        out.channels = uint32_t(info->channels);
        // A rate beyond 32 bits is no rate anything could play.
        out.samples_per_second =
            info->rate > 0 && info->rate <= long(std::numeric_limits<uint32_t>::max()) ? uint32_t(info->rate) : 0;
    }
    const ogg_int64_t frames = ov_pcm_total(&vorbis, -1);
    if (frames < 0)
        log_error("[snd] Error querying sample count [%s]", ov_error_name(frames));
    else
        out.total_frames = uint64_t(frames);
    ov_clear(&vorbis);
    return true;
}

}  // namespace zarel::sound
