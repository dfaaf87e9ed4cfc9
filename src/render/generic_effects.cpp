/*
 * Supplies the values of the generic shader uniforms. generic_effects_init ties each uniform name
 * to a callback, which appends vectors or a matrix to the output array. The callbacks read the
 * packets and material of the proto they are given, and the projection ones also ask the current
 * render context. They keep no state of their own. When a source is missing they append zeros of
 * the same length as the real value, so the uniforms that follow keep their place.
 */
#include "render/generic_effects.h"

#include <cmath>

#include "render/effect.h"
#include "render/effect_manager.h"
#include "render/material.h"
#include "render/parameter_packet.h"
#include "render/render_context.h"
#include "render/render_proto.h"
#include "render/uniform_registry.h"
#include "zlcore/math/math_kernels.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

namespace {

using out_t = array_t<vec4_t>;

// b · a: a applied first.
mat4_t product(const mat4_t& a, const mat4_t& b)
{
    mat4_t out;
    math_kernels.mat4_multiply(&out, &a, &b);
    return out;
}

// The model-view product of slots 1 and 0; false when either is missing.
bool model_view(const r_proto_t* proto, mat4_t& out)
{
    // Both packets are looked up before the output is touched, so on false the caller's matrix is
    // still unset and must not be used.
    const pp_camera_u* camera = packet_in_slot<pp_camera_u>(proto_packets(proto), packet_slot_camera);
    const pp_model_u* model = packet_in_slot<pp_model_u>(proto_packets(proto), packet_slot_model);
    if (!camera || !model)
        return false;
    // The model goes first: a vertex is taken from model space to the world, then into the
    // camera's view.
    out = product(model->get_matrix(), camera->matrix);
    return true;
}

// Used as a template argument below, so that every projection variant becomes a plain function
// whose address can be registered.
enum projection_kind_t { projection_corrected, projection_plain, projection_correction };

mat4_t context_projection(r_context_t* context, projection_kind_t kind)
{
    switch (kind) {
    case projection_corrected: return context->get_corrected_projection();
    case projection_plain: return context->get_projection();
    case projection_correction: break;
    }
    // The correction case leaves the switch and ends here, which gives the function a return on
    // every path.
    return context->get_correction_matrix();
}

template <projection_kind_t Kind>
void model_view_projection(out_t& out, const r_proto_t* proto)
{
    mat4_t mv;
    r_context_t* context = current_render_context();
    // The context is tested first, so mv is built only when there is a projection to combine it
    // with.
    if (!context || !model_view(proto, mv))
        return uniform_append_zeros(out, 4);
    uniform_append(out, product(mv, context_projection(context, Kind)));
}

template <projection_kind_t Kind>
void projection_only(out_t& out, const r_proto_t*)
{
    r_context_t* context = current_render_context();
    if (!context)
        return uniform_append_zeros(out, 4);
    uniform_append(out, context_projection(context, Kind));
}

void mv_matrix(out_t& out, const r_proto_t* proto)
{
    mat4_t mv;
    if (!model_view(proto, mv))
        return uniform_append_zeros(out, 4);
    uniform_append(out, mv);
}

// The model's placement alone: effects that place something in the view's
// world (a projector's texture) take each vertex there.
void m_matrix(out_t& out, const r_proto_t* proto)
{
    const pp_model_u* model = packet_in_slot<pp_model_u>(proto_packets(proto), packet_slot_model);
    if (!model)
        return uniform_append_zeros(out, 4);
    uniform_append(out, model->get_matrix());
}

// Packs two values in one vector: the colour in x, y and z, the density in w.
void generic_fog_color(out_t& out, const r_proto_t* proto)
{
    const pp_fog_u* fog = packet_in_slot<pp_fog_u>(proto_packets(proto), packet_slot_fog);
    if (!fog)
        return uniform_append_zeros(out, 1);
    uniform_append(out, vec4_t{fog->fog_color.x, fog->fog_color.y, fog->fog_color.z, fog->fog_density});
}

// One period along a world axis, offset by the whole periods up to the
// camera so that the numbers stay small near it. A zero period has no
// pattern: zeros rather than infinities reach the shader.
template <int Axis>
void texgen_0(out_t& out, const r_proto_t* proto)
{
    const material_t* material = proto_material(proto);
    const pp_camera_u* camera = packet_in_slot<pp_camera_u>(proto_packets(proto), packet_slot_camera);
    // A missing material counts as a zero period and so takes the same way out as a material
    // without a pattern.
    const float period = material ? (Axis == 0 ? material->aux(0).x : material->aux(0).y) : 0.0f;
    if (!camera || period == 0.0f)
        return uniform_append_zeros(out, 1);
    // Elements 3 and 11 of the inverse camera matrix are the camera's world x and z.
    const float c = camera->matrix_inv[Axis == 0 ? 3 : 11];
    // With a period of 8 and the camera at 21, fmod gives 5 and the offset is -(16 / 8) = -2. A
    // vertex at 21 then gets 21 / 8 - 2 = 0.625 instead of 2.625, the same place in a repeating
    // texture.
    const float offset = -(c - std::fmod(c, period)) / period;
    if (Axis == 0)
        uniform_append(out, vec4_t{1.0f / period, 0.0f, 0.0f, offset});
    else
        uniform_append(out, vec4_t{0.0f, 0.0f, 1.0f / period, offset});
}

// The texture projection travels in the light slot, so a proto offers this matrix only while that
// slot holds a packet of this type.
void texgen_0_gen_matrix(out_t& out, const r_proto_t* proto)
{
    const auto* projection = packet_in_slot<drypp_texprojection_u>(proto_packets(proto), packet_slot_light);
    if (!projection)
        return uniform_append_zeros(out, 4);
    uniform_append(out, projection->projection);
}

void texmatrix_0(out_t& out, const r_proto_t* proto)
{
    const auto* texmatrix = packet_in_slot<drypp_texmatrix_u>(proto_packets(proto), packet_slot_truck_light);
    if (!texmatrix)
        return uniform_append_zeros(out, 4);
    uniform_append(out, texmatrix->matrix);
}

void opacity(out_t& out, const r_proto_t* proto)
{
    const material_t* material = proto_material(proto);
    // This is the same aux(0).x that texgen_0 takes as its period along x; what the number means
    // depends on the uniforms an effect uses.
    uniform_append(out, vec4_t{material ? material->aux(0).x : 0.0f, 0.0f, 0.0f, 0.0f});
}

}  // namespace

