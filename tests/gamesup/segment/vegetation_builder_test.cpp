// The vegetation of road sides and medians over grids made by hand: which
// grids a road plants, the band, the seeds and identical rebuilds, near and
// far plants in their pieces, collision boxes, the 65535-vertex split, the
// median's inset, and schemes that plant nothing.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "../management/item/road_fixture.h"
#include "gamesup/management/item/core_prefab_item.h"
#include "gamesup/segment/segment.h"
#include "gamesup/segment/segment_cache.h"
#include "gamesup/segment/segment_builders.h"
#include "gamesup/segment/projected_decal_builder.h"
#include "gamesup/segment/segment_draw_setup.h"
#include "gamesup/segment/vegetation_build.h"
#include "gamesup/segment/vegetation_detail.h"
#include "gamesup/segment/vegetation_pattern.h"
#include "gamesup/world/prefab_desc_file.h"
#include "system/cvar.h"
#include "zlcore/units/unit_naming.h"
#include "zlcore/math/quat.h"

namespace zarel::test {
namespace {

// A grid has one vertex row more than it has quad rows: 11 rows of vertices from z = 0 to z = -50,
// which is the length of the road that road() makes (z 500 to 450).
constexpr uint32_t rows = 10;       // 5 m apart along -z
constexpr float column_width = 4.0f;  // the grids' quads across
// A side of n quads therefore spans |x| from 4 to 4 + 4n metres. Three quads end at 16 m, the
// outer bound the tests check against.
constexpr float road_edge = 4.0f;     // both grids start 4 m from the centre

// Fixture for plants on hand-made grids. A test makes a scheme with scheme(), a road with road(),
// fills a segment with make_grids(), runs plant() and reads the record it returns until
// vegetation_finish takes that record away. Nothing here depends on the road's own terrain steps.
class vegetation_builds : public road_fixture {
protected:
    void SetUp() override
    {
        // The base comes first because put_plant and load_units use its scene, and the log cleared
        // at the end is the base's too.
        road_fixture::SetUp();
        vegetation_pattern_tree_build();
        // The option is filled in by hand and registered, so a test can switch it with
        // cvar_set_value. It starts at "2", and tests that leave it alone rely on that.
        std::strcpy(detail_.name, "g_detail_veg");
        std::strcpy(detail_.default_text, "2");
        cvar_register(&detail_, false);
        // A far model with a "vis" part and a "shadow" part, one without a
        // shadow, and a near model of 2 "high" pieces, "medium" and "low".
        put_plant("veg/far", {{"vis", 1}, {"shadow", 1}});
        put_plant("veg/plain", {{"vis", 1}});
        put_plant("veg/near", {{"high", 2}, {"medium", 1}, {"low", 1}});
        // Its one part has none of the names the builder looks for, so vm.bare, which uses it both
        // as far and as near model, yields plants without geometry.
        put_plant("veg/novis", {{"leaf", 1}});
        // vm.tree is the one model with a near version, a shadow size and a collision box. vm.bush
        // and vm.shrub share a model without a shadow part, so tests can tell them apart by model
        // index but not by geometry.
        load_units("/def/world/vegetation_model.kul",
                   "vegetation_model : vm.tree {\n model: \"/model/veg/far.zmd\"\n poly_model: \"/model/veg/near.zmd\"\n"
                   " shadow_size: (1, 2, 1)\n use_collision: true\n colbox_size: (0.4, 3, 0.6)\n}\n"
                   "vegetation_model : vm.bush {\n model: \"/model/veg/plain.zmd\"\n}\n"
                   "vegetation_model : vm.shrub {\n model: \"/model/veg/plain.zmd\"\n}\n"
                   "vegetation_model : vm.bare {\n model: \"/model/veg/novis.zmd\"\n poly_model: \"/model/veg/novis.zmd\"\n"
                   "}\n",
                   plants_);
        // Tests assert on the exact content of the log, so whatever the set-up wrote must not be
        // left in it.
        log.messages.clear();
    }
    void TearDown() override
    {
        // Undoes SetUp from the derived side first. The schemes go before the models they name,
        // and the base, whose scene and controller they were loaded through, is torn down last.
        cvar_unregister(&detail_);
        vegetation_pattern_tree_free();
        schemes_.clear();
        plants_.clear();
        road_fixture::TearDown();
    }

    // Writes a model whose parts own consecutive runs of quad pieces. For veg/near the parts come
    // out as high (first piece 0, count 2), medium (2, 1) and low (3, 1), because the piece
    // counter runs on across parts.
    void put_plant(const std::string& name, const std::vector<std::pair<std::string, uint32_t>>& parts) const
    {
        model_desc_source_t desc;
        desc.material_count = 1;
        desc.looks = {"default"};
        desc.variants = {"default"};
        desc.material_paths = {{"/model/test/cube.mat"}};
        model_geom_source_t geom;
        geom.radius = 3;
        uint32_t piece = 0;
        for (const auto& [part, pieces] : parts) {
            // The descriptor's parts must stay parallel to the geometry's, so one visibility entry
            // is added for each part in the same pass.
            desc.parts.push_back({{"visible", 0, {1}, ""}});
            geom.parts.push_back({part, piece, pieces, 0, 0});
            for (uint32_t p = 0; p < pieces; ++p, ++piece)
                geom.pieces.push_back(quad_piece(0, float(piece)));
        }
        ASSERT_TRUE(scene_.put_model(name, desc, geom));
    }

    // A scheme of the models, with the band and the near distance in
    // metres (stored squared, as loading leaves them).
    vegetation_data_u* scheme(const std::string& models, float min_offset, float max_offset, float wrap,
                              float near_distance = 0.0f)
    {
        // The count only grows during a test, so each scheme gets a unit name of its own: vs.s0,
        // vs.s1 and so on.
        const std::string name = "vs.s" + std::to_string(schemes_.count());
        std::string text = "vegetation_data : " + name + " {\n";
        // Splits the list at its commas. For "vm.bush,vm.shrub" the first pass takes characters 0
        // to 6 and moves to 8; the second finds no comma, npos is cut to the length 16, and the
        // loop ends at 17. An empty string skips the loop and gives a scheme without models.
        for (size_t at = 0; at < models.size();) {
            const size_t end = std::min(models.find(',', at), models.size());
            text += " models[]: " + models.substr(at, end - at) + "\n";
            at = end + 1;
        }
        // The sizes of 80 and 120 percent put a plant's scale between 0.8 and 1.2; the seed test
        // repeats that sum. std::to_string writes six decimals, so a wrap of 0.01 survives as
        // 0.010000.
        text += " min_offset: " + std::to_string(min_offset) + "\n max_offset: " + std::to_string(max_offset) +
                "\n wrap_size: " + std::to_string(wrap) + "\n min_size_perc: 80\n max_size_perc: 120\n" +
                " hi_poly_veg_distance: " + std::to_string(near_distance) + "\n}\n";
        // The unit is loaded into an array of its own and then moved to a new last slot. Tests
        // hold several returned pointers at once, so a unit must stay where it is while schemes_
        // grows.
        owner_array_t<vegetation_data_u> loaded;
        load_units("/def/world/" + name + ".kul", text, loaded);
        log.messages.clear();  // a wrap size below the band is only warned of
        const uint32_t n = schemes_.count();
        EXPECT_TRUE(schemes_.set_count(n + 1));
        loaded[0].move_to(schemes_[n]);
        return schemes_.at(n);
    }

    // Each call adds another item along the same 50 m line. Plants are seeded from the item's
    // index, so two calls with equal arguments still give different plants; a test of identical
    // rebuilds must reuse one item.
    core_road_item_u* road(uint16_t right_quads, uint16_t left_quads, uint32_t flags = 0)
    {
        core_road_item_u* made = add_road({1000, 0, 500}, {1000, 0, 450}, "");
        made->right.quad_count = right_quads;
        made->left.quad_count = left_quads;
        made->item_flags |= flags;
        return made;
    }

