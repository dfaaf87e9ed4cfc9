// The Direct3D 9 interface as the Direct3D 9 back end drives it: a root object
// made by the "Direct3DCreate9" or "Direct3DCreate9Ex" export of the built-in
// library "d3d9.dll", which describes its adapters (identifiers, capabilities,
// display modes, the formats they take) and makes devices; a device keeps the
// state it is given (declarations, streams, indices, render states, clip
// planes, viewport, scissor, gamma), makes buffers and surfaces and records
// every draw. Textures keep their levels (six faces of them for a cube) as
// surfaces with memory; shaders are kept as the token streams they were made
// from; float constants, per-stage textures and sampler states are held as
// set.
//
// The classes, records, flags, format numbers and result codes are this
// layer's own; only the values the back end's own tables fix (behaviour
// flags, declaration types, cull modes, primitive types) are the ones it
// names. Objects are counted: release() drops one reference and deletes the
// object at the last. Calls answer result codes, negative on failure, so that
// their callers can log them. Nothing here names SDL.
#pragma once

#include <cstdint>

namespace zarel {

struct native_window_t;

namespace d3d9 {

using result_t = int32_t;

constexpr result_t result_ok = 0;
constexpr result_t error_invalid_call = int32_t(0x8A5E0001u);
constexpr result_t error_not_available = int32_t(0x8A5E0002u);
constexpr result_t error_out_of_video_memory = int32_t(0x8A5E0003u);
constexpr result_t error_out_of_memory = int32_t(0x8A5E0004u);
// The device was taken away (another program went full screen); nothing
// draws until it is made again.
constexpr result_t error_device_lost = int32_t(0x8A5E0005u);
// The device may be made again now.
constexpr result_t error_device_not_reset = int32_t(0x8A5E0006u);
constexpr result_t error_driver_internal = int32_t(0x8A5E0007u);

inline bool succeeded(result_t result) { return result >= 0; }

// The version the entry points expect.
constexpr uint32_t sdk_version = 32;

constexpr uint32_t make_fourcc(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

// Pixel and index formats; vendor and block-compressed formats are FourCC
// codes. Channels are named from the most significant bit down; a pixel is
// stored little-endian.
enum format_t : uint32_t {
    format_unknown = 0,
    format_a8r8g8b8 = 1,  // bytes B, G, R, A
    format_x8r8g8b8 = 2,  // bytes B, G, R, unused
    format_d16 = 3,
    format_d24x8 = 4,
    format_index16 = 5,
    format_index32 = 6,
    format_r8g8b8 = 7,  // bytes B, G, R
    format_x8b8g8r8 = 8,
    format_a8b8g8r8 = 9,  // bytes R, G, B, A
    format_r5g6b5 = 10,
    format_x1r5g5b5 = 11,
    format_a1r5g5b5 = 12,
    format_a4r4g4b4 = 13,
    format_a8 = 14,
    format_l8 = 15,
    format_l16 = 16,
    format_r16f = 17,
    format_g16r16f = 18,
    format_a16b16g16r16f = 19,
    format_r32f = 20,
    format_g32r32f = 21,
    format_a32b32g32r32f = 22,
    format_d24s8 = 23,
    format_d32 = 24,
    // 4 x 4 blocks of 8 bytes (DXT1) or 16.
    format_dxt1 = make_fourcc('D', 'X', 'T', '1'),
    format_dxt3 = make_fourcc('D', 'X', 'T', '3'),
    format_dxt5 = make_fourcc('D', 'X', 'T', '5'),
    format_atoc = make_fourcc('A', 'T', 'O', 'C'),
    format_null = make_fourcc('N', 'U', 'L', 'L'),
    format_df16 = make_fourcc('D', 'F', '1', '6'),
    format_df24 = make_fourcc('D', 'F', '2', '4'),
    format_intz = make_fourcc('I', 'N', 'T', 'Z'),
    format_rawz = make_fourcc('R', 'A', 'W', 'Z'),
};

enum device_type_t : uint32_t {
    device_hal = 1,
};

// How a device processes vertices; the creation flags add the pure bit.
enum behaviour_flag_t : uint32_t {
    behaviour_pure_device = 0x10,
    behaviour_software_vertex_processing = 0x20,
    behaviour_hardware_vertex_processing = 0x40,
    behaviour_mixed_vertex_processing = 0x80,
};

enum usage_t : uint32_t {
    usage_none = 0,
    usage_render_target = 0x1,
    usage_depth_stencil = 0x2,
    usage_write_only = 0x8,
    usage_dynamic = 0x200,
};

enum resource_type_t : uint32_t {
    resource_surface = 1,
    resource_texture = 3,
    resource_cube_texture = 5,
    resource_vertex_buffer = 6,
    resource_index_buffer = 7,
};

enum pool_t : uint32_t {
    pool_default = 0,
    pool_managed = 1,
    pool_system_memory = 2,
};

enum lock_flag_t : uint32_t {
    lock_read_only = 0x10,
    lock_no_system_lock = 0x800,
    // The buffer's old contents may go: the device hands out fresh memory
    // while it still draws from the old (dynamic buffers only).
    lock_discard = 0x2000,
    // The caller writes only where no queued draw reads (dynamic buffers only).
    lock_no_overwrite = 0x1000,
};

enum clear_flag_t : uint32_t {
    clear_target = 0x1,
    clear_zbuffer = 0x2,
    clear_stencil = 0x4,
};

enum primitive_type_t : uint32_t {
    primitive_point_list = 1,
    primitive_line_list = 2,
    primitive_line_strip = 3,
    primitive_triangle_list = 4,
    primitive_triangle_strip = 5,
    primitive_triangle_fan = 6,
};

enum swap_effect_t : uint32_t {
    swap_effect_discard = 1,
};

enum present_interval_t : uint32_t {
    present_interval_default = 0,
    present_interval_one = 0x1,
    present_interval_immediate = 0x80000000u,
};

enum scanline_ordering_t : uint32_t {
    scanline_progressive = 1,
};

enum texture_filter_t : uint32_t {
    filter_none = 0,
    filter_point = 1,
    filter_linear = 2,
    filter_anisotropic = 3,
};

enum texture_address_t : uint32_t {
    address_wrap = 1,
    address_mirror = 2,
    address_clamp = 3,
    address_border = 4,
    address_mirror_once = 5,
};

// The render states this layer knows; a device answers invalid call for any
// other number.
enum render_state_t : uint32_t {
    render_state_cull_mode = 1,
    render_state_multisample_antialias = 2,
    render_state_scissor_test_enable = 3,
    render_state_clip_plane_enable = 4,
    render_state_color_write_enable = 5,
    render_state_src_blend = 6,
    render_state_dest_blend = 7,
    render_state_alpha_blend_enable = 8,
    render_state_alpha_test_enable = 9,
    render_state_alpha_func = 10,
    render_state_alpha_ref = 11,
    render_state_z_enable = 12,
    render_state_z_write_enable = 13,
    render_state_z_func = 14,
    // Both take the bits of a float.
    render_state_depth_bias = 15,
    render_state_slope_scale_depth_bias = 16,
    // Vendors switch alpha to coverage on through these two with FourCC values.
    render_state_adaptive_tess_y = 17,
    render_state_point_size = 18,
    render_state_stencil_enable = 19,
    render_state_stencil_write_mask = 20,
    render_state_stencil_func = 21,
    render_state_stencil_ref = 22,
    render_state_stencil_mask = 23,
    render_state_stencil_fail = 24,
    render_state_stencil_z_fail = 25,
    render_state_stencil_pass = 26,
    render_state_count,
};

// The sampler states this layer knows, per sampler.
enum sampler_state_t : uint32_t {
    sampler_address_u = 1,
    sampler_address_v = 2,
    sampler_address_w = 3,
    sampler_mag_filter = 4,
    sampler_min_filter = 5,
    sampler_mip_filter = 6,
    sampler_max_anisotropy = 7,
    sampler_state_count,
};
constexpr uint32_t max_samplers = 16;
// Four-float constant registers of each shader kind.
constexpr uint32_t max_float_constants = 256;

enum blend_t : uint32_t {
    blend_zero = 1,
    blend_one = 2,
    blend_src_color = 3,
    blend_inv_src_color = 4,
    blend_src_alpha = 5,
    blend_inv_src_alpha = 6,
    blend_dest_alpha = 7,
    blend_inv_dest_alpha = 8,
    blend_dest_color = 9,
    blend_inv_dest_color = 10,
    blend_blend_factor = 14,
    blend_inv_blend_factor = 15,
};

enum cmp_func_t : uint32_t {
    cmp_never = 1,
    cmp_less = 2,
    cmp_equal = 3,
    cmp_less_equal = 4,
    cmp_greater = 5,
    cmp_not_equal = 6,
    cmp_greater_equal = 7,
    cmp_always = 8,
};

enum stencil_op_t : uint32_t {
    stencil_keep = 1,
    stencil_zero = 2,
    stencil_replace = 3,
    stencil_incr_sat = 4,
    stencil_decr_sat = 5,
    stencil_invert = 6,
    stencil_incr = 7,
    stencil_decr = 8,
};

// Faces of a cube texture, in this order.
enum cube_face_t : uint32_t {
    cube_face_positive_x = 0,
    cube_face_negative_x = 1,
    cube_face_positive_y = 2,
    cube_face_negative_y = 3,
    cube_face_positive_z = 4,
    cube_face_negative_z = 5,
};

enum cull_t : uint32_t {
    cull_none = 1,
    cull_clockwise = 2,
    cull_counter_clockwise = 3,
};

// Declaration element types; a list ends with an element of stream 0xFF and
// type decl_type_unused.
enum decl_type_t : uint8_t {
    decl_type_float1 = 0,
    decl_type_float2 = 1,
    decl_type_float3 = 2,
    decl_type_float4 = 3,
    decl_type_color = 4,
    decl_type_ubyte4 = 5,
    decl_type_unused = 17,
};

enum decl_usage_t : uint8_t {
    decl_usage_position = 0,
    decl_usage_normal = 3,
    decl_usage_texcoord = 5,
    decl_usage_color = 10,
};

// Eight bytes, compared byte for byte by the back end's declaration cache.
struct vertex_element_t {
    uint16_t stream = 0;
    uint16_t offset = 0;
    uint8_t type = 0;
    uint8_t method = 0;
    uint8_t usage = 0;
    uint8_t usage_index = 0;
};
static_assert(sizeof(vertex_element_t) == 8);
constexpr uint16_t end_stream = 0xFF;
constexpr uint32_t max_streams = 16;
constexpr uint32_t max_clip_planes = 6;

// Of a shader model: 0xFFFE0000 for vertex shaders, 0xFFFF0000 for pixel
// shaders, with the major and minor version below.
constexpr uint32_t vertex_shader_version(uint32_t major, uint32_t minor) { return 0xFFFE0000u | major << 8 | minor; }
constexpr uint32_t pixel_shader_version(uint32_t major, uint32_t minor) { return 0xFFFF0000u | major << 8 | minor; }

enum dev_caps2_t : uint32_t {
    // Two elements of one stream may sit at the same offset.
    dev_caps2_share_stream_offset = 0x40,
};

enum raster_caps_t : uint32_t {
    raster_caps_anisotropy = 0x20000,
};

struct caps_t {
    uint32_t device_type = device_hal;
    uint32_t adapter = 0;
    uint32_t dev_caps2 = 0;
    uint32_t raster_caps = 0;
    uint32_t max_anisotropy = 1;
    uint32_t max_texture_width = 2048;
    uint32_t max_texture_height = 2048;
    uint32_t simultaneous_render_targets = 1;
    uint32_t vertex_shader_version = 0;
    uint32_t pixel_shader_version = 0;
};

struct adapter_identifier_t {
    char driver[512] = {};
    char description[512] = {};
    // Product, version, sub-version and build, 16 bits each, most significant first.
    uint64_t driver_version = 0;
    uint32_t vendor_id = 0;
    uint32_t device_id = 0;
};

struct display_mode_t {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t refresh_rate = 0;
    uint32_t format = format_unknown;
};

// The full-screen mode of an extended device; size is 24.
struct display_mode_ex_t {
    uint32_t size = 24;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t refresh_rate = 0;
    uint32_t format = format_unknown;
    uint32_t scanline_ordering = scanline_progressive;
};

struct present_parameters_t {
    // 0 x 0 in a window: the window's client size.
    uint32_t back_buffer_width = 0;
    uint32_t back_buffer_height = 0;
    uint32_t back_buffer_format = format_unknown;
    uint32_t back_buffer_count = 1;
    // The sample count, 0 for none.
    uint32_t multisample_type = 0;
    uint32_t multisample_quality = 0;
    uint32_t swap_effect = swap_effect_discard;
    native_window_t* device_window = nullptr;
    bool windowed = true;
    bool enable_auto_depth_stencil = false;
    uint32_t auto_depth_stencil_format = format_unknown;
    uint32_t flags = 0;
    uint32_t full_screen_refresh_rate = 0;
    uint32_t presentation_interval = present_interval_default;
};

struct viewport_t {
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    float min_z = 0.0f;
    float max_z = 1.0f;
};

// Pixels, y downward, right and bottom exclusive.
struct rect_t {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

struct surface_desc_t {
    uint32_t format = format_unknown;
    uint32_t usage = 0;
    uint32_t pool = pool_default;
    uint32_t multisample_type = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    bool lockable = false;
};

struct buffer_desc_t {
    uint32_t format = format_unknown;  // index buffers only
    uint32_t usage = 0;
    uint32_t pool = pool_default;
    uint32_t size = 0;
};

struct locked_rect_t {
    int32_t pitch = 0;
    void* bits = nullptr;
};

struct gamma_ramp_t {
    uint16_t red[256] = {};
    uint16_t green[256] = {};
    uint16_t blue[256] = {};
};

enum back_buffer_type_t : uint32_t {
    back_buffer_mono = 0,
};

class counted_t {
public:
    virtual ~counted_t() = default;
    virtual uint32_t add_ref() = 0;
    // The count left; the object is gone at 0.
    virtual uint32_t release() = 0;
};

class surface_t : public counted_t {
public:
    virtual result_t get_desc(surface_desc_t* out) = 0;
    // Null rect locks the whole surface; only lockable surfaces lock.
    virtual result_t lock_rect(locked_rect_t* out, const rect_t* rect, uint32_t flags) = 0;
    virtual result_t unlock_rect() = 0;
};

class buffer_t : public counted_t {
public:
    // Offset 0 and size 0 lock the whole buffer.
    virtual result_t lock(uint32_t offset, uint32_t size, void** out, uint32_t flags) = 0;
    virtual result_t unlock() = 0;
    virtual result_t get_desc(buffer_desc_t* out) = 0;
};

class vertex_buffer_t : public buffer_t {};
class index_buffer_t : public buffer_t {};

class vertex_declaration_t : public counted_t {
public:
    // The elements with the end element; count in and out.
    virtual result_t get_declaration(vertex_element_t* out, uint32_t* count) = 0;
};

// A shader is made from a token stream: the version token (the shader
// model's version word), the instructions, and the end token. The device
// keeps the stream it was given.
constexpr uint32_t shader_end_token = 0x0000FFFF;

class shader_t : public counted_t {
public:
    // The token stream; with a null out only its size in bytes.
    virtual result_t get_function(void* out, uint32_t* size) = 0;
};
class vertex_shader_t : public shader_t {};
class pixel_shader_t : public shader_t {};

class base_texture_t : public counted_t {
public:
    // resource_texture or resource_cube_texture.
    virtual uint32_t get_type() = 0;
    virtual uint32_t get_level_count() = 0;
};

// Level 0 is the largest; each level halves the one above, down to 1.
class texture_t : public base_texture_t {
public:
    virtual result_t get_level_desc(uint32_t level, surface_desc_t* out) = 0;
    virtual result_t get_surface_level(uint32_t level, surface_t** out) = 0;
    // Null rect locks the whole level; render targets and textures of the
    // default pool do not lock.
    virtual result_t lock_rect(uint32_t level, locked_rect_t* out, const rect_t* rect, uint32_t flags) = 0;
    virtual result_t unlock_rect(uint32_t level) = 0;
};

class cube_texture_t : public base_texture_t {
public:
    virtual result_t get_level_desc(uint32_t level, surface_desc_t* out) = 0;
    virtual result_t get_cube_map_surface(uint32_t face, uint32_t level, surface_t** out) = 0;
    virtual result_t lock_rect(uint32_t face, uint32_t level, locked_rect_t* out, const rect_t* rect,
                               uint32_t flags) = 0;
    virtual result_t unlock_rect(uint32_t face, uint32_t level) = 0;
};

class device_t : public counted_t {
public:
    // result_ok while the device can draw; error_device_lost while it is taken
    // away, then error_device_not_reset once it could be made again.
    virtual result_t test_cooperative_level() = 0;
    virtual result_t get_back_buffer(uint32_t swap_chain, uint32_t index, uint32_t type, surface_t** out) = 0;
    virtual result_t get_depth_stencil_surface(surface_t** out) = 0;
    virtual result_t get_render_target(uint32_t index, surface_t** out) = 0;
    // Null unsets a target other than 0.
    virtual result_t set_render_target(uint32_t index, surface_t* surface) = 0;
    virtual result_t set_depth_stencil_surface(surface_t* surface) = 0;
    virtual result_t create_vertex_buffer(uint32_t size, uint32_t usage, uint32_t fvf, uint32_t pool,
                                          vertex_buffer_t** out) = 0;
    virtual result_t create_index_buffer(uint32_t size, uint32_t usage, uint32_t format, uint32_t pool,
                                         index_buffer_t** out) = 0;
    virtual result_t create_render_target(uint32_t width, uint32_t height, uint32_t format, uint32_t multisample_type,
                                          uint32_t multisample_quality, bool lockable, surface_t** out) = 0;
    virtual result_t create_offscreen_plain_surface(uint32_t width, uint32_t height, uint32_t format, uint32_t pool,
                                                    surface_t** out) = 0;
    virtual result_t create_depth_stencil_surface(uint32_t width, uint32_t height, uint32_t format,
                                                  uint32_t multisample_type, uint32_t multisample_quality,
                                                  bool discard, surface_t** out) = 0;
    // Levels 0 asks for the whole chain down to 1 x 1. Block-compressed
    // textures are whole blocks at the top level.
    virtual result_t create_texture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                    uint32_t format, uint32_t pool, texture_t** out) = 0;
    virtual result_t create_cube_texture(uint32_t edge, uint32_t levels, uint32_t usage, uint32_t format,
                                         uint32_t pool, cube_texture_t** out) = 0;
    // From a texture of system memory into one of the default pool of the
    // same kind, format and levels: every level (and face) is copied.
    virtual result_t update_texture(base_texture_t* source, base_texture_t* target) = 0;
    // Copies between render targets (a texture's level or cube face made as
    // a render target among them) of one format, or of the two 32-bit RGB
    // formats; null rectangles are the whole surfaces.
    virtual result_t stretch_rect(surface_t* source, const rect_t* source_rect, surface_t* target,
                                  const rect_t* target_rect, uint32_t filter) = 0;
    // A render target that is not multisampled into a system-memory surface
    // of its size and format.
    virtual result_t get_render_target_data(surface_t* render_target, surface_t* target) = 0;
    virtual result_t begin_scene() = 0;
    virtual result_t end_scene() = 0;
    // Without rectangles the viewport (cut by the scissor rectangle while the
    // scissor test is on) is cleared. The colour is alpha, red, green, blue
    // from the top byte down.
    virtual result_t clear(uint32_t rect_count, const rect_t* rects, uint32_t flags, uint32_t color, float z,
                           uint32_t stencil) = 0;
    virtual result_t set_viewport(const viewport_t& viewport) = 0;
    virtual result_t set_scissor_rect(const rect_t& rect) = 0;
    virtual result_t set_render_state(uint32_t state, uint32_t value) = 0;
    virtual result_t get_render_state(uint32_t state, uint32_t* value) = 0;
    virtual result_t set_clip_plane(uint32_t index, const float plane[4]) = 0;
    virtual result_t create_vertex_declaration(const vertex_element_t* elements, vertex_declaration_t** out) = 0;
    virtual result_t set_vertex_declaration(vertex_declaration_t* declaration) = 0;
    virtual result_t set_stream_source(uint32_t stream, vertex_buffer_t* buffer, uint32_t offset, uint32_t stride) = 0;
    virtual result_t set_indices(index_buffer_t* buffer) = 0;
    // The token stream of size bytes, which must hold the end token; refused
    // for a shader model above the adapter's.
    virtual result_t create_vertex_shader(const void* tokens, uint32_t size, vertex_shader_t** out) = 0;
    virtual result_t create_pixel_shader(const void* tokens, uint32_t size, pixel_shader_t** out) = 0;
    virtual result_t set_vertex_shader(vertex_shader_t* shader) = 0;
    virtual result_t set_pixel_shader(pixel_shader_t* shader) = 0;
    // count four-float registers from start.
    virtual result_t set_vertex_shader_constant_f(uint32_t start, const float* values, uint32_t count) = 0;
    virtual result_t set_pixel_shader_constant_f(uint32_t start, const float* values, uint32_t count) = 0;
    virtual result_t set_texture(uint32_t stage, base_texture_t* texture) = 0;
    virtual result_t set_sampler_state(uint32_t sampler, uint32_t state, uint32_t value) = 0;
    virtual result_t get_sampler_state(uint32_t sampler, uint32_t state, uint32_t* value) = 0;
    virtual result_t draw_primitive(uint32_t type, uint32_t start_vertex, uint32_t primitive_count) = 0;
    virtual result_t draw_indexed_primitive(uint32_t type, int32_t base_vertex, uint32_t min_index,
                                            uint32_t vertex_count, uint32_t start_index,
                                            uint32_t primitive_count) = 0;
    // Swap chain 0 only; flags 0 (no calibration).
    virtual result_t set_gamma_ramp(uint32_t swap_chain, uint32_t flags, const gamma_ramp_t& ramp) = 0;
    // Null rectangles and window: the whole back buffer to the device window.
    virtual result_t present(const rect_t* source, const rect_t* target, native_window_t* window,
                             const void* dirty_region) = 0;
};

// The extended device; made only by the extended root object.
class device_ex_t : public device_t {};

class direct3d_t : public counted_t {
public:
    virtual uint32_t get_adapter_count() = 0;
    virtual result_t get_adapter_identifier(uint32_t adapter, uint32_t flags, adapter_identifier_t* out) = 0;
    // The adapter's full-screen modes of one display format.
    virtual uint32_t get_adapter_mode_count(uint32_t adapter, uint32_t format) = 0;
    virtual result_t enum_adapter_modes(uint32_t adapter, uint32_t format, uint32_t mode, display_mode_t* out) = 0;
    virtual result_t check_device_format(uint32_t adapter, uint32_t device_type, uint32_t adapter_format,
                                         uint32_t usage, uint32_t resource_type, uint32_t format) = 0;
    virtual result_t check_device_multisample_type(uint32_t adapter, uint32_t device_type, uint32_t format,
                                                   bool windowed, uint32_t multisample_type,
                                                   uint32_t* quality_levels) = 0;
    virtual result_t get_device_caps(uint32_t adapter, uint32_t device_type, caps_t* out) = 0;
    virtual result_t create_device(uint32_t adapter, uint32_t device_type, native_window_t* focus_window,
                                   uint32_t behaviour, present_parameters_t* parameters, device_t** out) = 0;
};

class direct3d_ex_t : public direct3d_t {
public:
    // A full-screen device also takes its display mode; null in a window.
    virtual result_t create_device_ex(uint32_t adapter, uint32_t device_type, native_window_t* focus_window,
                                      uint32_t behaviour, present_parameters_t* parameters,
                                      const display_mode_ex_t* full_screen_mode, device_ex_t** out) = 0;
};

// The entry points' shapes, as the start-up resolves them.
using create9_t = void* (*)(uint32_t version);
using create9_ex_t = int32_t (*)(uint32_t version, void** out);

// The software device of this layer (d3d9_software.h). Create9 answers a
// direct3d_t*, null for another version; Create9Ex a direct3d_ex_t*.
void* platform_d3d9_create(uint32_t version);
int32_t platform_d3d9_create_ex(uint32_t version, void** out);
// Offers "d3d9.dll" with "Direct3DCreate9" and "Direct3DCreate9Ex" to the
// library loader; done once at start-up, before the entry points are resolved.
bool register_platform_d3d9_library();

}  // namespace d3d9
}  // namespace zarel