void generic_effects_init()
{
    effect_manager_add_directory("/effect/generic");
    const registration_step_t phase{1};
    module_register_unit_types(phase, &drypp_texprojection_u::descriptor);
    module_register_unit_types(phase, &drypp_texmatrix_u::descriptor);
    module_register_unit_types(phase, &dry_u::descriptor);

    register_uniform("transform.mv_matrix", &mv_matrix);
    register_uniform("transform.m_matrix", &m_matrix);
    register_uniform("transform.mvp_matrix", &model_view_projection<projection_corrected>);
    register_uniform("transform.p_matrix", &projection_only<projection_corrected>);
    register_uniform("transform.mvp_matrix_uncorrected", &model_view_projection<projection_plain>);
    register_uniform("transform.correction_matrix", &projection_only<projection_correction>);
    register_uniform("fog_color", &generic_fog_color);
    register_uniform("texgen_0.gen_x", &texgen_0<0>);
    // The second texture coordinate runs along world z, hence axis 2, and takes its period from
    // aux(0).y.
    register_uniform("texgen_0.gen_y", &texgen_0<2>);
    register_uniform("texgen_0.gen_matrix", &texgen_0_gen_matrix);
    register_uniform("texmatrix_0", &texmatrix_0);
    register_uniform("opacity", &opacity);
}

}  // namespace zarel
