#include <gtest/gtest.h>

#include <string>

#include "gamesup/management/core_resource_server.h"
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/segment/segment.h"
#include "model/model_object.h"
#include "system/log.h"
#include "roadside_fixture.h"
#include "zlcore/units/unit_reader.h"
#include "zlcore/units/unit_system.h"
#include "zlcore/zlutils/ufs/mem_file.h"

namespace zarel::test {
namespace {

// The sample world's road definitions of data/base, with the models our
// model tool makes of data/models.
class road_sample_data : public roadside_fixture {
protected:
    void SetUp() override
    {
        roadside_fixture::SetUp();
        put_base_files({"def/world/road.kul", "def/world/terrain_profile.kul", "def/world/railing.kul",
                        "def/world/vegetation_model.kul", "def/world/vegetation.kul", "def/world/sign.kul",
                        "material/road/asphalt.mat", "material/road/concrete.mat", "material/sign/light_pool.mat",
                        "material/sign/shadow.mat"});
        controller->makes_roads = true;
    }
};

// Six looks (the second one-way, of two lanes; the last the two lanes of a
// road into a town, which puts a vehicle in a city) and two materials after the
// fallback, the bank profile, the guard rail and the roadside bushes. A new
// road takes the first look and profile, stands the lamp post sign along
// its side and keeps everything through the map file. A road of every look
// (the city look as a city road, all with cracks and the second material)
// builds its segment.
TEST_F(road_sample_data, the_roads_of_our_data_load_and_place_their_signs)
{
    core_resource_server_u& server = *controller->resource_server.get();
    server.road.move_assign(load_unit_tree<road_def_u>("/def/world/road.kul"));
    ASSERT_NE(server.road.get(), nullptr);
    ASSERT_TRUE(load_filtered_unit_array("/def/world/terrain_profile.kul", server.terrain_profiles));
    ASSERT_TRUE(load_filtered_unit_array("/def/world/railing.kul", server.railings));
    ASSERT_TRUE(load_filtered_unit_array("/def/world/vegetation_model.kul", server.vegetation_models));
    ASSERT_TRUE(load_filtered_unit_array("/def/world/vegetation.kul", server.vegetation_sets));
    ASSERT_TRUE(load_filtered_unit_array("/def/world/sign.kul", server.sign_models));

    const road_def_u& definition = *server.road.get();
    ASSERT_EQ(definition.road_look.count(), 6u);
    EXPECT_EQ(definition.road_look.at(5)->area_flags, 0x1000000u);
    EXPECT_EQ(definition.road_look.at(0)->area_flags, 0u);
    EXPECT_EQ(definition.road_kerb_material.count(), 3u);
    EXPECT_EQ(definition.sidewalk_material.count(), 3u);
    EXPECT_FALSE(definition.road_look.at(0)->one_way);
    EXPECT_TRUE(definition.road_look.at(1)->one_way);
    EXPECT_EQ(definition.road_look.at(1)->ai_lane_count, 2);
    EXPECT_EQ(definition.road_material.count(), 3u);
    // The bank and the flat profile.
    ASSERT_EQ(server.terrain_profiles.count(), 2u);
    for (uint32_t i = 0; i < server.terrain_profiles.count(); ++i)
        EXPECT_TRUE(server.terrain_profiles.at(i)->is_usable()) << i;
    // The guard rail, the tunnel's walls and the guard rail by its look.
    ASSERT_EQ(server.railings.count(), 3u);
    for (uint32_t i = 0; i < server.railings.count(); ++i) {
        server.railings.at(i)->prepare();
        EXPECT_NE(server.railings.at(i)->model.get(), nullptr) << i;
    }
    EXPECT_EQ(server.railings.at(1)->tunnel_type, 1u);
    ASSERT_EQ(server.vegetation_sets.count(), 4u);  // bushes, trees, forest, median
    ASSERT_EQ(server.vegetation_sets.at(0)->models.count(), 1u);
    EXPECT_NE(server.vegetation_sets.at(0)->models.at(0)->model.get(), nullptr);

    owner_ptr_ret_t<kdop_item_u> made = controller->new_item(KIT_road);
    auto* road = dynamic_cast<core_road_item_u*>(controller->append_item(made));
    ASSERT_NE(road, nullptr);
    road->take_default_definitions(&server);
    EXPECT_EQ(road->look.get(), definition.road_look.at(0));
    EXPECT_EQ(road->left.terrain_profile.get(), server.terrain_profiles.at(0));
    EXPECT_EQ(road->get_road_material(&server).get(), definition.road_material[1].get());
    const int32_t start[3] = {0, 0, 0};
    const int32_t end[3] = {0, 0, -120 * 256};
    node_item_u* first = controller->append_node(start);
    road->attach_nodes(first, controller->append_node(end));
    road->right.railing.assign(server.railings.at(0));
    road->right.model.assign(server.sign_models.at(0));
    road->left.vegetation[0].assign(server.vegetation_sets.at(0));
    road->place_signs();
    ASSERT_EQ(road->roadside_models.count(), 3u);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_NE(road->roadside_models.at(i)->model.get(), nullptr) << i;

    mem_file_t out;
    ASSERT_TRUE(controller->save_map(&out));
    controller->clear_map();
    out.set_position(0);
    ASSERT_TRUE(controller->load_map(&out, nullptr));
    const auto* read = dynamic_cast<const core_road_item_u*>(controller->items.at(0));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->look.get(), definition.road_look.at(0));
    EXPECT_EQ(read->right.railing.get(), server.railings.at(0));
    EXPECT_EQ(read->right.model.get(), server.sign_models.at(0));
    EXPECT_EQ(read->left.vegetation[0].get(), server.vegetation_sets.at(0));
    EXPECT_EQ(read->left.terrain_profile.get(), server.terrain_profiles.at(0));
    EXPECT_EQ(log.above_info(), std::vector<std::string>{});

    // The builds load the materials, whose textures and effects this scene
    // does not hold; only the builder's own complaints count here.
    log.messages.clear();
    for (uint32_t i = 0; i < definition.road_look.count(); ++i) {
        auto* built = dynamic_cast<core_road_item_u*>(controller->items.at(0));
        ASSERT_NE(built, nullptr);
        built->look.assign(definition.road_look.at(i));
        built->road_material = 1;
        built->item_flags = ROAD_cracks | (i == 4 ? ROAD_city : 0);
        segment_t segment;
        segment.owner.assign(built);
        while (!(segment.flags & SEGF_visual_done)) {
            segment.wait_for_job();
            ASSERT_TRUE(segment.build_visual(built)) << i;
        }
        EXPECT_GE(segment.pieces.count(), 5u) << i;
    }
    for (const auto& [text, level] : log.messages)
        EXPECT_TRUE(text.find("[segment]") == std::string::npos && text.find("Road segment") == std::string::npos &&
                    text.find("is not defined") == std::string::npos)
            << text;
}

}  // namespace
}  // namespace zarel::test
