// The game's packets and uniforms: sun and truck lights, paint, water,
// world-anchored texture coordinates and time, read by the effects of
// "/effect/ryn".
#pragma once

#include <cstdint>

#include "render/parameter_packet.h"

namespace zarel {

struct r_proto_t;

// Bits of an effect's flags word that the game's uniforms test.
enum game_effect_flag_t : uint32_t {
    effect_flag_diffuse_as_ambient = 0x1,
    effect_flag_paint_lighting = 0x2,
    effect_flag_fog_black = 0x4,
    effect_flag_fog_black_too = 0x8,
    effect_flag_fog_grey = 0x20000,
};

class rynpp_model_u : public pp_model_u {
    ZL_UNIT_CLASS(rynpp_model_u, pp_model_u)

    void set_placement(const placement_t& placement) override;
    const mat4_t& get_matrix() const override { return matrix; }
    void set_placement_scale(const placement_scale_t& placement) override;

    mat4_t matrix = pp_camera_u::identity_matrix();
};

class rynpp_scene_light_u : public parameter_packet_u {
    ZL_UNIT_CLASS(rynpp_scene_light_u, parameter_packet_u)

    vec4_t ambient{0.0f, 0.0f, 0.0f, 0.0f};
    vec4_t diffuse{0.8f, 0.8f, 0.8f, 0.0f};
    vec4_t specular{0.3f, 0.3f, 0.3f, 0.0f};
    vec4_t es_direction{0.0f, -1.0f, 0.0f, 0.0f};
    vec4_t environment{1.0f, 1.0f, 1.0f, 1.0f};
};

// The player's head lights seen from the camera: position and spot
// direction in eye space, and for each lamp the matrix from eye space into
// its projected texture.
class rynpp_truck_light_u : public parameter_packet_u {
    ZL_UNIT_CLASS(rynpp_truck_light_u, parameter_packet_u)

    vec4_t diffuse{0.5f, 0.5f, 0.5f, 0.0f};
    vec4_t specular{0.1f, 0.1f, 0.1f, 0.0f};
    vec4_t position{0.0f, 0.0f, 0.0f, 1.0f};
    vec3_t spot_direction{0.0f, 0.0f, -1.0f};
    float spot_exponent = 1.0f;
    // The cone's half angle in degrees; no file sets it.
    float spot_cutoff = 90.0f;
    vec3_t attenuation{1.0f, 1.0f, 0.0f};
    // Lamp texture matrices of the left (lamp 0) and the right (lamp 1) head
    // light.
    mat4_t projection_left = pp_camera_u::identity_matrix();
    mat4_t projection_right = pp_camera_u::identity_matrix();
};

class rynpp_paint_u : public parameter_packet_u {
    ZL_UNIT_CLASS(rynpp_paint_u, parameter_packet_u)

    vec4_t color{0.2f, 0.9f, 0.2f, 1.0f};
    bool use_color = false;
};

class rynpp_texcoordinate_u : public parameter_packet_u {
    ZL_UNIT_CLASS(rynpp_texcoordinate_u, parameter_packet_u)

    mat4_t matrix_0 = pp_camera_u::identity_matrix();
    mat4_t matrix_1 = pp_camera_u::identity_matrix();
    mat4_t matrix_2 = pp_camera_u::identity_matrix();
    mat4_t gen_matrix = pp_camera_u::identity_matrix();
};

class rynpp_texprojection_u : public drypp_texprojection_u {
    ZL_UNIT_CLASS(rynpp_texprojection_u, drypp_texprojection_u)

    vec3_t projection_direction{0.0f, -1.0f, 0.0f};
};

class rynpp_time_u : public parameter_packet_u {
    ZL_UNIT_CLASS(rynpp_time_u, parameter_packet_u)

    float time = 0.0f;
};

// Registers the seven packet types in the default unit system, adds
// "/effect/ryn" to the effect folders and registers the game's uniforms, which
// replace the generic ones of the same names. After generic_effects_init.
void game_effects_init();
// Unregisters the packet types; the uniforms stay for the rest of the run.
void game_effects_shutdown();

// The flags word of the effect of the prototype's material; 0 without one.
uint32_t proto_effect_flags(const r_proto_t* proto);
// The flags word of the material's effect; 0 without a material.
uint32_t material_effect_flags(c_item_t* material);
// With effect flag 0x2 and a paint packet that asks for it, multiplies the
// vector by the paint colour; otherwise leaves it alone.
void apply_paint(const r_proto_t* proto, vec4_t& value);

}  // namespace zarel