    // The road's terrain grids (right first, the left one after it unless
    // the right has no quads) and, with a width, a median of two vertices a
    // row, the +x one first.
    static void make_grids(segment_t& segment, const core_road_item_u& item, float median_width = 0.0f)
    {
        // The origin is in fixed point with 256 units to the metre: 1000 m is 256000. Vertices are
        // relative to it, which is why tests add origin_metres before they compare with world
        // positions.
        const int32_t origin[3] = {1000 * 256, 0, 500 * 256};
        segment.set_origin(origin);
        segment.step_count = rows;
        segment.first_terrain_piece = 0;
        ASSERT_TRUE(segment.pieces.set_count(median_width > 0.0f ? 2 : 1));
        array_dyn_t<segment_vertex_t>& grid = segment.pieces[0].vertices;
        // Both sides share piece 0. With three quads a side the right grid takes 11 x 4 = 44
        // vertices and the left one starts at 44; without right quads the left one starts at 0.
        // The builder has to find the left grid by the same sum.
        for (uint32_t side = 0; side < 2; ++side) {
            const uint32_t quads = side == 0 ? item.right.quad_count : item.left.quad_count;
            if (quads == 0)
                continue;
            const float sign = side == 0 ? 1.0f : -1.0f;
            // Row by row, and from the road edge outwards in each row, so vertex i of row r is at
            // r x (quads + 1) + i within its side. The band and near distances are measured from
            // the first vertex of a row.
            for (uint32_t r = 0; r <= rows; ++r)
                for (uint32_t i = 0; i <= quads; ++i) {
                    segment_vertex_t v;
                    v.position = {sign * (road_edge + column_width * float(i)), 0.5f, -5.0f * float(r)};
                    v.normal = {0.0f, 1.0f, 0.0f};
                    const uint32_t n = grid.count();
                    ASSERT_TRUE(grid.set_count(n + 1));
                    grid[n] = v;
                }
        }
        if (median_width <= 0.0f)
            return;
        // The median is a piece apart from the terrain, with 22 vertices at y 0.2. It gets no
        // indices here; the detail test that walks its triangles writes them itself.
        segment.median_piece = 1;
        array_dyn_t<segment_vertex_t>& median = segment.pieces[1].vertices;
        ASSERT_TRUE(median.set_count(2 * (rows + 1)));
        for (uint32_t r = 0; r <= rows; ++r)
            for (uint32_t k = 0; k < 2; ++k) {
                median[2 * r + k].position = {k == 0 ? median_width / 2 : -median_width / 2, 0.2f, -5.0f * float(r)};
                median[2 * r + k].normal = {0.0f, 1.0f, 0.0f};
            }
    }

    // prepare and the job; the record stays for the test (finish it with
    // vegetation_finish).
    static vegetation_build_t& plant(segment_t& segment, core_road_item_u& item)
    {
        // The record that vegetation_build fills is made by vegetation_prepare, so the order is
        // fixed. The job runs directly on the calling thread, and the returned reference is good
        // until vegetation_finish or the end of the segment.
        vegetation_prepare(segment, item);
        vegetation_build(segment, &item, nullptr);
        vegetation_build_t* build = vegetation_build_of(segment);
        EXPECT_NE(build, nullptr);
        return *build;
    }

