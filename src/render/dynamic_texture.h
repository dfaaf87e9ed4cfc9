// Textures whose pixels change every frame from a source on its own clock.
// Each registers itself in one global list, and the game's frame step moves
// every registered texture on by the frame time, in registration order.
// Main thread only: the list takes no lock.
#pragma once

#include <cstdint>
#include <memory>

#include "system/resource_item.h"
#include "zlcore/collections/arrays/array_dyn.h"

namespace zarel {

class c_item_t;
class ogg_stream_t;

class dynamic_texture_t {
public:
    dynamic_texture_t() = default;
    dynamic_texture_t(const dynamic_texture_t&) = delete;
    dynamic_texture_t& operator=(const dynamic_texture_t&) = delete;
    virtual ~dynamic_texture_t() = default;

    virtual void update(float frame_time) = 0;
};

// The registered textures, not owned, in registration order.
array_dyn_t<dynamic_texture_t*>& dynamic_texture_list();
// False when the list cannot grow.
bool dynamic_texture_append(dynamic_texture_t* texture);
// Later entries move down one place; false when the texture is not listed.
bool dynamic_texture_remove(dynamic_texture_t* texture);
// An index outside the list is a broken contract (fatal report).
void dynamic_texture_remove_at(uint32_t index);

void dynamic_textures_update(float frame_time);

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
