// Parameter packets: small units holding the camera, model, fog, light and
// other values that uniform providers turn into shader constants. A prototype
// points at an array of links to packets whose slots have fixed meanings.
#pragma once

#include <cstdint>

#include "zlcore/units/unit_class.h"

namespace zarel {

class unit_system_t;

// What the providers expect in each slot of a prototype's packet array.
enum packet_slot_t : uint32_t {
    packet_slot_camera = 0,
    packet_slot_model = 1,
    packet_slot_fog = 2,
    packet_slot_light = 3,       // or a texture projection
    packet_slot_truck_light = 4, // or a texture matrix
    packet_slot_paint = 5,
    packet_slot_coordinates = 6,
    packet_slot_time = 7,
};

class parameter_packet_u : public unit_base_t {
    ZL_UNIT_CLASS(parameter_packet_u, unit_base_t)
};

using packet_array_t = array_t<link_ptr_t<parameter_packet_u>>;

class parameter_packet_holder_u : public unit_base_t {
    ZL_UNIT_CLASS(parameter_packet_holder_u, unit_base_t)

    owner_array_t<parameter_packet_u> packets;
};

class pp_camera_u : public parameter_packet_u {
    ZL_UNIT_CLASS(pp_camera_u, parameter_packet_u)

    // matrix := the view matrix of the placement, matrix_inv := its world
    // transform, cells := the given cells. The placement is relative to the
    // cells, so far from the map's zero point the matrices stay exact.
    static void set_from_placement(pp_camera_u* packet, const placement_t& placement, const int32_t (&cells)[3]);

    mat4_t matrix = identity_matrix();
    mat4_t matrix_inv = identity_matrix();
    // The camera's origin in the world, 1/256 m per cell.
    int32_t cells[3] = {0, 0, 0};

    static constexpr mat4_t identity_matrix()
    {
        return {{1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f}};
    }
};

class pp_model_u : public parameter_packet_u {
    ZL_UNIT_CLASS_ABSTRACT(pp_model_u, parameter_packet_u)

    virtual void set_placement(const placement_t& placement) = 0;
    virtual const mat4_t& get_matrix() const = 0;
    virtual void set_placement_scale(const placement_scale_t& placement) = 0;

    // The model's world position in 1/256 m, kept apart from the matrix so
    // that world-anchored texture coordinates stay exact far from the origin.
    int32_t origin[3] = {0, 0, 0};
};

class pp_model_identity_u : public pp_model_u {
    ZL_UNIT_CLASS(pp_model_identity_u, pp_model_u)

    // Fatal: this packet has no placement of its own.
    void set_placement(const placement_t& placement) override;
    const mat4_t& get_matrix() const override;
    void set_placement_scale(const placement_scale_t& placement) override;
};

class pp_fog_u : public parameter_packet_u {
    ZL_UNIT_CLASS(pp_fog_u, parameter_packet_u)

    vec3_t fog_color{0.8f, 0.2f, 0.2f};
    float fog_density = 0.0f;
};

class drypp_texprojection_u : public parameter_packet_u {
    ZL_UNIT_CLASS(drypp_texprojection_u, parameter_packet_u)

    mat4_t projection = pp_camera_u::identity_matrix();
};

class drypp_texmatrix_u : public parameter_packet_u {
    ZL_UNIT_CLASS(drypp_texmatrix_u, parameter_packet_u)

    mat4_t matrix = pp_camera_u::identity_matrix();
};

// Rotation of the orientation followed by the translation to the position,
// the scale applied first for the scaled form.
mat4_t packet_model_matrix(const placement_t& placement);
mat4_t packet_model_matrix(const placement_scale_t& placement);

// A new camera packet in the system, counted by the returned link; an empty
// link when it could not be made or died in its making.
link_ptr_t<pp_camera_u> acquire_packet_unit(unit_system_t* system);

// The live packet of the slot when it is of class T; null for a missing
// array, a slot past its end, an empty or dead link or a packet of another
// class.
const parameter_packet_u* packet_in_slot(const packet_array_t* packets, uint32_t slot,
                                         const unit_descriptor_t* descriptor);
template <typename T>
const T* packet_in_slot(const packet_array_t* packets, uint32_t slot)
{
    return static_cast<const T*>(packet_in_slot(packets, slot, &T::descriptor));
}

// The base packet classes every default unit system knows from its start.
extern const unit_descriptor_t* const base_packet_descriptors[5];
// Adds them to the default unit system's base classes; the game library calls
// this before it acquires the system.
void add_default_packet_classes();

}  // namespace zarel