    cvar_t detail_{};
    // Declared and cleared apart from schemes_, since the schemes refer to these models by name
    // and must be emptied first.
    owner_array_t<vegetation_model_u> plants_;
    owner_array_t<vegetation_data_u> schemes_;
};

// Each case: the road, its schemes, and which grid's plants we expect.
TEST_F(vegetation_builds, roads_plant_the_grids_of_their_live_schemes)
{
    // The three schemes differ in their number of models (one, two, none), which lets the cases
    // below see from a plant's model index which scheme it came from.
    vegetation_data_u* trees = scheme("vm.tree", 0, 30, 10);
    vegetation_data_u* bushes = scheme("vm.bush,vm.shrub", 0, 30, 10);
    vegetation_data_u* empty = scheme("", 0, 30, 10);
    const struct {
        const char* what;
        uint16_t right, left;
        uint32_t flags;
        vegetation_data_u* right_schemes[3];
        vegetation_data_u* left_schemes[3];
        bool right_plants, left_plants;
        // Model indices run on across the live schemes. With trees (one model) on the right and
        // bushes (two) on the left, the bushes are models 1 and 2, even though the right side has
        // no quads and plants no tree. A builder that skipped the idle side's models would give 0.
        uint32_t first_model;  // of every plant of the last live scheme
    } cases[] = {
        {"left side only, no right quads", 0, 3, 0, {}, {trees}, false, true, 0},
        {"terrain only keeps to side 0", 3, 3, ROAD_terrain_only, {trees}, {bushes}, true, false, 0},
        {"only a third slot", 3, 0, 0, {nullptr, nullptr, bushes}, {}, true, false, 0},
        {"a side without quads shifts no later scheme", 0, 3, 0, {trees}, {bushes}, false, true, 1},
        {"a scheme without models plants nothing", 3, 0, 0, {empty, bushes}, {}, true, false, 0},
        {"no live scheme", 3, 3, 0, {}, {}, false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        core_road_item_u* item = road(c.right, c.left, c.flags);
        // Slots a case doesn't name are null in its arrays, so each of the three slots on both
        // sides is set, dead ones included.
        for (uint32_t e = 0; e < 3; ++e) {
            item->right.vegetation[e].assign(c.right_schemes[e]);
            item->left.vegetation[e].assign(c.left_schemes[e]);
        }
        segment_t segment;
        make_grids(segment, *item);
        const vegetation_build_t& build = plant(segment, *item);
        bool right = false, left = false;
        // The side is read from the sign of x alone, which works because both grids start 4 m from
        // the centre and no plant can lie between them.
        for (const tree_info_t& tree : build.instances) {
            (tree.position.x > 0 ? right : left) = true;
            EXPECT_GE(tree.model, c.first_model);
            EXPECT_LT(tree.model, build.models.size());
            // The band of 0 to 30 m is wider than the 12 m of three quads, so here the grid's own
            // edges limit the plants.
            EXPECT_TRUE(std::fabs(tree.position.x) >= road_edge && std::fabs(tree.position.x) <= 16.0f);
            EXPECT_FLOAT_EQ(tree.position.y, 0.5f);  // raised onto the grid
            EXPECT_EQ(tree.colour, 0xFF808080u);    // no noise tables: shade 0.5
        }
        EXPECT_EQ(right, c.right_plants);
        EXPECT_EQ(left, c.left_plants);
        vegetation_finish(segment, *item);
        EXPECT_EQ(vegetation_build_of(segment), nullptr);
        EXPECT_TRUE(log.messages.empty()) << (log.messages.empty() ? "" : log.messages.front().first);
        log.messages.clear();
    }
}

TEST_F(vegetation_builds, the_band_keeps_plants_between_its_distances)
{
    // 6 to 14 m from the edge over 4 m quads: the 4-8 m quad is skipped, the
    // 8-12 m quad cut at 5.67 m (squared weights), the 12-16 m quad cut at
    // 13.86 m, the rest of the row past the band.
    core_road_item_u* item = road(6, 0);
    item->right.vegetation[0].assign(scheme("vm.bush", 6, 14, 5));
    segment_t segment;
    make_grids(segment, *item);
    const vegetation_build_t& build = plant(segment, *item);
    ASSERT_FALSE(build.instances.empty());
    float nearest = 1e9f, farthest = 0.0f;
    for (const tree_info_t& tree : build.instances) {
        // Distances of the band count from the road edge and not from the centre, so the 4 m are
        // taken off first.
        nearest = std::min(nearest, tree.position.x - road_edge);
        farthest = std::max(farthest, tree.position.x - road_edge);
    }
    // The cut interpolates squared distances. Between the columns 4 and 8 m from the edge, 6 m
    // weighs (36 - 16) / (64 - 16) = 0.417, which puts the cut at 5.67 m; between 12 and 16 m,
    // (196 - 144) / (256 - 144) = 0.464 gives 13.86 m. Plants may thus stand slightly inside the
    // minimum.
    EXPECT_GE(nearest, 5.66f);
    EXPECT_LT(nearest, 6.0f);
    EXPECT_LE(farthest, 13.87f);
    // Together with the upper bound on the nearest plant, this shows that plants reach both cuts;
    // a band that came out too narrow would pass the other two checks.
    EXPECT_GT(farthest, 13.5f);
}

TEST_F(vegetation_builds, seeds_give_identical_rebuilds)
{
    core_road_item_u* item = road(3, 3);
    vegetation_data_u* bushes = scheme("vm.bush,vm.shrub,vm.tree", 0, 30, 10);
    item->right.vegetation[1].assign(bushes);
    item->left.vegetation[2].assign(bushes);
    std::vector<tree_info_t> first;
    std::vector<segment_vertex_t> far;
    // Both passes use the same item, and so the same index and seeds, but a fresh segment each, so
    // nothing can carry over from the first build except what the item holds.
    for (int build_number = 0; build_number < 2; ++build_number) {
        segment_t segment;
        make_grids(segment, *item);
        const vegetation_build_t& build = plant(segment, *item);
        ASSERT_GE(build.far_piece, 0);
        const array_dyn_t<segment_vertex_t>& written = segment.pieces[uint32_t(build.far_piece)].vertices;
        if (build_number == 0) {
            // Copies are needed: the segment, with its record and pieces, ends with this pass,
            // while the second pass still compares against it.
            first = build.instances;
            far.assign(written.begin(), written.end());
            // The right side's second scheme draws from (index + 1 + 0 +
            // 666) x 333: model, then scale.
            mt_random_t random;
            mt_random_t::seed(random, (controller->get_item_index(item) + 1 + 0 + 666) * 333);
            // The upper half of the 64-bit product maps a 32-bit draw evenly onto 0 to 2; a draw
            // of 0x80000000 gives 1. The draws must stay in this order, model and then scale, or
            // the same seed would grow other plants.
            const uint32_t model = uint32_t((uint64_t(mt_random_t::next(random)) * 3) >> 32);
            // The top 23 bits become a fraction from 0 up to but not including 1, spread over the
            // scheme's 80 to 120 percent. A draw of 0x80000000 gives 4194304 / 8388608 = 0.5 and
            // so a scale of 1.0.
            const float scale = 0.8f + float(mt_random_t::next(random) >> 9) * (1.0f / 8388608.0f) * 0.4f;
            ASSERT_GT(first.size(), 0u);
            EXPECT_EQ(first[0].model, model);
            EXPECT_FLOAT_EQ(first[0].scale, scale);
            continue;
        }
        ASSERT_EQ(build.instances.size(), first.size());
        for (size_t i = 0; i < first.size(); ++i) {
            EXPECT_EQ(build.instances[i].model, first[i].model);
            EXPECT_EQ(build.instances[i].position, first[i].position);
            EXPECT_EQ(build.instances[i].scale, first[i].scale);
            EXPECT_EQ(build.instances[i].heading, first[i].heading);
        }
        // The written vertices are compared as bytes, with no tolerance: a rebuild has to repeat
        // its arithmetic exactly.
        EXPECT_EQ(0, std::memcmp(written.begin(), far.data(), far.size() * sizeof(segment_vertex_t)));
    }
}

TEST_F(vegetation_builds, near_plants_go_to_both_near_groups_and_the_rest_far)
{
    for (const char* level : {"2", "1", "0"}) {
        SCOPED_TRACE(level);
        ASSERT_TRUE(cvar_set_value(&detail_, level));
        core_road_item_u* item = road(4, 0, ROAD_right_vegetation_collision);
        // Near within 8 m of the edge.
        item->right.vegetation[0].assign(scheme("vm.tree", 0, 16, 10, 8));
        segment_t segment;
        make_grids(segment, *item);
        const vegetation_build_t& build = plant(segment, *item);
        uint32_t near = 0, far = 0;
        for (const tree_info_t& tree : build.instances) {
            // Near: within 8 m of the edge vertex of the plant's row, which
            // lies up to 5 m along the road.
            const float out = tree.position.x - road_edge;
            // A plant 5 m along from its row's edge vertex is still near at sqrt(64 - 25) = 6.24 m
            // out, so below 6.2 m a plant is near wherever it stands in the row, and from 8 m on
            // none is. Between the two it depends on the place along the road, so nothing is
            // asked.
            if (out < 6.2f || out >= 8.0f) {
                EXPECT_EQ(tree.near, out < 6.2f);
            }
            // Being near and being drawn as a near plant are two things: at level 0 the plant
            // keeps its near mark but goes into the far piece, without a heading of its own.
            EXPECT_EQ(tree.own_normals, tree.near && level[0] != '0');
            if (!tree.own_normals) {
                EXPECT_EQ(tree.heading, 0.0f);
            }
            (tree.own_normals ? near : far) += 1;
        }
        ASSERT_GT(far, 0u);
        // Quads of 4 vertices and 6 indices: high has two pieces, medium one.
        const uint32_t group0 = level[0] == '1' ? 1 : 2;
        ASSERT_GE(build.far_piece, 0);
        EXPECT_EQ(segment.pieces[uint32_t(build.far_piece)].flags, 0x9u);
        // Counts the plants drawn far, which at level 0 are all of them, each as the single "vis"
        // quad.
        EXPECT_EQ(segment.pieces[uint32_t(build.far_piece)].vertices.count(), 4 * far);
        if (level[0] == '0') {
            EXPECT_EQ(near, 0u);
            EXPECT_EQ(build.near_piece[0], -1);
            EXPECT_EQ(build.near_piece[1], -1);
        } else {
            // Each near plant is written twice, once into either group: at level 2 it adds 8
            // vertices to the first (two "high" quads) and at level 1 only 4 ("medium"), while the
            // second always takes the 4 of "low".
            ASSERT_GT(near, 0u);
            ASSERT_GE(build.near_piece[0], 0);
            ASSERT_GE(build.near_piece[1], 0);
            const segment_data_t& high = segment.pieces[uint32_t(build.near_piece[0])];
            const segment_data_t& low = segment.pieces[uint32_t(build.near_piece[1])];
            EXPECT_EQ(high.flags, 0x83u);
            EXPECT_EQ(low.flags, 0x101u);
            EXPECT_EQ(high.vertices.count(), 4 * group0 * near);
            EXPECT_EQ(low.vertices.count(), 4 * near);
            EXPECT_GT(high.radius, 0.0f);
        }
        // Every tree has its box: centre raised by half the box height,
        // size unscaled.
        ASSERT_EQ(segment.collision_boxes.count(), build.instances.size());
        // Collision boxes are in world coordinates, hence the added origin. The 1.5 is half of the
        // model's box height of 3, and the size stays (0.4, 3, 0.6) whatever scale the plant drew.
        const tree_info_t& tree = build.instances[0];
        const segment_collision_box_t& box = segment.collision_boxes[0];
        const vec3_t centre = tree.position + segment.origin_metres + vec3_t{0.0f, 1.5f, 0.0f};
        EXPECT_EQ(box.centre, centre);
        EXPECT_EQ(box.size, (vec3_t{0.4f, 3.0f, 0.6f}));
        // Taken out of the record now, because vegetation_finish removes the record that the
        // reference points at, while the piece itself stays in the segment.
        const uint32_t far_piece = uint32_t(build.far_piece);
        vegetation_finish(segment, *item);
        EXPECT_NE(segment.pieces[far_piece].proto.get(), nullptr);
    }
}

// Near trees of a model with a shadow cast a box each away from the light
// (the fixture's decal builder lays a quad a box); the piece comes at an
// intensity of 0.1 or more.
TEST_F(vegetation_builds, near_trees_cast_shadows_into_one_piece)
{
    // The last two columns are separate on purpose: boxes are still projected at an intensity of
    // 0.09, but the result gets no piece. In the cases with neither, the builder must not reach
    // the decals at all.
    const struct {
        const char* what;
        const char* level;
        uint32_t flags;
        float intensity;
        const char* model;
        bool projected, piece;
    } cases[] = {
        {"shadows", "2", 0, 0.5f, "vm.tree", true, true},
        {"too faint for a piece", "2", 0, 0.09f, "vm.tree", true, false},
        {"the road has none", "2", 0x40000000, 0.5f, "vm.tree", false, false},
        {"vegetation detail off", "0", 0, 0.5f, "vm.tree", false, false},
        {"a model without a shadow part", "2", 0, 0.5f, "vm.bush", false, false},
    };
    controller->light_direction = {1.0f, -1.0f, 0.0f};
    // Just the first angle of the light's direction goes into the rotation; the other two are
    // zero. The expected value is built with the same helpers, so it follows a change of the light
    // above.
    const quat_t away = quat_from_euler_radians({direction_to_euler_radians(controller->light_direction).x, 0, 0});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(cvar_set_value(&detail_, c.level));
        controller->shadow_intensity = c.intensity;
        // The fixture's decal builder collects across builds, so the list is emptied for each case
        // before the counts are compared.
        decals.projections.clear();
        core_road_item_u* item = road(3, 0, c.flags);
        item->right.vegetation[0].assign(scheme(c.model, 0, 12, 10, 8));
        segment_t segment;
        make_grids(segment, *item);
        const vegetation_build_t& build = plant(segment, *item);
        std::vector<const tree_info_t*> near;
        for (const tree_info_t& tree : build.instances)
            if (tree.near)
                near.push_back(&tree);
        // This holds at detail level 0 and for vm.bush without a near model too: the near mark
        // comes from the distance alone. It makes sure the cases that expect no projection really
        // had candidates.
        ASSERT_FALSE(near.empty());
        ASSERT_EQ(decals.projections.size(), c.projected ? near.size() : 0u);
        for (size_t i = 0; i < decals.projections.size(); ++i) {
            const decal_projection_t& box = decals.projections[i];
            // Boxes are matched to near trees by position in the list, so they have to be
            // projected in the order the trees were placed.
            EXPECT_EQ(box.centre, near[i]->position);
            // The shadow size of the model is (1, 2, 1). Across the light the box follows the
            // plant's scale, along it the 2 m stay as they are: a tree of scale 0.9 gives half
            // sizes (0.9, 2, 0.9).
            EXPECT_FLOAT_EQ(box.half_size.x, near[i]->scale);
            EXPECT_FLOAT_EQ(box.half_size.y, 2.0f);
            EXPECT_FLOAT_EQ(box.half_size.z, near[i]->scale);
            EXPECT_EQ(box.mode, uint32_t(DECAL_cast));
            EXPECT_EQ(box.rotation.w, away.w);
            EXPECT_EQ(box.rotation.y, away.y);
            EXPECT_EQ(box.texture_rect[2], 1.0f);
        }
        EXPECT_EQ(build.shadow_piece >= 0, c.piece);
        if (c.piece) {
            const segment_data_t& shadow = segment.pieces[uint32_t(build.shadow_piece)];
            EXPECT_EQ(shadow.flags, 0x13u);
            EXPECT_EQ(shadow.vertices.count(), 4 * near.size());
            EXPECT_EQ(shadow.vertices[0].colour, 0x7FFFFFFFu);  // trunc(0.5 x 255) = 127
            EXPECT_EQ(shadow.vertices[0].normal, (vec3_t{0.0f, 1.0f, 0.0f}));
            EXPECT_GT(shadow.radius, 0.0f);
        }
        vegetation_finish(segment, *item);
    }
}

// A far model without "vis" and a near model without "high", "medium" or
// "low" have no pieces: their plants are placed and write nothing.
TEST_F(vegetation_builds, models_without_their_parts_write_nothing)
{
    // The near distance of 30 m covers the whole 12 m grid, so the near model is the one asked for
    // here.
    core_road_item_u* item = road(3, 0);
    item->right.vegetation[0].assign(scheme("vm.bare", 0, 30, 10, 30));
    segment_t segment;
    make_grids(segment, *item);
    const vegetation_build_t& build = plant(segment, *item);
    EXPECT_FALSE(build.instances.empty());
    EXPECT_EQ(build.far_piece, -1);
    EXPECT_EQ(build.near_piece[0], -1);
    EXPECT_EQ(build.near_piece[1], -1);
    // Only the grid is left: a batch for which nothing was counted adds no piece, and its index in
    // the record stays -1.
    EXPECT_EQ(segment.pieces.count(), 1u);
    vegetation_finish(segment, *item);
}

// A tiny wrap size over the grid would ask for millions of plants: the build
// stops at its limit with one line.
TEST_F(vegetation_builds, plants_stop_at_the_limit_with_a_line)
{
    core_road_item_u* item = road(3, 3);
    item->right.vegetation[0].assign(scheme("vm.bush", 0, 30, 0.01f));
    item->left.vegetation[0].assign(scheme("vm.bush", 0, 30, 0.01f));
    segment_t segment;
    make_grids(segment, *item);
    vegetation_prepare(segment, *item);
    // The limit sits in the record, so it can be lowered only after prepare has made it and before
    // the build reads it.
    vegetation_build_of(segment)->instance_limit = 1000;
    vegetation_build(segment, item, nullptr);
    EXPECT_EQ(vegetation_build_of(segment)->instances.size(), 1000u);
    // Both sides ask for more than the limit, yet the line may come once. The warning about the
    // small wrap size isn't counted, since scheme() clears the log after loading.
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0].first, "[segment] Item " + std::to_string(controller->get_item_index(item)) +
                                         " would place more than 1000 plants; the rest are left out.");
    vegetation_finish(segment, *item);
}

