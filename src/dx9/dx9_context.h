// The Direct3D 9 render context: the render device on the Direct3D 9
// interface of src/platform/d3d9.h. The driver's init starts the API and
// probes the adapters once; a display mode makes the device on the render
// window, with the streaming buffers that feed data kept in memory. Texture
// objects become device textures, cube textures or surfaces, shader files
// device shaders, and every render item gets the six setups that bind its
// shaders, declaration, streams, samplers, render states and constants.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/d3d9.h"
#include "render/idle_render_context.h"
#include "render/render_proto.h"
#include "zlcore/collections/arrays/array_dyn.h"
#include "zlcore/math/vec.h"
#include "zlcore/units/unit_ptr.h"

namespace zarel {
class effect_pass_u;
}

namespace zarel::dx9 {

class context_t;
struct item_record_t;
class device_buffer_t;
class vertex_declaration_setup_t;

// Every pipeline setup has these operations in slot order after the
// destructor (the same in both back ends).
class setup_t {
public:
    virtual ~setup_t() = default;
    // False when the setup cannot be built.
    virtual bool init(context_t& context, item_record_t& item) = 0;
    virtual void reserved() {}
    // False when the device refuses it.
    virtual bool bind(context_t& context, item_record_t& item) = 0;
};

// Drops a counted interface of the device layer, if any, and forgets it.
template <typename T>
void release_interface(T*& object)
{
    if (object)
        object->release();
    object = nullptr;
}

// Bytes of each dynamic buffer made with a display mode.
constexpr uint32_t dynamic_buffer_bytes = 4u << 20;

// Where a stream or the indices of a draw come from on the device.
struct mapped_range_t {
    device_buffer_t* buffer = nullptr;
    uint32_t offset = 0;
};

// A setup shared by every render item of one effect pass, kept (with a link
// to the pass) while it is in the cache.
struct cached_setup_t {
    link_ptr_t<effect_pass_u> pass;
    std::unique_ptr<setup_t> setup;
};
using setup_cache_t = std::unordered_map<const effect_pass_u*, cached_setup_t>;

// What the hardware handle of a texture object item is, and the levels it was
// made with (the upload keeps to them whatever the detail says meanwhile).
struct hw_texture_t {
    enum kind_t : uint8_t {
        // Map types the device has no object for: nothing was made.
        none,
        texture,
        cube_texture,
        // A render target or depth-stencil surface, never sampled.
        surface,
    };
    kind_t kind = none;
    uint32_t format = d3d9::format_unknown;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t levels = 0;
    // Levels of the image left out at the top.
    uint32_t skip = 0;
};

// The 256 four-float constant registers a packet is built in, and the
// highest one written (-1 for none).
struct uniform_store_t {
    static constexpr uint32_t register_count = d3d9::max_float_constants;
    vec4_t values[register_count] = {};
    int32_t highest = -1;

    // Registers written since the last empty go back to zero, so that a gap
    // below the highest register is submitted as zeros.
    void empty();
    // Fatal for a register past the store.
    void write(uint32_t index, const vec4_t& value);
};

class context_t : public idle_render_context_t {
public:
    context_t();
    // Whatever is still held: the device with its mode's resources, then the
    // API.
    ~context_t() override;

    // ---- context, probe, modes
    bool api_init() override;
    void api_release() override;
    // The adapter, its features and the rendering path; never fails.
    virtual bool probe();
    bool query_attribute(uint32_t kind, uint32_t& out) override;
    uint32_t get_mode_count() override;
    bool get_mode(uint32_t index, r_display_mode_t& mode) override;
    bool mode_init(uint32_t index) override;
    bool mode_init_windowed() override;
    void mode_shutdown() override;
    bool init_mode_resources(uint32_t width, uint32_t height) override;
    void release_mode_resources() override;
    void set_screen_size(uint32_t width, uint32_t height) override;
    bool is_device_lost() override;
    // Texture objects, vertex and pixel shaders; any other kind is fatal.
    void hw_load(c_item_t* item) override;
    void hw_free(c_item_t* item) override;

    // ---- textures and framebuffers
    // The device object of the texture object; true when the item is then
    // hardware-valid (logged otherwise).
    bool create_texture_hw(c_item_t* item);
    // Writes the image's levels into the object create_texture_hw made.
    void upload_texture(c_item_t* item);
    void free_texture_hw(c_item_t* item) override;
    // What the item's handle is; null for an item without hardware.
    const hw_texture_t* texture_record(const c_item_t* item) const;
    // The first device format of the pixel type's candidates the adapter
    // takes for the usage and resource type; format_unknown (logged) for none.
    uint32_t choose_format(int32_t pixel_type, uint32_t usage, uint32_t resource_type);
    void copy_rect_to_texture(c_item_t* texture, uint32_t target_kind, const int32_t offset[2],
                              const r_rect_t& rect) override;
    void create_hw_framebuffer(r_framebuffer_t* framebuffer) override;
    void free_hw_framebuffer(r_framebuffer_t* framebuffer) override;
    bool validate_framebuffer(r_framebuffer_t* framebuffer) override;
    bool bind_framebuffer(r_framebuffer_t* framebuffer, uint32_t attachment) override;
    const r_framebuffer_t* current_framebuffer() const { return current_framebuffer_; }

