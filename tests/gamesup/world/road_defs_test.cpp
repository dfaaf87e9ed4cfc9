/*
 * Checks what road, terrain and railing definitions make of their file contents once loaded:
 * fallback materials, derived line intervals, default values, height tables and vertex weights.
 * Each test writes a small definition text and loads it with load_tree for a single root or
 * load_list for a list, without a resource server. Railings need one more step, since their model
 * and weights are read only after prepare has run. Several tests also feed incomplete data and
 * expect a log message together with harmless values.
 */
#include "gamesup/world/road_defs.h"

#include <gtest/gtest.h>

#include "gamesup/world/railing_parts.h"
#include "world_fixture.h"

namespace zarel {
namespace {

using road_defs = test::world_fixture;

// An empty tie gives "-", so a resource that did not load shows up as a plain text mismatch
// instead of a null access.
std::string item_name(const resource_tie_t<resource_unit_u>& tie)
{
    return tie ? tie->get_item()->name().c_str() : "-";
}

// The fallback goes in front of the file's materials in each list; the line
// intervals follow from the default widths; a look keeps its defaults.
TEST_F(road_defs, materials_get_the_fallback_first_and_lines_their_intervals)
{
    // The look is written as a second unit in the same file and referred to by its full name,
    // leading dot included.
    road_def_u* road = load_tree<road_def_u>("/def/world/road.kul",
                                             "road_def : .road {\n"
                                             " road_material[]: \"/model/test/cube.mat\"\n"
                                             " road_material[]: \"/model/test/body.mat\"\n"
                                             " road_look[]: .road.look_a\n"
                                             "}\n"
                                             "road_look : .road.look_a {\n name: \"two lanes\"\n}\n");
    ASSERT_NE(road, nullptr);
    ASSERT_EQ(road->road_material.count(), 3u);
    // The material at position i of the file ends up at i + 1, and index 0 is always the fallback.
    EXPECT_EQ(item_name(road->road_material[0]), notfound_material_path);
    EXPECT_EQ(item_name(road->road_material[1]), "/model/test/cube.mat");
    EXPECT_EQ(item_name(road->road_material[2]), "/model/test/body.mat");
    // The file names no sidewalk material, yet the fallback is still added, so index 0 is valid
    // even for a list left out of the file.
    ASSERT_EQ(road->sidewalk_material.count(), 1u);
    EXPECT_EQ(item_name(road->sidewalk_material[0]), notfound_material_path);

    // The lines are centred on multiples of 4.5. Broken lines reach 0.1 to each side, so the first
    // is 4.5 - 0.1 = 4.4 to 4.6; full lines reach 0.16, which gives 4.34 to 4.66, and they have a
    // third interval around 13.5.
    const float broken[2][2] = {{4.4f, 4.6f}, {8.9f, 9.1f}};
    const float full[3][2] = {{4.34f, 4.66f}, {8.84f, 9.16f}, {13.34f, 13.66f}};
    for (int i = 0; i < 2; ++i) {
        EXPECT_FLOAT_EQ(road->broken_line_intervals[i].low, broken[i][0]);
        EXPECT_FLOAT_EQ(road->broken_line_intervals[i].high, broken[i][1]);
    }
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(road->full_line_intervals[i].low, full[i][0]);
        EXPECT_FLOAT_EQ(road->full_line_intervals[i].high, full[i][1]);
    }
    ASSERT_EQ(road->road_look.count(), 1u);
    road_look_u* look = road->road_look.at(0);
    // The file gives the look only a name, so these are defaults. They grow with the number in the
    // field name: 0.5 for 2, 1 for 4 and 2 for 8.
    EXPECT_EQ(look->sidewalk_tex_2m, 0.5f);
    EXPECT_EQ(look->sidewalk_tex_8m, 2.0f);
    EXPECT_EQ(look->sidewalk_tex_4m, 1.0f);
    EXPECT_TRUE(look->use_perlin);
}

TEST_F(road_defs, terrain_materials_get_the_fallback_first)
{
    terrain_materials_u* materials = load_tree<terrain_materials_u>(
        "/def/world/terrain_material.kul", "terrain_materials : .terrain {\n material[]: \"/model/test/cube.mat\"\n}\n");
    ASSERT_NE(materials, nullptr);
    ASSERT_EQ(materials->material.count(), 2u);
    EXPECT_EQ(item_name(materials->material[0]), notfound_material_path);
}

TEST_F(road_defs, height_table_repeats_the_last_point)
{
    owner_array_t<terrain_profile_u> profiles;
    ASSERT_TRUE(load_list("/def/world/terrain_profile.kul",
                          "terrain_profile : .hill {\n height[]: 1\n height[]: 2\n step[]: 5\n step[]: 6\n}\n"
                          "terrain_profile : .flat {\n height[]: 1\n}\n"
                          "terrain_profile : .short {\n height[]: 1\n height[]: 2\n step[]: 5\n}\n",
                          profiles));
    ASSERT_EQ(profiles.count(), 3u);
    float table[terrain_profile_u::table_size];
    profiles.at(0)->fill_height_table(table, 10.0f);
    // The table holds 64 heights followed by 64 steps. Heights are multiplied by the second
    // argument, 1 * 10 = 10 and 2 * 10 = 20, while the steps 5 and 6 are stored as they are.
    // Entries behind the last point repeat it to the end of each half.
    EXPECT_EQ(table[0], 10.0f);
    EXPECT_EQ(table[64], 5.0f);
    for (int j = 1; j < 64; ++j) {
        EXPECT_EQ(table[j], 20.0f) << j;
        EXPECT_EQ(table[64 + j], 6.0f) << j;
    }
    // Profiles without enough points are named when they load and fill
    // nothing but zeros instead of reading past their arrays.
    for (uint32_t i : {1u, 2u}) {
        EXPECT_FALSE(profiles.at(i)->is_usable());
        // A value other than 0 is planted first, to prove that the call overwrites the table and
        // does not simply return early.
        table[0] = 7.0f;
        profiles.at(i)->fill_height_table(table, 10.0f);
        EXPECT_EQ(table[0], 0.0f);
        EXPECT_EQ(table[127], 0.0f);
    }
    EXPECT_TRUE(log_.has_prefix("Terrain profile '' needs 1 to 64 heights and as many steps (it has 1 and 0)"));
    EXPECT_TRUE(log_.has_prefix("Terrain profile '' needs 1 to 64 heights and as many steps (it has 2 and 1)"));
}

// The parts of both 5 m sets are measured along the drawn 5 m centre, every
// other part along the drawn 15 m centre; weights snap to 0 and 1 near the
// ends of the range.
TEST_F(road_defs, railing_weights_follow_the_reference_parts)
{
    // Guards the link between the group table and the reference name. If the parts were reordered,
    // the weights would be measured along another part.
    ASSERT_EQ(std::string(railing_short_group[1]), railing_short_reference_part);
    // The three numbers of a part are the z values of its vertices. vis5_centre spans 0 to 10 and
    // vis15_centre 0 to 4; the other two parts are measured against these spans, not their own.
    put_z_model("rail", {{"vis5_centre", {0.0f, 10.0f, 0.005f}},
                         {"col5_start", {2.5f, 2.5f, 2.5f}},
                         {"vis15_centre", {0.0f, 4.0f, 2.0f}},
                         {"vis15_start", {1.0f, 1.0f, 1.0f}}});
    put_z_model("stub", {{"vis5_centre", {0.0f, 10.0f, 5.0f}}, {"vis15_end", {1.0f, 3.0f, 2.0f}}});
    owner_array_t<railing_model_u> railings;
    ASSERT_TRUE(load_list("/def/world/railing.kul",
                          "railing_model : rail_full {\n model_desc: \"/model/rail.zmd\"\n}\n"
                          "railing_model : rail_stub {\n model_desc: \"/model/stub.zmd\"\n look_name: \"dusk\"\n}\n",
                          railings));
    ASSERT_EQ(railings.count(), 2u);

    railing_model_u* full = railings.at(0);
    EXPECT_EQ(full->tunnel_type, 0u);
    full->prepare();
    ASSERT_NE(full->model.get(), nullptr);
    // Rows follow the order of the parts above. In row 0 the last vertex gives 0.005 / 10 =
    // 0.0005, which snaps to exactly 0. Row 1 is 2.5 / 10 = 0.25, and row 3 is 1 / 4 = 0.25.
    const float expected[4][3] = {{0.0f, 1.0f, 0.0f}, {0.25f, 0.25f, 0.25f}, {0.0f, 1.0f, 0.5f},
                                  {0.25f, 0.25f, 0.25f}};
    for (uint32_t piece = 0; piece < 4; ++piece)
        for (uint32_t v = 0; v < 3; ++v)
            EXPECT_FLOAT_EQ(full->weights.piece_weights[piece][v], expected[piece][v]) << piece << " " << v;

    // Without a 15 m centre the other parts lie at 0; a look the model lacks
    // gives its first look.
    railing_model_u* stub = railings.at(1);
    stub->prepare();
    ASSERT_NE(stub->model.get(), nullptr);
    EXPECT_EQ(test::model_token_text(stub->model->look), "default");
    EXPECT_TRUE(log_.has_prefix("[model] Unknown look name 'dusk'"));
    EXPECT_TRUE(log_.has_prefix("Railing 'rail_stub' has no part 'vis15_centre'"));
    // Piece 1 is vis15_end, which has no reference to be measured along, so its weights are 0
    // rather than the result of a division by an empty range. The 5 m part next to it is
    // unaffected: 5 / 10 = 0.5.
    for (uint32_t v = 0; v < 3; ++v)
        EXPECT_EQ(stub->weights.piece_weights[1][v], 0.0f);
    EXPECT_FLOAT_EQ(stub->weights.piece_weights[0][2], 0.5f);
}

}  // namespace
}  // namespace zarel