TEST_F(vegetation_builds, medians_plant_inside_their_inset)
{
    const struct {
        const char* what;
        float width;
        bool plants;
    } cases[] = {
        {"4 m median, 1 m inset", 4.0f, true},
        {"exactly twice the inset", 2.0f, false},
        {"narrower than twice the inset", 1.5f, false},
    };
    // The scheme's minimum offset of 1 m acts as an inset from both edges. A 4 m median spans -2
    // to 2 and keeps -1 to 1; at 2 m nothing of the width is left, and at 1.5 m the two insets
    // overlap.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        core_road_item_u* item = road(0, 0);
        item->center_vegetation.assign(scheme("vm.tree", 1, 0, 1));
        segment_t segment;
        make_grids(segment, *item, c.width);
        const vegetation_build_t& build = plant(segment, *item);
        EXPECT_EQ(!build.instances.empty(), c.plants);
        for (const tree_info_t& tree : build.instances) {
            EXPECT_LE(std::fabs(tree.position.x), c.width / 2 - 1.0f + 1e-5f);
            EXPECT_TRUE(tree.near && tree.own_normals);  // every median plant is near
            // vm.tree asks for collision, but this road sets no collision flag, and its median
            // plants come out without boxes.
            EXPECT_FALSE(tree.collision);
        }
        vegetation_finish(segment, *item);
    }
}

