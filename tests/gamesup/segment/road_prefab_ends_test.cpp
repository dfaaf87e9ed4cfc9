// A road between two prefabs takes their descriptors' terrain edge point
// counts into its build data, in descriptor node order whatever the prefab's
// origin, so that the terrain builder knows which prefab nodes carry terrain.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../management/item/road_fixture.h"
#include "gamesup/management/item/core_prefab_item.h"
#include "gamesup/segment/road_build_data.h"
#include "gamesup/segment/segment.h"
#include "gamesup/segment/terrain_mesh.h"
#include "gamesup/world/road_defs.h"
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

// The right terrain of a 100 m half-step road (20 rows, 2 quads, the flat
// profile: height 0, step 1) blends from the prefab behind it and into the
// prefab ahead of it over 16 rows, when the prefab's descriptor nodes at the
// road's node (and the next one) carry terrain: the start's right table is
// the next node's, the end's right table the node's own. A node without
// terrain means no blend; a marked node without a profile too, logged.
TEST_F(road_prefab_ends, the_terrain_blends_with_the_prefabs_nodes)
{
    terrain_profile_u* hill = server().terrain_profiles.at(0);  // height 1, step 5
    const struct {
        const char* what;
        bool ahead;
        uint16_t origin;
        bool node_3_profile;
        bool blends;
        bool logged;
    } cases[] = {
        {"behind, nodes 2 and 3", false, 2, true, true, false},
        {"behind, node 1 without terrain", false, 0, true, false, false},
        {"behind, node 3 without a profile", false, 2, false, false, true},
        {"ahead, nodes 2 and 3", true, 2, true, true, false},
        {"ahead, node 1 without terrain", true, 0, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        log.messages.clear();
        core_road_item_u* road = add_road({0, 0, 0}, {0, 0, -100});
        road->length = 100.0f;
        road->start_node()->direction = road->end_node()->direction = {0.0f, 0.0f, -1.0f};
        road->item_flags = 0x8 | ROAD_half_step | ROAD_no_boundary;
        road->right.quad_count = 2;
        road->left.quad_count = 0;
        road->right.terrain_profile.assign(server().terrain_profiles.at(1));
        node_item_u* node = c.ahead ? road->end_node() : road->start_node();
        core_prefab_item_u* prefab = add_prefab(node, c.ahead, c.origin);
        prefab->nodes[0].assign(node);
        for (uint32_t i = 0; i < 3; ++i)
            prefab->terrain_profile[i].assign(hill);
        if (c.node_3_profile)
            prefab->terrain_profile[3].assign(hill);
        segment_t segment;
        while (!(segment.flags & SEGF_visual_done)) {
            segment.wait_for_job();
            ASSERT_TRUE(segment.build_visual(road));
        }
        ASSERT_EQ(segment.step_count, 20u);
        EXPECT_EQ(log.has_prefix("[segment] Road"), c.logged);
        const auto& grid = segment.pieces[uint32_t(segment.first_terrain_piece)].vertices;
        const auto out = [&](uint32_t row) { return grid[3 * row + 1].position - grid[3 * row].position; };
        for (uint32_t k = 0; k <= 16; k += 4) {
            SCOPED_TRACE(k);
            // Rows 0..16 from the start, or rows 4..20 towards the end.
            const uint32_t row = c.ahead ? 4 + k : k;
            const float x = c.blends ? (c.ahead ? float(k) / 16.0f : 1.0f - float(k) / 16.0f) : 0.0f;
            const vec3_t step = out(row);
            EXPECT_NEAR(step.y, smooth_lerp(0.0f, 1.0f, x), 1e-4f);
            EXPECT_NEAR(std::sqrt(step.x * step.x + step.z * step.z), (1.0f - x) * 1.0f + x * 5.0f, 1e-4f);
        }
    }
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
