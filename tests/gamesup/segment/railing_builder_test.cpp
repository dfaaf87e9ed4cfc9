// Railings: the sections by caps and step, the slots and counts, the size
// warning, the bent vertices, windings and normals of both mirrors, the
// collision record in world metres, and a ray stopped by a railing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../management/item/road_fixture.h"
#include "gamesup/physics/physics_scene.h"
#include "gamesup/physics/physics_shape.h"
#include "gamesup/segment/railing_builder.h"
#include "gamesup/segment/road_build_data.h"
#include "gamesup/segment/segment.h"
#include "gamesup/world/railing_parts.h"
#include "gamesup/world/road_defs.h"
#include "model/model_file_writer.h"
#include "support/railing_model_source.h"
#include "model/model_template.h"

namespace zarel::test {
namespace {

// The template pieces of the railing model below, in part order.
enum : uint32_t {
    VIS5_START, VIS5_CENTRE, VIS5_END, VIS15_START, VIS15_CENTRE, VIS15_END,
    COL5_START, COL5_CENTRE, COL5_END, COL15_START, COL15_CENTRE, COL15_END,
};

class railings : public road_fixture {
protected:
    void SetUp() override
    {
        road_fixture::SetUp();
        put_railing_model();
        load_units("/def/world/railing.kul",
                   "railing_model : railing.twelve {\n model_desc: \"/model/twelve.zmd\"\n use_perlin: false\n}\n"
                   "railing_model : railing.parts {\n model_desc: \"/model/rail.zmd\"\n}\n",
                   rails_);
        ASSERT_EQ(rails_.count(), 2u);
        twelve = rails_.at(0);
        partless = rails_.at(1);
        log.messages.clear();
    }
    void TearDown() override
    {
        segments_.clear();
        rails_.clear();
        road_fixture::TearDown();
    }

    // The twelve parts (railing_model_source.h): the collision end sections
    // on the second material too, which the drawn pieces alone use.
    void put_railing_model() const
    {
        model_desc_source_t desc;
        model_geom_source_t geom;
        twelve_part_railing(desc, geom, "/model/test/cube.mat", "/model/test/body.mat");
        ASSERT_TRUE(scene_.put_model("twelve", desc, geom));
    }

    core_road_item_u* straight(const vec3_t& from, float length, railing_model_u* railing)
    {
        core_road_item_u* road = add_road(from, from + vec3_t{0, 0, -length}, "one_way");
        road->length = length;
        road->start_node()->direction = road->end_node()->direction = {0.0f, 0.0f, -1.0f};
        road->right.quad_count = road->left.quad_count = 0;
        road->right.railing.assign(railing);
        road->left.railing.assign(railing);
        road->right.railing_offset = road->left.railing_offset = 500;
        return road;
    }
    segment_t* build(core_road_item_u* road)
    {
        segments_.push_back(std::make_unique<segment_t>());
        segment_t* segment = segments_.back().get();
        while (!(segment->flags & SEGF_visual_done)) {
            segment->wait_for_job();
            if (!segment->build_visual(road))
                return nullptr;
        }
        return segment;
    }