TEST_F(vegetation_builds, far_batches_split_below_65536_vertices)
{
    // About 24,600 plants of 4 vertices on 60 m².
    core_road_item_u* item = road(1, 0);
    item->right.vegetation[0].assign(scheme("vm.bush", 0, 30, 1));
    segment_t segment;
    make_grids(segment, *item);
    // Set after make_grids, which puts 10 there. Three rows of 5 m by one 4 m quad are the 60 m²
    // that bring the plant count between one full piece and two.
    segment.step_count = 3;
    const vegetation_build_t& build = plant(segment, *item);
    const uint32_t vertices = 4 * uint32_t(build.instances.size());
    ASSERT_GT(vertices, 65535u);
    ASSERT_LE(vertices, 2u * 65532u);
    ASSERT_EQ(segment.pieces.count(), 3u);  // the grid and two far pieces
    const segment_data_t& first = segment.pieces[1];
    const segment_data_t& second = segment.pieces[2];
    // 65532 is 16383 plants of 4 vertices. One more would make 65536, past the limit of 65535, and
    // a plant isn't split between pieces.
    EXPECT_EQ(first.vertices.count(), 65532u);
    EXPECT_EQ(second.vertices.count(), vertices - 65532u);
    // Indices are 16 bits wide and count from the start of their own piece, so the second piece
    // begins again at 0 and ends at its own last vertex.
    EXPECT_EQ(*std::min_element(second.indices.begin(), second.indices.end()), 0);
    EXPECT_EQ(*std::max_element(second.indices.begin(), second.indices.end()), second.vertices.count() - 1);
    EXPECT_EQ(second.flags, 0x9u);
    vegetation_finish(segment, *item);
}

// Pieces are made unwritten and filled by the writes; a batch counted for
// more than was written (here two plants counted, one written, over memory
// that held something else) reads as a cleared array past the writes.
TEST(vegetation_batches, what_the_writes_leave_reads_as_cleared)
{
    // One upright quad of a square metre, two triangles. The mesh only points at these arrays, so
    // they have to outlive the write.
    const float positions[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    vegetation_mesh_t mesh;
    mesh.positions = positions;
    mesh.indices = indices;
    mesh.vertex_count = 4;
    mesh.index_count = 6;
    segment_t segment;
    vegetation_batch_set_t set;
    set.add_slot(nullptr);
    // Counting comes before allocation, because the piece is sized from the totals: two plants of
    // 4 vertices and 6 indices make 8 and 12. Only the first half gets written below.
    count_instance(set, 0, 4, 6);
    count_instance(set, 0, 4, 6);
    ASSERT_EQ(vegetation_allocate_pieces(segment, set, 0), 0);
    segment_data_t& piece = segment.pieces[0];
    ASSERT_EQ(piece.vertices.count(), 8u);
    ASSERT_EQ(piece.indices.count(), 12u);
    // New memory may happen to be zero already. Filling it with a pattern makes a missing clear
    // show up.
    std::memset(static_cast<void*>(piece.vertices.data()), 0xAB, 8 * sizeof(segment_vertex_t));
    std::memset(piece.indices.data(), 0xAB, 12 * sizeof(uint16_t));
    tree_info_t plant;
    plant.position = {5, 0, 0};
    plant.colour = 0xFF102030u;
    write_instance(segment, set, 0, plant, mesh);
    // From here on the unwritten half must read as cleared, so the checks come after this call and
    // not after the write.
    vegetation_batch_bounds(segment, set);
    // The mesh's last corner (0, 1, 0) moved by the plant's position (5, 0, 0).
    EXPECT_EQ(piece.vertices[3].position, (vec3_t{5, 1, 0}));
    EXPECT_EQ(piece.vertices[3].colour, 0xFF102030u);
    EXPECT_EQ(piece.indices[5], 3);
    const segment_vertex_t cleared{};
    for (uint32_t v = 4; v < 8; ++v)
        EXPECT_EQ(std::memcmp(&piece.vertices[v], &cleared, sizeof cleared), 0) << "vertex " << v;
    // Six zero indices are two triangles with all corners on vertex 0: they have no area and draw
    // nothing, where leftover values could point outside the piece.
    for (uint32_t i = 6; i < 12; ++i)
        EXPECT_EQ(piece.indices[i], 0) << "index " << i;
}

// Detail vegetation over the same grids: one kind of grass tufts whose
// texture hash the tests choose, the quads' detail cells set by hand.
class detail_vegetation_builds : public vegetation_builds {
protected:
    void SetUp() override
    {
        // The base goes first: it registers the detail option and builds the pattern tree, and the
        // tufts need both.
        vegetation_builds::SetUp();
        put_plant("veg/grass", {{"tuft", 1}});
        owner_ptr_ret_t<detail_vegetation_data_u> settings = create_default_unit<detail_vegetation_data_u>();
        settings.get()->wrap_size = 10.0f;
        settings.get()->min_distance = 0.0f;
        // Distances in these settings are kept squared, so 20 m is stored as 400.
        settings.get()->max_distance = 20.0f * 20.0f;
        server().detail_vegetation.move_assign(std::move(settings));
        owner_array_t<detail_vegetation_def_u> kinds;
        load_units("/def/world/detail_vegetation_def.kul",
                   "detail_vegetation_def : dv.grass {\n texture: \"grass\"\n model[]: \"/model/veg/grass.zmd\"\n}\n",
                   kinds);
        detail_vegetation_def_u* grass = kinds.at(0);
        // The kind is connected by hand: its hash decides which ground it grows on, and its model
        // index points into the templates of the settings. The template has to be added first, as
        // that call hands out the index (0 for the first).
        grass->texture_hash = texture_name_hash("grass");
        const int32_t model = server().detail_vegetation->find_or_add_template(grass->model.at(0));
        ASSERT_EQ(model, 0);
        ASSERT_TRUE(grass->model_indices.set_count(1));
        grass->model_indices[0] = uint32_t(model);
        ASSERT_TRUE(server().detail_vegetation_defs.set_count(1));
        kinds[0].move_to(server().detail_vegetation_defs[0]);
    }

    // Every quad of both sides grows kind `cell`.
    static void fill_cells(segment_t& segment, const core_road_item_u& item, uint32_t cell)
    {
        // One cell for each quad, not for each vertex, row after row: the cell of quad i in row r
        // is at r x quads + i. The value is the index of the kind that grows there.
        ASSERT_TRUE(segment.right_detail_cells.set_count(item.right.quad_count * rows));
        ASSERT_TRUE(segment.left_detail_cells.set_count(item.left.quad_count * rows));
        for (uint32_t& c : segment.right_detail_cells)
            c = cell;
        for (uint32_t& c : segment.left_detail_cells)
            c = cell;
    }

    static vegetation_build_t* grow(segment_t& segment, core_road_item_u& item)
    {
        // The same two steps as plant(), in the same order. With the detail option at "0" prepare
        // makes no record, and the result is then null.
        detail_vegetation_prepare(segment, item);
        detail_vegetation_build(segment, &item);
        return vegetation_build_of(segment);
    }
};

TEST_F(detail_vegetation_builds, tufts_grow_where_the_cells_name_a_kind)
{
    const struct {
        const char* what;
        const char* level;
        uint32_t flags;
        bool right, left;
    } cases[] = {
        {"both sides", "2", 0, true, true},
        {"left side off", "2", 0x20000000, true, false},
        {"right side off", "2", 0x10000000, false, true},
        {"medium detail", "1", 0, true, true},
    };
    // Filled by the first case and read by the last one, so the case with both sides at full
    // detail must stay ahead of the one at medium detail.
    size_t full = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(cvar_set_value(&detail_, c.level));
        core_road_item_u* item = road(3, 3, c.flags);
        std::vector<tree_info_t> first;
        for (int rebuild = 0; rebuild < 2; ++rebuild) {
            segment_t segment;
            make_grids(segment, *item);
            fill_cells(segment, *item, 0);
            vegetation_build_t* build = grow(segment, *item);
            ASSERT_NE(build, nullptr);
            bool right = false, left = false;
            for (const tree_info_t& tuft : build->instances) {
                (tuft.position.x > 0 ? right : left) = true;
                EXPECT_TRUE(tuft.own_normals && !tuft.own_colours);
                EXPECT_EQ(tuft.scale, 1.0f);
                // There is a single kind with a single template, so model 0 is the one index a
                // tuft can have.
                EXPECT_EQ(tuft.model, 0u);
            }
            EXPECT_EQ(right, c.right);
            EXPECT_EQ(left, c.left);
            ASSERT_GE(build->detail_piece, 0);
            const segment_data_t& piece = segment.pieces[uint32_t(build->detail_piece)];
            EXPECT_EQ(piece.flags, 0x43u);
            EXPECT_EQ(piece.vertices.count(), 4 * build->instances.size());
            if (rebuild == 0) {
                first = build->instances;
            } else {
                ASSERT_EQ(build->instances.size(), first.size());
                for (size_t i = 0; i < first.size(); ++i) {
                    EXPECT_EQ(build->instances[i].position, first[i].position);
                    EXPECT_EQ(build->instances[i].heading, first[i].heading);
                }
            }
            detail_vegetation_finish(segment, *item);
            EXPECT_NE(piece.proto.get(), nullptr);
            EXPECT_EQ(vegetation_build_of(segment), nullptr);
        }
        if (c.level[0] == '2' && c.right && c.left)
            full = first.size();
        if (c.level[0] == '1') {
            // A tile twice as wide: about a quarter of the tufts.
            EXPECT_GT(first.size() * 3, full / 2);
            // With 1200 tufts at full detail about 300 are expected, and 201 to 399 pass. The
            // margin is there because the pattern is cut differently at the grid's edges.
            EXPECT_LT(first.size() * 3, full);
        }
    }
}

