// The editor's tuning file: the sample file's values, and a unit of
// defaults whenever the file cannot give one.
#include "gamesup/management/editor/editor_data.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "game/unit_file_fixture.h"
#include "gamesup/management/editor/edit_camera.h"

namespace zarel {
namespace {

class editor_data_test : public test::unit_file_fixture {
protected:
    editor_data_test() : unit_file_fixture({&editor_data_u::descriptor, &top_camera_u::descriptor}) {}

    owner_ptr_t<editor_data_u> load_data()
    {
        owner_ptr_t<editor_data_u> data;
        data.move_assign(editor_data_u::load());
        return data;
    }
};

void expect_defaults(const editor_data_u& data)
{
    EXPECT_EQ(data.free_camera_uplift, 1.0f);
    EXPECT_EQ(data.sub_mode_names.count(), 0u);
    EXPECT_STREQ(data.autosave_default_name.c_str(), "");
    EXPECT_STREQ(data.autosave_ext.c_str(), "");
    EXPECT_EQ(data.autosave_interval, 0u);
    EXPECT_EQ(data.startpos_model.get(), nullptr);
    EXPECT_EQ(data.startpos_rotate_speed, 1.0f);
    EXPECT_EQ(data.road_length_warning, 300.0f);
    EXPECT_EQ(data.stamp_count_warning, 20u);
    EXPECT_EQ(data.bcg_map_name.count(), 0u);
    EXPECT_EQ(data.bcg_material.count(), 0u);
    EXPECT_EQ(data.bcg_size_x.count(), 0u);
    EXPECT_EQ(data.bcg_offset_y.count(), 0u);
}

// A missing file, text that is no unit file and a root of another class
// each leave the editor a unit of defaults, with a line saying so.
TEST_F(editor_data_test, defaults_when_the_file_gives_no_editor_data)
{
    struct case_t {
        const char* name;
        const char* text;  // null: no file
    };
    const case_t cases[] = {
        {"missing", nullptr},
        {"broken", "KulNunit {\n editor_data : .e {\n autosave_interval: \n"},
        {"another class", "KulNunit {\ntop_camera : .c {\n zoom: 0.5\n}\n}\n"},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove((folder_ / "def/editor_data.kul").c_str());
        if (c.text)
            folder_.put("def/editor_data.kul", c.text);
        log_.messages.clear();
        owner_ptr_t<editor_data_u> data = load_data();
        ASSERT_NE(data.get(), nullptr);
        expect_defaults(*data.get());
        EXPECT_TRUE(log_.has_prefix("[editor] No editor data in '/def/editor_data.kul'"));
    }
}

// The file the game ships: autosave every 10 minutes as "bak", and the
// sample map's one background.
TEST_F(editor_data_test, the_sample_file_reads_whole)
{
    std::ifstream sample(std::string(TROVIK_SOURCE_DIR) + "/data/base/def/editor_data.kul", std::ios::binary);
    ASSERT_TRUE(sample.good());
    std::ostringstream text;
    text << sample.rdbuf();
    folder_.put("def/editor_data.kul", text.str());
    owner_ptr_t<editor_data_u> data = load_data();
    ASSERT_NE(data.get(), nullptr);
    EXPECT_EQ(data->autosave_interval, 10u);
    EXPECT_STREQ(data->autosave_ext.c_str(), "bak");
    EXPECT_STREQ(data->autosave_default_name.c_str(), "unnamed");
    ASSERT_EQ(data->bcg_map_name.count(), 1u);
    EXPECT_STREQ(data->bcg_map_name[0].c_str(), "/map/sample.mbd");
    ASSERT_EQ(data->bcg_size_x.count(), 1u);
    EXPECT_EQ(data->bcg_size_x[0], 4000.0f);
    EXPECT_EQ(data->bcg_offset_y.count(), 1u);
    EXPECT_TRUE(log_.above_info().empty());
}

// Numbers that are no use fall back: a non-finite value to its default,
// and the background list ends before its first entry that is not whole.
TEST_F(editor_data_test, numbers_that_are_no_use_fall_back)
{
    put_units("/def/editor_data.kul",
              "editor_data : .e {\n free_camera_uplift: &7fc00000\n road_length_warning: 1e40\n autosave_interval: 3\n"
              " bcg_map_name[]: \"/map/a.mbd\"\n bcg_map_name[]: \"/map/b.mbd\"\n bcg_map_name[]: \"/map/c.mbd\"\n"
              " bcg_material[]: \"a\"\n bcg_material[]: \"b\"\n bcg_material[]: \"c\"\n"
              " bcg_size_x[]: 100\n bcg_size_x[]: 0\n bcg_size_x[]: 100\n"
              " bcg_size_y[]: 100\n bcg_size_y[]: 100\n bcg_size_y[]: 100\n"
              " bcg_offset_x[]: 0\n bcg_offset_x[]: 0\n"
              " bcg_offset_y[]: 0\n bcg_offset_y[]: 0\n bcg_offset_y[]: 0\n}\n");
    owner_ptr_t<editor_data_u> data = load_data();
    ASSERT_NE(data.get(), nullptr);
    EXPECT_EQ(data->free_camera_uplift, 1.0f);
    EXPECT_EQ(data->road_length_warning, 300.0f);
    EXPECT_EQ(data->autosave_interval, 3u);
    // Two entries in every list, and the second has no width.
    EXPECT_EQ(data->bcg_map_name.count(), 1u);
    EXPECT_EQ(data->bcg_material.count(), 1u);
    EXPECT_EQ(data->bcg_size_x.count(), 1u);
    EXPECT_EQ(data->bcg_size_y.count(), 1u);
    EXPECT_EQ(data->bcg_offset_x.count(), 1u);
    EXPECT_EQ(data->bcg_offset_y.count(), 1u);
    EXPECT_EQ(log_.above_info().size(), 4u);
}

}  // namespace
}  // namespace zarel
