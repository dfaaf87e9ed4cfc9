// The Direct3D 9 of this layer: a device that draws nothing but keeps every
// piece of state it is given, with real memory behind its buffers and surfaces
// (a clear fills the back buffer; copies and reads move real bytes) and a
// record of every draw and lock. Linux has no Direct3D; the back end runs on
// this and the tests check what it was asked to do.
//
// What the machine offers is a script: the adapters with their identifiers,
// capabilities, format table, multisample counts and display modes, the
// behaviour flags devices refuse, calls that fail, and a loss of the device.
// Objects read the script when they are made (adapters) or called (failures,
// loss). By default there is one adapter of shader model 3.0 whose display
// modes are the display's own.
//
// A script can also ask devices to keep a journal: one line of text for every
// call that changed what the device holds or draws (objects by their labels,
// "texture1", "vs2", "back_buffer"), so that a test can compare a whole frame
// with a recording someone has read.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/d3d9.h"

namespace zarel::d3d9 {

struct format_support_t {
    uint32_t format = format_unknown;
    uint32_t usage = 0;
    uint32_t resource_type = resource_surface;
};

struct software_adapter_t {
    adapter_identifier_t identifier;
    caps_t caps;
    bool caps_fail = false;
    // The combinations check_device_format accepts.
    std::vector<format_support_t> formats;
    // Bit n - 1: n samples accepted (for every format and in a window or not).
    uint32_t multisample_mask = 0;
    // When set, the X8R8G8B8 modes are the display's (platform_display_mode).
    bool display_modes = true;
    std::vector<display_mode_t> modes;
};

// Calls a script can make fail.
enum software_call_t : uint32_t {
    call_create_device,
    call_create_vertex_buffer,
    call_create_index_buffer,
    call_create_render_target,
    call_create_offscreen_plain_surface,
    call_create_vertex_declaration,
    call_lock_buffer,
    call_lock_rect,
    call_stretch_rect,
    call_get_render_target_data,
    call_get_back_buffer,
    call_begin_scene,
    call_end_scene,
    call_clear,
    call_set_viewport,
    call_set_scissor_rect,
    call_set_render_state,
    call_set_vertex_declaration,
    call_set_stream_source,
    call_set_indices,
    call_draw_primitive,
    call_draw_indexed_primitive,
    call_set_gamma_ramp,
    call_present,
    call_create_texture,
    call_create_cube_texture,
    call_create_depth_stencil_surface,
    call_update_texture,
    call_create_vertex_shader,
    call_create_pixel_shader,
    call_set_vertex_shader,
    call_set_pixel_shader,
    call_set_vertex_shader_constant_f,
    call_set_pixel_shader_constant_f,
    call_set_texture,
    call_set_sampler_state,
    call_set_render_target,
    call_set_depth_stencil_surface,
    call_get_render_target,
    call_set_clip_plane,
};

struct software_script_t {
    std::vector<software_adapter_t> adapters;
    bool create9_available = true;
    bool create9_ex_available = true;
    // Exact behaviour words create_device refuses.
    std::vector<uint32_t> refused_behaviours;
    // Calls that answer the code instead of doing their work.
    std::map<uint32_t, result_t> failing;
    // Render states set_render_state refuses (invalid call), whatever the value.
    std::vector<uint32_t> refused_render_states;
    // Devices write their journal while set.
    bool journal = false;
    // Devices answer error_device_lost (and present fails) while set; once
    // cleared they answer error_device_not_reset.
    bool device_lost = false;

    void fail(software_call_t call, result_t code = error_invalid_call) { failing[call] = code; }
};

// One adapter of shader model 3.0: X8R8G8B8 and A8R8G8B8 targets (surfaces
// and textures), the half and single float targets, D16, D24X8 and D24S8
// depth surfaces and textures, D32 and "INTZ" depth, the "NULL" target;
// textures of the block-compressed, 32-bit, 16-bit, alpha, luminance and
// float formats (no 24-bit R8G8B8 and no X8B8G8R8, which hardware of its age
// lacks); 2 and 4 samples, offset sharing, 16 x anisotropy, four render
// targets, textures of up to 8192 x 8192.
software_adapter_t software_default_adapter();
// The live script (the default one at start); tests change it and put the
// default back with software_reset_script.
software_script_t& software_script();
void software_reset_script();

struct software_stream_t {
    vertex_buffer_t* buffer = nullptr;
    uint32_t offset = 0;
    uint32_t stride = 0;
};

struct software_draw_t {
    bool indexed = false;
    uint32_t type = 0;
    int32_t base_vertex = 0;
    uint32_t min_index = 0;
    uint32_t vertex_count = 0;
    uint32_t start = 0;  // vertex, or index when indexed
    uint32_t primitive_count = 0;
    vertex_declaration_t* declaration = nullptr;
    software_stream_t streams[max_streams];
    index_buffer_t* indices = nullptr;
    vertex_shader_t* vertex_shader = nullptr;
    pixel_shader_t* pixel_shader = nullptr;
    base_texture_t* textures[max_samplers] = {};
};

struct software_lock_t {
    const buffer_t* buffer = nullptr;
    uint32_t offset = 0;
    uint32_t size = 0;
    uint32_t flags = 0;
};

// What a device holds and what it was asked; pointers are for comparing only.
struct software_device_state_t {
    uint32_t adapter = 0;
    uint32_t behaviour = 0;
    bool extended = false;
    present_parameters_t parameters;
    display_mode_ex_t full_screen_mode;
    uint32_t render_states[render_state_count] = {};
    viewport_t viewport;
    rect_t scissor;
    float clip_planes[max_clip_planes][4] = {};
    vertex_declaration_t* declaration = nullptr;
    software_stream_t streams[max_streams];
    index_buffer_t* indices = nullptr;
    surface_t* render_targets[4] = {};
    surface_t* depth_stencil = nullptr;
    vertex_shader_t* vertex_shader = nullptr;
    pixel_shader_t* pixel_shader = nullptr;
    float vertex_constants[max_float_constants][4] = {};
    float pixel_constants[max_float_constants][4] = {};
    base_texture_t* textures[max_samplers] = {};
    uint32_t sampler_states[max_samplers][sampler_state_count] = {};
    gamma_ramp_t gamma;
    uint32_t gamma_sets = 0;
    uint32_t scenes_begun = 0;
    uint32_t scenes_ended = 0;
    uint32_t clears = 0;
    uint32_t presents = 0;
    uint32_t texture_unsets = 0;
    std::vector<software_draw_t> draws;
    std::vector<software_lock_t> locks;
    // Buffers made, in order.
    std::vector<const buffer_t*> buffers;
    // Textures and cube textures made, in order; pointers for comparing only.
    std::vector<const base_texture_t*> textures_made;
    // While the script asks for it: a line a call (software_script_t::journal).
    std::vector<std::string> journal;
};

// The label a device gave an object of this layer ("texture3", "vs1",
// "back_buffer"); "null" for none.
std::string software_label(const counted_t* object);

// Null for a device that is not this layer's.
const software_device_state_t* software_device_state(device_t* device);

}  // namespace zarel::d3d9
