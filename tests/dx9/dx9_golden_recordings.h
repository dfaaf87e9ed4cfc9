// What the Direct3D 9 back end gives the device for each golden scene of
// dx9_golden_scenes_test.cpp, as the software device's journal writes it.
// Each recording was read line by line against the scene before it was kept.
#pragma once

#include <cstring>

namespace zarel::test {

// One expected journal under the name of its scene. Both members point at string literals, which
// live as long as the program, so an entry owns nothing and copies freely. Being a plain aggregate
// of pointers, it can sit in a constexpr table that needs no construction at start-up.
struct golden_recording_t {
    // The key golden_recording() searches by. It is compared byte for byte, so case and
    // underscores count. It must not be null, since strcmp reads it, and it should be unique: with
    // two entries of one name, the later one could not be reached.
    const char* scene;
    // The whole journal as one text, one device call per line in the order of the calls; shader
    // constants follow their call on indented lines, one register each. Objects are named by kind
    // and number, such as texture2 or vb1. The raw literal starts right after its opening bracket
    // and closes on a line of its own, so the text has no leading line break but does end with
    // one. Spaces and line breaks inside it are part of the value, so reindenting the table would
    // change the recordings.
    const char* journal;
};

// Each journal runs from begin_scene to end_scene. vb1 and ib1 are used without a create line, so
// they exist before the recorded part. Offsets follow from the vertices drawn earlier: the second
// quad of the blending scene starts at 6 x 24 = 144 bytes, the particles at 8 x 36 = 288 bytes and
// at index 4 x 3 = 12. The loop of four vertices is an indexed line strip of four segments, the
// last returning to the start. Float states appear as the integer of their bits: 3212836864 is
// 0xBF800000, or -1.0.
inline constexpr golden_recording_t golden_recordings[] = {
    {"textured_quad",
     R"(begin_scene
clear target+zbuffer ff19334c 1 0
create_vertex_declaration decl1 0:0:float3:position0 0:12:color:color0 0:16:float2:texcoord0
create_vertex_shader vs1 8
set_vertex_shader vs1
create_pixel_shader ps1 8
set_pixel_shader ps1
set_vertex_declaration decl1
set_stream_source 0 vb1 0 24
create_texture texture1 8x8 levels 1 none x8r8g8b8 default
create_texture texture2 8x8 levels 1 none x8r8g8b8 system_memory
update_texture texture2 texture1
set_texture 0 texture1
set_sampler_state 0 address_v 1
set_sampler_state 0 address_u 1
set_sampler_state 0 mip_filter 2
set_sampler_state 0 mag_filter 2
set_sampler_state 0 max_anisotropy 4
set_sampler_state 0 min_filter 3
set_render_state color_write_enable 15
set_render_state alpha_blend_enable 0
set_render_state alpha_test_enable 0
set_render_state z_write_enable 0
set_render_state z_enable 0
set_render_state depth_bias 0
set_render_state slope_scale_depth_bias 0
set_render_state cull_mode 1
set_vertex_shader_constant_f 0 4
  c0 1 0 0 0
  c1 0 1 0 0
  c2 0 0 1 0
  c3 0 0 0 1
draw_primitive triangle_list 0 2
end_scene
)"},
    {"dxt1_quad_with_its_mip_levels",
     R"(begin_scene
clear target+zbuffer ff19334c 1 0
create_vertex_declaration decl1 0:0:float3:position0 0:12:color:color0 0:16:float2:texcoord0
create_vertex_shader vs1 8
set_vertex_shader vs1
create_pixel_shader ps1 8
set_pixel_shader ps1
set_vertex_declaration decl1
set_stream_source 0 vb1 0 24
create_texture texture1 16x16 levels 5 none DXT1 default
create_texture texture2 16x16 levels 5 none DXT1 system_memory
update_texture texture2 texture1
set_texture 0 texture1
set_sampler_state 0 address_v 1
set_sampler_state 0 address_u 1
set_sampler_state 0 mip_filter 2
set_sampler_state 0 mag_filter 2
set_sampler_state 0 max_anisotropy 4
set_sampler_state 0 min_filter 3
set_render_state color_write_enable 15
set_render_state alpha_blend_enable 0
set_render_state alpha_test_enable 0
set_render_state z_write_enable 0
set_render_state z_enable 0
set_render_state depth_bias 0
set_render_state slope_scale_depth_bias 0
set_render_state cull_mode 1
set_vertex_shader_constant_f 0 4
  c0 1 0 0 0
  c1 0 1 0 0
  c2 0 0 1 0
  c3 0 0 0 1
draw_primitive triangle_list 0 2
end_scene
)"},
    {"blending_and_alpha_test",
     R"(begin_scene
clear target+zbuffer ff19334c 1 0
create_vertex_declaration decl1 0:0:float3:position0 0:12:color:color0 0:16:float2:texcoord0
create_vertex_shader vs1 8
set_vertex_shader vs1
create_pixel_shader ps1 8
set_pixel_shader ps1
set_vertex_declaration decl1
set_stream_source 0 vb1 0 24
set_render_state color_write_enable 15
set_render_state alpha_blend_enable 0
set_render_state alpha_test_enable 0
set_render_state z_write_enable 0
set_render_state z_enable 0
set_render_state depth_bias 0
set_render_state slope_scale_depth_bias 0
set_render_state cull_mode 1
set_vertex_shader_constant_f 0 4
  c0 1 0 0 0
  c1 0 1 0 0
  c2 0 0 1 0
  c3 0 0 0 1
draw_primitive triangle_list 0 2
set_vertex_shader vs1
create_pixel_shader ps2 8
set_pixel_shader ps2
set_stream_source 0 vb1 144 24
create_texture texture1 8x8 levels 1 none a8r8g8b8 default
create_texture texture2 8x8 levels 1 none a8r8g8b8 system_memory
update_texture texture2 texture1
set_texture 0 texture1
set_sampler_state 0 address_v 1
set_sampler_state 0 address_u 1
set_sampler_state 0 mip_filter 0
set_sampler_state 0 mag_filter 2
set_sampler_state 0 max_anisotropy 1
set_sampler_state 0 min_filter 2
set_render_state color_write_enable 15
set_render_state src_blend 5
set_render_state dest_blend 6
set_render_state alpha_blend_enable 1
set_render_state alpha_test_enable 1
set_render_state alpha_func 5
set_render_state alpha_ref 63
set_render_state z_write_enable 0
set_render_state z_enable 0
set_render_state depth_bias 0
set_render_state slope_scale_depth_bias 0
set_render_state cull_mode 1
set_vertex_shader_constant_f 0 4
  c0 1 0 0 0
  c1 0 1 0 0
  c2 0 0 1 0
  c3 0 0 0 1
draw_primitive triangle_list 0 2
end_scene
)"},
    {"depth_with_bias",
     R"(begin_scene
clear target+zbuffer ff19334c 1 0
create_vertex_declaration decl1 0:0:float3:position0 0:12:color:color0 0:16:float2:texcoord0
create_vertex_shader vs1 8
set_vertex_shader vs1
create_pixel_shader ps1 8
set_pixel_shader ps1
set_vertex_declaration decl1
set_stream_source 0 vb1 0 24
set_render_state color_write_enable 15
set_render_state alpha_blend_enable 0
set_render_state alpha_test_enable 0
set_render_state z_enable 1
set_render_state z_write_enable 1
set_render_state z_func 4
set_render_state depth_bias 0
set_render_state slope_scale_depth_bias 0
set_render_state cull_mode 1
set_vertex_shader_constant_f 0 4
  c0 1 0 0 0
  c1 0 1 0 0
  c2 0 0 1 0
  c3 0 0 0 1
draw_primitive triangle_list 0 2
set_vertex_shader vs1
set_pixel_shader ps1
set_stream_source 0 vb1 144 24
set_render_state color_write_enable 15
set_render_state alpha_blend_enable 0
set_render_state alpha_test_enable 0
set_render_state z_enable 1
set_render_state z_write_enable 1
set_render_state z_func 2
set_render_state depth_bias 5
set_render_state slope_scale_depth_bias 3212836864
set_render_state cull_mode 1
set_vertex_shader_constant_f 0 4
  c0 1 0 0 0
  c1 0 1 0 0
  c2 0 0 1 0
  c3 0 0 0 1
draw_primitive triangle_list 0 2
end_scene
)"},
    {"line_loop",
     R"(begin_scene
clear target+zbuffer ff19334c 1 0
create_vertex_declaration decl1 0:0:float3:position0 0:12:color:color0 0:16:float2:texcoord0
create_vertex_shader vs1 8
set_vertex_shader vs1
create_pixel_shader ps1 8
set_pixel_shader ps1
set_vertex_declaration decl1
set_stream_source 0 vb1 0 24
set_render_state color_write_enable 15
set_render_state alpha_blend_enable 0
set_render_state alpha_test_enable 0
set_render_state z_write_enable 0
set_render_state z_enable 0
set_render_state depth_bias 0
set_render_state slope_scale_depth_bias 0
set_render_state cull_mode 1
set_vertex_shader_constant_f 0 4
  c0 1 0 0 0
  c1 0 1 0 0
  c2 0 0 1 0
  c3 0 0 0 1
set_indices ib1
draw_indexed_primitive line_strip 0 0 4 0 4
end_scene
)"},
    {"indexed_with_32_bit_indices",
     R"(begin_scene
clear target+zbuffer ff19334c 1 0
create_vertex_declaration decl1 0:0:float3:position0 0:12:color:color0 0:16:float2:texcoord0
create_vertex_shader vs1 8
set_vertex_shader vs1
create_pixel_shader ps1 8
set_pixel_shader ps1
set_vertex_declaration decl1
set_stream_source 0 vb1 0 24
create_index_buffer ib2 4194304 index32 dynamic
set_indices ib2
set_render_state color_write_enable 15
set_render_state alpha_blend_enable 0
set_render_state alpha_test_enable 0
set_render_state z_write_enable 0
set_render_state z_enable 0
set_render_state depth_bias 0
set_render_state slope_scale_depth_bias 0
set_render_state cull_mode 1
set_vertex_shader_constant_f 0 4
  c0 1 0 0 0
  c1 0 1 0 0
  c2 0 0 1 0
  c3 0 0 0 1
draw_indexed_primitive triangle_list 0 0 4 0 2
end_scene
)"},
    {"rendered_into_a_texture",
     R"(begin_scene
clear target+zbuffer ff19334c 1 0
create_texture texture1 32x32 levels 1 render_target x8r8g8b8 default
set_render_state multisample_antialias 0
set_render_target 0 texture1.level0
set_viewport 0 0 32 32 0 1
set_render_state scissor_test_enable 0
clear target+zbuffer ffe59919 1 0
create_vertex_declaration decl1 0:0:float3:position0 0:12:color:color0 0:16:float2:texcoord0
create_vertex_shader vs1 8
set_vertex_shader vs1
create_pixel_shader ps1 8
set_pixel_shader ps1
set_vertex_declaration decl1
set_stream_source 0 vb1 0 24
set_indices ib1
set_render_state color_write_enable 15
set_render_state alpha_blend_enable 0
set_render_state alpha_test_enable 0
set_render_state z_write_enable 0
set_render_state z_enable 0
set_render_state depth_bias 0
set_render_state slope_scale_depth_bias 0
set_render_state cull_mode 1
set_vertex_shader_constant_f 0 4
  c0 1 0 0 0
  c1 0 1 0 0
  c2 0 0 1 0
  c3 0 0 0 1
draw_indexed_primitive triangle_list 0 0 4 0 2
set_render_target 0 back_buffer
set_render_target 1 null
set_render_target 2 null
set_render_target 3 null
set_depth_stencil_surface depth_buffer
set_render_state multisample_antialias 0
set_viewport 0 0 64 32 0 1
set_render_state scissor_test_enable 0
set_vertex_shader vs1
create_pixel_shader ps2 8
set_pixel_shader ps2
set_stream_source 0 vb1 96 24
set_texture 0 texture1
set_sampler_state 0 address_v 3
set_sampler_state 0 address_u 3
set_sampler_state 0 mip_filter 0
set_sampler_state 0 mag_filter 2
set_sampler_state 0 max_anisotropy 4
set_sampler_state 0 min_filter 3
set_render_state color_write_enable 15
set_render_state alpha_blend_enable 0
set_render_state alpha_test_enable 0
set_render_state z_write_enable 0
set_render_state z_enable 0
set_render_state depth_bias 0
set_render_state slope_scale_depth_bias 0
set_render_state cull_mode 1
set_vertex_shader_constant_f 0 4
  c0 1 0 0 0
  c1 0 1 0 0
  c2 0 0 1 0
  c3 0 0 0 1
draw_primitive triangle_list 0 2
end_scene
)"},
    {"light_sprites_and_particles",
     R"(begin_scene
clear target+zbuffer ff19334c 1 0
create_vertex_declaration decl1 0:0:float3:position0 0:24:color:color0 0:28:float2:texcoord0
create_vertex_shader vs1 8
set_vertex_shader vs1
create_pixel_shader ps1 8
set_pixel_shader ps1
set_vertex_declaration decl1
set_stream_source 0 vb1 0 36
set_indices ib1
set_render_state color_write_enable 15
set_render_state alpha_blend_enable 0
set_render_state alpha_test_enable 0
set_render_state z_write_enable 0
set_render_state z_enable 0
set_render_state depth_bias 0
set_render_state slope_scale_depth_bias 0
set_render_state cull_mode 1
set_vertex_shader_constant_f 0 4
  c0 1 0 0 0
  c1 0 1 0 0
  c2 0 0 1 0
  c3 0 0 0 1
draw_indexed_primitive triangle_list 0 0 8 0 4
create_vertex_declaration decl2 0:0:float3:position0 0:12:color:color0 0:16:float2:texcoord0
set_vertex_shader vs1
set_pixel_shader ps1
set_vertex_declaration decl2
set_stream_source 0 vb1 288 24
set_indices ib1
set_render_state color_write_enable 15
set_render_state alpha_blend_enable 0
set_render_state alpha_test_enable 0
set_render_state z_write_enable 0
set_render_state z_enable 0
set_render_state depth_bias 0
set_render_state slope_scale_depth_bias 0
set_render_state cull_mode 1
set_vertex_shader_constant_f 0 4
  c0 1 0 0 0
  c1 0 1 0 0
  c2 0 0 1 0
  c3 0 0 0 1
draw_indexed_primitive triangle_list 0 0 16 12 8
end_scene
)"},
};

// Null for a scene without a recording.
inline const char* golden_recording(const char* scene)
{
    // A linear search in table order that returns at the first match. strcmp compares the text,
    // because the caller's string may be equal and still have another address. For "line_loop" it
    // passes four entries and returns the journal of the fifth. The scene must be a valid,
    // terminated string; null is not checked for. The returned pointer leads into the table's own
    // literal, so the caller must not free it and may keep it.
    for (const golden_recording_t& recording : golden_recordings)
        if (std::strcmp(recording.scene, scene) == 0)
            return recording.journal;
    // Reached after every entry has been compared, so part of a name, such as "line", or other
    // capitals end here just as an unknown scene does. Renaming a scene without renaming its entry
    // has the same effect. The caller has to test for null before treating the result as text,
    // since building a std::string from it or passing it to strcmp would be undefined. Null also
    // stays distinct from an entry whose journal is empty, which would come back as a valid
    // pointer.
    return nullptr;
}

}  // namespace zarel::test
