/*
 * Turns a prototype's packets and material into uniform values for the game's effects.
 * game_effects_init ties uniform names to provider functions; a provider reads what it needs by
 * packet slot, from the material and often from the effect's flags, and appends one vector or a
 * group of four to its output. Missing input still yields the same number of vectors, so a
 * uniform's size does not depend on the data. The flags steer several lighting providers at once,
 * so the sun and truck functions have to be changed together.
 */
#include "render/game_effect_packets.h"

#include <cmath>
#include <numbers>

#include "render/effect_manager.h"
#include "render/material.h"
#include "render/render_proto.h"
#include "render/render_resource_access.h"
#include "render/uniform_registry.h"
#include "zlcore/math/mat4_ops.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

// Not every field is listed: spot_cutoff, both lamp projections, projection_direction and time
// have no attribute here and keep their defaults until code assigns them.
ZL_UNIT_ATTRIBUTES(rynpp_model_u, "rynpp_model",
    ZL_ATTR(matrix))

ZL_UNIT_ATTRIBUTES(rynpp_scene_light_u, "rynpp_scene_light",
    ZL_ATTR(ambient),
    ZL_ATTR(diffuse),
    ZL_ATTR(specular),
    ZL_ATTR(es_direction),
    ZL_ATTR(environment))

ZL_UNIT_ATTRIBUTES(rynpp_truck_light_u, "rynpp_truck_light",
    ZL_ATTR(diffuse),
    ZL_ATTR(specular),
    ZL_ATTR(position),
    ZL_ATTR(spot_direction),
    ZL_ATTR(spot_exponent),
    ZL_ATTR(attenuation))

ZL_UNIT_ATTRIBUTES(rynpp_paint_u, "rynpp_paint",
    ZL_ATTR(color),
    ZL_ATTR(use_color))

ZL_UNIT_ATTRIBUTES(rynpp_texcoordinate_u, "rynpp_texcoordinate",
    ZL_ATTR(matrix_0),
    ZL_ATTR(matrix_1),
    ZL_ATTR(matrix_2),
    ZL_ATTR(gen_matrix))

ZL_UNIT_ATTRIBUTES(rynpp_texprojection_u, "rynpp_texprojection")

ZL_UNIT_ATTRIBUTES(rynpp_time_u, "rynpp_time")

void rynpp_model_u::set_placement(const placement_t& placement) { matrix = packet_model_matrix(placement); }

void rynpp_model_u::set_placement_scale(const placement_scale_t& placement)
{
    matrix = packet_model_matrix(placement);
}

namespace {

using out_t = array_t<vec4_t>;

// Init and shutdown walk this one list, so a packet type added here is both registered and
// unregistered, and one left out is neither.
const unit_descriptor_t* const game_packet_descriptors[] = {
    &rynpp_model_u::descriptor,      &rynpp_scene_light_u::descriptor, &rynpp_truck_light_u::descriptor,
    &rynpp_paint_u::descriptor,      &rynpp_texcoordinate_u::descriptor, &rynpp_texprojection_u::descriptor,
    &rynpp_time_u::descriptor,
};

constexpr vec4_t zero4{0.0f, 0.0f, 0.0f, 0.0f};

// The product covers w too: a light with the default w of 0 gives a lit colour with w 0, whatever
// the material holds.
vec4_t mul(const vec4_t& a, const vec4_t& b) { return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w}; }
vec4_t scaled(const vec4_t& a, float s) { return {a.x * s, a.y * s, a.z * s, a.w * s}; }
vec4_t sum(const vec4_t& a, const vec4_t& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }

float radians(float degrees) { return degrees * std::numbers::pi_v<float> / 180.0f; }

// The light slot is asked for as scene light, as rynpp_texprojection_u and as its base class, so
// null has to cover a packet of another type as well as an empty slot. Callers test for it.
template <typename T>
const T* slot(const r_proto_t* proto, uint32_t index)
{
    return packet_in_slot<T>(proto_packets(proto), index);
}

// The packets, material and flags one provider call reads. Each provider
// names what it needs; a missing one gives zeros of the uniform's size.
struct inputs_t {
    explicit inputs_t(const r_proto_t* p) : proto(p) {}

    const r_proto_t* proto;
    const material_t* m = nullptr;
    uint32_t flags = 0;

