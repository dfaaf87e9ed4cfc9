// The device of the software Direct3D 9: state kept as given, draws checked
// against the bound buffers and recorded, clears and copies done on the
// memory of its surfaces.
#include <algorithm>
#include <cstring>

#include "platform/d3d9_software_internal.h"
#include "platform/native_window.h"

namespace zarel::d3d9 {

namespace {

// Beyond this a buffer or surface is refused as out of video memory.
constexpr uint64_t largest_allocation = 1ull << 30;

template <typename T>
result_t hand_out(T* object, T** out)
{
    object->add_ref();
    *out = object;
    return result_ok;
}

software_surface_t* own_surface(surface_t* surface) { return static_cast<software_surface_t*>(surface); }

bool inside(const rect_t& rect, const surface_desc_t& desc)
{
    return rect.left >= 0 && rect.top >= 0 && rect.left < rect.right && rect.top < rect.bottom &&
           uint32_t(rect.right) <= desc.width && uint32_t(rect.bottom) <= desc.height;
}

rect_t whole(const surface_desc_t& desc) { return {0, 0, int32_t(desc.width), int32_t(desc.height)}; }

// Vertices a non-indexed draw of the primitives reads.
uint64_t vertices_of(uint32_t type, uint64_t primitives)
{
    if (primitives == 0)
        return 0;
    switch (type) {
    case primitive_point_list: return primitives;
    case primitive_line_list: return primitives * 2;
    case primitive_line_strip: return primitives + 1;
    case primitive_triangle_list: return primitives * 3;
    case primitive_triangle_strip:
    case primitive_triangle_fan: return primitives + 2;
    default: return 0;
    }
}

uint32_t decl_type_bytes(uint8_t type)
{
    switch (type) {
    case decl_type_float1: return 4;
    case decl_type_float2: return 8;
    case decl_type_float3: return 12;
    case decl_type_float4: return 16;
    case decl_type_color:
    case decl_type_ubyte4: return 4;
    default: return 0;
    }
}

void fill_rect(software_surface_t& surface, const rect_t& rect, const uint8_t* pixel, uint32_t bytes)
{
    for (int32_t y = rect.top; y < rect.bottom; ++y) {
        uint8_t* out = surface.row(uint32_t(y)) + size_t(rect.left) * bytes;
        for (int32_t x = rect.left; x < rect.right; ++x, out += bytes)
            std::memcpy(out, pixel, bytes);
    }
}

}  // namespace

software_device_t::software_device_t(const device_adapter_t& adapter, uint32_t adapter_index, uint32_t behaviour,
                                     bool extended, const present_parameters_t& parameters,
                                     const display_mode_ex_t* full_screen_mode)
    : adapter_(adapter), state_(std::make_shared<software_device_state_t>())
{
    state_->adapter = adapter_index;
    state_->behaviour = behaviour;
    state_->extended = extended;
    state_->parameters = parameters;
    if (full_screen_mode)
        state_->full_screen_mode = *full_screen_mode;
    state_->render_states[render_state_cull_mode] = cull_counter_clockwise;
    state_->render_states[render_state_multisample_antialias] = 1;
    surface_desc_t colour;
    colour.format = parameters.back_buffer_format;
    colour.usage = usage_render_target;
    colour.multisample_type = parameters.multisample_type;
    colour.width = parameters.back_buffer_width;
    colour.height = parameters.back_buffer_height;
    back_buffer_ = new software_surface_t(colour);
    hold(state_->render_targets[0], static_cast<surface_t*>(back_buffer_));
    if (parameters.enable_auto_depth_stencil) {
        surface_desc_t depth = colour;
        depth.format = parameters.auto_depth_stencil_format;
        depth.usage = usage_depth_stencil;
        depth_ = new software_surface_t(depth);
        hold(state_->depth_stencil, static_cast<surface_t*>(depth_));
    }
    state_->viewport.width = colour.width;
    state_->viewport.height = colour.height;
    state_->scissor = whole(colour);
}

software_device_t::~software_device_t()
{
    hold(state_->declaration, static_cast<vertex_declaration_t*>(nullptr));
    hold(state_->indices, static_cast<index_buffer_t*>(nullptr));
    for (software_stream_t& stream : state_->streams)
        hold(stream.buffer, static_cast<vertex_buffer_t*>(nullptr));
    for (surface_t*& target : state_->render_targets)
        hold(target, static_cast<surface_t*>(nullptr));
    hold(state_->depth_stencil, static_cast<surface_t*>(nullptr));
    if (back_buffer_)
        back_buffer_->release();
    if (depth_)
        depth_->release();
}

result_t software_device_t::test_cooperative_level()
{
    if (software_script().device_lost) {
        saw_loss_ = true;
        return error_device_lost;
    }
    return saw_loss_ ? error_device_not_reset : result_ok;
}

result_t software_device_t::get_back_buffer(uint32_t swap_chain, uint32_t index, uint32_t, surface_t** out)
{
    if (const result_t failure = scripted_failure(call_get_back_buffer))
        return failure;
    if (!out || swap_chain != 0 || index >= state_->parameters.back_buffer_count)
        return error_invalid_call;
    return hand_out<surface_t>(back_buffer_, out);
}

result_t software_device_t::get_depth_stencil_surface(surface_t** out)
{
    if (!out)
        return error_invalid_call;
    if (!state_->depth_stencil)
        return error_not_available;
    return hand_out(state_->depth_stencil, out);
}

result_t software_device_t::get_render_target(uint32_t index, surface_t** out)
{
    if (!out || index >= std::size(state_->render_targets))
        return error_invalid_call;
    if (!state_->render_targets[index])
        return error_not_available;
    return hand_out(state_->render_targets[index], out);
}

result_t software_device_t::set_render_target(uint32_t index, surface_t* surface)
{
    if (index >= adapter_.caps.simultaneous_render_targets || index >= std::size(state_->render_targets) ||
        (index == 0 && !surface) || (surface && !(own_surface(surface)->desc().usage & usage_render_target)))
        return error_invalid_call;
    hold(state_->render_targets[index], surface);
    return result_ok;
}

result_t software_device_t::set_depth_stencil_surface(surface_t* surface)
{
    if (surface && !(own_surface(surface)->desc().usage & usage_depth_stencil))
        return error_invalid_call;
    hold(state_->depth_stencil, surface);
    return result_ok;
}

result_t software_device_t::create_vertex_buffer(uint32_t size, uint32_t usage, uint32_t, uint32_t pool,
                                                 vertex_buffer_t** out)
{
    if (const result_t failure = scripted_failure(call_create_vertex_buffer))
        return failure;
    if (!out || size == 0 || ((usage & usage_dynamic) && pool == pool_managed) || pool > pool_system_memory)
        return error_invalid_call;
    if (size > largest_allocation)
        return error_out_of_video_memory;
    auto* made = new software_vertex_buffer_t({format_unknown, usage, pool, size}, state_);
    state_->buffers.push_back(made);
    *out = made;
    return result_ok;
}

result_t software_device_t::create_index_buffer(uint32_t size, uint32_t usage, uint32_t format, uint32_t pool,
                                                index_buffer_t** out)
{
    if (const result_t failure = scripted_failure(call_create_index_buffer))
        return failure;
    if (!out || size == 0 || (format != format_index16 && format != format_index32) ||
        ((usage & usage_dynamic) && pool == pool_managed) || pool > pool_system_memory)
        return error_invalid_call;
    if (size > largest_allocation)
        return error_out_of_video_memory;
    auto* made = new software_index_buffer_t({format, usage, pool, size}, state_);
    state_->buffers.push_back(made);
    *out = made;
    return result_ok;
}

result_t software_device_t::create_render_target(uint32_t width, uint32_t height, uint32_t format,
                                                 uint32_t multisample_type, uint32_t, bool lockable, surface_t** out)
{
    if (const result_t failure = scripted_failure(call_create_render_target))
        return failure;
    if (!out || width == 0 || height == 0 ||
        !adapter_supports(adapter_, format, usage_render_target, resource_surface) ||
        !adapter_samples(adapter_.multisample_mask, multisample_type) || (lockable && multisample_type != 0))
        return error_invalid_call;
    if (uint64_t(width) * height * 4 > largest_allocation)
        return error_out_of_video_memory;
    surface_desc_t desc;
    desc.format = format;
    desc.usage = usage_render_target;
    desc.multisample_type = multisample_type;
    desc.width = width;
    desc.height = height;
    desc.lockable = lockable;
    *out = new software_surface_t(desc);
    return result_ok;
}

result_t software_device_t::create_offscreen_plain_surface(uint32_t width, uint32_t height, uint32_t format,
                                                           uint32_t pool, surface_t** out)
{
    if (const result_t failure = scripted_failure(call_create_offscreen_plain_surface))
        return failure;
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
    desc.lockable = true;
    *out = new software_surface_t(desc);
    return result_ok;
}

// Nearest pixels; a multisampled surface keeps one sample a pixel here, so it
// copies as any other.
result_t software_device_t::stretch_rect(surface_t* source, const rect_t* source_rect, surface_t* target,
                                         const rect_t* target_rect, uint32_t filter)
{
    if (const result_t failure = scripted_failure(call_stretch_rect))
        return failure;
    if (!source || !target || filter > filter_linear)
        return error_invalid_call;
    software_surface_t& from = *own_surface(source);
    software_surface_t& to = *own_surface(target);
    const rect_t from_rect = source_rect ? *source_rect : whole(from.desc());
    const rect_t to_rect = target_rect ? *target_rect : whole(to.desc());
    if (from.desc().pool != pool_default || to.desc().pool != pool_default ||
        !(to.desc().usage & usage_render_target) || to.desc().multisample_type != 0 ||
        from.desc().format != to.desc().format || !inside(from_rect, from.desc()) || !inside(to_rect, to.desc()))
        return error_invalid_call;
    const uint32_t bytes = format_pixel_bytes(to.desc().format);
    if (bytes == 0 || !from.has_memory() || !to.has_memory())
        return result_ok;
    const auto from_width = uint64_t(from_rect.right - from_rect.left);
    const auto from_height = uint64_t(from_rect.bottom - from_rect.top);
    const auto to_width = uint64_t(to_rect.right - to_rect.left);
    const auto to_height = uint64_t(to_rect.bottom - to_rect.top);
    for (uint64_t y = 0; y < to_height; ++y) {
        const auto source_y = uint32_t(from_rect.top + int64_t(y * from_height / to_height));
        uint8_t* out = to.row(uint32_t(to_rect.top + int64_t(y))) + size_t(to_rect.left) * bytes;
        const uint8_t* in = from.row(source_y);
        for (uint64_t x = 0; x < to_width; ++x, out += bytes) {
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
    if (!(from.desc().usage & usage_render_target) || from.desc().multisample_type != 0 ||
        to.desc().pool != pool_system_memory || from.desc().format != to.desc().format ||
        from.desc().width != to.desc().width || from.desc().height != to.desc().height)
        return error_invalid_call;
    for (uint32_t y = 0; y < to.desc().height && from.has_memory(); ++y)
        std::memcpy(to.row(y), from.row(y), to.pitch());
    return result_ok;
}

result_t software_device_t::begin_scene()
{
    if (const result_t failure = scripted_failure(call_begin_scene))
        return failure;
    if (in_scene_)
        return error_invalid_call;
    in_scene_ = true;
    ++state_->scenes_begun;
    return result_ok;
}

result_t software_device_t::end_scene()
{
    if (const result_t failure = scripted_failure(call_end_scene))
        return failure;
    if (!in_scene_)
        return error_invalid_call;
    in_scene_ = false;
    ++state_->scenes_ended;
    return result_ok;
}

result_t software_device_t::clear(uint32_t rect_count, const rect_t* rects, uint32_t flags, uint32_t color, float z,
                                  uint32_t stencil)
{
    if (const result_t failure = scripted_failure(call_clear))
        return failure;
    auto* depth = static_cast<software_surface_t*>(state_->depth_stencil);
    // Neither depth format has stencil bits.
    if ((rect_count && !rects) || (flags & clear_stencil) || ((flags & clear_zbuffer) && !depth) ||
        !(flags & (clear_target | clear_zbuffer)) || z < 0.0f || z > 1.0f)
        return error_invalid_call;
    const viewport_t& view = state_->viewport;
    rect_t area{int32_t(view.x), int32_t(view.y), int32_t(view.x + view.width), int32_t(view.y + view.height)};
    if (state_->render_states[render_state_scissor_test_enable]) {
        const rect_t& cut = state_->scissor;
        area = {std::max(area.left, cut.left), std::max(area.top, cut.top), std::min(area.right, cut.right),
                std::min(area.bottom, cut.bottom)};
    }
    std::vector<rect_t> areas;
    for (uint32_t i = 0; i < rect_count; ++i)
        areas.push_back({std::max(area.left, rects[i].left), std::max(area.top, rects[i].top),
                         std::min(area.right, rects[i].right), std::min(area.bottom, rects[i].bottom)});
    if (rect_count == 0)
        areas.push_back(area);
    auto* colour = static_cast<software_surface_t*>(state_->render_targets[0]);
    for (rect_t& cut : areas) {
        if (cut.left >= cut.right || cut.top >= cut.bottom)
            continue;
        if ((flags & clear_target) && colour->has_memory()) {
            cut.right = std::min(cut.right, int32_t(colour->desc().width));
            cut.bottom = std::min(cut.bottom, int32_t(colour->desc().height));
            uint8_t pixel[4];
            std::memcpy(pixel, &color, 4);
            fill_rect(*colour, cut, pixel, 4);
        }
        if ((flags & clear_zbuffer) && depth->has_memory()) {
            cut.right = std::min(cut.right, int32_t(depth->desc().width));
            cut.bottom = std::min(cut.bottom, int32_t(depth->desc().height));
            uint8_t pixel[4] = {};
            const uint32_t bytes = format_pixel_bytes(depth->desc().format);
            const uint32_t value = bytes == 2 ? uint32_t(z * 0xFFFF) : uint32_t(double(z) * 0xFFFFFF);
            std::memcpy(pixel, &value, bytes);
            fill_rect(*depth, cut, pixel, bytes);
        }
    }
    ++state_->clears;
    return result_ok;
}

result_t software_device_t::set_viewport(const viewport_t& viewport)
{
    if (const result_t failure = scripted_failure(call_set_viewport))
        return failure;
    const surface_desc_t& target = static_cast<software_surface_t*>(state_->render_targets[0])->desc();
    if (viewport.width == 0 || viewport.height == 0 || uint64_t(viewport.x) + viewport.width > target.width ||
        uint64_t(viewport.y) + viewport.height > target.height || viewport.min_z < 0.0f || viewport.max_z > 1.0f ||
        viewport.min_z > viewport.max_z)
        return error_invalid_call;
    state_->viewport = viewport;
    return result_ok;
}

result_t software_device_t::set_scissor_rect(const rect_t& rect)
{
    if (const result_t failure = scripted_failure(call_set_scissor_rect))
        return failure;
    if (rect.left > rect.right || rect.top > rect.bottom)
        return error_invalid_call;
    state_->scissor = rect;
    return result_ok;
}

result_t software_device_t::set_render_state(uint32_t state, uint32_t value)
{
    if (const result_t failure = scripted_failure(call_set_render_state))
        return failure;
    if (state == 0 || state >= render_state_count)
        return error_invalid_call;
    state_->render_states[state] = value;
    return result_ok;
}

result_t software_device_t::get_render_state(uint32_t state, uint32_t* value)
{
    if (!value || state == 0 || state >= render_state_count)
        return error_invalid_call;
    *value = state_->render_states[state];
    return result_ok;
}

result_t software_device_t::set_clip_plane(uint32_t index, const float plane[4])
{
    if (index >= max_clip_planes || !plane)
        return error_invalid_call;
    std::memcpy(state_->clip_planes[index], plane, sizeof(state_->clip_planes[index]));
    return result_ok;
}

result_t software_device_t::create_vertex_declaration(const vertex_element_t* elements, vertex_declaration_t** out)
{
    if (const result_t failure = scripted_failure(call_create_vertex_declaration))
        return failure;
    if (!elements || !out)
        return error_invalid_call;
    std::vector<vertex_element_t> list;
    for (; elements->stream != end_stream; ++elements) {
        if (elements->stream >= max_streams || decl_type_bytes(elements->type) == 0 || elements->method != 0 ||
            list.size() >= 64)
            return error_invalid_call;
        list.push_back(*elements);
    }
    *out = new software_declaration_t(std::move(list));
    return result_ok;
}

result_t software_device_t::set_vertex_declaration(vertex_declaration_t* declaration)
{
    if (const result_t failure = scripted_failure(call_set_vertex_declaration))
        return failure;
    hold(state_->declaration, declaration);
    return result_ok;
}

result_t software_device_t::set_stream_source(uint32_t stream, vertex_buffer_t* buffer, uint32_t offset,
                                              uint32_t stride)
{
    if (const result_t failure = scripted_failure(call_set_stream_source))
        return failure;
    if (stream >= max_streams)
        return error_invalid_call;
    software_stream_t& slot = state_->streams[stream];
    hold(slot.buffer, buffer);
    slot.offset = offset;
    slot.stride = stride;
    return result_ok;
}

result_t software_device_t::set_indices(index_buffer_t* buffer)
{
    if (const result_t failure = scripted_failure(call_set_indices))
        return failure;
    hold(state_->indices, buffer);
    return result_ok;
}

result_t software_device_t::set_vertex_shader(vertex_shader_t* shader)
{
    state_->vertex_shader = shader;
    return result_ok;
}

result_t software_device_t::set_pixel_shader(pixel_shader_t* shader)
{
    state_->pixel_shader = shader;
    return result_ok;
}

result_t software_device_t::set_texture(uint32_t stage, base_texture_t* texture)
{
    if (stage >= 16)
        return error_invalid_call;
    if (!texture)
        ++state_->texture_unsets;
    return result_ok;
}

bool software_device_t::streams_cover(uint64_t first, uint64_t count) const
{
    auto* declaration = static_cast<software_declaration_t*>(state_->declaration);
    if (!declaration)
        return false;
    if (count == 0)
        return true;
    for (const vertex_element_t& element : declaration->elements()) {
        const software_stream_t& stream = state_->streams[element.stream];
        if (!stream.buffer)
            return false;
        const auto& buffer = *static_cast<software_vertex_buffer_t*>(stream.buffer);
        const uint64_t end = stream.offset + (first + count - 1) * stream.stride + element.offset +
                             decl_type_bytes(element.type);
        if (end > buffer.desc().size)
            return false;
    }
    return true;
}

result_t software_device_t::draw_primitive(uint32_t type, uint32_t start_vertex, uint32_t primitive_count)
{
    if (const result_t failure = scripted_failure(call_draw_primitive))
        return failure;
    if (type < primitive_point_list || type > primitive_triangle_fan || !in_scene_ ||
        !streams_cover(start_vertex, vertices_of(type, primitive_count)))
        return error_invalid_call;
    software_draw_t draw;
    draw.type = type;
    draw.start = start_vertex;
    draw.primitive_count = primitive_count;
    draw.declaration = state_->declaration;
    std::copy(std::begin(state_->streams), std::end(state_->streams), draw.streams);
    state_->draws.push_back(draw);
    return result_ok;
}

// Every index read must fall in min_index .. min_index + vertex_count - 1, as
// the caller promised; the vertices of that range must be in the streams.
result_t software_device_t::draw_indexed_primitive(uint32_t type, int32_t base_vertex, uint32_t min_index,
                                                   uint32_t vertex_count, uint32_t start_index,
                                                   uint32_t primitive_count)
{
    if (const result_t failure = scripted_failure(call_draw_indexed_primitive))
        return failure;
    auto* indices = static_cast<software_index_buffer_t*>(state_->indices);
    if (type < primitive_point_list || type > primitive_triangle_fan || !in_scene_ || !indices)
        return error_invalid_call;
    const uint32_t index_size = indices->desc().format == format_index32 ? 4 : 2;
    const uint64_t count = vertices_of(type, primitive_count);
    if ((uint64_t(start_index) + count) * index_size > indices->desc().size)
        return error_invalid_call;
    for (uint64_t i = 0; i < count; ++i) {
        uint32_t index = 0;
        std::memcpy(&index, indices->bytes() + (start_index + i) * index_size, index_size);
        if (index < min_index || index - min_index >= vertex_count)
            return error_invalid_call;
    }
    const int64_t first = int64_t(base_vertex) + min_index;
    if (count && (first < 0 || !streams_cover(uint64_t(first), vertex_count)))
        return error_invalid_call;
    if (!count && !state_->declaration)
        return error_invalid_call;
    software_draw_t draw;
    draw.indexed = true;
    draw.type = type;
    draw.base_vertex = base_vertex;
    draw.min_index = min_index;
    draw.vertex_count = vertex_count;
    draw.start = start_index;
    draw.primitive_count = primitive_count;
    draw.declaration = state_->declaration;
    std::copy(std::begin(state_->streams), std::end(state_->streams), draw.streams);
    draw.indices = state_->indices;
    state_->draws.push_back(draw);
    return result_ok;
}

result_t software_device_t::set_gamma_ramp(uint32_t swap_chain, uint32_t flags, const gamma_ramp_t& ramp)
{
    if (const result_t failure = scripted_failure(call_set_gamma_ramp))
        return failure;
    if (swap_chain != 0 || flags != 0)
        return error_invalid_call;
    state_->gamma = ramp;
    ++state_->gamma_sets;
    return result_ok;
}

result_t software_device_t::present(const rect_t*, const rect_t*, native_window_t*, const void*)
{
    if (software_script().device_lost) {
        saw_loss_ = true;
        return error_device_lost;
    }
    if (const result_t failure = scripted_failure(call_present))
        return failure;
    if (in_scene_)
        return error_invalid_call;
    ++state_->presents;
    return result_ok;
}

const software_device_state_t* software_device_state(device_t* device)
{
    auto* own = dynamic_cast<software_device_t*>(device);
    return own ? &own->state() : nullptr;
}

}  // namespace zarel::d3d9