    // ---- stencil
    void enable_stencil(bool enable) override;
    void set_stencil_write_mask(uint32_t mask) override;
    void set_stencil_func(uint32_t function, uint32_t reference, uint32_t mask) override;
    void set_stencil_ops(uint32_t fail, uint32_t depth_fail, uint32_t pass) override;

    // ---- frame operations
    void begin_scene() override;
    void end_scene() override;
    void set_clear_color(const float color[4]) override;
    void set_clear_depth(float depth) override { clear_depth_ = depth; }
    void set_clear_stencil(uint32_t stencil) override { clear_stencil_ = stencil; }
    void clear(bool color, bool depth, bool stencil) override;
    void set_view(const r_view_t& view) override;
    void set_clip_plane(uint32_t index, const float plane[4]) override;
    void disable_clip_plane(uint32_t index) override;
    void set_projection(const mat4_t& projection) override;
    mat4_t get_projection() override { return projection_; }
    mat4_t get_corrected_projection() override;
    mat4_t get_correction_matrix() override;
    void set_gamma(float gamma) override;
    void present() override;
    void read_pixels(uint8_t* buffer, const r_rect_t& rect) override;

    // ---- buffers, render items and drawing
    void create_hw_buffer(r_buffer_t* buffer) override;
    void free_hw_buffer(r_buffer_t* buffer) override;
    render_item_t* alloc_render_item() override;
    void free_render_item(render_item_t* item) override;
    bool setup_render_item(render_item_t* item) override;
    void release_render_item(render_item_t* item) override;
    bool bind_render_item(render_item_t* item) override;
    void forget_bindings() override;
    void sort_render_items(render_item_t** items, uint32_t first, uint32_t count) override;
    void draw_render_item(render_item_t& item) override;

    // The streaming buffer for a request of that many bytes: the vertex
    // buffer in use while it has room, else the other one, discarded; the
    // index buffer of that index size, discarded when it lacks room. A request
    // larger than the buffer makes it again large enough. Null when no
    // buffer can be had.
    r_buffer_t* get_dynamic_buffer(uint32_t size, bool vertex, uint32_t index_size = 2);
    // The bytes of a reference's range on the device: a device buffer where
    // it is, or a copy streamed into a dynamic buffer. False (logged) when
    // there is none.
    bool map_range(const buffer_ref_t& reference, uint32_t size, bool vertex, uint32_t index_size,
                   mapped_range_t& out);
    // Logs the render item's vertices, indices, material and effect.
    void dump_render_item(const item_record_t& item) const;
    // The error line of a refused call.
    static void report(const char* message, d3d9::result_t code);
    // The same with the message formatted first.
    static void report_formatted(d3d9::result_t code, const char* format, ...) __attribute__((format(printf, 2, 3)));

    // ---- what the probe found
    int32_t adapter = -1;
    d3d9::adapter_identifier_t identifier;
    d3d9::caps_t caps;
    // Set to keep to the plain runtime.
    bool forbid_extended = false;
    bool alpha_to_coverage = false;  // "ATOC"
    bool vendor_ati = false;
    bool depth_df16 = false;
    bool depth_df24 = false;
    bool depth_intz = false;
    bool depth_rawz = false;
    bool depth_d16 = false;
    bool depth_d24x8 = false;
    bool null_target = false;
    bool df24_on_ati = false;
    bool anisotropy = false;
    uint32_t max_anisotropy = 1;
    uint32_t simultaneous_targets = 1;
    uint32_t texture_pool = d3d9::pool_managed;
    uint32_t static_buffer_pool = d3d9::pool_managed;
    uint32_t dynamic_buffer_pool = d3d9::pool_default;

    d3d9::direct3d_t* direct3d() const { return direct3d_; }
    d3d9::direct3d_ex_t* direct3d_ex() const { return direct3d_ex_; }
    d3d9::device_t* device() const { return device_; }
    d3d9::device_ex_t* device_ex() const { return device_ex_; }