    bool material()
    {
        m = proto_material(proto);
        return m != nullptr;
    }
    // Returns true in every case, so that it can end the || chain of a guard and fetch the flags
    // only once the light and the material are there.
    bool with_flags()
    {
        flags = proto_effect_flags(proto);
        return true;
    }
};

// Needs both the effect's flag and the packet's use_color. All four components are multiplied:
// {0.5, 0.5, 0.5, 1} with the default paint {0.2, 0.9, 0.2, 1} gives {0.1, 0.45, 0.1, 1}. Taking
// flags as an argument spares callers that already hold them a second lookup.
void paint_with_flags(const r_proto_t* proto, uint32_t flags, vec4_t& value)
{
    if (!(flags & effect_flag_paint_lighting))
        return;
    const rynpp_paint_u* paint = slot<rynpp_paint_u>(proto, packet_slot_paint);
    if (paint && paint->use_color)
        value = mul(value, paint->color);
}

void sun_es_direction(out_t& out, const r_proto_t* proto)
{
    const auto* light = slot<rynpp_scene_light_u>(proto, packet_slot_light);
    uniform_append(out, light ? vec4_t{light->es_direction.x, light->es_direction.y, light->es_direction.z, 0.0f}
                              : zero4);
}

void sun_ambient(out_t& out, const r_proto_t* proto)
{
    inputs_t in(proto);
    const auto* light = slot<rynpp_scene_light_u>(proto, packet_slot_light);
    if (!light || !in.material() || !in.with_flags())
        return uniform_append(out, zero4);
    vec4_t v = mul(in.m->ambient, light->ambient);
    // With this flag the sun's diffuse part moves into ambient at 0.4 and sun_diffuse gives zeros,
    // so it is not counted twice. Material ambient 0.5 under light 0.2 and diffuse 1 under 0.8
    // make 0.1 + 0.32 = 0.42.
    if (in.flags & effect_flag_diffuse_as_ambient)
        v = sum(v, scaled(mul(in.m->diffuse, light->diffuse), 0.4f));
    // Comes after the sum, so that paint tints the folded-in diffuse part too.
    paint_with_flags(proto, in.flags, v);
    uniform_append(out, v);
}

void sun_diffuse(out_t& out, const r_proto_t* proto)
{
    inputs_t in(proto);
    const auto* light = slot<rynpp_scene_light_u>(proto, packet_slot_light);
    if (!light || !in.material() || !in.with_flags() || (in.flags & effect_flag_diffuse_as_ambient))
        return uniform_append(out, zero4);
    vec4_t v = mul(in.m->diffuse, light->diffuse);
    paint_with_flags(proto, in.flags, v);
    uniform_append(out, v);
}

// w carries the material's shininess, so the light's own w is dropped. Neither caller applies
// paint to the highlight.
vec4_t specular_of(const material_t& m, const vec4_t& light)
{
    return {m.specular.x * light.x, m.specular.y * light.y, m.specular.z * light.z, m.shininess};
}

void sun_specular(out_t& out, const r_proto_t* proto)
{
    inputs_t in(proto);
    const auto* light = slot<rynpp_scene_light_u>(proto, packet_slot_light);
    if (!light || !in.material() || !in.with_flags() || (in.flags & effect_flag_diffuse_as_ambient))
        return uniform_append(out, zero4);
    uniform_append(out, specular_of(*in.m, light->specular));
}

// w goes out as 0 although the packet's default is 1, so an effect has to set w itself to use this
// as a homogeneous point.
void truck_es_position(out_t& out, const r_proto_t* proto)
{
    const auto* truck = slot<rynpp_truck_light_u>(proto, packet_slot_truck_light);
    uniform_append(out, truck ? vec4_t{truck->position.x, truck->position.y, truck->position.z, 0.0f} : zero4);
}

void truck_es_direction(out_t& out, const r_proto_t* proto)
{
    const auto* truck = slot<rynpp_truck_light_u>(proto, packet_slot_truck_light);
    uniform_append(out, truck ? vec4_t{truck->spot_direction.x, truck->spot_direction.y, truck->spot_direction.z, 0.0f}
                              : zero4);
}

