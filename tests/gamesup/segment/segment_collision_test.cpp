// The collision step of roads and terrain: the strips across the road by
// kerb and median, the terrain grids, the boundary wall's group, a
// terrain-only road without rows, the boxes, and a ray onto the surface.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "../management/item/road_fixture.h"
#include "gamesup/physics/physics_actor.h"
#include "gamesup/physics/physics_scene.h"
#include "gamesup/physics/physics_shape.h"
#include "gamesup/segment/segment.h"
#include "gamesup/segment/segment_builders.h"
#include "gamesup/segment/segment_collision.h"
#include "gamesup/vehicle/game_material.h"
#include "gamesup/world/road_defs.h"
#include "render/material.h"
#include "render/substances.h"
#include "system/worker_pool.h"
#include "zlcore/units/unit_naming.h"

namespace zarel::test {
namespace {

class segment_collision : public road_fixture {
protected:
    core_road_item_u* straight(const std::string& look, float length)
    {
        core_road_item_u* road = add_road({0, 0, 0}, {0, 0, -length}, look);
        road->length = length;
        road->start_node()->direction = road->end_node()->direction = {0.0f, 0.0f, -1.0f};
        road->right.quad_count = road->left.quad_count = 0;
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
    void TearDown() override
    {
        segments_.clear();
        road_fixture::TearDown();
    }
    // The fixture's two-lane look keeps its carriageways 1 m from the
    // centre, all of it the median's transitions: the median itself has no
    // area and so no collision. 2 m gives it 2 m of width.
    static void widen_the_median()
    {
        auto* look = dynamic_cast<road_look_u*>(find_unit_by_name("road.two_lanes"));
        ASSERT_NE(look, nullptr);
        look->road_offset = 2.0f;
    }
    static const segment_vertex_t* road_vertices(const segment_t& segment, uint32_t piece)
    {
        return segment.pieces[piece].vertices.data();
    }
    std::vector<std::unique_ptr<segment_t>> segments_;
};

// The strips by the pieces the road has: 2N + 2, 4N + 4, 6N + 6 and 8N + 8
// vertices in one mesh; then the boundary wall as the first collision
// piece, group 9 or 13 with "No Boundary".
TEST_F(segment_collision, roads_get_their_strips_and_walls)
{
    const struct {
        const char* what;
        const char* look;
        bool city;
        uint32_t strips;
    } cases[] = {
        {"no kerb, no median", "one_way", false, 1},
        {"median", "two_lanes", false, 2},
        {"kerb", "one_way", true, 3},
        {"kerb and median", "two_lanes", true, 4},
    };
    widen_the_median();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool no_boundary : {false, true}) {
            core_road_item_u* road = straight(c.look, 30.0f);
            road->right.quad_count = 2;
            // A side without a profile has no width, and no collision.
            road->right.terrain_profile.assign(server().terrain_profiles.at(0));
            if (c.city)
                road->item_flags |= ROAD_city;
            if (no_boundary)
                road->item_flags |= ROAD_no_boundary;
            segment_t* segment = build(road);
            ASSERT_NE(segment, nullptr);
            ASSERT_TRUE(segment->build_collision(road));
            EXPECT_TRUE(segment->flags & SEGF_collision);
            const uint32_t n = segment->step_count;
            const bool median = segment->median_piece != -1;
            // Terrain grid, strips, the median's own mesh, the wall.
            const size_t expected = 2 + (median ? 1 : 0) + (no_boundary ? 0 : 1);
            ASSERT_EQ(segment->shapes.size(), expected);
            const physics_shape_t& grid = *segment->shapes[0];
            EXPECT_EQ(grid.owned_vertices.size(), 3 * (n + 1));
            EXPECT_EQ(grid.owned_indices.size(), 2 * n * 6);
            const physics_shape_t& strips = *segment->shapes[1];
            EXPECT_EQ(strips.owned_vertices.size(), c.strips * (2 * n + 2));
            EXPECT_EQ(strips.owned_indices.size(), c.strips * 6 * n);
            EXPECT_EQ(strips.owner, road);
            EXPECT_EQ(strips.material, segment_surface_material);
            if (!no_boundary)
                EXPECT_EQ(segment->shapes.back()->group, segment_boundary_group);
        }
    }
}

// The median enters its triangles as (i0, i2, i1).
TEST_F(segment_collision, the_median_winds_the_other_way)
{
    widen_the_median();
    core_road_item_u* road = straight("two_lanes", 30.0f);
    road->item_flags |= ROAD_no_boundary;
    segment_t* segment = build(road);
    ASSERT_NE(segment, nullptr);
    ASSERT_NE(segment->median_piece, -1);
    ASSERT_TRUE(segment->build_collision(road));
    ASSERT_EQ(segment->shapes.size(), 2u);
    const auto& piece = segment->pieces[uint32_t(segment->median_piece)];
    const physics_shape_t& median = *segment->shapes[1];
    ASSERT_EQ(median.owned_indices.size(), piece.indices.count());
    EXPECT_EQ(median.owned_indices[0], piece.indices[0]);
    EXPECT_EQ(median.owned_indices[1], piece.indices[2]);
    EXPECT_EQ(median.owned_indices[2], piece.indices[1]);
}

// A terrain-only road of no rows answers false with no shape; the box step
// makes one box shape a box and sets its flag even without boxes; a mesh
// without a triangle is no shape, nor one whose triangles have no area (a
// point twice, three points on a line); a triangle with a face is kept
// without its flat neighbours.
TEST_F(segment_collision, empty_terrain_boxes_and_empty_meshes)
{
    core_road_item_u* terrain = straight("", 30.0f);
    terrain->item_flags |= ROAD_terrain_only;
    segment_t empty;
    empty.kind = SEGMENT_terrain;
    EXPECT_FALSE(empty.build_collision(terrain));
    EXPECT_TRUE(empty.shapes.empty());

    segment_t boxes;
    boxes.owner.assign(terrain);
    segment_add_box_shapes(boxes);
    EXPECT_TRUE(boxes.flags & SEGF_physics_boxes);
    EXPECT_TRUE(boxes.shapes.empty());
    ASSERT_TRUE(boxes.collision_boxes.set_count(1));
    boxes.collision_boxes[0] = {{1, 2, 3}, {0.5f, 4, 0.5f}};
    segment_add_box_shapes(boxes);
    ASSERT_EQ(boxes.shapes.size(), 1u);
    EXPECT_EQ(boxes.shapes[0]->group, segment_default_group);
    EXPECT_EQ(boxes.shapes[0]->material, segment_box_material);
    EXPECT_EQ(boxes.shapes[0]->owner, terrain);

    const vec3_t points[3] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    EXPECT_FALSE(segment_add_trimesh_shape(boxes, terrain, points, 3, nullptr, 0, 13, 2));
    EXPECT_EQ(boxes.shapes.size(), 1u);
    const vec3_t line[4] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 0, 1}};
    const uint32_t flat[6] = {0, 1, 1, 0, 1, 2};
    EXPECT_FALSE(segment_add_trimesh_shape(boxes, terrain, line, 4, flat, 6, 13, 2));
    EXPECT_EQ(boxes.shapes.size(), 1u);
    const uint32_t mixed[9] = {0, 1, 2, 0, 3, 1, 1, 1, 3};
    ASSERT_TRUE(segment_add_trimesh_shape(boxes, terrain, line, 4, mixed, 9, 13, 2));
    ASSERT_EQ(boxes.shapes.size(), 2u);
    EXPECT_EQ(boxes.shapes[1]->owned_indices, (std::vector<uint32_t>{0, 3, 1}));
}

