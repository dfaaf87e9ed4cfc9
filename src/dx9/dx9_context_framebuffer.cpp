// Render to texture on Direct3D 9: a framebuffer is prepared and validated
// by giving its bindings device objects (a colour target that holds no
// pixels stands in when it has no colour binding), and bound by making its
// colour bindings the device's render targets, one cube face alone or all of
// them, and its depth binding the depth-stencil surface.
#include <algorithm>

#include "dx9/dx9_setups.h"
#include "render/texture_object.h"
#include "system/log.h"

namespace zarel::dx9 {

namespace {

// Slots up to the last one with a texture.
uint32_t binding_count(const r_framebuffer_t& framebuffer)
{
    // The last filled slot decides, not the number of filled ones: textures in slots 0 and 2 give
    // 3, so the empty slot 1 is still visited when the targets are set.
    uint32_t count = 0;
    for (uint32_t i = 0; i < framebuffer.bindings.size(); ++i)
        if (framebuffer.bindings[i].texture)
            count = i + 1;
    return count;
}

}  // namespace

void context_t::create_hw_framebuffer(r_framebuffer_t* framebuffer)
{
    if (!framebuffer)
        return;
    // The flag must go on before the call: validate_framebuffer sends a framebuffer without it
    // back here, and the two would call each other without end.
    framebuffer->flags |= r_framebuffer_t::flag_hw;
    validate_framebuffer(framebuffer);
}

void context_t::free_hw_framebuffer(r_framebuffer_t* framebuffer)
{
    if (!framebuffer)
        return;
    // With both flags gone, the next validation starts again from create_hw_framebuffer. The
    // device objects of the bound textures are left alone.
    framebuffer->flags &= ~(r_framebuffer_t::flag_hw | r_framebuffer_t::flag_validated);
    if (current_framebuffer_ == framebuffer)
        current_framebuffer_ = nullptr;
}

// The first validation goes through create_hw_framebuffer, which calls back in for the real work;
// later calls stop at the validated flag. Null stands for the back buffer, which needs no
// preparation.
bool context_t::validate_framebuffer(r_framebuffer_t* framebuffer)
{
    if (!framebuffer)
        return true;
    if (!(framebuffer->flags & r_framebuffer_t::flag_hw)) {
        create_hw_framebuffer(framebuffer);
        return (framebuffer->flags & r_framebuffer_t::flag_validated) != 0;
    }
    if (framebuffer->flags & r_framebuffer_t::flag_validated)
        return true;
    const auto give_hardware = [this](c_item_t* texture) {
        if (texture && !texture->has_flag(item_hw_valid))
            hw_load(texture);
    };
    uint32_t bound = 0;
    for (r_framebuffer_t::binding_t& binding : framebuffer->bindings) {
        give_hardware(binding.texture);
        bound += binding.texture ? 1 : 0;
    }
    // Direct3D 9 refuses a null render target 0, so a framebuffer with only depth gets a colour
    // target of its size in slot 0. A width or height of 0 becomes 1.
    if (bound == 0) {
        uint32_t width = 0;
        uint32_t height = 0;
        framebuffer_get_size(framebuffer, width, height);
        if (c_item_t* placeholder = texobj_create_target(std::max(width, 1u), std::max(height, 1u),
                                                         null_target ? hbmp_null : hbmp_bgr8,
                                                         tobj_usage_color_target)) {
            framebuffer->set(framebuffer->bindings[0], placeholder, r_target_2d);
            give_hardware(placeholder);
            placeholder->release_reference();
        }
    }
    give_hardware(framebuffer->depth.texture);
    give_hardware(framebuffer->second.texture);
    // The flag says that the loads were tried, not that they worked: a texture still without a
    // device object shows up when set_colour_target or set_depth_target looks for its surface.
    framebuffer->flags |= r_framebuffer_t::flag_validated;
    return true;
}

// A sampled texture is drawn into through the surface of its face (a cube
// texture) or its level 0; a target that is never sampled is a surface
// itself. An empty binding unsets the target.
bool context_t::set_colour_target(uint32_t index, const r_framebuffer_t::binding_t* binding, uint32_t face_selector)
{
    c_item_t* texture = binding ? binding->texture : nullptr;
    const hw_texture_t* made = texture ? texture_record(texture) : nullptr;
    d3d9::surface_t* surface = nullptr;
    if (made && texture->hw_handle) {
        if (made->kind == hw_texture_t::cube_texture) {
            // The caller's selector wins over the kind stored in the binding; 0 leaves the choice
            // to the binding. A kind of r_target_cube_first + 3 picks face 3, and one outside the
            // six faces yields no surface.
            const uint32_t selector = face_selector ? face_selector : binding->kind;
            if (selector >= r_target_cube_first && selector < r_target_cube_first + 6)
                static_cast<d3d9::cube_texture_t*>(texture->hw_handle)
                    ->get_cube_map_surface(selector - r_target_cube_first, 0, &surface);
        } else if (made->kind == hw_texture_t::texture) {
            static_cast<d3d9::texture_t*>(texture->hw_handle)->get_surface_level(0, &surface);
        } else if (made->kind == hw_texture_t::surface) {
            surface = static_cast<d3d9::surface_t*>(texture->hw_handle);
            // The two getters above return a surface with a reference added; this branch adds one
            // too, so that the single release below fits all three.
            surface->add_ref();
        }
    }
    if (texture && !surface)
        log_error("[dx9] (%s) has no surface to draw into.", texture->name().c_str());
    const d3d9::result_t result = device_->set_render_target(index, surface);
    release_interface(surface);
    if (!d3d9::succeeded(result)) {
        report_formatted(result, "Failed to set render target #%u.", index);
        return false;
    }
    return true;
}

// The texture must not be null, as its name is read for the error. Unlike a colour target, a
// missing surface fails here and leaves the device's depth surface as it was.
bool context_t::set_depth_target(c_item_t* texture)
{
    const hw_texture_t* made = texture_record(texture);
    d3d9::surface_t* surface = nullptr;
    if (made && texture->hw_handle) {
        if (made->kind == hw_texture_t::texture)
            static_cast<d3d9::texture_t*>(texture->hw_handle)->get_surface_level(0, &surface);
        else if (made->kind == hw_texture_t::surface)
            (surface = static_cast<d3d9::surface_t*>(texture->hw_handle))->add_ref();
    }
    if (!surface) {
        log_error("[dx9] (%s) has no depth surface to draw into.", texture->name().c_str());
        return false;
    }
    const d3d9::result_t result = device_->set_depth_stencil_surface(surface);
    surface->release();
    if (!d3d9::succeeded(result)) {
        report("Failed to set depth stencil surface.", result);
        return false;
    }
    return true;
}

bool context_t::bind_framebuffer(r_framebuffer_t* framebuffer, uint32_t attachment)
{
    if (!validate_framebuffer(framebuffer)) {
        log_error("[dx9] Failed to validate framebuffer!");
        return false;
    }
    if (!device_)
        return false;
    if (!framebuffer) {
        bool ok = d3d9::succeeded(device_->set_render_target(0, back_buffer_));
        for (uint32_t target = 1; target < simultaneous_targets; ++target)
            device_->set_render_target(target, nullptr);
        // The call stands before ok so that the depth surface is restored even when the colour
        // target was refused.
        ok = d3d9::succeeded(device_->set_depth_stencil_surface(depth_surface_)) && ok;
        set_render_to_texture(false);
        update_screen_size();
        device_->set_render_state(d3d9::render_state_multisample_antialias, multisample_count > 1 ? 1 : 0);
        current_framebuffer_ = nullptr;
        if (!ok)
            log_error("[dx9] Failed to bind the back buffer again.");
        return ok;
    }
    const bool face = attachment >= r_target_cube_first && attachment < r_target_cube_first + 6;
    // Only 0 (all bindings) or a cube face is accepted; other selectors are turned away before any
    // target changes.
    if (attachment != 0 && !face) {
        log_error("[dx9] No colour binding answers the selector %u.", attachment);
        return false;
    }
    device_->set_render_state(d3d9::render_state_multisample_antialias, 0);
    const uint32_t count = std::min(binding_count(*framebuffer), simultaneous_targets);
    if (face) {
        // The face number is also the slot: r_target_cube_first + 2 draws through bindings[2], set
        // as target 0.
        if (!set_colour_target(0, &framebuffer->bindings[attachment - r_target_cube_first], attachment))
            return false;
        for (uint32_t target = 1; target < count; ++target)
            device_->set_render_target(target, nullptr);
    } else {
        for (uint32_t target = 0; target < count; ++target)
            if (!set_colour_target(target, &framebuffer->bindings[target], 0))
                return false;
    }
    // The device has one depth-stencil surface: when both bindings are filled, the second is set
    // last and stays.
    for (c_item_t* depth : {framebuffer->depth.texture, framebuffer->second.texture})
        if (depth && !set_depth_target(depth))
            return false;
    // This only marks the correction stale. It is worked out when next asked for, from the screen
    // rectangle of that moment.
    set_render_to_texture(true);
    uint32_t width = 0;
    uint32_t height = 0;
    framebuffer_get_size(framebuffer, width, height);
    set_screen_size(width, height);
    current_framebuffer_ = framebuffer;
    return true;
}

}  // namespace zarel::dx9