void truck_diffuse(out_t& out, const r_proto_t* proto)
{
    inputs_t in(proto);
    const auto* truck = slot<rynpp_truck_light_u>(proto, packet_slot_truck_light);
    if (!truck || !in.material() || !in.with_flags())
        return uniform_append(out, zero4);
    vec4_t v = mul(in.m->diffuse, truck->diffuse);
    // Unlike the sun's, the truck's diffuse light stays in its own uniform under this flag and is
    // only dimmed: material 1 under light 0.5 gives 0.5, then 0.2. No truck ambient uniform exists
    // here to move it to.
    if (in.flags & effect_flag_diffuse_as_ambient)
        v = scaled(v, 0.4f);
    paint_with_flags(proto, in.flags, v);
    uniform_append(out, v);
}

void truck_specular(out_t& out, const r_proto_t* proto)
{
    inputs_t in(proto);
    const auto* truck = slot<rynpp_truck_light_u>(proto, packet_slot_truck_light);
    if (!truck || !in.material() || !in.with_flags() || (in.flags & effect_flag_diffuse_as_ambient))
        return uniform_append(out, zero4);
    uniform_append(out, specular_of(*in.m, truck->specular));
}

// A template argument picks the lamp, because a registered provider takes just the output and the
// prototype and has no room for another parameter.
template <bool Left>
void truck_vls_matrix(out_t& out, const r_proto_t* proto)
{
    const auto* truck = slot<rynpp_truck_light_u>(proto, packet_slot_truck_light);
    if (!truck)
        return uniform_append_zeros(out, 4);
    uniform_append(out, Left ? truck->projection_left : truck->projection_right);
}

template <int Index>
void texmatrix(out_t& out, const r_proto_t* proto)
{
    const auto* coords = slot<rynpp_texcoordinate_u>(proto, packet_slot_coordinates);
    if (!coords)
        return uniform_append_zeros(out, 4);
    uniform_append(out, Index == 0 ? coords->matrix_0 : Index == 1 ? coords->matrix_1 : coords->matrix_2);
}

// Texture coordinates anchored in the world and turned by aux[k].z degrees,
// x and y of aux[k] the periods. The model's fixed-point origin gives the
// world offset exactly, reduced by whole periods. A zero period has no
// pattern and gives zeros rather than infinities.
template <int Aux, bool AlongX>
void rotated_texgen(out_t& out, const r_proto_t* proto)
{
    inputs_t in(proto);
    const auto* model = slot<pp_model_u>(proto, packet_slot_model);
    if (!model || !in.material())
        return uniform_append(out, zero4);
    const vec4_t& aux = in.m->aux(Aux);
    const float period = AlongX ? aux.x : aux.y;
    if (period == 0.0f)
        return uniform_append(out, zero4);
    // The origin counts in steps of 1/256: 640 is 2.5.
    const float x = float(model->origin[0]) / 256.0f;
    const float z = float(model->origin[2]) / 256.0f;
    const float theta = radians(aux.z);
    const float c = std::cos(theta);
    const float s = std::sin(theta);
    // xyz is one axis of the turned pattern in the x-z plane, divided by the period, and w the
    // origin's offset along it. A point's coordinate is its position relative to the origin dotted
    // with xyz, plus w. With angle 0, period 4 and origin x 10, gen_x is {0.25, 0, 0, 0.5}; a
    // point 1 further along x gets 0.75, whole repeats away from 11 / 4 = 2.75. For a negative
    // offset fmod stays negative, again whole repeats away.
    if (AlongX)
        uniform_append(out, vec4_t{c / period, 0.0f, -s / period, std::fmod(x * c - z * s, period) / period});
    else
        uniform_append(out, vec4_t{s / period, 0.0f, c / period, std::fmod(x * s + z * c, period) / period});
}

void env_matrix(out_t& out, const r_proto_t* proto)
{
    const auto* camera = slot<pp_camera_u>(proto, packet_slot_camera);
    if (!camera)
        return uniform_append_zeros(out, 4);
    // A copy, so clearing elements 3, 7 and 11 leaves the camera packet intact for other uniforms;
    // elements 12 to 15 pass through unchanged.
    mat4_t m = camera->matrix_inv;
    m[3] = m[7] = m[11] = 0.0f;
    uniform_append(out, m);
}

