// The objects of the software Direct3D 9: counting, surfaces and buffers with
// memory of their own, textures whose levels are such surfaces, shaders kept
// as their token streams, declarations, and the device. Only the files of the
// software device include this.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/d3d9_software.h"

namespace zarel::d3d9 {

// Beyond this a buffer, surface or texture is refused as out of video memory.
inline constexpr uint64_t largest_allocation = 1ull << 30;

inline rect_t whole(const surface_desc_t& desc) { return {0, 0, int32_t(desc.width), int32_t(desc.height)}; }

// What the journal calls an object; set by the device that made it.
class software_labelled_t {
public:
    virtual ~software_labelled_t() = default;
    std::string label;
};

// One reference at creation, deleted with the last.
template <typename base_t>
class counted_object_t : public base_t, public software_labelled_t {
public:
    uint32_t add_ref() override { return ++references_; }
    uint32_t release() override
    {
        const uint32_t left = --references_;
        if (left == 0)
            delete this;
        return left;
    }

private:
    uint32_t references_ = 1;
};

// Replaces a held reference: the new one is taken before the old one goes,
// so that holding the same object again is harmless.
template <typename T>
void hold(T*& slot, T* value)
{
    if (value)
        value->add_ref();
    if (slot)
        slot->release();
    slot = value;
}

// The answer the script gives for a call: result_ok unless it fails the call.
result_t scripted_failure(software_call_t call);

// How a format lays out its pixels: bytes of a pixel, or of a 4 x 4 block
// for the block-compressed ones; 0 bytes for the formats without memory
// ("NULL" and the unknown).
struct format_layout_t {
    uint32_t bytes = 0;
    bool block = false;
};
format_layout_t format_layout(uint32_t format);
// Bytes of a pixel of the formats with memory that are not block-compressed;
// 0 for the rest.
uint32_t format_pixel_bytes(uint32_t format);
bool format_is_depth(uint32_t format);
bool format_has_stencil(uint32_t format);
// The name the journal writes ("a8r8g8b8", "DXT1").
std::string format_name(uint32_t format);

class software_surface_t final : public counted_object_t<surface_t> {
public:
    explicit software_surface_t(const surface_desc_t& desc);

    result_t get_desc(surface_desc_t* out) override;
    result_t lock_rect(locked_rect_t* out, const rect_t* rect, uint32_t flags) override;
    result_t unlock_rect() override;

    const surface_desc_t& desc() const { return desc_; }
    // Bytes of a row of pixels, or of a row of blocks.
    uint32_t pitch() const;
    // Rows of pixels, or of blocks.
    uint32_t rows() const;
    uint8_t* row(uint32_t y) { return memory_.data() + size_t(y) * pitch(); }
    bool has_memory() const { return !memory_.empty(); }
    const std::vector<uint8_t>& memory() const { return memory_; }
    std::vector<uint8_t>& memory() { return memory_; }

private:
    surface_desc_t desc_;
    std::vector<uint8_t> memory_;
    bool locked_ = false;
};

// Levels of a chain of the larger side down to 1, for any size.
uint32_t full_chain_levels(uint32_t width, uint32_t height);

// The levels of a texture (one face) as surfaces, each held once.
class software_levels_t {
public:
    software_levels_t() = default;
    software_levels_t(const software_levels_t&) = delete;
    software_levels_t& operator=(const software_levels_t&) = delete;
    ~software_levels_t();

    // Surfaces of the description's size halved per level, labelled
    // "<prefix>.level<n>".
    void make(const surface_desc_t& top, uint32_t levels, const std::string& prefix);
    uint32_t count() const { return uint32_t(surfaces_.size()); }
    software_surface_t* at(uint32_t level) const { return level < surfaces_.size() ? surfaces_[level] : nullptr; }

private:
    std::vector<software_surface_t*> surfaces_;
};

class software_texture_t final : public counted_object_t<texture_t> {
public:
    software_texture_t(const surface_desc_t& top, uint32_t levels, const std::string& label);

    uint32_t get_type() override { return resource_texture; }
    uint32_t get_level_count() override { return levels_.count(); }
    result_t get_level_desc(uint32_t level, surface_desc_t* out) override;
    result_t get_surface_level(uint32_t level, surface_t** out) override;
    result_t lock_rect(uint32_t level, locked_rect_t* out, const rect_t* rect, uint32_t flags) override;
    result_t unlock_rect(uint32_t level) override;

    software_surface_t* level(uint32_t index) const { return levels_.at(index); }

private:
    software_levels_t levels_;
};

class software_cube_texture_t final : public counted_object_t<cube_texture_t> {
public:
    software_cube_texture_t(const surface_desc_t& top, uint32_t levels, const std::string& label);

