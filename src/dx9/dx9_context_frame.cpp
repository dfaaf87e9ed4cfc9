// What the Direct3D 9 context does every frame: scenes, clears, views, the
// user clip plane, the correction of the engine's projection for Direct3D 9,
// gamma, presentation and reading the back buffer back.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "dx9/dx9_context.h"
#include "dx9/dx9_setups.h"
#include "system/log.h"
#include "zlcore/math/math_kernels.h"

namespace zarel::dx9 {

namespace {

// a · b: b applied first.
mat4_t product(const mat4_t& a, const mat4_t& b)
{
    mat4_t out;
    math_kernels.mat4_multiply(&out, &b, &a);
    return out;
}

mat4_t identity()
{
    mat4_t m{};
    for (int i = 0; i < 4; ++i)
        m.at(i, i) = 1.0f;
    return m;
}

// A colour component times 255, truncated, its low byte kept. Values far
// outside 0..1 (or none at all) must not reach an undefined conversion.
uint32_t colour_byte(float component)
{
    const double scaled = double(component) * 255.0;
    if (!std::isfinite(scaled))
        return 0;
    return uint32_t(int64_t(std::clamp(scaled, -2147483648.0, 2147483647.0))) & 0xFF;
}

int32_t to_pixel(double value)
{
    if (!std::isfinite(value))
        return 0;
    return int32_t(std::clamp(value, -2147483648.0, 2147483647.0));
}

}  // namespace

// The projection and its correction start as the identity.
context_t::context_t() : projection_(identity()), correction_(identity()), corrected_(identity()) {}

void context_t::begin_scene()
{
    if (!device_)
        return;
    const d3d9::result_t result = device_->begin_scene();
    if (!d3d9::succeeded(result))
        report("BeginScene failed!", result);
}

void context_t::end_scene()
{
    if (!device_)
        return;
    const d3d9::result_t result = device_->end_scene();
    if (!d3d9::succeeded(result))
        report("EndScene failed!", result);
}

void context_t::set_clear_color(const float color[4])
{
    clear_color_ = colour_byte(color[3]) << 24 | colour_byte(color[0]) << 16 | colour_byte(color[1]) << 8 |
                   colour_byte(color[2]);
}

// The depth buffer has no stencil bits: the stencil argument clears nothing.
void context_t::clear(bool color, bool depth, bool)
{
    const uint32_t flags = (color ? uint32_t(d3d9::clear_target) : 0u) | (depth ? uint32_t(d3d9::clear_zbuffer) : 0u);
    if (!device_ || !flags)
        return;
    const d3d9::result_t result = device_->clear(0, nullptr, flags, clear_color_, clear_depth_, clear_stencil_);
    if (!d3d9::succeeded(result))
        report("Clear failed!", result);
}

void context_t::set_view(const r_view_t& view)
{
    view_mirrored = view.mirrored != 0;
    if (!device_)
        return;
    // Whole pixels that cover the view, cut to the screen.
    int32_t left = std::max(to_pixel(std::floor(view.left)), screen.left);
    int32_t right = std::min(to_pixel(std::ceil(view.right)), screen.right);
    int32_t bottom = std::max(to_pixel(std::floor(view.bottom)), screen.bottom);
    int32_t top = std::min(to_pixel(std::ceil(view.top)), screen.top);
    if (left >= right || bottom >= top) {
        left = 0;
        right = 1;
        top = 1;
        bottom = 0;
    }
    d3d9::viewport_t viewport;
    viewport.x = uint32_t(left);
    viewport.y = uint32_t(screen.top - top);
    viewport.width = uint32_t(right - left);
    viewport.height = uint32_t(top - bottom);
    viewport.min_z = view.min_depth;
    viewport.max_z = view.max_depth;
    d3d9::result_t result = device_->set_viewport(viewport);
    if (!d3d9::succeeded(result)) {
        report("SetViewport failed!", result);
        return;
    }
    if (view.scissor) {
        const r_rect_t& cut = view.scissor_rect;
        const int32_t cut_left = std::clamp(cut.left, screen.left, screen.right);
        const int32_t cut_right = std::clamp(cut.right, cut_left, screen.right);
        const int32_t cut_bottom = std::clamp(cut.bottom, screen.bottom, screen.top);
        const int32_t cut_top = std::clamp(cut.top, cut_bottom, screen.top);
        const d3d9::rect_t rect{cut_left, screen.top - cut_top, cut_right, screen.top - cut_bottom};
        result = device_->set_scissor_rect(rect);
        if (!d3d9::succeeded(result))
            report("SetScissorRect failed!", result);
        device_->set_render_state(d3d9::render_state_scissor_test_enable, 1);
    } else {
        device_->set_render_state(d3d9::render_state_scissor_test_enable, 0);
    }
}

// The device gets the plane with each uniform submission, in the space the
// corrected projection leaves.
void context_t::set_clip_plane(uint32_t index, const float plane[4])
{
    if (device_)
        device_->set_render_state(d3d9::render_state_clip_plane_enable, index + 1);
    std::memcpy(clip_plane_, plane, sizeof clip_plane_);
    clip_plane_enabled_ = true;
}

void context_t::disable_clip_plane(uint32_t)
{
    if (device_)
        device_->set_render_state(d3d9::render_state_clip_plane_enable, 0);
    clip_plane_enabled_ = false;
}

void context_t::set_projection(const mat4_t& projection)
{
    projection_ = projection;
    correction_dirty_ = true;
}

void context_t::set_render_to_texture(bool on)
{
    render_to_texture_ = on;
    correction_dirty_ = true;
}

// P x D x F: a vector is flipped first (into a texture only), then its depth
// goes from -1..1 to 0..1, then it moves half a pixel.
void context_t::update_correction()
{
    if (!correction_dirty_)
        return;
    mat4_t flip = identity();
    if (render_to_texture_)
        flip.at(1, 1) = -1.0f;
    mat4_t depth = identity();
    depth.at(2, 2) = 0.5f;
    depth.at(2, 3) = 0.5f;
    mat4_t offset = identity();
    const int64_t width = int64_t(screen.right) - screen.left;
    const int64_t height = int64_t(screen.top) - screen.bottom;
    offset.at(0, 3) = width > 0 ? -1.0f / float(width) : 0.0f;
    offset.at(1, 3) = height > 0 ? 1.0f / float(height) : 0.0f;
    correction_ = product(offset, product(depth, flip));
    corrected_ = product(correction_, projection_);
    correction_dirty_ = false;
}

mat4_t context_t::get_corrected_projection()
{
    update_correction();
    return corrected_;
}

mat4_t context_t::get_correction_matrix()
{
    update_correction();
    return correction_;
}

// A window shares the desktop's ramp with every other program: only a
// full-screen device sets one.
void context_t::set_gamma(float gamma)
{
    if (!device_ || !fullscreen)
        return;
    d3d9::gamma_ramp_t ramp;
    compute_gamma_ramp(gamma, ramp.red);
    std::memcpy(ramp.green, ramp.red, sizeof ramp.red);
    std::memcpy(ramp.blue, ramp.red, sizeof ramp.red);
    device_->set_gamma_ramp(0, 0, ramp);
}

void context_t::present()
{
    r_context_t::present();
    if (device_ && !d3d9::succeeded(device_->present(nullptr, nullptr, nullptr, nullptr)))
        log_warning("[dx9] Present failed.");
}

// Through a copy that is not multisampled, then into system memory, where it
// can be read; any step that fails ends the copy without a word. The block is
// the rectangle's (y up), cut to the back buffer.
void context_t::read_pixels(uint8_t* buffer, const r_rect_t& rect)
{
    if (!device_ || !buffer)
        return;
    d3d9::surface_t* back = nullptr;
    d3d9::surface_t* resolved = nullptr;
    d3d9::surface_t* readable = nullptr;
    d3d9::surface_desc_t desc;
    d3d9::locked_rect_t locked;
    if (d3d9::succeeded(device_->get_back_buffer(0, 0, d3d9::back_buffer_mono, &back)) &&
        d3d9::succeeded(back->get_desc(&desc)) &&
        d3d9::succeeded(device_->create_render_target(desc.width, desc.height, desc.format, 0, 0, false, &resolved)) &&
        d3d9::succeeded(device_->stretch_rect(back, nullptr, resolved, nullptr, d3d9::filter_none)) &&
        d3d9::succeeded(device_->create_offscreen_plain_surface(desc.width, desc.height, desc.format,
                                                                d3d9::pool_system_memory, &readable)) &&
        d3d9::succeeded(device_->get_render_target_data(resolved, readable)) &&
        d3d9::succeeded(readable->lock_rect(&locked, nullptr, d3d9::lock_read_only))) {
        const int64_t left = std::clamp<int64_t>(rect.left, 0, desc.width);
        const int64_t right = std::clamp<int64_t>(rect.right, left, desc.width);
        const int64_t bottom = std::clamp<int64_t>(rect.bottom, 0, desc.height);
        const int64_t top = std::clamp<int64_t>(rect.top, bottom, desc.height);
        uint8_t* out = buffer;
        for (int64_t y = top - 1; y >= bottom; --y) {
            const auto* row = static_cast<const uint8_t*>(locked.bits) + (desc.height - 1 - y) * locked.pitch;
            for (int64_t x = left; x < right; ++x, out += 3) {
                const uint8_t* pixel = row + x * 4;
                out[0] = pixel[2];
                out[1] = pixel[1];
                out[2] = pixel[0];
            }
        }
        readable->unlock_rect();
    }
    release_interface(readable);
    release_interface(resolved);
    release_interface(back);
}

}  // namespace zarel::dx9