void water_setup(out_t& out, const r_proto_t* proto)
{
    inputs_t in(proto);
    const auto* time = slot<rynpp_time_u>(proto, packet_slot_time);
    if (!time || !in.material())
        return uniform_append(out, zero4);
    const vec4_t& a = in.m->aux(0);
    uniform_append(out, vec4_t{a.x, a.y, a.z, time->time});
}

template <int Aux>
void aux_xyz(out_t& out, const r_proto_t* proto)
{
    inputs_t in(proto);
    if (!in.material())
        return uniform_append(out, zero4);
    const vec4_t& a = in.m->aux(Aux);
    uniform_append(out, vec4_t{a.x, a.y, a.z, 0.0f});
}

// x is left out: for aux 3 and 4, the ones registered, it is the angle that water_tb0tb1 reads.
template <int Aux>
void aux_yzw(out_t& out, const r_proto_t* proto)
{
    inputs_t in(proto);
    if (!in.material())
        return uniform_append(out, zero4);
    const vec4_t& a = in.m->aux(Aux);
    uniform_append(out, vec4_t{a.y, a.z, a.w, 0.0f});
}

void water_tb0tb1(out_t& out, const r_proto_t* proto)
{
    inputs_t in(proto);
    if (!in.material())
        return uniform_append_zeros(out, 4);
    // Two vectors per aux entry, aux 3 first, four in all as in the fallback above. x is an angle
    // in degrees, and the pair is a unit direction and its perpendicular: 90 gives about {0, 1, 0,
    // 0} and {-1, 0, 0, 0}.
    for (int aux : {3, 4}) {
        const float a = radians(in.m->aux(aux).x);
        uniform_append(out, vec4_t{std::cos(a), std::sin(a), 0.0f, 0.0f});
        uniform_append(out, vec4_t{-std::sin(a), std::cos(a), 0.0f, 0.0f});
    }
}

void anim_params(out_t& out, const r_proto_t* proto)
{
    inputs_t in(proto);
    const auto* time = slot<rynpp_time_u>(proto, packet_slot_time);
    if (!time || !in.material())
        return uniform_append(out, zero4);
    uniform_append(out, vec4_t{time->time, in.m->aux(0).x, 0.0f, 0.0f});
}

// Sends the colour whatever use_color and the effect's flags say; those govern only the lighting
// in paint_with_flags. Both "blend" and "paint" use it.
void paint_color(out_t& out, const r_proto_t* proto)
{
    const auto* paint = slot<rynpp_paint_u>(proto, packet_slot_paint);
    uniform_append(out, paint ? paint->color : zero4);
}

void environment(out_t& out, const r_proto_t* proto)
{
    inputs_t in(proto);
    const auto* light = slot<rynpp_scene_light_u>(proto, packet_slot_light);
    if (!light || !in.material())
        return uniform_append(out, zero4);
    uniform_append(out, mul(mul(in.m->colours[material_colour_env_factor], in.m->specular), light->environment));
}

void es_projection_direction(out_t& out, const r_proto_t* proto)
{
    const auto* projection = slot<rynpp_texprojection_u>(proto, packet_slot_light);
    if (!projection)
        return uniform_append(out, zero4);
    const vec3_t& d = projection->projection_direction;
    uniform_append(out, vec4_t{d.x, d.y, d.z, 0.0f});
}

void fresnel(out_t& out, const r_proto_t*) { uniform_append(out, vec4_t{0.0f, 0.0f, 0.2f, 0.9f}); }

void texgen_projection(out_t& out, const r_proto_t* proto)
{
    const auto* projection = slot<drypp_texprojection_u>(proto, packet_slot_light);
    if (!projection)
        return uniform_append_zeros(out, 4);
    uniform_append(out, projection->projection);
}

void tint(out_t& out, const r_proto_t* proto)
{
    inputs_t in(proto);
    if (!in.material())
        return uniform_append(out, zero4);
    // The opacity is the x of a separate colour entry; the tint's own w is not used.
    const vec4_t& t = in.m->colours[material_colour_tint];
    uniform_append(out, vec4_t{t.x, t.y, t.z, in.m->colours[material_colour_tint_opacity].x});
}