TEST_F(detail_vegetation_builds, quads_without_a_kind_and_detail_off_grow_nothing)
{
    core_road_item_u* item = road(3, 0);
    segment_t segment;
    make_grids(segment, *item);
    // Only row 0 names the kind; no cells at all on a second build (the
    // terrain set-up wrote none).
    fill_cells(segment, *item, 0xFFFFFFFFu);
    // The first three cells are row 0 of a side three quads wide, which lies between z = 0 and z =
    // -5.
    for (uint32_t i = 0; i < 3; ++i)
        segment.right_detail_cells[i] = 0;
    vegetation_build_t* build = grow(segment, *item);
    ASSERT_NE(build, nullptr);
    ASSERT_FALSE(build->instances.empty());
    for (const tree_info_t& tuft : build->instances)
        EXPECT_GE(tuft.position.z, -5.0f);
    detail_vegetation_finish(segment, *item);

    segment_t uncelled;
    make_grids(uncelled, *item);
    // Without cells the build still makes a record, which has to be finished, but places nothing
    // and adds no piece. With the option off, further down, there isn't even a record.
    build = grow(uncelled, *item);
    ASSERT_NE(build, nullptr);
    EXPECT_TRUE(build->instances.empty());
    EXPECT_EQ(uncelled.pieces.count(), 1u);
    detail_vegetation_finish(uncelled, *item);

    ASSERT_TRUE(cvar_set_value(&detail_, "0"));
    segment_t off;
    make_grids(off, *item);
    fill_cells(off, *item, 0);
    EXPECT_EQ(grow(off, *item), nullptr);
    EXPECT_EQ(off.pieces.count(), 1u);
}

// The median grows the kind of its own material's slot-0 texture, on every
// triangle, with no band.
TEST_F(detail_vegetation_builds, the_median_grows_the_kind_of_its_texture)
{
    core_road_item_u* item = road(0, 0);
    item->center_material = 0;
    segment_t segment;
    make_grids(segment, *item, 4.0f);
    array_dyn_t<uint16_t>& indices = segment.pieces[1].indices;
    ASSERT_TRUE(indices.set_count(6 * rows));
    // Two triangles between rows r and r + 1: for r = 1 the six indices are 2, 4, 3 and 3, 4, 5.
    // The last quad ends at 21, the last of the median's 22 vertices.
    for (uint16_t r = 0; r < rows; ++r)
        for (uint16_t k = 0; k < 6; ++k)
            indices[6 * r + k] = uint16_t(2 * r + std::array<uint16_t, 6>{0, 2, 1, 1, 2, 3}[k]);
    resource_tie_t<material_u> ground = load_material("/model/test/cube.mat");
    resource_tie_t<material_u> texture = load_material("/model/test/body.mat");
    ASSERT_TRUE(ground && texture);
    // The material's data stays locked until the unlock at the end of the test, as its texture
    // slot is written here and read through the pieces in between.
    ASSERT_NE(ground->get_item()->lock_data(), nullptr);
    ground->material()->textures[0].assign(texture->get_item());
    segment_setup_piece_render(segment, 1, ground->get_item(), 0);
    bool found = false;
    const uint32_t key = segment_ground_key(segment.pieces[1], false, found);
    ASSERT_TRUE(found);
    EXPECT_EQ(key, texture_name_hash(texture->get_item()->name().c_str()));

    // The kind first names a texture that isn't the median's and must grow nothing, then the
    // median's own key. The hash is set ahead of grow(), since prepare already takes the kinds
    // over into the record.
    for (const uint32_t hash : {texture_name_hash("grass"), key}) {
        server().detail_vegetation_defs.at(0)->texture_hash = hash;
        segment_t grown;
        make_grids(grown, *item, 4.0f);
        grown.pieces[1].indices = indices;
        segment_setup_piece_render(grown, 1, ground->get_item(), 0);
        vegetation_build_t* build = grow(grown, *item);
        ASSERT_NE(build, nullptr);
        EXPECT_EQ(build->instances.empty(), hash != key);
        for (const tree_info_t& tuft : build->instances)
            EXPECT_LE(std::fabs(tuft.position.x), 2.0f);
        detail_vegetation_finish(grown, *item);
    }
    // The slot is emptied before the unlock, so the material doesn't keep the texture once the
    // test is over.
    ground->material()->textures[0].assign(nullptr);
    ground->get_item()->unlock_data();
}

