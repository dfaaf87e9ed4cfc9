// The map tool on descriptions whose numbers the map file cannot hold: each
// is refused with a line naming the item and the field, exit code 1, and no
// map written. The tool runs over the staged data through a folder of the
// test's own whose entries link to it, except the map folder, which is the
// test's.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_folder.h"

namespace zarel::test {
namespace {

std::string staged_data() { return (std::filesystem::path(TROVIK_EXE).parent_path() / "../../data/base").string(); }

// Two nodes and a road between them, with the fields the cases change.
std::string description(const std::string& far_position, const std::string& far_direction,
                        const std::string& railing_offset)
{
    return R"({"nodes": [{"name": "near", "position": [0, 0, 0], "direction": [0, 0, -1]},
                         {"name": "far", "position": )" +
           far_position + R"(, "direction": )" + far_direction + R"(}],
               "roads": [{"from": "near", "to": "far", "look": "two_lane", "railing": "guard_rail",
                          "railing_offset": )" +
           railing_offset + R"(}],
               "prefabs": [], "cities": [],
               "start": {"position": [0, 0, 0], "rotation": [1, 0, 0, 0]}})";
}

// The description with a no-weather area of the width on its near node.
std::string with_dry_area(std::string json, const std::string& width)
{
    const std::string cities = R"("cities": [],)";
    json.replace(json.find(cities), cities.size(),
                 cities + R"( "no_weather_areas": [{"node": "near", "width": )" + width + R"(, "height": 5}],)");
    return json;
}

class make_map_tool : public testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(base_ / "map");
        for (const auto& entry : std::filesystem::directory_iterator(staged_data()))
            if (entry.path().filename() != "map")
                std::filesystem::create_directory_symlink(std::filesystem::canonical(entry.path()),
                                                          base_ / entry.path().filename());
    }

    // The tool's exit code and what it wrote to its error output.
    int run(const std::string& json, std::string& errors)
    {
        folder_.put("map.json", json);
        const std::string command = std::string(MAKE_MAP_EXE) + " '" + folder_ / "map.json" + "' '" + base_.string() +
                                    "' /map/test.mbd 2>'" + folder_ / "errors.txt" + "'";
        const int status = std::system(command.c_str());
        errors = read_text_file(folder_ / "errors.txt");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    temp_folder_t folder_;
    std::filesystem::path base_ = std::filesystem::path(folder_.path()) / "base";
};

TEST_F(make_map_tool, numbers_the_map_cannot_hold_are_refused_and_nothing_is_written)
{
    const struct {
        const char* name;
        std::string json;
        const char* message;
    } cases[] = {
        {"a position 9,000 km out", description("[9000000, 0, 0]", "[0, 0, -1]", "1"),
         "node \"far\": \"position\" holds 9000000 m, outside the map's fixed-point range of +-8388607 m"},
        {"a direction no float holds", description("[0, 0, -100]", "[1e39, 0, 0]", "1"),
         "node \"far\": \"direction\" holds 1e+39, which is no finite float"},
        {"a railing 400 m out", description("[0, 0, -100]", "[0, 0, -1]", "400"),
         "road 0: \"railing_offset\" holds 400 m, beyond the +-327.67 m its 16 bits of centimetres hold"},
        {"a no-weather area of no width", with_dry_area(description("[0, 0, -100]", "[0, 0, -1]", "1"), "0"),
         "\"width\" and \"height\" are sizes above 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string errors;
        EXPECT_EQ(run(c.json, errors), 1);
        EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
        EXPECT_FALSE(std::filesystem::exists(base_ / "map" / "test.mbd"));
    }

    // The same description within the limits is written.
    std::string errors;
    EXPECT_EQ(run(with_dry_area(description("[0, 0, -100]", "[0, 0, -1]", "6"), "6"), errors), 0) << errors;
    EXPECT_TRUE(std::filesystem::exists(base_ / "map" / "test.mbd"));
}

}  // namespace
}  // namespace zarel::test
