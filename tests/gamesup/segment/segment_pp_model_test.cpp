#include "gamesup/segment/segment_pp_model.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "../management/map_test_support.h"
#include "zlcore/math/quat.h"

namespace zarel::test {
namespace {

using segment_pp_model = map_fixture;

// Placed for a view, the translation is the difference of the two fixed
// points in metres, exact across the whole int32 range; the rest of the
// matrix stays. Placed absolutely, it is the position itself.
TEST_F(segment_pp_model, placement_for_a_view_is_the_difference_of_fixed_points)
{
    register_unit_type(bank, &segment_pp_model_u::descriptor);
    owner_ptr_t<segment_pp_model_u> packet(create_segment_pp_model());
    ASSERT_NE(packet.get(), nullptr);
    EXPECT_EQ(packet->get_matrix(), pp_camera_u::identity_matrix());

    placement_t turned;
    turned.orientation = quat_from_euler_degrees({90.0f, 0.0f, 0.0f});
    packet->set_placement(turned);
    const mat4_t rotation = packet->matrix;
    const struct {
        int32_t position[3];
        int32_t view_origin[3];
        float translation[3];
    } cases[] = {
        {{512, -256, 128}, {0, 0, 0}, {2.0f, -1.0f, 0.5f}},
        {{1000 * 256, 7, 0}, {998 * 256, 7, -256}, {2.0f, 0.0f, 1.0f}},
        {{INT32_MAX, INT32_MIN, 0}, {INT32_MIN, INT32_MAX, 0}, {16777216.0f, -16777216.0f, 0.0f}},
    };
    for (const auto& c : cases) {
        packet->place_for_view(c.position, c.view_origin);
        EXPECT_FLOAT_EQ(packet->matrix[3], c.translation[0]);
        EXPECT_FLOAT_EQ(packet->matrix[7], c.translation[1]);
        EXPECT_FLOAT_EQ(packet->matrix[11], c.translation[2]);
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_EQ(packet->origin[axis], c.position[axis]);
        for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 15})
            EXPECT_EQ(packet->matrix[i], rotation[i]) << i;
    }
    const int32_t position[3] = {-1024, 256, 2560};
    packet->place_absolute(position);
    EXPECT_FLOAT_EQ(packet->matrix[3], -4.0f);
    EXPECT_FLOAT_EQ(packet->matrix[7], 1.0f);
    EXPECT_FLOAT_EQ(packet->matrix[11], 10.0f);
}

}  // namespace
}  // namespace zarel::test