// Black fog wins over grey when an effect asks for both.
void fog_color(out_t& out, const r_proto_t* proto)
{
    const auto* fog = slot<pp_fog_u>(proto, packet_slot_fog);
    if (!fog)
        return uniform_append(out, zero4);
    // Looked up after the fog test, as the flags change nothing without fog. All three results
    // below keep the packet's density in w, so the flags override the colour only.
    const uint32_t flags = proto_effect_flags(proto);
    if (flags & (effect_flag_fog_black | effect_flag_fog_black_too))
        return uniform_append(out, vec4_t{0.0f, 0.0f, 0.0f, fog->fog_density});
    if (flags & effect_flag_fog_grey)
        return uniform_append(out, vec4_t{0.5f, 0.5f, 0.5f, fog->fog_density});
    uniform_append(out, vec4_t{fog->fog_color.x, fog->fog_color.y, fog->fog_color.z, fog->fog_density});
}

void register_packet_types(int phase)
{
    const registration_step_t step{phase};
    for (const unit_descriptor_t* descriptor : game_packet_descriptors)
        module_register_unit_types(step, descriptor);
}

}  // namespace

uint32_t proto_effect_flags(const r_proto_t* proto) { return proto ? material_effect_flags(proto->material) : 0; }

// Gives 0 also when there is no resource access, so every flag test then fails and the providers
// act as for an effect without flags.
uint32_t material_effect_flags(c_item_t* material)
{
    render_resource_access_t* access = render_resource_access();
    if (!material || !access)
        return 0;
    return effect_flags(access->material_effect(material));
}

void apply_paint(const r_proto_t* proto, vec4_t& value) { paint_with_flags(proto, proto_effect_flags(proto), value); }

void game_effects_init()
{
    register_packet_types(1);
    effect_manager_add_directory("/effect/ryn");

    register_uniform("sun.es_direction", &sun_es_direction);
    register_uniform("sun.ambient", &sun_ambient);
    register_uniform("sun.diffuse", &sun_diffuse);
    register_uniform("sun.specular", &sun_specular);
    register_uniform("truck.es_position", &truck_es_position);
    register_uniform("truck.es_direction", &truck_es_direction);
    register_uniform("truck.diffuse", &truck_diffuse);
    register_uniform("truck.specular", &truck_specular);
    register_uniform("truck.vls_matrix_l", &truck_vls_matrix<true>);
    register_uniform("truck.vls_matrix_r", &truck_vls_matrix<false>);
    register_uniform("texmatrix_0", &texmatrix<0>);
    register_uniform("texmatrix_1", &texmatrix<1>);
    register_uniform("texmatrix_2", &texmatrix<2>);
    register_uniform("texgen_0.gen_x", &rotated_texgen<0, true>);
    register_uniform("texgen_0.gen_y", &rotated_texgen<0, false>);
    register_uniform("texgen_1.gen_x", &rotated_texgen<1, true>);
    register_uniform("texgen_1.gen_y", &rotated_texgen<1, false>);
    // texgen_1 and texgen_2 share this provider, as its result depends on the camera alone.
    register_uniform("texgen_1.env_matrix", &env_matrix);
    register_uniform("texgen_2.gen_x", &rotated_texgen<2, true>);
    register_uniform("texgen_2.gen_y", &rotated_texgen<2, false>);
    register_uniform("texgen_2.env_matrix", &env_matrix);
    register_uniform("water.setup", &water_setup);
    // The template numbers are the aux vectors a water material has to fill: 1 near colour, 2
    // horizon colour, 3 and 4 the two layers, with 0 read by water_setup. The rotated texgen
    // uniforms read 0 to 2 as well, as periods and angle.
    register_uniform("water.near_color", &aux_xyz<1>);
    register_uniform("water.horizon_color", &aux_xyz<2>);
    register_uniform("water.layer0_params", &aux_yzw<3>);
    register_uniform("water.layer1_params", &aux_yzw<4>);
    register_uniform("water.tb0tb1", &water_tb0tb1);
    register_uniform("anim_params", &anim_params);
    register_uniform("blend", &paint_color);
    register_uniform("environment", &environment);
    register_uniform("es_projection_direction", &es_projection_direction);
    register_uniform("fresnel", &fresnel);
    register_uniform("paint", &paint_color);
    register_uniform("texgen_projection", &texgen_projection);
    register_uniform("tint", &tint);
    register_uniform("fog_color", &fog_color);
}

void game_effects_shutdown() { register_packet_types(2); }

}  // namespace zarel
