/*
 * Writes small unit files to the fixture's file system, reads them back with the unit loader and
 * compares the fields with the text and the built-in values. Both data classes go the same way:
 * put_units stores the text under a path, load builds the unit, and the pointer is asserted before
 * a field is read. The tests share no state beyond what the fixture sets up.
 */
#include "game/management/game_data.h"

#include <gtest/gtest.h>

#include "../unit_file_fixture.h"

namespace zarel {
namespace {

class game_data_files : public test::unit_file_fixture {
protected:
    game_data_files() : unit_file_fixture({&game_data_u::descriptor, &loading_count_data_u::descriptor}) {}
};

// A file that gives some keys keeps the built-in values of the others.
TEST_F(game_data_files, a_partial_file_keeps_the_other_defaults)
{
    // A key with [] adds one element per line, so the two unlock_limit lines give a count of 2
    // with 9 at index 1.
    put_units("/def/game_data.kul", "game_data : .data {\n interior_fov: 55\n start_fuel_max: 0.8\n"
                                    " unlock_limit[]: 3\n unlock_limit[]: 9\n}\n");
    // The text was put at a literal path but is read through the class's own constant, so the test
    // also pins that constant.
    owner_ptr_t<game_data_u> data = load<game_data_u>(game_data_u::path);
    ASSERT_NE(data.get(), nullptr);
    EXPECT_EQ(data->interior_fov, 55.0f);
    EXPECT_FLOAT_EQ(data->start_fuel_max, 0.8f);
    ASSERT_EQ(data->unlock_limit.count(), 2u);
    EXPECT_EQ(data->unlock_limit[1], 9u);
    EXPECT_FLOAT_EQ(data->blinker_auto_off_limit, 0.7f);
    // The default minimum of 1.0 stays although the file's maximum is 0.8: loading does not fit
    // one to the other.
    EXPECT_EQ(data->start_fuel_min, 1.0f);
    EXPECT_EQ(data->interior_sound_att, 0.5f);
    for (const array_dyn_t<float>* camera :
         {&data->camera_maxx, &data->camera_minx, &data->camera_maxz, &data->camera_minz, &data->zoom_uplift})
        EXPECT_EQ(camera->count(), 0u);
    EXPECT_TRUE(log_.messages.empty());
}

// Nothing reads the camera arrays, so any length is taken as it stands,
// each array its own.
TEST_F(game_data_files, camera_arrays_of_any_length_are_kept)
{
    std::string keys;
    // Element i holds the value i, so 39 at index 39 shows that nothing was dropped or reordered.
    for (int i = 0; i < 40; ++i)
        keys += " camera_maxx[]: " + std::to_string(i) + "\n";
    keys += " camera_minz[]: -2.5\n zoom_uplift[]: 1\n zoom_uplift[]: 2\n zoom_uplift[]: 3\n";
    put_units("/def/game_data.kul", "game_data : .data {\n" + keys + "}\n");
    owner_ptr_t<game_data_u> data = load<game_data_u>(game_data_u::path);
    ASSERT_NE(data.get(), nullptr);
    ASSERT_EQ(data->camera_maxx.count(), 40u);
    EXPECT_EQ(data->camera_maxx[39], 39.0f);
    EXPECT_EQ(data->camera_minx.count(), 0u);
    EXPECT_EQ(data->camera_maxz.count(), 0u);
    ASSERT_EQ(data->camera_minz.count(), 1u);
    EXPECT_EQ(data->camera_minz[0], -2.5f);
    EXPECT_EQ(data->zoom_uplift.count(), 3u);
    EXPECT_EQ(data->interior_fov, 65.0f);
}

// A location's loading file that forgets its count gives no steps.
TEST_F(game_data_files, a_loading_count_file_without_the_count_gives_none)
{
    const struct {
        const char* keys;
        uint32_t steps;
    } cases[] = {{"", 0}, {" load_count: 12\n", 12}};
    for (const auto& c : cases) {
        // Both cases write to the same path, so the second load has to see the new text.
        put_units("/def/loading_town.kul", std::string("loading_count_data : .steps {\n") + c.keys + "}\n");
        owner_ptr_t<loading_count_data_u> count = load<loading_count_data_u>("/def/loading_town.kul");
        ASSERT_NE(count.get(), nullptr) << c.keys;
        EXPECT_EQ(count->load_count, c.steps) << c.keys;
    }
}

}  // namespace
}  // namespace zarel
