// Surfaces, textures, shaders, buffers and declarations of the software
// Direct3D 9: plain memory with the rules of locking that a real device
// enforces, and the formats' layouts.
#include <algorithm>
#include <bit>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "platform/d3d9_software_internal.h"

namespace zarel::d3d9 {

namespace {
// What a discarded buffer holds until it is written: never what was there.
constexpr uint8_t discarded_byte = 0xDD;

// One row of the table below. In a layout, a true block flag means the bytes count a block of 4x4
// pixels; a false one means they count a single pixel.
struct format_entry_t {
    uint32_t format;
    const char* name;
    format_layout_t layout;
};

// DXT1 takes 8 bytes for 16 pixels, DXT3 and DXT5 take 16. NULL and ATOC are listed with zero
// bytes: they have a name, but a surface of either owns no memory, and lock_rect refuses it for
// that reason.
constexpr format_entry_t formats[] = {
    {format_a8r8g8b8, "a8r8g8b8", {4, false}},
    {format_x8r8g8b8, "x8r8g8b8", {4, false}},
    {format_r8g8b8, "r8g8b8", {3, false}},
    {format_x8b8g8r8, "x8b8g8r8", {4, false}},
    {format_a8b8g8r8, "a8b8g8r8", {4, false}},
    {format_r5g6b5, "r5g6b5", {2, false}},
    {format_x1r5g5b5, "x1r5g5b5", {2, false}},
    {format_a1r5g5b5, "a1r5g5b5", {2, false}},
    {format_a4r4g4b4, "a4r4g4b4", {2, false}},
    {format_a8, "a8", {1, false}},
    {format_l8, "l8", {1, false}},
    {format_l16, "l16", {2, false}},
    {format_r16f, "r16f", {2, false}},
    {format_g16r16f, "g16r16f", {4, false}},
    {format_a16b16g16r16f, "a16b16g16r16f", {8, false}},
    {format_r32f, "r32f", {4, false}},
    {format_g32r32f, "g32r32f", {8, false}},
    {format_a32b32g32r32f, "a32b32g32r32f", {16, false}},
    {format_d16, "d16", {2, false}},
    {format_d24x8, "d24x8", {4, false}},
    {format_d24s8, "d24s8", {4, false}},
    {format_d32, "d32", {4, false}},
    {format_df16, "DF16", {2, false}},
    {format_df24, "DF24", {4, false}},
    {format_intz, "INTZ", {4, false}},
    {format_rawz, "RAWZ", {4, false}},
    {format_dxt1, "DXT1", {8, true}},
    {format_dxt3, "DXT3", {16, true}},
    {format_dxt5, "DXT5", {16, true}},
    {format_null, "NULL", {0, false}},
    {format_atoc, "ATOC", {0, false}},
    {format_index16, "index16", {2, false}},
    {format_index32, "index32", {4, false}},
};

// Walks the table in order. A format without a row gives null, which both callers turn into a
// fallback instead of an error.
const format_entry_t* find_format(uint32_t format)
{
    for (const format_entry_t& entry : formats)
        if (entry.format == format)
            return &entry;
    return nullptr;
}

}  // namespace

// An unlisted format gets a default-constructed layout, so the caller sees no failure here.
format_layout_t format_layout(uint32_t format)
{
    const format_entry_t* entry = find_format(format);
    return entry ? entry->layout : format_layout_t{};
}

// Zero means that the format can't be addressed pixel by pixel. create_offscreen_plain_surface
// refuses such formats, and stretch_rect skips its copy for them.
uint32_t format_pixel_bytes(uint32_t format)
{
    const format_layout_t layout = format_layout(format);
    return layout.block ? 0 : layout.bytes;
}

// A depth format added to the table must be added here too, or create_depth_stencil_surface will
// refuse it.
bool format_is_depth(uint32_t format)
{
    switch (format) {
    case format_d16:
    case format_d24x8:
    case format_d24s8:
    case format_d32:
    case format_df16:
    case format_df24:
    case format_intz:
    case format_rawz: return true;
    default: return false;
    }
}

bool format_has_stencil(uint32_t format) { return format == format_d24s8 || format == format_intz; }

std::string format_name(uint32_t format)
{
    if (const format_entry_t* entry = find_format(format))
        return entry->name;
    // An unlisted format still shows up in the journal, by its decimal number.
    return "format" + std::to_string(format);
}

software_surface_t::software_surface_t(const surface_desc_t& desc) : desc_(desc)
{
    // Sized once from the description. The cast comes before the product, so where size_t has 64
    // bits a large surface doesn't wrap at 32.
    memory_.resize(size_t(pitch()) * rows());
}

// Bytes from one row to the next, with no padding. Partial blocks round up: a DXT1 surface 10
// pixels wide has (10 + 3) / 4 = 3 blocks, so 24 bytes, while a8r8g8b8 at that width has 40.
uint32_t software_surface_t::pitch() const
{
    const format_layout_t layout = format_layout(desc_.format);
    return layout.block ? (desc_.width + 3) / 4 * layout.bytes : desc_.width * layout.bytes;
}

// Rows of memory, not of pixels: a compressed surface 10 pixels high has 3 rows of blocks.
uint32_t software_surface_t::rows() const
{
    return format_layout(desc_.format).block ? (desc_.height + 3) / 4 : desc_.height;
}

result_t software_surface_t::get_desc(surface_desc_t* out)
{
    if (!out)
        return error_invalid_call;
    *out = desc_;
    return result_ok;
}

// A rectangle of a block-compressed surface starts on a block.
result_t software_surface_t::lock_rect(locked_rect_t* out, const rect_t* rect, uint32_t)
{
    // A scripted failure comes before the arguments are looked at and leaves the lock state as it
    // was.
    if (const result_t failure = scripted_failure(call_lock_rect))
        return failure;
    // Only one lock may be open on a surface at a time, whatever rectangles are asked for.
    if (!out || !desc_.lockable || locked_ || memory_.empty())
        return error_invalid_call;
    const format_layout_t layout = format_layout(desc_.format);
    uint32_t x = 0;
    uint32_t y = 0;
    if (rect) {
        // Right and bottom are exclusive, and an empty rectangle is refused. The signed tests run
        // first, so right and bottom are known to be positive when they are cast to unsigned.
        if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right || rect->top >= rect->bottom ||
            uint32_t(rect->right) > desc_.width || uint32_t(rect->bottom) > desc_.height)
            return error_invalid_call;
        x = uint32_t(rect->left);
        y = uint32_t(rect->top);
        if (layout.block) {
            // Only the start has to lie on a block; the right and bottom edges may fall inside
            // one.
            if (x % 4 || y % 4)
                return error_invalid_call;
            x /= 4;
            y /= 4;
        }
    }
    out->pitch = int32_t(pitch());
    // For compressed formats x and y now count blocks. Pixel (8, 4) of a DXT1 surface is block (2,
    // 1), so the pointer is 16 bytes into the second row of blocks.
    out->bits = row(y) + size_t(x) * layout.bytes;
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

// Counts the halvings down to 1x1 from the larger side: 256x64 gives the bit width of 256, which
// is 9 levels (256, 128, ... 1). The 1 in the maximum makes even a zero size count as one level.
uint32_t full_chain_levels(uint32_t width, uint32_t height)
{
    return uint32_t(std::bit_width(std::max({width, height, 1u})));
}

// Gives up only the reference held since make(). A caller who got a level through
// get_surface_level holds another one and must release it separately.
software_levels_t::~software_levels_t()
{
    for (software_surface_t* surface : surfaces_)
        surface->release();
}

void software_levels_t::make(const surface_desc_t& top, uint32_t levels, const std::string& prefix)
{
    for (uint32_t level = 0; level < levels; ++level) {
        surface_desc_t desc = top;
        // Each side halves on its own and stops at 1: level 7 of a 256x64 texture is 2x1. The
        // other fields are copied from the top, so all levels share its format, pool, usage and
        // lockability.
        desc.width = std::max(1u, top.width >> level);
        desc.height = std::max(1u, top.height >> level);
        auto* surface = new software_surface_t(desc);
        surface->label = prefix + ".level" + std::to_string(level);
        surfaces_.push_back(surface);
    }
}

software_texture_t::software_texture_t(const surface_desc_t& top, uint32_t levels, const std::string& name)
{
    label = name;
    levels_.make(top, levels, name);
}

result_t software_texture_t::get_level_desc(uint32_t level, surface_desc_t* out)
{
    software_surface_t* surface = levels_.at(level);
    return surface ? surface->get_desc(out) : error_invalid_call;
}

result_t software_texture_t::get_surface_level(uint32_t level, surface_t** out)
{
    software_surface_t* surface = levels_.at(level);
    if (!surface || !out)
        return error_invalid_call;
    // The caller receives a reference of its own, taken before the pointer is handed out.
    surface->add_ref();
    *out = surface;
    return result_ok;
}

// The lock state belongs to the level's surface, so different levels can be locked at the same
// time.
result_t software_texture_t::lock_rect(uint32_t level, locked_rect_t* out, const rect_t* rect, uint32_t flags)
{
    software_surface_t* surface = levels_.at(level);
    return surface ? surface->lock_rect(out, rect, flags) : error_invalid_call;
}

result_t software_texture_t::unlock_rect(uint32_t level)
{
    software_surface_t* surface = levels_.at(level);
    return surface ? surface->unlock_rect() : error_invalid_call;
}

software_cube_texture_t::software_cube_texture_t(const surface_desc_t& top, uint32_t levels,
                                                 const std::string& name)
{
    label = name;
    // Six separate chains made from one description; the face number goes into the label before
    // the level, as in ".face2.level0".
    for (uint32_t face = 0; face < 6; ++face)
        faces_[face].make(top, levels, name + ".face" + std::to_string(face));
}

result_t software_cube_texture_t::get_level_desc(uint32_t level, surface_desc_t* out)
{
    // Face 0 answers for all six, because the constructor makes them from the same top level.
    software_surface_t* surface = faces_[0].at(level);
    return surface ? surface->get_desc(out) : error_invalid_call;
}

result_t software_cube_texture_t::get_cube_map_surface(uint32_t face, uint32_t level, surface_t** out)
{
    // The parameter hides the method of the same name, hence the explicit this.
    software_surface_t* surface = this->level(face, level);
    if (!surface || !out)
        return error_invalid_call;
    surface->add_ref();
    *out = surface;
    return result_ok;
}

result_t software_cube_texture_t::lock_rect(uint32_t face, uint32_t level, locked_rect_t* out, const rect_t* rect,
                                            uint32_t flags)
{
    software_surface_t* surface = this->level(face, level);
    return surface ? surface->lock_rect(out, rect, flags) : error_invalid_call;
}

result_t software_cube_texture_t::unlock_rect(uint32_t face, uint32_t level)
{
    software_surface_t* surface = this->level(face, level);
    return surface ? surface->unlock_rect() : error_invalid_call;
}

// Gives the surface without adding a reference, so the result is good only while the texture
// lives. The type reported by get_type decides the cast.
software_surface_t* texture_level(base_texture_t* texture, uint32_t face, uint32_t level)
{
    if (!texture)
        return nullptr;
    if (texture->get_type() == resource_cube_texture)
        return static_cast<software_cube_texture_t*>(texture)->level(face, level);
    // A plain texture has a single face, so any other face number gives null.
    return face == 0 ? static_cast<software_texture_t*>(texture)->level(level) : nullptr;
}

// Works in two calls: with a null out it only reports the size in bytes, and with a buffer it also
// copies the tokens. A buffer that is too small is refused and the caller's size stays unchanged.
template <typename base_t>
result_t software_shader_t<base_t>::get_function(void* out, uint32_t* size)
{
    if (!size)
        return error_invalid_call;
    if (out) {
        if (*size < tokens_.size())
            return error_invalid_call;
        std::memcpy(out, tokens_.data(), tokens_.size());
    }
    *size = uint32_t(tokens_.size());
    return result_ok;
}

// The template's bodies are in this source file, so both kinds must be instantiated here for other
// files to link.
template class software_shader_t<vertex_shader_t>;
template class software_shader_t<pixel_shader_t>;

// Looks only at the frame of the shader: the first token must be a version of the right kind and
// not above the highest allowed, the last one the end token. The tokens between them aren't
// examined. Eight bytes is the least that holds both.
bool shader_tokens_valid(const void* tokens, uint32_t size, uint32_t kind_word, uint32_t highest_version)
{
    if (!tokens || size < 8 || size % 4 != 0)
        return false;
    uint32_t version = 0;
    uint32_t last = 0;
    // Copying the words out puts no demand on the alignment of the caller's pointer.
    std::memcpy(&version, tokens, 4);
    std::memcpy(&last, static_cast<const uint8_t*>(tokens) + size - 4, 4);
    // The high half of a version word is the kind, the low half the version number, so 0x0200
    // passes under a highest of 0x0300.
    return version >> 16 == kind_word && highest_version >> 16 == kind_word &&
           (version & 0xFFFF) <= (highest_version & 0xFFFF) && last == shader_end_token;
}

template <typename base_t>
result_t software_buffer_t<base_t>::lock(uint32_t offset, uint32_t size, void** out, uint32_t flags)
{
    if (const result_t failure = scripted_failure(call_lock_buffer))
        return failure;
    if (!out || locked_)
        return error_invalid_call;
    const bool dynamic = (desc_.usage & usage_dynamic) != 0;
    // Discarding and not overwriting are promises about dynamic buffers; on any other buffer the
    // flags make the lock fail.
    if ((flags & (lock_discard | lock_no_overwrite)) && !dynamic)
        return error_invalid_call;
    // Zero for both means the whole buffer. A zero size at another offset stays an empty range.
    if (offset == 0 && size == 0)
        size = desc_.size;
    // Added in 64 bits, since an offset of 0xFFFFFFF0 and a size of 0x20 would wrap to 0x10 in 32
    // bits and pass.
    if (uint64_t(offset) + size > desc_.size)
        return error_invalid_call;
    // The whole buffer is overwritten, even when only a part of it is being locked.
    if (flags & lock_discard)
        std::memset(memory_.data(), discarded_byte, memory_.size());
    // Recorded after the last check and with the size already resolved, so a refused lock leaves
    // no entry.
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
    // The count includes the closing element: three stored elements need room for four. As in
    // get_function, a null out only asks for the count.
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
    // An entry must allow all the requested usage bits and may allow more; a usage of zero matches
    // any entry for that format and resource type.
    for (const format_support_t& entry : adapter.formats)
        if (entry.format == format && entry.resource_type == resource_type && (usage & ~entry.usage) == 0)
            return true;
    return false;
}

bool adapter_samples(uint32_t multisample_mask, uint32_t multisample_type)
{
    if (multisample_type == 0)
        return true;
    // Bit n - 1 of the mask stands for n samples, so type 4 tests bit 3 and a mask of 0b1000
    // allows it. Type 1 is refused whatever the mask says.
    return multisample_type >= 2 && multisample_type <= 16 && (multisample_mask >> (multisample_type - 1) & 1);
}

std::string software_label(const counted_t* object)
{
    if (!object)
        return "null";
    // Not every counted object carries a label, so the cast may give null; that case and an empty
    // label read the same.
    const auto* labelled = dynamic_cast<const software_labelled_t*>(object);
    return labelled && !labelled->label.empty() ? labelled->label : "unlabelled";
}

// Puts the space before the text, so words can be chained without a trailing one. The other
// writers go through here to keep that spacing.
journal_line_t& journal_line_t::word(const std::string& text)
{
    text_ += ' ';
    text_ += text;
    return *this;
}

journal_line_t& journal_line_t::number(uint64_t value) { return word(std::to_string(value)); }

journal_line_t& journal_line_t::hex(uint32_t value)
{
    // Padded to eight digits, so 0x1F is written as 0000001f.
    char text[16];
    std::snprintf(text, sizeof text, "%08" PRIx32, value);
    return word(text);
}

// Six significant digits read well and come out the same on every run.
journal_line_t& journal_line_t::real(float value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", double(value));
    return word(text);
}

// A null rectangle means the full surface and is written as such; otherwise the corners appear as
// [0,0..64,32], right and bottom exclusive.
journal_line_t& journal_line_t::rect(const rect_t* rect)
{
    if (!rect)
        return word("whole");
    char text[64];
    std::snprintf(text, sizeof text, "[%d,%d..%d,%d]", rect->left, rect->top, rect->right, rect->bottom);
    return word(text);
}

}  // namespace zarel::d3d9