// A road whose material nothing has loaded yet still takes its surface's
// group, not the default one.
TEST_F(segment_collision, a_road_material_not_yet_loaded_gives_its_own_group)
{
    core_road_item_u* road = straight("one_way", 30.0f);
    const resource_tie_t<material_u> asphalt = road->get_road_material(&server());
    ASSERT_TRUE(asphalt);
    ASSERT_EQ(asphalt->material(), nullptr) << "the material is already resident; the case shows nothing";
    segment_t* segment = build(road);
    ASSERT_NE(segment, nullptr);
    ASSERT_TRUE(segment->build_collision(road));
    ASSERT_NE(asphalt->material(), nullptr);
    const uint32_t expected = controller->get_substance_collision_group(asphalt->material()->substance);
    physics_ray_collision_t hit;
    ASSERT_TRUE(controller->physics_scene->query_ray_closest(24, {1.0f, 10.0f, -15.0f}, {0, -1, 0}, 20.0f, hit));
    ASSERT_NE(hit.shape, nullptr);
    EXPECT_EQ(hit.shape->group, expected);
}

// A ray down onto a built road meets the surface with the road as owner,
// in the group its road material's substance gives (14, the road's).
TEST_F(segment_collision, a_ray_down_meets_the_road)
{
    core_road_item_u* road = straight("one_way", 30.0f);
    const resource_tie_t<material_u> asphalt = road->get_road_material(&server());
    ASSERT_TRUE(asphalt);
    c_item_t* pinned = asphalt->get_item();
    ASSERT_NE(pinned->lock_data(), nullptr);
    material_t* data = asphalt->material();
    ASSERT_NE(data, nullptr);
    constexpr uint32_t substance = 201;
    const uint32_t kept_substance = data->substance;
    data->substance = substance;
    game_material_t road_surface;
    road_surface.col_group = 14;
    set_substance_user(substance, &road_surface);
    segment_t* segment = build(road);
    ASSERT_NE(segment, nullptr);
    const bool built = segment->build_collision(road);
    set_substance_user(substance, nullptr);
    data->substance = kept_substance;
    pinned->unlock_data();
    ASSERT_TRUE(built);
    physics_ray_collision_t hit;
    ASSERT_TRUE(controller->physics_scene->query_ray_closest(24, {1.0f, 10.0f, -15.0f}, {0, -1, 0}, 20.0f, hit));
    ASSERT_NE(hit.shape, nullptr);
    EXPECT_EQ(hit.shape->owner, road);
    EXPECT_EQ(hit.shape->group, 14u);
    EXPECT_NEAR(hit.position.y, 0.0f, 1e-3f);
    EXPECT_GT(hit.normal.y, 0.99f);
}

