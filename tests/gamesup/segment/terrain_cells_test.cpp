// The terrain cells beside a road: the slots of the side materials and the
// stamps, the cell codes of overlapping and bordering stamps, the triangles
// of both sides, the zeroed corners of border cells and the welds of two
// rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../management/item/road_fixture.h"
#include "gamesup/management/item/stamp_item.h"
#include "gamesup/segment/road_build_data.h"
#include "gamesup/segment/segment.h"
#include "gamesup/segment/terrain_cells.h"
#include "gamesup/world/model_defs.h"
#include "gamesup/world/road_defs.h"
#include "gamesup/world/vegetation_defs.h"
#include "render/material.h"
#include "zlcore/units/unit_reader.h"

namespace zarel::test {
namespace {

terrain_stamp_t window(uint32_t slot, int32_t side_value, int32_t row_centre, uint32_t rows, uint32_t columns,
                       std::vector<uint32_t> masks)
{
    terrain_stamp_t stamp;
    stamp.slot = slot;
    stamp.side_value = side_value;
    stamp.row_centre = row_centre;
    stamp.rows = rows;
    stamp.columns = columns;
    stamp.masks = std::move(masks);
    return stamp;
}

// Cell codes: the base slot, a stamp's full and border slots with its mask,
// a later stamp over an earlier one keeping the earlier mask bits, the
// window by unsigned halves and the side by the sign of the side value.
TEST(terrain_cell_codes, stamps_paint_their_window_over_the_base_slot)
{
    // 2 rows x 2 columns, column by column: (r0,c0) 15, (r1,c0) 5, (r0,c1) 0, (r1,c1) 3.
    const terrain_stamp_t a = window(2, 2, 4, 2, 2, {15, 5, 0, 3});
    // One cell, full, over (row 4, column 1) on side 0.
    const terrain_stamp_t b = window(4, 2, 4, 1, 1, {15});
    // One border cell over (row 4, column 0).
    const terrain_stamp_t c = window(4, 1, 4, 1, 1, {10});
    const struct {
        const char* what;
        std::vector<terrain_stamp_t> stamps;
        uint32_t side, k, col, code;
    } cases[] = {
        {"no stamp", {}, 0, 4, 0, 0},
        {"outside the window", {a}, 0, 2, 0, 0},
        // Rows 4 - 2/2 = 3 and 4; columns (2 - 1) - 1 = 0 and 1.
        {"full cell", {a}, 0, 3, 0, 2 | 0xF00},
        {"mask 5 on the border slot", {a}, 0, 4, 0, 3 | 0x500},
        {"mask 0 leaves the base", {a}, 0, 3, 1, 0},
        {"mask 3", {a}, 0, 4, 1, 3 | 0x300},
        {"other side", {a}, 1, 3, 0, 1},
        {"a later stamp takes the cell", {a, b}, 0, 4, 1, 4 | 0xF00},
        {"earlier bits stay; combined 15 is full", {a, c}, 0, 4, 0, 4 | 0xF00},
        {"earlier full then border stays full", {a, c}, 0, 3, 0, 2 | 0xF00},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(terrain_cell_code(c.stamps, c.side, c.side, c.k, c.col), c.code);
    }
}

// A segment with only a terrain grid: side 0 of n0 quads, side 1 of n1,
// `steps` rows; every vertex coloured.
struct grid_segment_t {
    segment_t segment;
    road_build_data_t data;