    railing_model_u* twelve = nullptr;
    railing_model_u* partless = nullptr;
    owner_array_t<railing_model_u> rails_;
    std::vector<std::unique_ptr<segment_t>> segments_;
};

std::vector<uint32_t> pieces_of(const std::vector<railing_piece_t>& list)
{
    std::vector<uint32_t> out;
    for (const railing_piece_t& listed : list)
        out.push_back(listed.piece);
    return out;
}

// The sets by step, the caps by the neighbours carrying the same railing
// the same way, and the counts: each cap once, the centre N - h times (none
// on a one-row road with both caps).
TEST_F(railings, sections_follow_the_step_and_the_neighbours)
{
    const struct {
        const char* what;
        bool half;
        uint32_t steps;
        bool before, after;
        uint32_t before_flags;
        int16_t before_offset;
        bool start, end;
        uint32_t centres;
    } cases[] = {
        {"alone", false, 3, false, false, 0, 500, true, true, 1},
        {"alone, half steps", true, 3, false, false, 0, 500, true, true, 1},
        {"same railing both ways", false, 3, true, true, 0, 500, false, false, 3},
        {"same railing ahead", false, 3, false, true, 0, 500, true, false, 2},
        {"behind, other offset", false, 3, true, false, 0, 400, true, true, 1},
        {"behind, inverted", false, 3, true, false, ROAD_invert_right_railing, 500, true, true, 1},
        {"one row, both caps", false, 1, false, false, 0, 500, true, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        core_road_item_u* road = straight({0, 0, 0}, 45, twelve);
        if (c.half)
            road->item_flags |= ROAD_half_step;
        if (c.before) {
            core_road_item_u* behind = straight({0, 0, 40}, 40, twelve);
            behind->item_flags |= c.before_flags;
            behind->right.railing_offset = c.before_offset;
            road->start_node()->backward_item.assign(behind);
        }
        if (c.after)
            road->end_node()->forward_item.assign(straight({0, 0, -100}, 40, twelve));
        road_build_data_t data;
        railing_prepare_records(data, *road, c.steps);
        const seg_rail_t& right = data.rails[0];
        EXPECT_EQ(right.start_enabled, c.start);
        EXPECT_EQ(right.end_enabled, c.end);
        EXPECT_EQ(right.model, twelve);
        EXPECT_TRUE(right.mirror);
        EXPECT_FALSE(data.rails[1].mirror);
        EXPECT_FLOAT_EQ(right.offset, 5.0f);
        EXPECT_FLOAT_EQ(data.rails[1].offset, -5.0f);

        const uint32_t base = c.half ? VIS5_START : VIS15_START;
        const uint32_t collision = c.half ? COL5_START : COL15_START;
        EXPECT_EQ(pieces_of(right.sections[RAILING_start]),
                  c.start ? std::vector<uint32_t>{base} : std::vector<uint32_t>{});
        EXPECT_EQ(pieces_of(right.sections[RAILING_centre]), std::vector<uint32_t>{base + 1});
        EXPECT_EQ(pieces_of(right.sections[RAILING_end]),
                  c.end ? std::vector<uint32_t>{base + 2} : std::vector<uint32_t>{});
        EXPECT_EQ(right.collision_part[RAILING_start], c.start ? collision : 0xFFFFFFFFu);
        EXPECT_EQ(right.collision_part[RAILING_centre], collision + 1);
        EXPECT_EQ(right.collision_part[RAILING_end], c.end ? collision + 2 : 0xFFFFFFFFu);
        // The drawn end section alone takes the second material.
        const uint32_t sections = c.centres + (c.start ? 1 : 0) + (c.end ? 1 : 0);
        ASSERT_EQ(right.materials.size(), c.end ? 2u : 1u);
        uint32_t vertices = 0;
        for (uint32_t slot = 0; slot < right.materials.size(); ++slot) {
            vertices += right.vertex_counts[slot];
            EXPECT_EQ(right.index_counts[slot], right.vertex_counts[slot]);
        }
        EXPECT_EQ(vertices, 3 * sections);
        if (c.end) {
            EXPECT_EQ(right.vertex_counts[right.sections[RAILING_end][0].slot], 3u);
        }
        EXPECT_EQ(right.collision_vertices, 3 * sections);
        EXPECT_EQ(right.collision_indices, 3 * sections);
    }
}

// A terrain-only item has the right railing alone, and only from two rows
// on; a model without the parts lists nothing.
TEST_F(railings, terrain_only_items_and_models_without_parts)
{
    core_road_item_u* road = straight({0, 0, 0}, 45, twelve);
    for (const uint32_t steps : {1u, 2u}) {
        road_build_data_t data;
        data.terrain_only = true;
        railing_prepare_records(data, *road, steps);
        EXPECT_EQ(data.rails[0].model, steps >= 2 ? twelve : nullptr) << steps;
        EXPECT_EQ(data.rails[1].model, nullptr);
    }
    road->right.railing.assign(partless);
    road_build_data_t data;
    railing_prepare_records(data, *road, 3);
    EXPECT_TRUE(data.rails[0].materials.empty());
    EXPECT_EQ(data.rails[0].collision_vertices, 0u);
}

// A slot of 65536 vertices gets an empty piece, logged at warning level,
// and its side is not built; one fewer is reserved.
TEST_F(railings, a_slot_too_large_stays_empty)
{
    core_road_item_u* road = straight({0, 0, 0}, 45, twelve);
    for (const uint32_t vertices : {65535u, 65536u}) {
        SCOPED_TRACE(vertices);
        log.messages.clear();
        segment_t segment;
        segment.flags |= SEGF_private;
        road_build_data_t data;
        data.rails[0].model = twelve;
        railing_find_material_slot(data.rails[0], {});
        data.rails[0].vertex_counts[0] = vertices;
        data.rails[0].index_counts[0] = 3;
        ASSERT_TRUE(railing_allocate_pieces(*road, segment, data));
        ASSERT_EQ(segment.pieces.count(), 1u);
        EXPECT_EQ(data.right_railing_piece, 0);
        const bool too_large = vertices == 65536u;
        EXPECT_EQ(data.rails[0].too_large, too_large);
        EXPECT_EQ(segment.pieces[0].vertices.capacity() >= vertices, !too_large);
        EXPECT_EQ(log.has("Maximal size of railing data exceeded!", LOG_WARNING), too_large);
    }
}

// A straight road along -z, rows every 15 m, railings 5 m out on both
// sides: the right mirrored (x kept, triangles (i0, i2, i1), collision the
// other way), the left not (x negated, the model's order); the middle vertex
// half way between its rows; normals facing out; the collision record in
// world metres; a ray across the road stops at the right railing.
TEST_F(railings, sections_bend_between_their_rows)
{
    const vec3_t origin{100, 2, 50};
    core_road_item_u* road = straight(origin, 30, twelve);
    segment_t* segment = build(road);
    ASSERT_NE(segment, nullptr);
    ASSERT_EQ(segment->step_count, 2u);
    EXPECT_TRUE(log.messages.empty());

    // Right: slot 0 (start, centre) holds the start section; slot 1 the end.
    const int32_t right_first = int32_t(segment->pieces.count()) - 4;
    const segment_data_t& right = segment->pieces[uint32_t(right_first)];
    ASSERT_EQ(right.vertices.count(), 3u);
    ASSERT_EQ(right.indices.count(), 3u);
    const vec3_t expected_right[3] = {{6, 0, 0}, {6, 1, -7.5f}, {6, 0, -15}};
    for (uint32_t v = 0; v < 3; ++v) {
        EXPECT_NEAR(right.vertices[v].position.x, expected_right[v].x, 1e-4f) << v;
        EXPECT_NEAR(right.vertices[v].position.y, expected_right[v].y, 1e-4f) << v;
        EXPECT_NEAR(right.vertices[v].position.z, expected_right[v].z, 1e-4f) << v;
        EXPECT_NEAR(right.vertices[v].normal.x, 1.0f, 1e-4f) << v;
        EXPECT_EQ(right.vertices[v].colour, 0xFF102030u);
    }
    EXPECT_FLOAT_EQ(right.vertices[1].u, 0.5f);
    EXPECT_EQ((std::vector<uint16_t>{right.indices[0], right.indices[1], right.indices[2]}),
              (std::vector<uint16_t>{0, 2, 1}));
    const segment_data_t& right_end = segment->pieces[uint32_t(right_first) + 1];
    ASSERT_EQ(right_end.vertices.count(), 3u);
    EXPECT_NEAR(right_end.vertices[2].position.z, -30.0f, 1e-4f);

    const segment_data_t& left = segment->pieces[uint32_t(right_first) + 2];
    ASSERT_EQ(left.vertices.count(), 3u);
    EXPECT_NEAR(left.vertices[1].position.x, -6.0f, 1e-4f);
    EXPECT_NEAR(left.vertices[1].position.z, -7.5f, 1e-4f);
    EXPECT_NEAR(left.vertices[1].normal.x, -1.0f, 1e-4f);
    EXPECT_EQ((std::vector<uint16_t>{left.indices[0], left.indices[1], left.indices[2]}),
              (std::vector<uint16_t>{0, 1, 2}));

    // Collision: the boundary walls need terrain, so the railings are the
    // only records, right first, each two sections.
    ASSERT_EQ(segment->collision_pieces.count(), 2u);
    const segment_col_data_t& right_collision = segment->collision_pieces[0];
    ASSERT_EQ(right_collision.vertices.count(), 6u);
    EXPECT_NEAR(right_collision.vertices[1].x, 106.0f, 1e-3f);
    EXPECT_NEAR(right_collision.vertices[1].y, 3.0f, 1e-3f);
    EXPECT_NEAR(right_collision.vertices[1].z, 42.5f, 1e-3f);
    EXPECT_EQ(right_collision.indices[1], 1u);
    EXPECT_EQ(right_collision.indices[2], 2u);
    EXPECT_EQ(segment->collision_pieces[1].indices[1], 2u);
    EXPECT_EQ(segment->collision_pieces[1].indices[2], 1u);

    ASSERT_TRUE(segment->build_collision(road));
    physics_ray_collision_t hit;
    ASSERT_TRUE(controller->physics_scene->query_ray_closest(24, {100.0f, 2.3f, 45.0f}, {1, 0, 0}, 20.0f, hit));
    ASSERT_NE(hit.shape, nullptr);
    EXPECT_EQ(hit.shape->owner, road);
    EXPECT_NEAR(hit.position.x, 106.0f, 1e-3f);
}

// A railing model without collision parts leaves no collision shape.
TEST_F(railings, a_model_without_collision_parts_makes_no_shape)
{
    core_road_item_u* road = straight({0, 0, 0}, 30, partless);
    road->item_flags |= ROAD_no_boundary;
    segment_t* segment = build(road);
    ASSERT_NE(segment, nullptr);
    ASSERT_TRUE(segment->build_collision(road));
    EXPECT_EQ(segment->collision_pieces.count(), 0u);
    // The road's strips alone.
    EXPECT_EQ(segment->shapes.size(), 1u);
}

}  // namespace
}  // namespace zarel::test
