// The OpenGL render context: the render device on OpenGL through the window
// system of src/platform/wgl.h. One object lives from the driver's init to its
// shutdown; the probe makes a throw-away OpenGL context to learn what the
// driver offers, and a display mode makes the real one on the game window,
// which resolves the entry points and chooses the rendering path again.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "gl/gl_entry_points.h"
#include "gl/gl_resources.h"
#include "render/effect.h"
#include "render/idle_render_context.h"
#include "zlcore/collections/arrays/array_dyn.h"
#include "zlcore/math/vec.h"
#include "zlcore/units/unit_ptr.h"

namespace zarel {

class vprocess;

// A pixel format of the window system, by its 1-based number.
struct pixel_format_t {
    int32_t number = 0;
};

}  // namespace zarel

namespace zarel::gl {

// One flag per extension group, as tested against the version and the
// extension strings, plus the flags some groups add.
struct caps_t {
    bool blend_color = false;
    bool conditional_render = false;
    bool depth_texture = false;
    bool draw_buffers = false;
    bool draw_range_elements = false;
    bool vertex_program = false;
    bool fragment_program = false;
    bool fragment_shader = false;
    bool framebuffer_object = false;
    bool multitexture = false;
    bool nv_fragment_program2 = false;
    bool nv_vertex_program3 = false;
    bool occlusion_query = false;
    bool occlusion_query2 = false;
    bool secondary_color = false;
    bool shader_objects = false;
    bool texture_3d = false;
    bool border_clamp = false;
    bool texture_compression = false;
    bool s3tc = false;
    bool cube_map = false;
    bool edge_clamp = false;
    bool anisotropy = false;
    bool mirrored_repeat = false;
    bool non_power_of_two = false;
    bool rectangle = false;
    bool vertex_array_object = false;
    bool vertex_buffer_object = false;
    bool vertex_shader = false;
    bool swap_control = false;
    bool pixel_format = false;
    bool multisample = false;
};

struct limits_t {
    int32_t max_texture_size = 0;
    int32_t max_draw_buffers = 0;
    int32_t max_3d_texture_size = 1;
    int32_t max_cube_map_size = 0;
    float max_anisotropy = 1.0f;
    int32_t fragment_alu_instructions = 0;
    int32_t fragment_tex_instructions = 0;
    int32_t fragment_tex_indirections = 0;
};

// The value last sent to OpenGL for a shadowed state, with the marks the
// operations set whenever they run.
template <typename T>
struct shadowed_t {
    T value{};
    uint8_t changed = 0;
    uint8_t touched = 0;
};

// Indices of enable_state and disable_state.
enum fixed_state_t : uint32_t {
    state_blend = 0,
    state_alpha_test = 1,
    state_cull_face = 2,
    state_polygon_offset_fill = 3,
    state_depth_test = 4,
    state_alpha_to_coverage = 5,
};
constexpr uint32_t fixed_state_count = 6;

struct state_shadow_t {
    shadowed_t<float> depth_near;
    shadowed_t<float> depth_far;
    shadowed_t<float> clear_depth;
    shadowed_t<float> clear_color[4];
    shadowed_t<bool> color_mask[4];
    shadowed_t<GLenum> polygon_mode;
    shadowed_t<GLenum> cull_face;
    shadowed_t<GLenum> front_face;
    shadowed_t<bool> enabled[fixed_state_count];
};

class context_t;
struct item_record_t;

// The operations every pipeline setup has, in slot order after the
// destructor (the same in both back ends).
class setup_t {
public:
    virtual ~setup_t() = default;
    // False when the setup cannot be built for the item.
    virtual bool init(context_t& context, item_record_t& item) = 0;
    virtual void unused() {}
    // False when the binding fails.
    virtual bool bind(context_t& context, item_record_t& item) = 0;
};

class shader_setup_t;
class state_setup_t;
class sampler_setup_t;
class stream_setup_t;
class uniform_setup_t;

// One unit's entry of one target kind in the texture binding cache.
struct texture_binding_t {
    c_item_t* texture = nullptr;
    uint8_t changed = 0;
    uint8_t touched = 0;
};
constexpr uint32_t texture_unit_count = 16;
// 1D, 2D, rectangle, 3D, cube; an unknown target counts as this.
constexpr uint32_t texture_target_kinds = 5;

// What the stream binders last sent for an enabled attribute slot.
struct stream_slot_state_t {
    uint32_t word = 0;
    GLuint object = 0;
    uintptr_t pointer = 0;
};
constexpr uint32_t attribute_slot_count = 31;

// A setup shared by every render item of one effect pass, kept while the pass
// lives in the cache.
struct cached_setup_t {
    link_ptr_t<effect_pass_u> pass;
    std::unique_ptr<setup_t> setup;
};
using setup_cache_t = std::unordered_map<const effect_pass_u*, cached_setup_t>;

class context_t : public idle_render_context_t {
public:
    // A null system stands for the platform's.
    explicit context_t(wgl_system_t* system = nullptr);
    ~context_t() override;

