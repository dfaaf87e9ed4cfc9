// Surfaces, buffers and declarations of the software Direct3D 9: plain memory
// with the rules of locking that a real device enforces.
#include <cstring>

#include "platform/d3d9_software_internal.h"

namespace zarel::d3d9 {

namespace {
// What a discarded buffer holds until it is written: never what was there.
constexpr uint8_t discarded_byte = 0xDD;
}  // namespace

uint32_t format_pixel_bytes(uint32_t format)
{
    switch (format) {
    case format_a8r8g8b8:
    case format_x8r8g8b8:
    case format_d24x8: return 4;
    case format_d16: return 2;
    default: return 0;
    }
}

software_surface_t::software_surface_t(const surface_desc_t& desc)
    : desc_(desc), memory_(size_t(desc.width) * desc.height * format_pixel_bytes(desc.format))
{
}

result_t software_surface_t::get_desc(surface_desc_t* out)
{
    if (!out)
        return error_invalid_call;
    *out = desc_;
    return result_ok;
}

result_t software_surface_t::lock_rect(locked_rect_t* out, const rect_t* rect, uint32_t)
{
    if (const result_t failure = scripted_failure(call_lock_rect))
        return failure;
    if (!out || !desc_.lockable || locked_ || memory_.empty())
        return error_invalid_call;
    uint32_t x = 0;
    uint32_t y = 0;
    if (rect) {
        if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right || rect->top >= rect->bottom ||
            uint32_t(rect->right) > desc_.width || uint32_t(rect->bottom) > desc_.height)
            return error_invalid_call;
        x = uint32_t(rect->left);
        y = uint32_t(rect->top);
    }
    out->pitch = int32_t(pitch());
    out->bits = row(y) + size_t(x) * format_pixel_bytes(desc_.format);
    locked_ = true;
    return result_ok;
}

result_t software_surface_t::unlock_rect()
{
    if (!locked_)
        return error_invalid_call;
    locked_ = false;
    return result_ok;
}

template <typename base_t>
result_t software_buffer_t<base_t>::lock(uint32_t offset, uint32_t size, void** out, uint32_t flags)
{
    if (const result_t failure = scripted_failure(call_lock_buffer))
        return failure;
    if (!out || locked_)
        return error_invalid_call;
    const bool dynamic = (desc_.usage & usage_dynamic) != 0;
    if ((flags & (lock_discard | lock_no_overwrite)) && !dynamic)
        return error_invalid_call;
    if (offset == 0 && size == 0)
        size = desc_.size;
    if (uint64_t(offset) + size > desc_.size)
        return error_invalid_call;
    if (flags & lock_discard)
        std::memset(memory_.data(), discarded_byte, memory_.size());
    state_->locks.push_back({this, offset, size, flags});
    *out = memory_.data() + offset;
    locked_ = true;
    return result_ok;
}

template <typename base_t>
result_t software_buffer_t<base_t>::unlock()
{
    if (!locked_)
        return error_invalid_call;
    locked_ = false;
    return result_ok;
}

template class software_buffer_t<vertex_buffer_t>;
template class software_buffer_t<index_buffer_t>;

result_t software_declaration_t::get_declaration(vertex_element_t* out, uint32_t* count)
{
    if (!count)
        return error_invalid_call;
    const auto needed = uint32_t(elements_.size() + 1);
    if (out) {
        if (*count < needed)
            return error_invalid_call;
        std::memcpy(out, elements_.data(), elements_.size() * sizeof(vertex_element_t));
        vertex_element_t end;
        end.stream = end_stream;
        end.type = decl_type_unused;
        out[elements_.size()] = end;
    }
    *count = needed;
    return result_ok;
}

bool adapter_supports(const device_adapter_t& adapter, uint32_t format, uint32_t usage, uint32_t resource_type)
{
    for (const format_support_t& entry : adapter.formats)
        if (entry.format == format && entry.resource_type == resource_type && (usage & ~entry.usage) == 0)
            return true;
    return false;
}

bool adapter_samples(uint32_t multisample_mask, uint32_t multisample_type)
{
    if (multisample_type == 0)
        return true;
    return multisample_type >= 2 && multisample_type <= 16 && (multisample_mask >> (multisample_type - 1) & 1);
}

}  // namespace zarel::d3d9