// A road built through its steps: its vegetation pieces take their places
// in the segment cache by the detail box (near group 0 and the detail pieces
// inside it, near group 1 outside, the far pieces always), and switching the
// option off drops the near group 0 and detail pieces.
TEST_F(detail_vegetation_builds, pieces_swap_in_the_cache_by_the_detail_box)
{
    core_road_item_u* item = add_road({1000, 0, 500}, {1000, 0, 440});
    item->length = 60.0f;
    item->right.quad_count = 4;
    // This road goes through its real steps instead of make_grids(), so it needs a terrain profile
    // to get a grid at all.
    item->right.terrain_profile.assign(server().terrain_profiles.at(0));
    item->right.vegetation[0].assign(scheme("vm.tree", 0, 40, 15, 10));
    prepare_until_ready({item});
    segment_t* segment = item->get_segment();
    ASSERT_TRUE(segment && (segment->flags & SEGF_ready));
    // Detail cells by hand, then the detail steps again on the built road.
    ASSERT_TRUE(segment->right_detail_cells.set_count(4 * segment->step_count));
    for (uint32_t& cell : segment->right_detail_cells)
        cell = 0;
    // The record of the road's own build is gone once it is ready, so the three steps can run
    // again and append detail pieces to the finished segment.
    detail_vegetation_prepare(*segment, *item);
    detail_vegetation_build(*segment, item);
    detail_vegetation_finish(*segment, *item);

    auto pieces_with = [&](uint32_t flags) {
        std::vector<uint32_t> found;
        for (uint32_t i = 0; i < segment->pieces.count(); ++i)
            if (segment->pieces[i].flags == flags)
                found.push_back(i);
        return found;
    };
    // Flags are compared as whole values. The four groups differ in them, so no piece lands in two
    // lists, and the terrain's pieces must not match any.
    const std::vector<uint32_t> far = pieces_with(0x9), high = pieces_with(0x83), low = pieces_with(0x101),
                                details = pieces_with(0x43);
    ASSERT_FALSE(far.empty() || high.empty() || low.empty() || details.empty());
    auto cached = [&](const std::vector<uint32_t>& pieces) {
        for (uint32_t i : pieces)
            if (!segment->pieces[i].cache_entries[0])
                return false;
        return true;
    };
    auto uncached = [&](const std::vector<uint32_t>& pieces) {
        for (uint32_t i : pieces)
            if (segment->pieces[i].cache_entries[0])
                return false;
        return true;
    };
    segment_cache_u& cache = *controller->segment_cache.get();
    // The item is taken out and put back because the detail pieces were added by hand after the
    // road was built; the cache has to look at the full list of pieces again.
    cache.uncache_item(item, false);
    cache.cache_item(item, false);
    cache.update();
    EXPECT_TRUE(cached(far) && cached(low));
    EXPECT_TRUE(uncached(high) && uncached(details));
    // Near group 0 and group 1 show the same plants, so exactly one of them may be cached at a
    // time: both would draw each near tree twice, neither would leave a gap.
    cache.cache_item(item, true);  // the item came into the detail box
    EXPECT_TRUE(cached(far) && cached(high) && cached(details));
    EXPECT_TRUE(uncached(low));
    segment_drop_detail_pieces(*segment);  // and left it
    EXPECT_TRUE(cached(far) && cached(low));
    EXPECT_TRUE(uncached(high) && uncached(details));

    controller->refresh_cached_segments();
    // From here on only counts are compared. Dropping pieces shifts the ones behind them, so the
    // indices collected above no longer hold.
    const uint32_t far_count = uint32_t(far.size()), low_count = uint32_t(low.size());
    EXPECT_TRUE(pieces_with(0x83).empty());
    EXPECT_TRUE(pieces_with(0x43).empty());
    EXPECT_EQ(pieces_with(0x9).size(), far_count);
    EXPECT_EQ(pieces_with(0x101).size(), low_count);
}

// Prefabs: a four-node ring whose node 1 has no terrain edge, quads of 4 m
// out from each edge of 1 m steps, a model with a "vis" quad and a flat
// "veg_a" square of 8 m beside its centre.
class vegetation_prefabs : public detail_vegetation_builds {
protected:
    void SetUp() override
    {
        detail_vegetation_builds::SetUp();
        model_desc_source_t desc;
        desc.material_count = 1;
        desc.looks = {"default"};
        desc.variants = {"default"};
        desc.material_paths = {{"/model/test/cube.mat"}};
        model_geom_source_t geom;
        geom.radius = 10;
        for (const char* part : {"vis", "veg_a"}) {
            desc.parts.push_back({{"visible", 0, {1}, ""}});
            geom.parts.push_back({part, uint32_t(geom.pieces.size()), 1, 0, 0});
            // Flat on the ground: "vis" 2 m square, "veg_a" 8 m square, both
            // around the centre.
            const float half = std::string(part) == "vis" ? 1.0f : 4.0f;
            // The corners run around the square at height 0 with normals straight up: 1 m from the
            // centre for "vis" and 4 m for "veg_a", which the tests use as bounds.
            model_geom_source_t::piece_t piece = quad_piece(0);
            piece.positions = {-half, 0, half, half, 0, half, half, 0, -half, -half, 0, -half};
            piece.normals = {0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0};
            geom.pieces.push_back(piece);
        }
        ASSERT_TRUE(scene_.put_model("vegcross", desc, geom));
        prefab_file::contents_t ring;
        // The edge points of the nodes lie one after the other in the file. Node 1 adds none, so
        // node 2's five points start at 5, directly behind node 0's, and the file holds 15.
        const uint32_t points[4] = {5, 0, 5, 5};
        ring.nodes.resize(4);
        // The nodes stand 10 m from the centre at quarter turns: (0, 0, 10), (10, 0, 0), (0, 0,
        // -10) and (-10, 0, 0). Node 0's edge points then run from x = -2 to x = 2 at z = 10.
        for (uint32_t i = 0; i < 4; ++i) {
            const float angle = 1.5707963f * float(i);
            const float s = std::sin(angle), k = std::cos(angle);
            const float at[3] = {10 * s, 0, 10 * k};
            for (int a = 0; a < 3; ++a) {
                ring.nodes[i].position[a] = at[a];
                ring.nodes[i].direction[a] = at[a] / 10;
            }
            ring.nodes[i].terrain_points = points[i];
            for (uint32_t p = 0; p < points[i]; ++p) {
                prefab_file::edge_t edge;
                // Along the node's side, 1 m apart, facing out.
                edge.position[0] = at[0] + k * (float(p) - 2.0f);
                edge.position[2] = at[2] - s * (float(p) - 2.0f);
                edge.normal[0] = s;
                edge.normal[1] = 0;
                edge.normal[2] = k;
                ring.edges.push_back(edge);
                // Kept in world coordinates, with the prefab's centre at (200, 0, 200), so
                // from_edges() can measure against placed plants.
                edges_.push_back(vec3_t{200, 0, 200} + vec3_t{edge.position[0], 0, edge.position[2]});
            }
        }
        const std::vector<uint8_t> bytes = prefab_file::write(ring);
        scene_.folder.put("prefab/vegring.ppd", std::string(bytes.begin(), bytes.end()));
        // Both definitions share one model and one descriptor. They differ only in the detail
        // tweak and its 3 m distance, so a difference between their builds comes from those lines.
        load_units("/def/world/prefab.kul",
                   "prefab_model : prefab.vegring {\n model_desc: \"/model/vegcross.zmd\"\n"
                   " prefab_desc: \"/prefab/vegring.ppd\"\n tweak_detail_vegetation: true\n"
                   " detail_veg_max_distance: 3\n}\n"
                   "prefab_model : prefab.vegring_far {\n model_desc: \"/model/vegcross.zmd\"\n"
                   " prefab_desc: \"/prefab/vegring.ppd\"\n}\n",
                   server().prefab_models);
        for (uint32_t i = 0; i < server().prefab_models.count(); ++i)
            if (prefab_model_u* model = server().prefab_models.at(i); model->model_desc)
                model->templates.set_count(model->model_desc->get_look_count());
        log.messages.clear();
    }

    core_prefab_item_u* add_prefab(const char* model, uint16_t origin = 0)
    {
        owner_ptr_ret_t<core_prefab_item_u> made = create_default_unit<core_prefab_item_u>();
        core_prefab_item_u* prefab = controller->append_item(made);
        prefab->model.assign(dynamic_cast<prefab_model_u*>(find_unit_by_name(model)));
        prefab->origin = origin;
        const uint8_t* data = prefab->descriptor_data();
        for (uint32_t i = 0; i < 4; ++i) {
            // The item's node i is the descriptor's node (i + origin) mod 4: with an origin of 1,
            // item node 0 would stand at descriptor node 1. The default of 0 keeps both numberings
            // equal.
            const prefab_file::node_t node = prefab_file::node(data, (i + origin) % 4);
            prefab->nodes[i].assign(add_node(vec3_t{200, 0, 200} + vec3_t{node.position[0], 0, node.position[2]}));
        }
        // Node 1 gets a profile like the others, so its missing strip is due to its lack of edge
        // points and nothing else.
        for (uint32_t e = 0; e < 4; ++e) {
            prefab->terrain_flags[e] = 2;
            prefab->terrain_profile[e].assign(server().terrain_profiles.at(0));
        }
        return prefab;
    }
    segment_t* build_visual(core_prefab_item_u* prefab)
    {
        prefab_segments_.push_back(std::make_unique<segment_t>());
        segment_t* segment = prefab_segments_.back().get();
        // The visual build advances one step a call and may leave a job running, so each call
        // first waits for the last one. The count keeps a build that never gets done from looping
        // for ever; a failed step gives null.
        for (int calls = 0; calls < 8 && !(segment->flags & SEGF_visual_done); ++calls) {
            segment->wait_for_job();
            if (!segment->build_visual(prefab))
                return nullptr;
        }
        return segment;
    }
    void TearDown() override
    {
        // The segments go before the base tears down the units and the controller they were built
        // from.
        prefab_segments_.clear();
        detail_vegetation_builds::TearDown();
    }
    // The plan distance from a world point to the nearest terrain edge point.
    float from_edges(const vec3_t& at) const
    {
        float nearest = 1e9f;
        for (const vec3_t& edge : edges_)
            nearest = std::min(nearest, std::hypot(at.x - edge.x, at.z - edge.z));
        return nearest;
    }
    std::vector<std::unique_ptr<segment_t>> prefab_segments_;
    std::vector<vec3_t> edges_;
};

