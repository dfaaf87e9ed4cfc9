/*
 * Checks the values that vegetation and building definitions compute from their files. Vegetation
 * values are final as soon as the list is loaded, including squared offsets and defaults for
 * absent fields. Buildings get their model, width and vertex weights from prepare, which each
 * building test calls before it reads them. The models are made of a few z values, so that every
 * weight can be worked out by hand.
 */
#include <gtest/gtest.h>

#include "gamesup/world/building_defs.h"
#include "gamesup/world/vegetation_defs.h"
#include "world_fixture.h"

namespace zarel {
namespace {

using vegetation_defs = test::world_fixture;
using building_defs = test::world_fixture;

TEST_F(vegetation_defs, schemes_warn_of_a_short_wrap_and_store_squares)
{
    owner_array_t<vegetation_data_u> schemes;
    ASSERT_TRUE(load_list("/def/world/vegetation.kul",
                          "vegetation_data : v_wide {\n name: \"wide\"\n min_offset: 5\n max_offset: 20\n"
                          " wrap_size: 10\n}\n"
                          "vegetation_data : v_plain {\n}\n",
                          schemes));
    ASSERT_EQ(schemes.count(), 2u);
    // The span is 20 - 5 = 15, taken from the offsets as written in the file and not from their
    // squares. The message is a warning in effect: the scheme stays in the list and is fully
    // processed.
    EXPECT_TRUE(log_.has("Vegetation schema 'wide' has wrap_size (10) smaller than the generation span (15).",
                         LOG_ERROR));
    // From here on the fields hold 5 * 5 and 20 * 20. Code that uses them has to compare with
    // squared distances.
    EXPECT_EQ(schemes.at(0)->min_offset, 25.0f);
    EXPECT_EQ(schemes.at(0)->max_offset, 400.0f);
    EXPECT_EQ(schemes.at(1)->min_size_perc, 1.0f);
    EXPECT_EQ(schemes.at(1)->max_size_perc, 1.0f);
    EXPECT_EQ(schemes.at(1)->hi_poly_veg_distance, 2500.0f);

    detail_vegetation_data_u* detail =
        load_tree<detail_vegetation_data_u>("/def/world/detail_vegetation.kul", "detail_vegetation_data : dv {\n}\n");
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->wrap_size, 100.0f);
    EXPECT_EQ(detail->min_distance, 0.0f);
    EXPECT_EQ(detail->max_distance, 100.0f);

    owner_array_t<vegetation_model_u> plants;
    ASSERT_TRUE(load_list("/def/world/vegetation_model.kul", "vegetation_model : tree {\n}\n", plants));
    EXPECT_EQ(plants.at(0)->colbox_size.x, 2.0f);
    EXPECT_EQ(plants.at(0)->colbox_size.y, 5.0f);
    EXPECT_EQ(plants.at(0)->colbox_size.z, 2.0f);

    // The result equals (97 * 31 + 98) * 31 + 99, from the character codes of a, b and c.
    EXPECT_EQ(texture_name_hash("abc"), 96354u);
    EXPECT_EQ(texture_name_hash(""), 0u);
}

// Without a width the building is as long as its model; weights measure
// from the lowest z and are not clamped above 1 when a width is given.
TEST_F(building_defs, weights_and_width_of_a_plain_building)
{
    // The z values run from -2 to 10, a length of 12. The negative start shows that the lowest z
    // is subtracted before dividing.
    put_z_model("house", {{"main", {-2.0f, 4.0f, 10.0f}}});
    owner_array_t<building_model_u> buildings;
    ASSERT_TRUE(load_list("/def/world/building_model.kul",
                          "building_model : b_free {\n model_desc: \"/model/house.zmd\"\n}\n"
                          "building_model : b_six {\n model_desc: \"/model/house.zmd\"\n width: 6\n"
                          " look_name: night\n}\n",
                          buildings));
    ASSERT_EQ(buildings.count(), 2u);
    building_model_u* free = buildings.at(0);
    free->prepare();
    ASSERT_NE(free->model.get(), nullptr);
    EXPECT_EQ(test::model_token_text(free->model->look), "default");
    // prepare writes the measured length back into width, so the field is usable afterwards even
    // if the file gave none. The middle vertex then weighs (4 + 2) / 12 = 0.5.
    EXPECT_EQ(free->width, 12.0f);
    const float* weights = free->weights.piece_weights[0];
    EXPECT_EQ(weights[0], 0.0f);
    EXPECT_FLOAT_EQ(weights[1], 0.5f);
    EXPECT_EQ(weights[2], 1.0f);

    building_model_u* six = buildings.at(1);
    six->prepare();
    EXPECT_EQ(test::model_token_text(six->model->look), "night");
    // The given width of 6 is the divisor in place of the length, so the far end weighs (10 + 2) /
    // 6 = 2. Weights above 1 are valid here, and the width is left as it was given.
    EXPECT_FLOAT_EQ(six->weights.piece_weights[0][2], 2.0f);
    EXPECT_EQ(six->width, 6.0f);
}

// Each part of an alternate model is weighed within itself; locators past
// the last part use the last part's range.
TEST_F(building_defs, alternate_models_measure_their_parts)
{
    // The last argument gives three locators for two parts, so that the third has no part of its
    // own.
    put_z_model("row", {{"start5m", {0.0f, 5.0f, 2.5f}}, {"center5m", {0.0f, 7.0f, 3.5f}}}, {2.5f, 3.5f, 7.0f});
    owner_array_t<building_model_u> buildings;
    ASSERT_TRUE(load_list("/def/world/building_model.kul",
                          "building_model : b_row {\n model_desc: \"/model/row.zmd\"\n alternate_model: true\n"
                          " look_name: dusk\n}\n",
                          buildings));
    building_model_u* row = buildings.at(0);
    row->prepare();
    ASSERT_NE(row->model.get(), nullptr);
    EXPECT_EQ(test::model_token_text(row->model->look), "default");
    // The width comes from the start part's length of 5, and center_length from the centre part's
    // 7.
    EXPECT_EQ(row->width, 5.0f);
    EXPECT_EQ(row->center_length, 7.0f);
    for (uint32_t part = 0; part < 2; ++part) {
        EXPECT_EQ(row->weights.piece_weights[part][0], 0.0f);
        EXPECT_EQ(row->weights.piece_weights[part][1], 1.0f);
        // Each part is divided by its own length: 2.5 / 5 and 3.5 / 7 both give 0.5. One common
        // length of 7 would give the first part about 0.36.
        EXPECT_FLOAT_EQ(row->weights.piece_weights[part][2], 0.5f);
    }
    ASSERT_EQ(row->weights.locator_weights.size(), 3u);
    // Locators pair with parts by index: 2.5 / 5 = 0.5 and 3.5 / 7 = 0.5. The third falls back to
    // the range of the last part, 7 / 7 = 1.
    EXPECT_FLOAT_EQ(row->weights.locator_weights[0], 0.5f);
    EXPECT_FLOAT_EQ(row->weights.locator_weights[1], 0.5f);
    EXPECT_EQ(row->weights.locator_weights[2], 1.0f);
}

}  // namespace
}  // namespace zarel