    grid_segment_t(uint32_t n0, uint32_t n1, uint32_t steps, uint32_t slots)
    {
        data.steps = steps;
        data.right_terrain_quads = n0;
        data.left_terrain_quads = n1;
        data.left_base_slot = slots > 1 ? 1 : 0;
        data.slot_count = slots;
        segment.first_terrain_piece = 0;
        segment.terrain_piece_count = slots;
        const uint32_t vertices = (n0 ? (n0 + 1) * (steps + 1) : 0) + (n1 ? (n1 + 1) * (steps + 1) : 0);
        EXPECT_TRUE(segment.pieces.set_count(slots));
        EXPECT_TRUE(segment.pieces[0].vertices.set_count(vertices));
        for (segment_vertex_t& vertex : segment.pieces[0].vertices)
            vertex.colour = 0xFF808080u;
    }
    std::vector<uint16_t> indices(uint32_t slot) const
    {
        const auto& list = segment.pieces[slot].indices;
        return std::vector<uint16_t>(list.begin(), list.end());
    }
};

// The windings of both sides by hand, side 1's grid after side 0's.
TEST(terrain_cell_indices, both_sides_wind_their_own_way)
{
    grid_segment_t grid(2, 1, 1, 2);
    terrain_build_cell_indices(grid.segment, grid.data);
    // Side 0: n = 2, cells d = 0 and 1.
    EXPECT_EQ(grid.indices(0), (std::vector<uint16_t>{0, 3, 1, 1, 3, 4, 1, 4, 2, 2, 4, 5}));
    // Side 1 starts after (2 + 1) x (1 + 1) = 6 vertices: n = 1, d = 6.
    EXPECT_EQ(grid.indices(1), (std::vector<uint16_t>{6, 7, 8, 8, 7, 9}));
}

// A side with zero quads makes no cells, and side 1 then starts at 0.
TEST(terrain_cell_indices, a_side_without_quads_has_no_cells)
{
    grid_segment_t grid(0, 1, 2, 2);
    terrain_build_cell_indices(grid.segment, grid.data);
    EXPECT_TRUE(grid.indices(0).empty());
    EXPECT_EQ(grid.indices(1), (std::vector<uint16_t>{0, 1, 2, 2, 1, 3, 2, 3, 4, 4, 3, 5}));
}

// A border cell of mask 5 goes to the border slot and zeroes the colour of
// corners d + n + 1 and d + n + 2 in the first terrain piece.
TEST(terrain_cell_indices, a_border_cell_zeroes_its_outside_corners)
{
    grid_segment_t grid(2, 0, 2, 3);
    // Base slot 0; the stamp's full slot 1, border slot 2. One cell: row 1,
    // column 1 (side value 2).
    grid.data.stamps.push_back(window(1, 2, 1, 1, 1, {5}));
    terrain_build_cell_indices(grid.segment, grid.data);
    EXPECT_EQ(grid.indices(0).size(), 18u);
    EXPECT_TRUE(grid.indices(1).empty());
    // d = 1 x 3 + 1 = 4, n = 2.
    EXPECT_EQ(grid.indices(2), (std::vector<uint16_t>{4, 7, 5, 5, 7, 8}));
    const auto& vertices = grid.segment.pieces[0].vertices;
    for (uint32_t i = 0; i < vertices.count(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(vertices[i].colour, i == 7 || i == 8 ? 0u : 0xFF808080u);
    }
}

// Two rows welded: midpoints in each own frame, summed normals (and the
// fallback for a pair that cancels), the first colour with the second's
// alpha.
TEST(terrain_seams, two_rows_meet_at_their_midpoints)
{
    segment_vertex_t a[2] = {}, b[2] = {};
    a[0].position = {1, 0, 0};
    b[0].position = {0, 2, 0};
    a[0].normal = {0, 1, 0};
    b[0].normal = {1, 0, 0};
    a[1].normal = {0, 1, 0};
    b[1].normal = {0, -1, 0};  // cancels: the second's y is negative, so the first's
    a[0].colour = 0x11223344u;
    b[0].colour = 0x80FFFFFFu;
    const vec3_t oa{10, 0, 0}, ob{0, 0, 10};
    terrain_weld_rows(a, oa, b, ob, 2);
    // World: (11, 0, 0) and (0, 2, 10), middle (5.5, 1, 5).
    EXPECT_FLOAT_EQ(a[0].position.x, -4.5f);
    EXPECT_FLOAT_EQ(a[0].position.z, 5.0f);
    EXPECT_FLOAT_EQ(b[0].position.x, 5.5f);
    EXPECT_FLOAT_EQ(b[0].position.y, 1.0f);
    EXPECT_FLOAT_EQ(b[0].position.z, -5.0f);
    EXPECT_NEAR(a[0].normal.x, 0.70710678f, 1e-6f);
    EXPECT_NEAR(b[0].normal.y, 0.70710678f, 1e-6f);
    EXPECT_EQ(b[0].colour, 0x80223344u);
    EXPECT_EQ(a[0].colour, 0x11223344u);
    EXPECT_FLOAT_EQ(a[1].normal.y, 1.0f);
    EXPECT_FLOAT_EQ(b[1].normal.y, 1.0f);
}

class terrain_slots : public road_fixture {
protected:
    void SetUp() override
    {
        road_fixture::SetUp();
        // Entries 1..3 after the fallback: materials 0, 1 and 2.
        scene_.folder.put("def/world/terrain_material.kul",
                          "KulNunit {\nterrain_materials : .terrain {\n material[]: \"/model/test/cube.mat\"\n"
                          " material[]: \"/model/test/body.mat\"\n material[]: \"/model/test/cube.mat\"\n}\n}\n");
        owner_ptr_ret_t<terrain_materials_u> materials =
            load_unit_tree<terrain_materials_u>("/def/world/terrain_material.kul");
        server().terrain_materials.adopt(materials);
        ASSERT_NE(server().terrain_materials.get(), nullptr);
        road = add_road({0, 0, 0}, {0, 0, -30});
        road->right.quad_count = road->left.quad_count = 4;
        log.messages.clear();
    }
    void add_stamp(int16_t material, int16_t column, uint16_t row = 2)
    {
        owner_ptr_ret_t<stamp_item_u> made = create_default_unit<stamp_item_u>();
        made.get()->material = material;
        made.get()->column = column;
        made.get()->row = row;
        made.get()->stamp.assign(server().stamps.at(0));
        const uint32_t n = road->stamps.count();
        ASSERT_TRUE(road->stamps.set_count(n + 1));
        road->stamps[n].adopt(made);
    }
    road_build_data_t assign(uint32_t kind = SEGMENT_road)
    {
        segment_t segment;
        segment.kind = kind;
        road_build_data_t data;
        data.item_index = 7;
        data.right_terrain_quads = 4;
        data.left_terrain_quads = kind == SEGMENT_road ? 4 : 0;
        segment_assign_stamp_slots(*road, segment, data);
        return data;
    }

    core_road_item_u* road = nullptr;
};

// One base slot for equal side materials, two otherwise; stamps of one
// material share their pair on one side and take a pair each on opposite
// sides; a terrain-only item leaves side-1 stamps out.
TEST_F(terrain_slots, sides_and_stamps_take_their_slots)
{
    road_build_data_t same = assign();
    EXPECT_EQ(same.slot_count, 1u);
    EXPECT_EQ(same.left_base_slot, 0u);

    road->left.terrain_shader = 1;
    add_stamp(2, 1);
    add_stamp(2, 3);
    road_build_data_t one_side = assign();
    EXPECT_EQ(one_side.left_base_slot, 1u);
    ASSERT_EQ(one_side.stamps.size(), 2u);
    EXPECT_EQ(one_side.stamps[0].slot, 2u);
    EXPECT_EQ(one_side.stamps[1].slot, 2u);
    EXPECT_EQ(one_side.slot_count, 4u);

    add_stamp(2, -1);
    road_build_data_t both_sides = assign();
    ASSERT_EQ(both_sides.stamps.size(), 3u);
    EXPECT_EQ(both_sides.stamps[2].slot, 4u);
    EXPECT_EQ(both_sides.slot_count, 6u);

    road_build_data_t terrain_only = assign(SEGMENT_terrain);
    EXPECT_EQ(terrain_only.stamps.size(), 2u);
    EXPECT_EQ(terrain_only.slot_count, 3u);
    EXPECT_TRUE(log.messages.empty());
}

// A stamp material outside the terrain materials is left out with a line
// naming the item, before anything is built.
TEST_F(terrain_slots, a_stamp_of_an_unknown_material_is_left_out)
{
    add_stamp(3, 1);
    add_stamp(-2, 1);
    add_stamp(-1, 1);
    road_build_data_t data = assign();
    ASSERT_EQ(data.stamps.size(), 1u);
    EXPECT_EQ(data.stamps[0].material, -1);
    EXPECT_TRUE(log.has("[segment] Road 7: a stamp's terrain material 3 is not defined (3 are); the stamp is left out.",
                        LOG_ERROR));
    EXPECT_TRUE(log.has("[segment] Road 7: a stamp's terrain material -2 is not defined (3 are); the stamp is left "
                        "out.",
                        LOG_ERROR));
}

// A prefab's node terrain welds to the road's last row of the side the
// argument names (right for side 0), or to its first row of the mirrored
// side (left for side 0), the prefab's vertices then first of each pair; the
// columns stop at the road side's quads; a terrain-only road is left alone.
TEST_F(terrain_slots, prefab_seams_weld_the_side_facing_the_prefab)
{
    road->right.quad_count = 2;
    road->left.quad_count = 1;
    const struct {
        const char* what;
        bool road_end;
        uint32_t flags;
        uint32_t first_road_vertex;  // -1: nothing welded
        uint32_t welded;
    } cases[] = {
        {"last row, side 0: the right", true, 0, 3, 3},
        {"first row, side 0: the left", false, 0, 6, 2},
        {"terrain-only", true, ROAD_terrain_only, ~0u, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        road->item_flags = c.flags;
        segment_t own;
        own.step_count = 1;
        own.first_terrain_piece = 0;
        own.origin_metres = {10, 0, 0};
        ASSERT_TRUE(own.pieces.set_count(1));
        ASSERT_TRUE(own.pieces[0].vertices.set_count(10));
        for (uint32_t k = 0; k < 10; ++k) {
            own.pieces[0].vertices[k].position = {float(k), 0, 0};
            own.pieces[0].vertices[k].normal = {0, 1, 0};
            own.pieces[0].vertices[k].colour = 0x40000000u;
        }
        segment_t prefab;
        ASSERT_TRUE(prefab.pieces.set_count(1));
        segment_vertex_t node_terrain[5];
        for (segment_vertex_t& vertex : node_terrain) {
            vertex.position = {0, 4, 0};
            vertex.normal = {0, 1, 0};
            vertex.colour = 0xFF112233u;
        }
        road->segment = &own;
        segment_weld_prefab_seam(*road, prefab, node_terrain, 5, 0, 4, c.road_end);
        road->segment = nullptr;
        for (uint32_t k = 0; k < 10; ++k) {
            SCOPED_TRACE(k);
            const segment_vertex_t& vertex = own.pieces[0].vertices[k];
            const bool welded = k >= c.first_road_vertex && k < c.first_road_vertex + c.welded;
            EXPECT_FLOAT_EQ(vertex.position.x, welded ? (float(k) - 10.0f) / 2.0f : float(k));
            EXPECT_FLOAT_EQ(vertex.position.y, welded ? 2.0f : 0.0f);
            // The second of each pair takes the first's colour, keeping its alpha.
            EXPECT_EQ(vertex.colour, welded && !c.road_end ? 0x40112233u : 0x40000000u);
        }
        for (uint32_t i = 0; i < 5; ++i) {
            const bool welded = i < c.welded;
            EXPECT_FLOAT_EQ(node_terrain[i].position.y, welded ? 2.0f : 4.0f) << i;
            EXPECT_EQ(node_terrain[i].colour, welded && c.road_end ? 0xFF000000u : 0xFF112233u) << i;
        }
    }
}

// Each slot takes the first detail vegetation definition whose texture
// hash is that of its material's slot-0 texture name, and every quad of a
// side's detail cells (row by row) that of its slot, -1 without one; a
// private segment has no detail cells.
TEST_F(terrain_slots, detail_cells_take_their_slots_definitions)
{
    road->left.terrain_shader = 1;
    road->right.quad_count = 3;
    road->left.quad_count = 2;
    road->length = 30.0f;
    // The right material draws the left one's item as its texture (any
    // named item serves); the left one has none.
    const resource_tie_t<material_u> right = server().get_terrain_material(0);
    const resource_tie_t<material_u> left = server().get_terrain_material(1);
    ASSERT_TRUE(right && left);
    ASSERT_NE(right->get_item()->lock_data(), nullptr);
    c_item_t* texture = left->get_item();
    right->material()->textures[0].assign(texture);
    for (const uint32_t hash : {texture_name_hash("elsewhere"), texture_name_hash(texture->name().c_str())}) {
        owner_ptr_ret_t<detail_vegetation_def_u> made = create_default_unit<detail_vegetation_def_u>();
        made.get()->texture_hash = hash;
        const uint32_t n = server().detail_vegetation_defs.count();
        ASSERT_TRUE(server().detail_vegetation_defs.set_count(n + 1));
        server().detail_vegetation_defs[n].adopt(made);
    }
    for (const bool private_segment : {false, true}) {
        SCOPED_TRACE(private_segment);
        segment_t segment;
        if (private_segment)
            segment.flags |= SEGF_private;
        while (!(segment.flags & SEGF_visual_done)) {
            segment.wait_for_job();
            ASSERT_TRUE(segment.build_visual(road));
        }
        const uint32_t steps = segment.step_count;
        ASSERT_GT(steps, 0u);
        if (private_segment) {
            EXPECT_EQ(segment.right_detail_cells.count(), 0u);
            EXPECT_EQ(segment.left_detail_cells.count(), 0u);
            continue;
        }
        ASSERT_EQ(segment.right_detail_cells.count(), 3 * steps);
        ASSERT_EQ(segment.left_detail_cells.count(), 2 * steps);
        for (const uint32_t cell : segment.right_detail_cells)
            EXPECT_EQ(cell, 1u);
        for (const uint32_t cell : segment.left_detail_cells)
            EXPECT_EQ(cell, 0xFFFFFFFFu);
    }
    right->material()->textures[0].assign(nullptr);
    right->get_item()->unlock_data();
}

}  // namespace
}  // namespace zarel::test
