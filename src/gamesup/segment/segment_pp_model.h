// The model-matrix packet of map geometry whose vertices are kept relative to
// a fixed-point origin (segments, their cache entries, ground decals): the
// origin stays exact in 1/256 m, and each view gets a float translation from
// the difference of two fixed-point positions, so precision holds anywhere
// on a large map.
#pragma once

#include <cstdint>

#include "render/parameter_packet.h"

namespace zarel {

class segment_pp_model_u : public pp_model_u {
    ZL_UNIT_CLASS(segment_pp_model_u, pp_model_u)

    const mat4_t& get_matrix() const override { return matrix; }
    // The matrix becomes the placement's 4x4 form.
    void set_placement(const placement_t& placement) override;
    void set_placement_scale(const placement_scale_t& placement) override;

    // The translation becomes (position - view origin) / 256 per axis, the
    // rest of the matrix as it was; the position is kept as the origin.
    void place_for_view(const int32_t position[3], const int32_t view_origin[3]);
    // The translation becomes position / 256: the packet at its place in
    // map coordinates.
    void place_absolute(const int32_t position[3]);

    mat4_t matrix = pp_camera_u::identity_matrix();
};

// A new packet in the default unit system, or null when none can be made
// (also where no default system runs).
owner_ptr_ret_t<segment_pp_model_u> create_segment_pp_model();
// A segment's model packet at its construction: a new packet, held by the
// link alone (it goes when the last link lets go).
link_ptr_t<parameter_packet_u> make_segment_model_packet();

}  // namespace zarel