    // Pixel formats, modes and presentation.
    bool choose_pixel_format(pixel_format_t& format) override;
    void set_gamma(float gamma) override;
    bool init_mode_resources(uint32_t width, uint32_t height) override;
    void release_mode_resources() override;
    bool api_init() override { return true; }
    void api_release() override {}
    bool is_device_lost() override { return false; }
    void present() override;
    void read_pixels(uint8_t* buffer, const r_rect_t& rect) override;
    void begin_scene() override {}
    void end_scene() override {}
    uint32_t get_mode_count() override;
    bool get_mode(uint32_t index, r_display_mode_t& mode) override;
    bool mode_init(uint32_t index) override;
    bool mode_init_windowed() override;
    void mode_shutdown() override;

    // Capabilities.
    void set_path(gfx_path_t path) override;
    bool query_attribute(uint32_t kind, uint32_t& out) override;

    // Fixed state, clears and views.
    void set_clear_color(const float color[4]) override;
    void set_clear_depth(float depth) override;
    void set_clear_stencil(uint32_t stencil) override;
    void enable_stencil(bool enable) override;
    void set_stencil_write_mask(uint32_t mask) override;
    void set_stencil_func(uint32_t function, uint32_t reference, uint32_t mask) override;
    void set_stencil_ops(uint32_t fail, uint32_t depth_fail, uint32_t pass) override;
    void clear(bool color, bool depth, bool stencil) override;
    void set_view(const r_view_t& view) override;
    void set_clip_plane(uint32_t index, const float plane[4]) override;
    void disable_clip_plane(uint32_t index) override;
    void set_projection(const mat4_t& projection) override { correction_ = projection; }
    mat4_t get_projection() override { return correction_; }
    mat4_t get_corrected_projection() override { return correction_; }
    mat4_t get_correction_matrix() override;

    // Resources on the hardware, by the item's hardware kind.
    void hw_load(c_item_t* item) override;
    void hw_free(c_item_t* item) override;
    void free_texture_hw(c_item_t* item) override;
    void copy_rect_to_texture(c_item_t* item, uint32_t target_kind, const int32_t offset[2],
                              const r_rect_t& rect) override;

    // Render items and their pipeline setups.
    render_item_t* alloc_render_item() override;
    void free_render_item(render_item_t* item) override;
    bool setup_render_item(render_item_t* item) override;
    void release_render_item(render_item_t* item) override;
    bool bind_render_item(render_item_t* item) override;
    void forget_bindings() override;
    void sort_render_items(render_item_t** items, uint32_t first, uint32_t count) override;
    void draw_render_item(render_item_t& item) override;

    // Vertex and index buffers.
    void create_hw_buffer(r_buffer_t* buffer) override;
    void free_hw_buffer(r_buffer_t* buffer) override;

    // Framebuffer objects behind the render core's framebuffers.
    void create_hw_framebuffer(r_framebuffer_t* framebuffer) override;
    void free_hw_framebuffer(r_framebuffer_t* framebuffer) override;
    bool validate_framebuffer(r_framebuffer_t* framebuffer) override;
    bool bind_framebuffer(r_framebuffer_t* framebuffer, uint32_t attachment) override;
    // Null while drawing into the window.
    r_framebuffer_t* current_framebuffer() const { return current_framebuffer_; }

    // The context's own operations.
    virtual bool probe();
    // A static record named "default".
    virtual const char* default_record();
    virtual void create_texture_hw(c_item_t* item);
    virtual void alloc_texture_storage(c_item_t* item);
    virtual void upload_texture(c_item_t* item);
    virtual void update_texture(c_item_t* item);
    // Resolves every entry point for the current OpenGL context and chooses
    // the rendering path; false when no path qualifies.
    bool load_gl_entry_points();
    // The OpenGL context on the game window.
    bool create_window_context();
    virtual void reset_state();
    virtual void set_polygon_mode(uint32_t mode);
    virtual void set_cull_mode(uint32_t mode);
    virtual void set_front_face(uint32_t winding);
    virtual bool set_color_mask(bool red, bool green, bool blue, bool alpha);
    virtual void set_depth_write(bool enable);
    virtual void set_depth_range(float near_value, float far_value);
    virtual void enable_state(uint32_t state);
    virtual void disable_state(uint32_t state);
    virtual void bind_texture_object(uint32_t unit, c_item_t* item);
    // Logs every pending OpenGL error against the place of the check; true
    // when one of them was out of memory.
    bool check_gl_errors(const char* file, unsigned line);

    // Binds the unit's program, loading it first when it has no hardware
    // object; the unit becomes the bound one either way. Null binds none.
    void bind_vertex_program(program_u* unit);
    void bind_fragment_program(program_u* unit);
    program_u* bound_vertex_program() const { return bound_programs_[0].get(); }
    program_u* bound_fragment_program() const { return bound_programs_[1].get(); }

    // The buffer objects the context last bound, 0 for none.
    void bind_array_buffer(GLuint name);
    void bind_element_buffer(GLuint name);
    GLuint current_array_buffer() const { return array_buffer_; }
    GLuint current_element_buffer() const { return element_buffer_; }