    uint32_t get_type() override { return resource_cube_texture; }
    uint32_t get_level_count() override { return faces_[0].count(); }
    result_t get_level_desc(uint32_t level, surface_desc_t* out) override;
    result_t get_cube_map_surface(uint32_t face, uint32_t level, surface_t** out) override;
    result_t lock_rect(uint32_t face, uint32_t level, locked_rect_t* out, const rect_t* rect,
                       uint32_t flags) override;
    result_t unlock_rect(uint32_t face, uint32_t level) override;

    software_surface_t* level(uint32_t face, uint32_t index) const
    {
        return face < 6 ? faces_[face].at(index) : nullptr;
    }

private:
    software_levels_t faces_[6];
};

// The surface of a level of either kind of texture (face 0 of a plain one);
// null past the levels or faces.
software_surface_t* texture_level(base_texture_t* texture, uint32_t face, uint32_t level);

// A shader keeps the tokens it was made from.
template <typename base_t>
class software_shader_t final : public counted_object_t<base_t> {
public:
    explicit software_shader_t(std::vector<uint8_t> tokens) : tokens_(std::move(tokens)) {}

    result_t get_function(void* out, uint32_t* size) override;
    const std::vector<uint8_t>& tokens() const { return tokens_; }

private:
    std::vector<uint8_t> tokens_;
};

using software_vertex_shader_t = software_shader_t<vertex_shader_t>;
using software_pixel_shader_t = software_shader_t<pixel_shader_t>;

// Whether the bytes are a token stream of the shader kind (high word 0xFFFE
// for vertex, 0xFFFF for pixel shaders) at most of the highest version, closed
// by the end token.
bool shader_tokens_valid(const void* tokens, uint32_t size, uint32_t kind_word, uint32_t highest_version);

// The vertex and index buffers: memory of their size, locks recorded in the
// device's state.
template <typename base_t>
class software_buffer_t final : public counted_object_t<base_t> {
public:
    software_buffer_t(const buffer_desc_t& desc, std::shared_ptr<software_device_state_t> state)
        : desc_(desc), memory_(desc.size), state_(std::move(state))
    {
    }

    result_t lock(uint32_t offset, uint32_t size, void** out, uint32_t flags) override;
    result_t unlock() override;
    result_t get_desc(buffer_desc_t* out) override
    {
        if (!out)
            return error_invalid_call;
        *out = desc_;
        return result_ok;
    }

    const buffer_desc_t& desc() const { return desc_; }
    const uint8_t* bytes() const { return memory_.data(); }

private:
    buffer_desc_t desc_;
    std::vector<uint8_t> memory_;
    std::shared_ptr<software_device_state_t> state_;
    bool locked_ = false;
};

using software_vertex_buffer_t = software_buffer_t<vertex_buffer_t>;
using software_index_buffer_t = software_buffer_t<index_buffer_t>;

class software_declaration_t final : public counted_object_t<vertex_declaration_t> {
public:
    explicit software_declaration_t(std::vector<vertex_element_t> elements) : elements_(std::move(elements)) {}

    result_t get_declaration(vertex_element_t* out, uint32_t* count) override;
    // Without the end element.
    const std::vector<vertex_element_t>& elements() const { return elements_; }

private:
    std::vector<vertex_element_t> elements_;
};

// What a device knows of its adapter.
struct device_adapter_t {
    caps_t caps;
    std::vector<format_support_t> formats;
    uint32_t multisample_mask = 0;
};

bool adapter_supports(const device_adapter_t& adapter, uint32_t format, uint32_t usage, uint32_t resource_type);
bool adapter_samples(uint32_t multisample_mask, uint32_t multisample_type);

// Makes the journal's lines; every part of a line goes through here, so that
// the recordings read alike.
class journal_line_t {
public:
    explicit journal_line_t(std::string call) : text_(std::move(call)) {}
    journal_line_t& word(const std::string& text);
    journal_line_t& number(uint64_t value);
    journal_line_t& hex(uint32_t value);
    journal_line_t& real(float value);
    journal_line_t& object(const counted_t* object) { return word(software_label(object)); }
    journal_line_t& rect(const rect_t* rect);
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

class software_device_t final : public counted_object_t<device_ex_t> {
public:
    // The parameters are checked already and hold the back buffer's size.
    software_device_t(const device_adapter_t& adapter, uint32_t adapter_index, uint32_t behaviour, bool extended,
                      const present_parameters_t& parameters, const display_mode_ex_t* full_screen_mode);
    ~software_device_t() override;