// A ball rolled along the right terrain of one road across the seam into
// the next road's terrain (welded when they were built) stays on the
// ground: its vertical speed keeps below 0.2 m/s the whole way.
TEST_F(segment_collision, a_body_crosses_a_seam_without_a_jolt)
{
    core_road_item_u* first = straight("one_way", 30.0f);
    owner_ptr_ret_t<core_road_item_u> made = create_default_unit<core_road_item_u>();
    core_road_item_u* second = controller->append_item(made);
    second->attach_nodes(first->end_node(), add_node({0, 0, -60}));
    second->look.assign(first->look.get());
    second->length = 30.0f;
    second->end_node()->direction = {0.0f, 0.0f, -1.0f};
    kdop_bounds_t::add_point(second->bounds, {0, 0, -30});
    kdop_bounds_t::add_point(second->bounds, {0, 0, -60});
    kdop_bounds_t::widen(second->bounds, 20.0f);
    for (core_road_item_u* road : {first, second}) {
        road->item_flags = 0xA;  // no terrain noise
        road->right.quad_count = 4;
        road->left.quad_count = 0;
        road->right.terrain_profile.assign(server().terrain_profiles.at(1));  // flat, 1 m steps
    }
    prepare_until_ready({first, second});
    for (core_road_item_u* road : {first, second}) {
        ASSERT_NE(road->get_segment(), nullptr);
        ASSERT_TRUE(road->get_segment()->build_collision(road));
    }
    physics_scene_t& scene = *controller->physics_scene;
    scene.set_steps_per_second(60);
    scene.set_gravity({0.0f, -9.81f, 0.0f});
    // The terrain's outer vertices lie 4 m beyond its inner edge: the ball
    // rolls over the middle of the strip.
    const segment_vertex_t* grid =
        road_vertices(*first->get_segment(), uint32_t(first->get_segment()->first_terrain_piece));
    const float x = grid[0].position.x + 2.0f;
    std::unique_ptr<physics_actor_dynamic_t> ball = scene.create_dynamic_actor();
    ball->set_mass_sphere(20.0f, 0.5f);
    ball->set_position({x, grid[0].position.y + 0.5f, -24.0f});
    std::unique_ptr<physics_shape_t> shape = scene.create_shape();
    ASSERT_TRUE(shape->init_sphere(ball.get(), 0.5f, nullptr));
    ball->set_sleeping(false);
    ball->set_linear_velocity({0.0f, 0.0f, -6.0f});
    float fastest = 0.0f;
    for (int step = 0; step < 120; ++step) {
        scene.frame_step(scene.step_length * 1.0001f);
        if (step >= 6)
            fastest = std::max(fastest, std::fabs(ball->linear_velocity().y));
    }
    EXPECT_LT(ball->placement().position.z, -34.0f) << "it crossed the seam at z = -30";
    EXPECT_LT(fastest, 0.2f);
    shape.reset();
    ball.reset();
}

// The collision step of a segment whose second-pass jobs run on the
// workers waits for the running job before it reads the pieces: asked at
// every step of the pass, it makes the same shapes as once the pass is done.
class segment_collision_threads : public segment_collision {
protected:
    void SetUp() override
    {
        segment_collision::SetUp();
        worker_threads_start();
    }
    void TearDown() override
    {
        segment_collision::TearDown();
        worker_threads_stop();
    }
};

TEST_F(segment_collision_threads, the_collision_step_waits_for_the_running_job)
{
    core_road_item_u* road = straight("two_lanes", 60.0f);
    road->right.quad_count = road->left.quad_count = 4;
    road->right.railing.assign(server().railings.at(0));
    segment_t* segment = build(road);
    ASSERT_NE(segment, nullptr);
    ASSERT_TRUE(segment->build_collision(road));
    const size_t shapes = segment->shapes.size();
    ASSERT_GT(shapes, 0u);
    uint32_t asked = 0;
    for (int call = 0; call < 64 && !(segment->flags & SEGF_second_pass_done); ++call) {
        ASSERT_TRUE(segment->build_second_pass(road));
        // Straight after a job went to the workers.
        segment->shapes.clear();
        segment->flags &= ~SEGF_collision;
        ASSERT_TRUE(segment->build_collision(road));
        EXPECT_EQ(segment->shapes.size(), shapes);
        ++asked;
    }
    EXPECT_TRUE(segment->flags & SEGF_second_pass_done);
    EXPECT_GT(asked, 3u);
}

}  // namespace
}  // namespace zarel::test