    wgl_system_t& system() { return *system_; }
    // Puts another window system in the place of the current one (a
    // benchmark times the buffer swap through a wrapper this way) and
    // answers the one it replaced; a null system changes nothing.
    wgl_system_t* replace_system(wgl_system_t* system)
    {
        wgl_system_t* replaced = system_;
        if (system)
            system_ = system;
        return replaced;
    }
    device_context_t* device_context() const { return dc_; }
    wgl_context_t* rendering_context() const { return rc_; }

    // Tests may replace single entry points after they are resolved.
    entry_points_t gl;
    caps_t caps;
    limits_t limits;
    uint32_t version_major = 1;
    uint32_t version_minor = 1;
    std::string vendor;
    std::string renderer;
    std::string version;
    std::string extensions;
    std::string wgl_extensions;
    uint64_t multisample_mask64 = 1;
    state_shadow_t shadow;

    // Texture binding cache and the active unit.
    texture_binding_t texture_bindings[texture_unit_count][texture_target_kinds];
    uint32_t active_texture_unit = 0;

    // Setups shared per effect pass, and what is bound now (markers compared
    // by identity).
    setup_cache_t shader_setups;
    setup_cache_t uniform_setups;
    setup_cache_t state_setups;
    setup_t* bound_shader = nullptr;
    setup_t* bound_state = nullptr;
    setup_t* bound_sampler = nullptr;
    setup_t* bound_stream = nullptr;
    // Filled by the uniform providers at every bind; kept for its capacity.
    array_dyn_t<vec4_t> uniform_values;
    // The client arrays as the stream binders left them, so that an item
    // drawing from the arrays of the one before costs no call; forgotten
    // with the bound setups and whenever a buffer object goes. A slot not
    // known is sent again whatever it holds.
    stream_slot_state_t stream_slots[attribute_slot_count];
    uint32_t stream_known = 0;
    uint32_t stream_enabled = 0;
    // Slots whose binders the driver has entry points for.
    uint32_t stream_binders = 0;
    // The client texture unit last selected; ~0 when not known.
    uint32_t client_texture_unit = ~0u;
    void forget_stream_state();
    // The fixed matrices last loaded on the ARB paths, rows first.
    float loaded_matrices[2][16] = {};
    bool matrices_known = false;

    // Whether the context made a renderbuffer rather than a texture for the
    // item, and the render library process it holds a dependant of.
    struct hw_texture_t {
        bool renderbuffer = false;
        vprocess* dependant_of = nullptr;
    };
    const std::unordered_map<const c_item_t*, hw_texture_t>& hw_textures() const { return hw_textures_; }

private:
    bool resolve_core(module_handle_t library);
    bool probe_on_window(wgl_context_t*& temporary);
    void load_extension_groups();
    void read_wgl_extensions();
    void build_multisample_mask();
    gfx_path_t choose_path();
    bool choose_pixel_format_extension(pixel_format_t& format);
    void init_shadow();
    void load_program(c_item_t* item, uint32_t index);
    void free_program(c_item_t* item, uint32_t index);
    void bind_program(uint32_t index, program_u* unit);
    void bind_texture_on_active_unit(c_item_t* item, GLenum target, GLuint name);
    void specify_levels(c_item_t* item, bool replace);
    void complete_mip_chain(GLenum target, uint32_t given, uint32_t wanted, bool compressed, bool replace,
                            bool anisotropic);
    bool bind_setup(setup_t* setup, setup_t*& marker, item_record_t& record);
    // bind_render_item without the call through the table.
    bool bind_setups(item_record_t& record);
    void drop_setup_caches();
    void enable_shadowed(uint32_t state, bool enable);
    void forget_window_context();
    // Makes no context current, then deletes it.
    void delete_rendering_context(wgl_context_t* context);
    // Makes and sizes the texture first when it has no storage yet.
    void attach_framebuffer_texture(GLenum attachment, c_item_t* texture, uint32_t selector);

    wgl_system_t* system_;
    module_handle_t library_ = nullptr;
    device_context_t* dc_ = nullptr;
    wgl_context_t* rc_ = nullptr;
    uint16_t saved_ramp_[3][256] = {};
    bool ramp_saved_ = false;
    bool restore_ramp_ = false;
    mat4_t correction_;
    // 0 the vertex program, 1 the fragment program.
    link_ptr_t<program_u> bound_programs_[2];
    GLuint array_buffer_ = 0;
    GLuint element_buffer_ = 0;
    std::unordered_map<const c_item_t*, hw_texture_t> hw_textures_;
    r_framebuffer_t* current_framebuffer_ = nullptr;
};

// The name the error lines print for an OpenGL error code.
const char* gl_error_name(GLenum code);
// The render core's compare function order (0 always, 1 less ... 7 never);
// GL_ALWAYS past its end.
GLenum compare_function(uint32_t index);

}  // namespace zarel::gl