    // ---- per-draw state of the bound streams
    // Of the bound index data, -1 when none; and the size of its indices.
    int64_t index_offset = -1;
    uint32_t index_size = 2;
    uint32_t stream_vertex_count = 0;
    // The setups bound last, null when none or unknown; compared by identity.
    setup_t* bound_shader = nullptr;
    setup_t* bound_declaration = nullptr;
    setup_t* bound_sampler = nullptr;
    setup_t* bound_state = nullptr;
    // Whether the bound render-state setup went to the device with its cull
    // modes swapped.
    bool bound_state_swapped = false;
    // Samplers the last sampler bind gave a texture, bit n for sampler n.
    uint32_t sampler_mask = 0;
    // The item of the vertex shader set last.
    c_item_t* current_vertex_shader = nullptr;
    // Counts every draw, for the failure messages.
    uint32_t draw_sequence = 0;

    // ---- pipeline setups
    // Shared per effect pass until the mode's resources go.
    setup_cache_t shader_setups;
    setup_cache_t uniform_setups;
    setup_cache_t state_setups;
    uniform_store_t uniform_store;
    // What a uniform provider writes into; kept for its capacity.
    array_dyn_t<vec4_t> uniform_values;
    // Whether cull modes go to the device swapped: the view's winding differs
    // from the render-to-texture flag.
    bool cull_swapped() const { return view_mirrored != render_to_texture_; }

    // ---- frame state
    uint32_t clear_color() const { return clear_color_; }
    float clear_depth() const { return clear_depth_; }
    bool clip_plane_enabled() const { return clip_plane_enabled_; }
    const float* clip_plane() const { return clip_plane_; }
    // Set while rendering into a texture; the projection then flips y.
    void set_render_to_texture(bool on);
    bool render_to_texture() const { return render_to_texture_; }
    // The winding flag of the current view.
    bool view_mirrored = false;

    // The vertex declaration setup of an element list (with its end element),
    // made on first use and kept until the mode's resources go; null when the
    // device refuses it.
    vertex_declaration_setup_t* find_declaration(const std::vector<d3d9::vertex_element_t>& elements,
                                                 const item_record_t& item);
    uint32_t declaration_cache_size() const { return uint32_t(declarations_.size()); }

private:
    bool create_device(d3d9::present_parameters_t& parameters, const d3d9::display_mode_ex_t* full_screen_mode);
    void detect_features();
    // The two vertex buffers and the 16-bit index buffer; fatal when the
    // device refuses them, as any other buffer the render core asks for.
    void create_streaming_buffers();
    void release_streaming_buffers();
    bool make_streaming_buffer(r_buffer_t& buffer, uint32_t size, uint32_t flags, uint32_t index_size = 2);
    bool grow_streaming_buffer(r_buffer_t& buffer, uint32_t size);
    void update_correction();
    // The device shader of a shader file item (hardware kinds 8 and 9), and
    // its release.
    void load_shader_hw(c_item_t* item);
    void free_shader_hw(c_item_t* item);
    // Empties the declaration, shader, uniform and render-state caches and
    // forgets what was bound.
    void drop_setup_caches();
    // Colour target `index` of the framebuffer (whose binding may be empty),
    // on the surface of its face or level 0.
    bool set_colour_target(uint32_t index, const r_framebuffer_t::binding_t* binding, uint32_t face_selector);
    bool set_depth_target(c_item_t* texture);

    d3d9::direct3d_t* direct3d_ = nullptr;
    d3d9::direct3d_ex_t* direct3d_ex_ = nullptr;
    d3d9::device_t* device_ = nullptr;
    d3d9::device_ex_t* device_ex_ = nullptr;
    d3d9::surface_t* back_buffer_ = nullptr;
    d3d9::surface_t* depth_surface_ = nullptr;

    // Two vertex buffers used in turn, and the index buffers of 16-bit and
    // (made on first use) 32-bit indices; none of them is in the render
    // core's buffer list.
    r_buffer_t stream_vertices_[2];
    r_buffer_t stream_indices_;
    r_buffer_t stream_indices32_;
    uint32_t current_vertices_ = 0;

    std::map<std::vector<uint64_t>, std::unique_ptr<vertex_declaration_setup_t>> declarations_;
    std::unordered_map<const c_item_t*, hw_texture_t> hw_textures_;
    r_framebuffer_t* current_framebuffer_ = nullptr;

    uint32_t clear_color_ = 0;
    float clear_depth_ = 1.0f;
    uint32_t clear_stencil_ = 0;
    bool clip_plane_enabled_ = false;
    float clip_plane_[4] = {};
    mat4_t projection_;
    mat4_t correction_;
    mat4_t corrected_;
    bool correction_dirty_ = true;
    bool render_to_texture_ = false;
};

}  // namespace zarel::dx9