// Node strips plant their schemes (node 1 has no strip, so node 2's strip is
// the second terrain piece), the "veg_" part its assigned schemes on its
// triangles, always near, and a later scheme's plants take its own models.
TEST_F(vegetation_prefabs, node_strips_and_veg_parts_plant_their_schemes)
{
    core_prefab_item_u* prefab = add_prefab("prefab.vegring");
    vegetation_data_u* bushes = scheme("vm.bush", 0, 10, 2);
    vegetation_data_u* shrubs = scheme("vm.shrub,vm.bush", 0, 10, 2);
    vegetation_data_u* trees = scheme("vm.tree", 0, 10, 2);
    prefab->vegetation_a[2].assign(bushes);
    prefab->vegetation_b[3].assign(shrubs);
    core_prefab_item_u::vegetation_assignment_t assigned;
    assigned.name = model_token("veg_a");
    assigned.second.assign(trees);
    prefab->vegetation.push_back(assigned);
    segment_t* segment = build_visual(prefab);
    ASSERT_NE(segment, nullptr);
    ASSERT_EQ(segment->terrain_piece_count, 3u);
    vegetation_prepare(*segment, *prefab);
    vegetation_build_t* build = vegetation_build_of(*segment);
    ASSERT_NE(build, nullptr);
    ASSERT_EQ(build->parts.size(), 1u);
    EXPECT_EQ(build->piece_base, 1u);  // "vis" alone
    // Slices: bushes (1 model) at node 2, shrubs (2) at node 3, trees (1) on
    // the part.
    ASSERT_EQ(build->models.size(), 4u);
    vegetation_build(*segment, prefab, nullptr);
    // Node 2's strip is the second terrain piece (node 1 has none): its box
    // in plan holds every bush.
    const segment_data_t& strip = segment->pieces[uint32_t(segment->first_terrain_piece) + 1];
    vec3_t low{1e9f, 0, 1e9f}, high{-1e9f, 0, -1e9f};
    for (const segment_vertex_t& v : strip.vertices) {
        low = {std::min(low.x, v.position.x), 0, std::min(low.z, v.position.z)};
        high = {std::max(high.x, v.position.x), 0, std::max(high.z, v.position.z)};
    }
    uint32_t counts[4] = {};
    for (const tree_info_t& tree : build->instances) {
        ASSERT_LT(tree.model, 4u);
        ++counts[tree.model];
        if (tree.model == 0) {
            EXPECT_TRUE(tree.position.x >= low.x - 1e-3f && tree.position.x <= high.x + 1e-3f &&
                        tree.position.z >= low.z - 1e-3f && tree.position.z <= high.z + 1e-3f);
        } else if (tree.model == 3) {
            // Positions are relative to the segment's origin. Adding it and taking off the
            // prefab's centre gives the place on the model, where "veg_a" reaches 4 m to each
            // side.
            const vec3_t at = tree.position + segment->origin_metres - vec3_t{200, 0, 200};
            EXPECT_TRUE(tree.near);
            EXPECT_LE(std::fabs(at.x), 4.0f + 1e-3f);
            EXPECT_LE(std::fabs(at.z), 4.0f + 1e-3f);
        }
    }
    EXPECT_GT(counts[0], 0u);
    // Which of the two models a plant takes is drawn, so only their sum is certain to be above
    // zero.
    EXPECT_GT(counts[1] + counts[2], 0u);
    EXPECT_GT(counts[3], 0u);
    vegetation_finish(*segment, *prefab);
}

// The prefab's detail: node strips by their texture's kind, the model's own
// pieces by theirs (scaled by the settings' coefficient when the definition
// tweaks), and the band's end at the definition's distance (3 m, kept as 9)
// or the settings' 20 m without one.
TEST_F(vegetation_prefabs, detail_grows_on_strips_and_own_pieces_within_the_prefab_distance)
{
    server().detail_vegetation->model_scale_tweak_coef = 0.5f;
    for (const char* model : {"prefab.vegring", "prefab.vegring_far"}) {
        SCOPED_TRACE(model);
        core_prefab_item_u* prefab = add_prefab(model);
        segment_t* segment = build_visual(prefab);
        ASSERT_NE(segment, nullptr);
        detail_vegetation_prepare(*segment, *prefab);
        vegetation_build_t* build = vegetation_build_of(*segment);
        ASSERT_NE(build, nullptr);
        const bool tweaked = std::string(model) == "prefab.vegring";
        // 9 is the definition's 3 m squared. -1 stands for no distance of its own, and the
        // settings' distance then applies.
        EXPECT_EQ(build->detail_max_distance, tweaked ? 9.0f : -1.0f);
        EXPECT_EQ(build->detail_scale, tweaked ? 0.5f : 1.0f);
        // Every node strip and the model's piece grow the one kind.
        for (vegetation_node_t& node : build->nodes) {
            // Keys are worked out in prepare, so they can be overwritten between the two steps.
            // Setting the same number for nodes, pieces and kind makes the single kind match
            // everywhere.
            node.key = 77;
            node.has_key = true;
        }
        for (uint32_t& key : build->piece_keys)
            key = 77;
        server().detail_vegetation_defs.at(0)->texture_hash = 77;
        // The record holds its own copy of the kinds from prepare, so changing the definition
        // alone wouldn't reach this build.
        build->detail_kinds[0].texture_hash = 77;
        detail_vegetation_build(*segment, prefab);
        float farthest = 0.0f;
        uint32_t own = 0;
        for (const tree_info_t& tuft : build->instances) {
            const vec3_t world = tuft.position + segment->origin_metres;
            const vec3_t at = world - vec3_t{200, 0, 200};
            // The model's "vis" square reaches 1 m from the centre, while the strips start about
            // 10 m out, so the place alone tells the two sources apart.
            if (std::fabs(at.x) <= 1.001f && std::fabs(at.z) <= 1.001f) {
                ++own;
                EXPECT_EQ(tuft.scale, tweaked ? 0.5f : 1.0f);
                continue;
            }
            farthest = std::max(farthest, from_edges(world));
        }
        EXPECT_GT(own, 0u);
        // Within 3 m of a row's edge point; a quad between rows 1 m apart
        // reaches sqrt(10) from the nearest.
        if (tweaked) {
            // sqrt(10) is 3.162, so 3.17 leaves just a little room for rounding.
            EXPECT_LE(farthest, 3.17f);
        } else {
            // More than the tweaked build could ever reach, which shows that the settings' 20 m
            // were used here.
            EXPECT_GT(farthest, 3.5f);
        }
        detail_vegetation_finish(*segment, *prefab);
    }
}

}  // namespace
}  // namespace zarel::test
