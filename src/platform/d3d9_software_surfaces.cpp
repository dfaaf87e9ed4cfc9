// Surfaces and textures of the software Direct3D 9 device: render targets,
// depth-stencil and plain surfaces, textures and cube textures with a
// surface of memory for every level, and the copies between them
// (StretchRect, GetRenderTargetData, UpdateTexture).
#include <algorithm>
#include <cstring>

#include "platform/d3d9_software_internal.h"

namespace zarel::d3d9 {

namespace {

// The cast isn't checked at run time: it holds only for surfaces that this software implementation
// made. Null stays null, but callers here test for it first.
software_surface_t* own_surface(surface_t* surface) { return static_cast<software_surface_t*>(surface); }

// Same rule as in lock_rect: right and bottom are exclusive, empty rectangles fail, and the signed
// tests come before the casts to unsigned.
bool inside(const rect_t& rect, const surface_desc_t& desc)
{
    return rect.left >= 0 && rect.top >= 0 && rect.left < rect.right && rect.top < rect.bottom &&
           uint32_t(rect.right) <= desc.width && uint32_t(rect.bottom) <= desc.height;
}

// The two 32-bit RGB formats copy into each other as they are; any other
// pair must be one format.
bool copyable(uint32_t from, uint32_t to)
{
    const auto rgb32 = [](uint32_t format) { return format == format_a8r8g8b8 || format == format_x8r8g8b8; };
    return from == to || (rgb32(from) && rgb32(to));
}

// Size of one level, worked out in 64 bits for the allocation limit. A 256x256 DXT1 level is 64 *
// 64 blocks of 8 bytes, or 32768.
uint64_t surface_bytes(const surface_desc_t& desc)
{
    const format_layout_t layout = format_layout(desc.format);
    if (layout.block)
        return uint64_t((desc.width + 3) / 4) * ((desc.height + 3) / 4) * layout.bytes;
    // Formats with zero bytes a pixel are counted as one byte, so the limit still bounds their
    // dimensions.
    return uint64_t(desc.width) * desc.height * std::max(layout.bytes, 1u);
}

// Anything but the first two reads as system memory. That holds for its callers because
// check_texture has already refused pools above it.
const char* pool_name(uint32_t pool)
{
    switch (pool) {
    case pool_default: return "default";
    case pool_managed: return "managed";
    default: return "system_memory";
    }
}

// Names only the two target usages, and render target wins if both bits are set. A texture that is
// merely dynamic is written as "none".
const char* usage_name(uint32_t usage)
{
    if (usage & usage_render_target)
        return "render_target";
    if (usage & usage_depth_stencil)
        return "depth_stencil";
    return "none";
}

}  // namespace

// A render target ("rt1") or a depth-stencil surface ("ds1"), written in the
// journal.
software_surface_t* software_device_t::make_target(uint32_t usage, uint32_t format, uint32_t multisample_type,
                                                   uint32_t width, uint32_t height, bool lockable)
{
    // Nothing is checked here; both callers must have validated the arguments. The pool isn't set
    // either, so it keeps the description's default.
    surface_desc_t desc;
    desc.format = format;
    desc.usage = usage;
    desc.multisample_type = multisample_type;
    desc.width = width;
    desc.height = height;
    desc.lockable = lockable;
    auto* made = new software_surface_t(desc);
    const bool colour = usage == usage_render_target;
    // The label must be set before the journal line below, which names the object.
    made->label = next_label(colour ? "rt" : "ds");
    write(journal_line_t(colour ? "create_render_target" : "create_depth_stencil_surface")
              .object(made)
              .word(std::to_string(width) + "x" + std::to_string(height))
              .word(format_name(format)));
    return made;
}

result_t software_device_t::create_render_target(uint32_t width, uint32_t height, uint32_t format,
                                                 uint32_t multisample_type, uint32_t, bool lockable, surface_t** out)
{
    if (const result_t failure = scripted_failure(call_create_render_target))
        return failure;
    // A multisampled target can't be lockable, and the format must be listed by the adapter as a
    // render target for plain surfaces, not just for textures.
    if (!out || width == 0 || height == 0 ||
        !adapter_supports(adapter_, format, usage_render_target, resource_surface) ||
        !adapter_samples(adapter_.multisample_mask, multisample_type) || (lockable && multisample_type != 0))
        return error_invalid_call;
    // Multiplied in 64 bits: 65536x65536 at four bytes is 2^34, which would become zero in 32
    // bits.
    if (uint64_t(width) * height * 4 > largest_allocation)
        return error_out_of_video_memory;
    *out = make_target(usage_render_target, format, multisample_type, width, height, lockable);
    return result_ok;
}

result_t software_device_t::create_offscreen_plain_surface(uint32_t width, uint32_t height, uint32_t format,
                                                           uint32_t pool, surface_t** out)
{
    if (const result_t failure = scripted_failure(call_create_offscreen_plain_surface))
        return failure;
    // Asking for the bytes of a pixel also turns away block-compressed formats and those without
    // memory. The managed pool and anything beyond system memory are refused.
    if (!out || width == 0 || height == 0 || format_pixel_bytes(format) == 0 || pool == pool_managed ||
        pool > pool_system_memory)
        return error_invalid_call;
    if (uint64_t(width) * height * 4 > largest_allocation)
        return error_out_of_video_memory;
    surface_desc_t desc;
    desc.format = format;
    desc.pool = pool;
    desc.width = width;
    desc.height = height;
    // Plain surfaces can be locked in each pool accepted above, unlike textures, which
    // check_texture makes lockable only outside the default pool.
    desc.lockable = true;
    auto* made = new software_surface_t(desc);
    // Gets a label, but no line in the journal, unlike the targets made by make_target.
    made->label = next_label("plain");
    *out = made;
    return result_ok;
}

result_t software_device_t::create_depth_stencil_surface(uint32_t width, uint32_t height, uint32_t format,
                                                         uint32_t multisample_type, uint32_t, bool, surface_t** out)
{
    if (const result_t failure = scripted_failure(call_create_depth_stencil_surface))
        return failure;
    // Both tests of the format are needed: it must be a depth format at all, and the adapter must
    // list it for this usage.
    if (!out || width == 0 || height == 0 || !format_is_depth(format) ||
        !adapter_supports(adapter_, format, usage_depth_stencil, resource_surface) ||
        !adapter_samples(adapter_.multisample_mask, multisample_type))
        return error_invalid_call;
    if (uint64_t(width) * height * 4 > largest_allocation)
        return error_out_of_video_memory;
    *out = make_target(usage_depth_stencil, format, multisample_type, width, height, false);
    return result_ok;
}

// Render targets and depth textures live in the default pool; a format must
// be listed for the kind of texture and the usage; block-compressed tops are
// whole blocks.
result_t software_device_t::check_texture(uint32_t width, uint32_t height, uint32_t& levels, uint32_t usage,
                                          uint32_t format, uint32_t pool, uint32_t resource_type,
                                          surface_desc_t& top) const
{
    // Keeps only the two target bits. Dynamic usage takes part in the pool check below but isn't
    // recorded in the description or looked up in the adapter's list.
    const uint32_t target_usage = usage & (usage_render_target | usage_depth_stencil);
    const format_layout_t layout = format_layout(format);
    // Targets are tied to the default pool and dynamic usage can't go with the managed one. Only
    // the top level has to be whole blocks; smaller levels such as 2x2 are rounded up by pitch()
    // and rows().
    if (width == 0 || height == 0 || width > adapter_.caps.max_texture_width ||
        height > adapter_.caps.max_texture_height || pool > pool_system_memory ||
        (target_usage && pool != pool_default) || ((usage & usage_dynamic) && pool == pool_managed) ||
        !adapter_supports(adapter_, format, target_usage, resource_type) ||
        (layout.block && (width % 4 || height % 4)))
        return error_invalid_call;
    // Zero levels asks for the full chain, and the count is written back through the reference so
    // that the callers create and journal the real number. For 256x256, 0 becomes 9, while 10 is
    // refused.
    const uint32_t chain = full_chain_levels(width, height);
    if (levels == 0)
        levels = chain;
    if (levels > chain)
        return error_invalid_call;
    // Starts from a fresh description, filled in only after the arguments have passed. It
    // describes level 0; make() derives the rest.
    top = surface_desc_t();
    top.format = format;
    top.usage = target_usage;
    top.pool = pool;
    top.width = width;
    top.height = height;
    top.lockable = pool != pool_default && !target_usage;
    // A cube counts six times: an edge of 1024 at four bytes a pixel is 4194304 bytes a face, and
    // with all faces and the allowance for the chain 33554432.
    const uint64_t faces = resource_type == resource_cube_texture ? 6 : 1;
    // The whole chain is under a third more than its top level.
    if (surface_bytes(top) * faces * 4 / 3 > largest_allocation)
        return error_out_of_video_memory;
    return result_ok;
}

result_t software_device_t::create_texture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                           uint32_t format, uint32_t pool, texture_t** out)
{
    if (const result_t failure = scripted_failure(call_create_texture))
        return failure;
    if (!out)
        return error_invalid_call;
    surface_desc_t top;
    // May change levels, so the constructor and the journal below must use it only after this
    // call.
    if (const result_t refused = check_texture(width, height, levels, usage, format, pool, resource_texture, top))
        return refused;
    auto* made = new software_texture_t(top, levels, next_label("texture"));
    // Reached only when the checks have passed, so refused requests appear neither in this list
    // nor in the journal.
    state_->textures_made.push_back(made);
    write(journal_line_t("create_texture")
              .object(made)
              .word(std::to_string(width) + "x" + std::to_string(height))
              .word("levels")
              .number(levels)
              .word(usage_name(usage))
              .word(format_name(format))
              .word(pool_name(pool)));
    *out = made;
    return result_ok;
}

