/*
 * Keeps a model matrix whose translation is worked out per view from fixed-point positions.
 * set_placement and set_placement_scale replace the whole matrix, translation included, so a
 * placing call has to follow them; placing changes only the translation and the stored origin.
 */
#include "gamesup/segment/segment_pp_model.h"

#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(segment_pp_model_u, "segment_pp_model",
    ZL_ATTR(matrix))

namespace {

// Row-major with column vectors: the translation is the last column.
constexpr int translation_x = 3;
// Row r, column 3 is entry 4r + 3, hence 3, 7 and 11.
constexpr int translation_y = 7;
constexpr int translation_z = 11;

}  // namespace

void segment_pp_model_u::set_placement(const placement_t& placement) { matrix = packet_model_matrix(placement); }

void segment_pp_model_u::set_placement_scale(const placement_scale_t& placement)
{
    matrix = packet_model_matrix(placement);
}

void segment_pp_model_u::place_for_view(const int32_t position[3], const int32_t view_origin[3])
{
    // The difference of two int32 positions needs 33 bits.
    const int translation[3] = {translation_x, translation_y, translation_z};
    for (int axis = 0; axis < 3; ++axis) {
        // Subtracted as integers: 1000000001 - 1000000000 gives 1, so 1/256 m, where as floats
        // both would round to 1000000000.
        matrix[translation[axis]] = float(int64_t(position[axis]) - int64_t(view_origin[axis])) / 256.0f;
        origin[axis] = position[axis];
    }
}

void segment_pp_model_u::place_absolute(const int32_t position[3])
{
    const int32_t zero[3] = {0, 0, 0};
    place_for_view(position, zero);
}

owner_ptr_ret_t<segment_pp_model_u> create_segment_pp_model()
{
    if (!get_default_unit_system())
        return {};
    return create_default_unit<segment_pp_model_u>();
}

link_ptr_t<parameter_packet_u> make_segment_model_packet()
{
    link_ptr_t<parameter_packet_u> packet;
    owner_ptr_ret_t<segment_pp_model_u> made = create_segment_pp_model();
    packet.assign(made.get());
    // The link takes hold before the creating owner gives the packet up, so it is not left without
    // a holder between the two.
    made.take();
    return packet;
}

}  // namespace zarel
