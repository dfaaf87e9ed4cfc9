#include "gamesup/vehicle/game_material.h"

#include <gtest/gtest.h>

#include <string>

#include "gamesup/vehicle/physics_data.h"
#include "gamesup/world/world_fixture.h"

namespace zarel {
namespace {

class game_materials : public test::world_fixture {
protected:
    void SetUp() override
    {
        world_fixture::SetUp();
        scene_.folder.put("material/material.db", "0:default 1:asphalt 2:grass 3:ice");
        set_substance_file("/material/material.db");
        load_substances();
    }
    void TearDown() override
    {
        materials_.unbind();
        release_substances();
    }

    game_materials_t materials_;
};

// Known names bind their groups, unknown ones are skipped, and a name past
// the groups is reported instead of reading a group from beyond them.
TEST_F(game_materials, names_bind_their_groups_up_to_the_shorter_array)
{
    put_units("/def/material.kul", "game_material_data : .materials {\n"
                                   " name[]: \"asphalt\"\n col_group[]: 14\n"
                                   " name[]: \"lava\"\n col_group[]: 30\n"
                                   " name[]: \"ice\"\n col_group[]: 21\n"
                                   " name[]: \"grass\"\n}\n");
    ASSERT_TRUE(materials_.load("/def/material.kul"));
    const struct {
        uint32_t substance;
        uint32_t group;
    } cases[] = {{0, 13}, {1, 14}, {2, 13}, {3, 21}, {4, 13}, {255, 13}, {256, 13}, {100000, 13}};
    for (const auto& c : cases)
        EXPECT_EQ(substance_collision_group(c.substance), c.group) << c.substance;
    EXPECT_TRUE(log_.has("Game material grass has no collision group.", LOG_ERROR));
    EXPECT_FALSE(log_.has_prefix("Game material lava"));

    materials_.unbind();
    EXPECT_EQ(substance_collision_group(1), 13u);
    EXPECT_FALSE(materials_.load("/def/none.kul"));
}

// Our data: every surface the collision groups name is a substance of the
// table, bound to its group, but one unknown name, skipped; the road
// materials' substances among them; and the physics and chassis definitions
// read.
TEST_F(game_materials, the_sample_data_binds_every_surface)
{
    for (const char* name : {"material/material.db", "def/material.kul", "def/vehicle/physics.kul",
                             "def/vehicle/chasis/truck.kul", "material/road/asphalt.mat"}) {
        const std::string text = test::read_text_file(std::string(MODEL_DESCRIPTIONS_DIR) + "/../base/" + name);
        ASSERT_FALSE(text.empty()) << name;
        scene_.folder.put(name, text);
    }
    release_substances();
    load_substances();
    const struct {
        const char* name;
        uint32_t group;
    } surfaces[] = {{"asphalt", 14}, {"road", 14},  {"concrete", 15}, {"road_snow", 16}, {"dirt", 17},
                    {"snow", 18},    {"grass", 19}, {"road_dirt", 20}, {"ice", 21},       {"wall", 9},
                    {"default", 13}, {"water", 13}};
    ASSERT_TRUE(materials_.load("/def/material.kul"));
    for (const auto& s : surfaces) {
        const int32_t index = find_substance(s.name);
        ASSERT_GE(index, 0) << s.name;
        EXPECT_EQ(substance_collision_group(uint32_t(index)), s.group) << s.name;
    }
    EXPECT_EQ(find_substance("snow"), 12);
    // The table's one name the substances lack binds nothing, silently.
    EXPECT_LT(find_substance("marsh"), 0);
    for (const auto& message : log_.messages)
        EXPECT_NE(message.second, LOG_ERROR) << message.first;

    owner_ptr_t<unit_base_t> physics(load_unit_tree<physics_data_u>("/def/vehicle/physics.kul"));
    ASSERT_NE(physics.get(), nullptr);
    EXPECT_EQ(static_cast<physics_data_u*>(physics.get())->snow_crr, 0.31f);
    EXPECT_EQ(static_cast<physics_data_u*>(physics.get())->steering_speed_decrement, 0.005f);
    owner_ptr_t<unit_base_t> chassis(load_unit_tree<chasis_data_u>("/def/vehicle/chasis/truck.kul"));
    ASSERT_NE(chassis.get(), nullptr);
    EXPECT_EQ(static_cast<chasis_data_u*>(chassis.get())->cabin_mass, 250.0f);
}

}  // namespace
}  // namespace zarel
