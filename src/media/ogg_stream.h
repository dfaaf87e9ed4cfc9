// The video of an Ogg file with Theora, decoded picture by picture as a play
// time moves forward. Only the video is decoded: a Vorbis stream in the same
// file is never recognised. The codec state lives in the source file so that
// the Ogg and Theora headers stay out of every includer.
#pragma once

#include <cstdint>
#include <memory>

namespace zarel {

class file_t;
struct image_record_t;

class ogg_stream_t {
public:
    ogg_stream_t();
    ogg_stream_t(const ogg_stream_t&) = delete;
    ogg_stream_t& operator=(const ogg_stream_t&) = delete;
    // Closes the file.
    virtual ~ogg_stream_t();

    // Decodes pictures until the current one's time reaches the play time;
    // an earlier time keeps the picture. When the file runs out first it is
    // rewound, and the next call reads it again from its start.
    virtual void advance(float time);
    // The picture in pixels; 0 x 0 unless the headers were read whole.
    virtual bool picture_size(uint32_t& width, uint32_t& height);
    // The current picture as B, G, R, A bytes, width x height pixels of the
    // picture size, rows one after the other. False before any picture.
    virtual bool picture_to_pixels(uint32_t* destination);
    // The luminance plane (the picture size) and the chroma planes (the
    // chroma size) into the records' pixels, never more than a record's width
    // and height. False for a missing record or before any picture.
    virtual bool picture_to_planes(image_record_t* y, image_record_t* u, image_record_t* v);

    // Takes the file and reads the stream headers. False (logged) for a file
    // that is missing, holds no Theora stream or ends inside its headers;
    // the caller deletes the stream then.
    bool ogg_decoder_init(std::unique_ptr<file_t> file);

    // The chroma planes' part of the picture: half its width and height for
    // 4:2:0, half its width for 4:2:2, all of it for 4:4:4. 0 x 0 and false
    // unless the headers were read whole.
    bool chroma_size(uint32_t& width, uint32_t& height);
    // The picture's time in seconds, negative before the first picture.
    double picture_time() const;
    // How many Theora header packets were read: 3 once the decoder can run.
    int theora_header_count() const;

    struct codec_t;

private:
    bool ogg_decoder_init_2();
    // False when the whole file has been read and no page is complete.
    bool read_page();
    bool decode_next_picture();
    void rewind();

    std::unique_ptr<file_t> file_;
    std::unique_ptr<codec_t> codec_;
    float alpha_ = 1.0f;
    uint64_t file_size_ = 0;
    uint64_t bytes_read_ = 0;
};

}  // namespace zarel