result_t software_device_t::create_cube_texture(uint32_t edge, uint32_t levels, uint32_t usage, uint32_t format,
                                                uint32_t pool, cube_texture_t** out)
{
    if (const result_t failure = scripted_failure(call_create_cube_texture))
        return failure;
    if (!out)
        return error_invalid_call;
    surface_desc_t top;
    // The edge serves as both width and height, so the limits on texture width and height both
    // apply to it.
    if (const result_t refused = check_texture(edge, edge, levels, usage, format, pool, resource_cube_texture, top))
        return refused;
    auto* made = new software_cube_texture_t(top, levels, next_label("cube"));
    state_->textures_made.push_back(made);
    write(journal_line_t("create_cube_texture")
              .object(made)
              .number(edge)
              .word("levels")
              .number(levels)
              .word(usage_name(usage))
              .word(format_name(format))
              .word(pool_name(pool)));
    *out = made;
    return result_ok;
}

result_t software_device_t::update_texture(base_texture_t* source, base_texture_t* target)
{
    if (const result_t failure = scripted_failure(call_update_texture))
        return failure;
    // The types must match before the levels are fetched, because one face count, taken from the
    // source, drives the loop over both textures.
    if (!source || !target || source->get_type() != target->get_type() ||
        source->get_level_count() != target->get_level_count())
        return error_invalid_call;
    // Comparing the tops is enough: every lower level is derived from its top by the same halving,
    // so equal tops and equal level counts mean equal chains.
    const software_surface_t* from_top = texture_level(source, 0, 0);
    const software_surface_t* to_top = texture_level(target, 0, 0);
    // Copies go one way, from system memory to the default pool, and the formats must be
    // identical; the exchange of 32-bit formats allowed in stretch_rect doesn't apply here.
    if (from_top->desc().pool != pool_system_memory || to_top->desc().pool != pool_default ||
        from_top->desc().format != to_top->desc().format || from_top->desc().width != to_top->desc().width ||
        from_top->desc().height != to_top->desc().height)
        return error_invalid_call;
    const uint32_t faces = source->get_type() == resource_cube_texture ? 6 : 1;
    // Replaces the full contents of each level on each face. Both sides have the same format and
    // size, so the target's memory keeps its length.
    for (uint32_t face = 0; face < faces; ++face)
        for (uint32_t level = 0; level < source->get_level_count(); ++level)
            texture_level(target, face, level)->memory() = texture_level(source, face, level)->memory();
    write(journal_line_t("update_texture").object(source).object(target));
    return result_ok;
}

