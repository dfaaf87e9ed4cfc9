// A video shown as textures: the Theora stream of the media layer decoded
// into plane textures of the render core, moved on with the other dynamic
// textures.
#pragma once

#include <cstdint>
#include <memory>

#include "render/dynamic_texture.h"
#include "system/resource_item.h"

namespace zarel {

class ogg_stream_t;

// An Ogg Theora video played into three 8-bit plane textures: luminance at
// the picture's size, the two chroma planes at the stream's chroma size
// (half the width and height of 4:2:0 pictures, half the width of 4:2:2).
// The drawing effect turns them into colour. Playback follows the game clock
// from construction on; past the end the video shows what its decoder shows.
class video_texture_t : public dynamic_texture_t {
public:
    // A file that cannot be opened or decoded gives a texture without planes
    // that never changes (the decoder has logged why).
    explicit video_texture_t(const char* name);
    ~video_texture_t() override;

    void update(float frame_time) override;

    c_item_t* y_texture() const { return y_plane_.get(); }
    c_item_t* u_texture() const { return u_plane_.get(); }
    c_item_t* v_texture() const { return v_plane_.get(); }
    float time() const { return time_; }

    // The image item a plane texture holds as its first image.
    static c_item_t* plane_texture_image(c_item_t* texture);

private:
    // A plane texture (one reference) over the pinned image item, which it
    // keeps a reference on.
    static c_item_t* create_plane_texture(c_item_t* image, uint32_t width, uint32_t height);
    bool make_plane(c_item_ptr_t& plane, uint32_t width, uint32_t height, uint8_t blank);

    std::unique_ptr<ogg_stream_t> source_;
    c_item_ptr_t y_plane_;
    c_item_ptr_t u_plane_;
    c_item_ptr_t v_plane_;
    float time_ = 0.0f;
};

}  // namespace zarel