    result_t test_cooperative_level() override;
    result_t get_back_buffer(uint32_t swap_chain, uint32_t index, uint32_t type, surface_t** out) override;
    result_t get_depth_stencil_surface(surface_t** out) override;
    result_t get_render_target(uint32_t index, surface_t** out) override;
    result_t set_render_target(uint32_t index, surface_t* surface) override;
    result_t set_depth_stencil_surface(surface_t* surface) override;
    result_t create_vertex_buffer(uint32_t size, uint32_t usage, uint32_t fvf, uint32_t pool,
                                  vertex_buffer_t** out) override;
    result_t create_index_buffer(uint32_t size, uint32_t usage, uint32_t format, uint32_t pool,
                                 index_buffer_t** out) override;
    result_t create_render_target(uint32_t width, uint32_t height, uint32_t format, uint32_t multisample_type,
                                  uint32_t multisample_quality, bool lockable, surface_t** out) override;
    result_t create_offscreen_plain_surface(uint32_t width, uint32_t height, uint32_t format, uint32_t pool,
                                            surface_t** out) override;
    result_t create_depth_stencil_surface(uint32_t width, uint32_t height, uint32_t format, uint32_t multisample_type,
                                          uint32_t multisample_quality, bool discard, surface_t** out) override;
    result_t create_texture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                            uint32_t pool, texture_t** out) override;
    result_t create_cube_texture(uint32_t edge, uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool,
                                 cube_texture_t** out) override;
    result_t update_texture(base_texture_t* source, base_texture_t* target) override;
    result_t stretch_rect(surface_t* source, const rect_t* source_rect, surface_t* target, const rect_t* target_rect,
                          uint32_t filter) override;
    result_t get_render_target_data(surface_t* render_target, surface_t* target) override;
    result_t begin_scene() override;
    result_t end_scene() override;
    result_t clear(uint32_t rect_count, const rect_t* rects, uint32_t flags, uint32_t color, float z,
                   uint32_t stencil) override;
    result_t set_viewport(const viewport_t& viewport) override;
    result_t set_scissor_rect(const rect_t& rect) override;
    result_t set_render_state(uint32_t state, uint32_t value) override;
    result_t get_render_state(uint32_t state, uint32_t* value) override;
    result_t set_clip_plane(uint32_t index, const float plane[4]) override;
    result_t create_vertex_declaration(const vertex_element_t* elements, vertex_declaration_t** out) override;
    result_t set_vertex_declaration(vertex_declaration_t* declaration) override;
    result_t set_stream_source(uint32_t stream, vertex_buffer_t* buffer, uint32_t offset, uint32_t stride) override;
    result_t set_indices(index_buffer_t* buffer) override;
    result_t create_vertex_shader(const void* tokens, uint32_t size, vertex_shader_t** out) override;
    result_t create_pixel_shader(const void* tokens, uint32_t size, pixel_shader_t** out) override;
    result_t set_vertex_shader(vertex_shader_t* shader) override;
    result_t set_pixel_shader(pixel_shader_t* shader) override;
    result_t set_vertex_shader_constant_f(uint32_t start, const float* values, uint32_t count) override;
    result_t set_pixel_shader_constant_f(uint32_t start, const float* values, uint32_t count) override;
    result_t set_texture(uint32_t stage, base_texture_t* texture) override;
    result_t set_sampler_state(uint32_t sampler, uint32_t state, uint32_t value) override;
    result_t get_sampler_state(uint32_t sampler, uint32_t state, uint32_t* value) override;
    result_t draw_primitive(uint32_t type, uint32_t start_vertex, uint32_t primitive_count) override;
    result_t draw_indexed_primitive(uint32_t type, int32_t base_vertex, uint32_t min_index, uint32_t vertex_count,
                                    uint32_t start_index, uint32_t primitive_count) override;
    result_t set_gamma_ramp(uint32_t swap_chain, uint32_t flags, const gamma_ramp_t& ramp) override;
    result_t present(const rect_t* source, const rect_t* target, native_window_t* window,
                     const void* dirty_region) override;

    const software_device_state_t& state() const { return *state_; }

private:
    // The streams the declaration reads hold the vertices first .. first +
    // count - 1.
    bool streams_cover(uint64_t first, uint64_t count) const;
    // The draw's record with what is bound.
    software_draw_t bound_draw() const;
    // A label of the kind, numbered by the objects of that kind made so far.
    std::string next_label(const char* kind);
    void write(const journal_line_t& line);
    // A texture's top level: checked against the adapter, the pool and the
    // usage; the levels (0: the whole chain) become the count made.
    result_t check_texture(uint32_t width, uint32_t height, uint32_t& levels, uint32_t usage, uint32_t format,
                           uint32_t pool, uint32_t resource_type, surface_desc_t& top) const;
    software_surface_t* make_target(uint32_t usage, uint32_t format, uint32_t multisample_type, uint32_t width,
                                    uint32_t height, bool lockable);
    result_t set_constants(software_call_t call, const char* name, float (&store)[max_float_constants][4],
                           uint32_t start, const float* values, uint32_t count);

    device_adapter_t adapter_;
    std::shared_ptr<software_device_state_t> state_;
    software_surface_t* back_buffer_ = nullptr;
    software_surface_t* depth_ = nullptr;
    bool in_scene_ = false;
    bool saw_loss_ = false;
    std::map<std::string, uint32_t> made_of_kind_;
};

}  // namespace zarel::d3d9