// Nearest pixels; a multisampled surface keeps one sample a pixel here, so it
// copies as any other.
result_t software_device_t::stretch_rect(surface_t* source, const rect_t* source_rect, surface_t* target,
                                         const rect_t* target_rect, uint32_t filter)
{
    if (const result_t failure = scripted_failure(call_stretch_rect))
        return failure;
    // The filter is only checked for range. The copy below takes the nearest pixel whichever
    // filter was given.
    if (!source || !target || filter > filter_linear)
        return error_invalid_call;
    software_surface_t& from = *own_surface(source);
    software_surface_t& to = *own_surface(target);
    // A null rectangle stands for the whole surface. The originals are kept for the journal, which
    // writes "whole" for null.
    const rect_t from_rect = source_rect ? *source_rect : whole(from.desc());
    const rect_t to_rect = target_rect ? *target_rect : whole(to.desc());
    // The target must be a render target without multisampling, while the source may be any
    // surface in the default pool. Testing the target for blocks covers the source too, since
    // copyable() lets a compressed format pair only with itself.
    if (from.desc().pool != pool_default || to.desc().pool != pool_default ||
        !(to.desc().usage & usage_render_target) || to.desc().multisample_type != 0 ||
        !copyable(from.desc().format, to.desc().format) || format_layout(to.desc().format).block ||
        !inside(from_rect, from.desc()) || !inside(to_rect, to.desc()))
        return error_invalid_call;
    // Written before the test for memory, so a copy between surfaces without pixels is journalled
    // and succeeds as well.
    write(journal_line_t("stretch_rect").object(source).rect(source_rect).object(target).rect(target_rect));
    const uint32_t bytes = format_pixel_bytes(to.desc().format);
    if (bytes == 0 || !from.has_memory() || !to.has_memory())
        return result_ok;
    const auto from_width = uint64_t(from_rect.right - from_rect.left);
    const auto from_height = uint64_t(from_rect.bottom - from_rect.top);
    const auto to_width = uint64_t(to_rect.right - to_rect.left);
    const auto to_height = uint64_t(to_rect.bottom - to_rect.top);
    for (uint64_t y = 0; y < to_height; ++y) {
        // Scales down to a whole source row: shrinking 4 rows to 2 reads rows 0 and 2, and
        // stretching 2 to 4 reads 0, 0, 1, 1. As y stays below to_height, the result stays inside
        // the source rectangle.
        const auto source_y = uint32_t(from_rect.top + int64_t(y * from_height / to_height));
        uint8_t* out = to.row(uint32_t(to_rect.top + int64_t(y))) + size_t(to_rect.left) * bytes;
        const uint8_t* in = from.row(source_y);
        for (uint64_t x = 0; x < to_width; ++x, out += bytes) {
            // The same scaling as for rows. The product is taken before the division, in 64 bits,
            // so no precision is lost early and large sides don't wrap.
            const auto source_x = uint32_t(from_rect.left + int64_t(x * from_width / to_width));
            std::memcpy(out, in + size_t(source_x) * bytes, bytes);
        }
    }
    return result_ok;
}

result_t software_device_t::get_render_target_data(surface_t* render_target, surface_t* target)
{
    if (const result_t failure = scripted_failure(call_get_render_target_data))
        return failure;
    if (!render_target || !target)
        return error_invalid_call;
    software_surface_t& from = *own_surface(render_target);
    software_surface_t& to = *own_surface(target);
    // Stricter than stretch_rect: no rectangles, no scaling, and the format and size must be
    // equal. The target has to be in system memory, where the caller can read it.
    if (!(from.desc().usage & usage_render_target) || from.desc().multisample_type != 0 ||
        to.desc().pool != pool_system_memory || from.desc().format != to.desc().format ||
        from.desc().width != to.desc().width || from.desc().height != to.desc().height)
        return error_invalid_call;
    // With equal format and size the assignment keeps the target's length. A render target without
    // memory still succeeds and leaves the target as it was.
    if (from.has_memory())
        to.memory() = from.memory();
    return result_ok;
}

}  // namespace zarel::d3d9
