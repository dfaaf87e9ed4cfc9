// Sources of PCM that a sound device pulls from while a sample plays, and the
// Ogg Vorbis decoder behind every sound file. The decoder reads through the
// file system with callbacks of our own; the libvorbisfile state stays in the
// source file so that no codec header reaches the includers.
#pragma once

#include <cstdint>
#include <memory>

namespace zarel {
class file_t;
}  // namespace zarel

namespace zarel::sound {

class stream_source_t {
public:
    stream_source_t() = default;
    stream_source_t(const stream_source_t&) = delete;
    stream_source_t& operator=(const stream_source_t&) = delete;
    virtual ~stream_source_t() = default;

    virtual bool start() { return true; }
    // Carries out the current request.
    virtual void fill() = 0;
    virtual void stop() {}
    virtual bool ready() { return true; }
    virtual void tick() = 0;
};

// Owns its file and closes it when it goes.
class file_stream_source_t : public stream_source_t {
public:
    explicit file_stream_source_t(std::unique_ptr<file_t> file);
    ~file_stream_source_t() override;

    file_t* file() const { return file_.get(); }

protected:
    std::unique_ptr<file_t> file_;
};

// Decoded PCM is 16-bit signed little-endian, the channels interleaved;
// positions and counts are bytes of it.
class ogg_streamer_t : public file_stream_source_t {
public:
    // Rewinds the file and opens the decoder over it ("[ogg] Streamer - file
    // not recognised." when it cannot). An unseekable streamer never moves
    // in its file: it decodes only from where it stands.
    explicit ogg_streamer_t(std::unique_ptr<file_t> file, bool seekable = true);
    ~ogg_streamer_t() override;

    bool is_open() const;

    // The next fill decodes count bytes at the position into the output.
    void request(void* output, uint64_t position, uint32_t count);
    void fill() override;
    // Never driven by a clock: a call is a broken contract.
    void tick() override;

    // Bytes the last fill wrote: less than it was asked for only when the
    // stream cannot go on (then failed() is set, and later fills write
    // nothing). The end of the stream wraps to its start within a fill, as
    // often as the fill needs when it is longer than the stream.
    uint32_t filled() const { return filled_; }
    bool failed() const { return failed_; }
    uint64_t decoder_position() const { return decoder_position_; }

    struct decoder_t;

private:
    uint32_t decode(uint8_t* output, uint64_t position, uint32_t count);
    uint32_t repeat_pass(uint8_t* output, uint32_t pass_start, uint32_t written, uint32_t count);
    bool seek_to(uint64_t position);
    uint32_t refuse(uint32_t written);

    std::unique_ptr<decoder_t> decoder_;
    bool seekable_ = true;
    uint8_t* output_ = nullptr;
    uint64_t requested_position_ = 0;
    uint32_t requested_count_ = 0;
    uint64_t decoder_position_ = 0;
    uint32_t filled_ = 0;
    bool failed_ = false;
};

// The stream's format as its first logical stream gives it and its length in
// frames over all of them; false ("[ogg] File format not recognised." about
// the file) when the file holds no Ogg Vorbis stream, and false with a
// message when a later link of a chained file has other channels or another
// rate than the first. The decoder used for
// it is closed again; the file stays open, its position wherever reading
// left it.
struct ogg_metadata_t {
    uint32_t channels = 0;
    uint32_t samples_per_second = 0;
    uint64_t total_frames = 0;
};
bool read_ogg_metadata(file_t* file, ogg_metadata_t& out);

}  // namespace zarel::sound
