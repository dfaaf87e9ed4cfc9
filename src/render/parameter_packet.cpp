/*
 * Gives the packet classes their unit names and listed attributes, and supplies the helpers that
 * make, fill and fetch packets. A camera packet comes from acquire_packet_unit, takes its values
 * from set_from_placement and is looked up by slot through packet_in_slot. The identity model
 * packet stores no matrix: it hands out one shared constant, and setting a placement on it is
 * fatal.
 */
#include "render/parameter_packet.h"

#include <iterator>

#include "system/log.h"
#include "zlcore/math/mat4_ops.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(parameter_packet_u, "parameter_packet")

ZL_UNIT_ATTRIBUTES(parameter_packet_holder_u, "parameter_packet_holder",
    ZL_ATTR(packets))

ZL_UNIT_ATTRIBUTES(pp_camera_u, "pp_camera",
    ZL_ATTR(matrix),
    ZL_ATTR(matrix_inv))

ZL_UNIT_ATTRIBUTES_ABSTRACT(pp_model_u, "pp_model")

ZL_UNIT_ATTRIBUTES(pp_model_identity_u, "pp_model_identity")

ZL_UNIT_ATTRIBUTES(pp_fog_u, "pp_fog",
    ZL_ATTR(fog_color),
    ZL_ATTR(fog_density))

ZL_UNIT_ATTRIBUTES(drypp_texprojection_u, "drypp_texprojection")

ZL_UNIT_ATTRIBUTES(drypp_texmatrix_u, "drypp_texmatrix")

const unit_descriptor_t* const base_packet_descriptors[5] = {
    &parameter_packet_holder_u::descriptor, &pp_camera_u::descriptor, &pp_model_u::descriptor,
    &pp_model_identity_u::descriptor, &pp_fog_u::descriptor,
};

void add_default_packet_classes()
{
    add_default_unit_classes(base_packet_descriptors, uint32_t(std::size(base_packet_descriptors)));
}

namespace {

constexpr const char* packet_source = "render/r_param_packet_def";
// Needs static storage, because get_matrix returns a reference that must outlive the call.
constexpr mat4_t shared_identity = pp_camera_u::identity_matrix();

[[noreturn]] void identity_has_no_placement()
{
    ZL_FATAL_AT(packet_source, "Not implemented, this parameter packet always returns identity as its matrix!");
}

}  // namespace

mat4_t packet_model_matrix(const placement_t& placement) { return placement_to_matrix(placement); }

mat4_t packet_model_matrix(const placement_scale_t& placement) { return placement_scale_to_matrix(placement); }

// Neither matrix is computed by inverting the other. The cells are copied without being added to
// either, so a reader must combine them with the matrices itself.
void pp_camera_u::set_from_placement(pp_camera_u* packet, const placement_t& placement, const int32_t (&cells)[3])
{
    packet->matrix = placement_to_inverse_matrix(placement);
    packet->matrix_inv = placement_to_matrix(placement);
    for (int axis = 0; axis < 3; ++axis)
        packet->cells[axis] = cells[axis];
}

void pp_model_identity_u::set_placement(const placement_t&) { identity_has_no_placement(); }

const mat4_t& pp_model_identity_u::get_matrix() const { return shared_identity; }

void pp_model_identity_u::set_placement_scale(const placement_scale_t&) { identity_has_no_placement(); }

link_ptr_t<pp_camera_u> acquire_packet_unit(unit_system_t* system)
{
    link_ptr_t<pp_camera_u> packet;
    unit_base_t* unit = unit_system_t::create_unit(system, &pp_camera_u::descriptor);
    // The cast is valid because the unit was created from pp_camera_u's own descriptor.
    if (unit && unit->is_live())
        packet.assign(static_cast<pp_camera_u*>(unit));
    return packet;
}

// The bound is tested before indexing, so an array of two packets answers null for slot 2. The
// template form casts the result to its T with no further check, so without the class test here a
// packet of another class would be read as a T.
const parameter_packet_u* packet_in_slot(const packet_array_t* packets, uint32_t slot,
                                         const unit_descriptor_t* descriptor)
{
    if (!packets || slot >= packets->count())
        return nullptr;
    const parameter_packet_u* packet = (*packets)[slot].get();
    if (!packet || !unit_class_is_kind_of(packet, descriptor))
        return nullptr;
    return packet;
}

}  // namespace zarel
