// Render targets: a texture bound to a framebuffer, published under a texture
// name so that ordinary materials naming that texture show what was drawn
// into it (mirrors, reflections, environment maps).
#pragma once

#include <cstdint>

namespace zarel {

class c_item_t;
class r_framebuffer_t;

// What the render texture of a two-dimensional target is made of.
struct render_texture_desc_t {
    int32_t format = 1;  // hbmp_type_t
    uint8_t usage = 3;   // tobj_usage_t: sampled colour target
};

// One target of a fixed table. The target is made over its static texture,
// the file the data ships: it gives the render texture's sampling and is
// what materials name to show the target's picture. The procedural texture
// is the target's own name in the game's tables and logs.
struct render_target_spec_t {
    const char* procedural_texture;
    const char* static_texture;
    uint32_t width;
    uint32_t height;
    bool cube;
};

class render_target_t {
public:
    render_target_t() = default;
    virtual ~render_target_t();
    render_target_t(const render_target_t&) = delete;
    render_target_t& operator=(const render_target_t&) = delete;

    // A named two-dimensional target makes the named texture an alias of its
    // render texture once it has been drawn into (update after
    // get_framebuffer); a named cube target takes the name itself. An empty
    // name renders into an anonymous texture that nothing else sees. False,
    // with the target left empty, when a texture cannot be had.
    bool create(const char* texture_name, uint32_t width, uint32_t height, const render_texture_desc_t& desc,
                bool cube, float owner_float);
    // The same over a table's entry.
    bool create(const render_target_spec_t& spec);
    // Call before drawing into the target: while it is drawn into, the name
    // shows its static texture's contents so that nothing samples the
    // texture being written. The caller binds the framebuffer.
    r_framebuffer_t* get_framebuffer();
    // Call after drawing: publishes the render texture under the name again.
    void update();
    // Also withdraws the render texture from the name, so that the name no
    // longer shows a target that is gone.
    void destroy();

    // The target gives up what it holds and takes the source's; the source is
    // left empty. Moving a target onto itself changes nothing.
    static void move(render_target_t& target, render_target_t& source);
    // The same into a target that holds nothing yet.
    static void move_construct(render_target_t& target, render_target_t& source);

    r_framebuffer_t* framebuffer = nullptr;
    c_item_t* detached_texture = nullptr;  // counted
    c_item_t* named_texture = nullptr;     // counted
    c_item_t* render_texture = nullptr;    // counted
    uint32_t owner_value = 0;
    float owner_float = 0.0f;
    // A named two-dimensional target: its picture goes out under the name.
    bool publishes = false;
};

}  // namespace zarel
