// A road between two prefabs takes their descriptors' terrain edge point
// counts into its build data, in descriptor node order whatever the prefab's
// origin, so that the terrain builder knows which prefab nodes carry terrain.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../management/item/road_fixture.h"
#include "gamesup/management/item/core_prefab_item.h"
#include "gamesup/segment/road_build_data.h"
#include "gamesup/segment/segment.h"
#include "gamesup/world/prefab_desc_file.h"
#include "zlcore/units/unit_naming.h"

namespace zarel::test {
namespace {

// Four nodes 10 m round the centre, facing out; terrain at nodes 0, 2, 3.
prefab_file::contents_t crossroads_with_terrain()
{
    prefab_file::contents_t c;
    const float positions[4][3] = {{0, 0, 10}, {10, 0, 0}, {0, 0, -10}, {-10, 0, 0}};
    const float directions[4][3] = {{0, 0, 1}, {1, 0, 0}, {0, 0, -1}, {-1, 0, 0}};
    const uint32_t terrain[4] = {5, 0, 3, 7};
    c.nodes.resize(4);
    for (int i = 0; i < 4; ++i) {
        for (int k = 0; k < 3; ++k) {
            c.nodes[i].position[k] = positions[i][k];
            c.nodes[i].direction[k] = directions[i][k];
        }
        c.nodes[i].terrain_points = terrain[i];
    }
    return c;
}

class road_prefab_ends : public road_fixture {
protected:
    void SetUp() override
    {
        road_fixture::SetUp();
        const std::vector<uint8_t> layout = prefab_file::write(crossroads_with_terrain());
        scene_.folder.put("prefab/cross.ppd", std::string(layout.begin(), layout.end()));
        load_units("/def/world/prefab.kul",
                   "prefab_model : prefab.cross {\n model_desc: \"/model/post.zmd\"\n"
                   " prefab_desc: \"/prefab/cross.ppd\"\n}\n",
                   server().prefab_models);
        ASSERT_EQ(server().prefab_models.count(), 1u);
    }
    // A prefab in the node's slot behind (backward) or ahead (forward) of
    // the road; the builder reads only the slots.
    core_prefab_item_u* add_prefab(node_item_u* node, bool ahead, uint16_t origin)
    {
        owner_ptr_ret_t<core_prefab_item_u> made = create_default_unit<core_prefab_item_u>();
        core_prefab_item_u* prefab = controller->append_item(made);
        prefab->model.assign(dynamic_cast<prefab_model_u*>(find_unit_by_name("prefab.cross")));
        prefab->origin = origin;
        (ahead ? node->forward_item : node->backward_item).assign(prefab);
        return prefab;
    }
    // The lists the road's visual step collected, read while its job waits.
    void expect_lists(core_road_item_u* road, const std::vector<uint32_t>& previous, const std::vector<uint32_t>& next)
    {
        segment_t segment;
        ASSERT_TRUE(segment.build_visual(road));
        ASSERT_FALSE(segment.flags & SEGF_visual_done);
        const road_build_data_t& data = road_build_data(segment);
        EXPECT_EQ(data.previous_prefab_terrain, previous);
        EXPECT_EQ(data.next_prefab_terrain, next);
        while (!(segment.flags & SEGF_visual_done)) {
            segment.wait_for_job();
            ASSERT_TRUE(segment.build_visual(road));
        }
    }
};

TEST_F(road_prefab_ends, the_prefabs_at_both_ends_give_their_terrain_nodes)
{
    core_road_item_u* road = add_road({0, 0, 0}, {0, 0, -30});
    // Nothing at either end: both lists empty.
    expect_lists(road, {}, {});

    add_prefab(road->start_node(), false, 2);
    expect_lists(road, {5, 0, 3, 7}, {});

    core_prefab_item_u* ahead = add_prefab(road->end_node(), true, 1);
    expect_lists(road, {5, 0, 3, 7}, {5, 0, 3, 7});

    // A prefab whose definition has no descriptor marks no node.
    ahead->model.reset();
    expect_lists(road, {5, 0, 3, 7}, {});
}

// The count is stored in the node record's second word and reads back.
TEST_F(road_prefab_ends, the_terrain_point_count_reads_back)
{
    const std::vector<uint8_t> bytes = prefab_file::write(crossroads_with_terrain());
    std::string error;
    ASSERT_TRUE(prefab_file::check(bytes.data(), bytes.size(), error)) << error;
    EXPECT_EQ(bytes[prefab_file::header_size + 4], 5u);
    EXPECT_EQ(prefab_file::node(bytes.data(), 3).terrain_points, 7u);
}

}  // namespace
}  // namespace zarel::test
