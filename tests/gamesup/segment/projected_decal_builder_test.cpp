// Projected decals: triangles of a heap clipped by a box in its level frame,
// fanned and mapped by the box's texture rectangle.
#include "gamesup/segment/projected_decal_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "gamesup/segment/triangle_heap.h"
#include "support/temp_folder.h"
#include "system/log.h"

namespace zarel {
namespace {

struct soup_t {
    std::vector<vec3_t> positions;
    std::vector<uint16_t> indices;

    void add(const vec3_t& a, const vec3_t& b, const vec3_t& c)
    {
        for (const vec3_t& p : {a, b, c}) {
            indices.push_back(uint16_t(positions.size()));
            positions.push_back(p);
        }
    }
    bool into(triangle_heap_t& heap) const
    {
        return heap.add_subheap({positions.data(), uint32_t(positions.size())},
                                {indices.data(), uint32_t(indices.size())});
    }
};

// A centred box of half sizes (2, 1, 4) at the origin mapping u 0..1 over
// x and v 0..1 over z.
decal_projection_t unit_box()
{
    decal_projection_t box;
    box.half_size = {2.0f, 1.0f, 4.0f};
    return box;
}

vec3_t position_of(const decal_vertex_t& v) { return {v.position[0], v.position[1], v.position[2]}; }

struct clip_case_t {
    const char* name;
    vec3_t a, b, c;
    std::vector<vec3_t> expected;  // the polygon's vertices in order; empty: nothing added
};

// Through the heap, so the walk and the operator are both in play.
TEST(projected_decals, triangles_are_clipped_by_the_box_faces)
{
    const clip_case_t cases[] = {
        {"inside", {-2, 0, 0}, {1, 0, 0}, {0, 0, 3}, {{-2, 0, 0}, {1, 0, 0}, {0, 0, 3}}},
        {"in the plane y = +hy", {0, 1, 0}, {1, 1, 0}, {0, 1.000005f, 1}, {{0, 1, 0}, {1, 1, 0}, {0, 1.000005f, 1}}},
        {"touching along an edge", {2, 0, 0}, {2, 0, 1}, {3, 0, 0}, {}},
        {"touching at a corner", {2, 1, 4}, {3, 1, 4}, {3, 1, 5}, {}},
        {"crossing x = +hx", {0, 0, 0}, {4, 0, 0}, {0, 0, 2}, {{0, 0, 0}, {2, 0, 0}, {2, 0, 1}, {0, 0, 2}}},
        {"outside", {5, 0, 0}, {6, 0, 0}, {5, 0, 1}, {}},
    };
    for (const clip_case_t& c : cases) {
        SCOPED_TRACE(c.name);
        soup_t soup;
        soup.add(c.a, c.b, c.c);
        triangle_heap_t heap;
        ASSERT_TRUE(soup.into(heap));
        projected_decal_builder_t builder;
        builder.init();
        builder.setup(unit_box());
        decal_mesh_t mesh;
        EXPECT_EQ(builder.build(heap, mesh), !c.expected.empty());
        ASSERT_EQ(mesh.vertices.size(), c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i) {
            const vec3_t p = position_of(mesh.vertices[i]);
            EXPECT_NEAR(p.x, c.expected[i].x, 1e-5f);
            EXPECT_NEAR(p.y, c.expected[i].y, 1e-5f);
            EXPECT_NEAR(p.z, c.expected[i].z, 1e-5f);
            // u = x su + ou, v = z sv + ov: x = -2 is u 0, z = 4 is v 1.
            EXPECT_FLOAT_EQ(mesh.vertices[i].tex_coord[0], (p.x + 2.0f) / 4.0f);
            EXPECT_FLOAT_EQ(mesh.vertices[i].tex_coord[1], (p.z + 4.0f) / 8.0f);
        }
        // A fan from the first vertex.
        std::vector<uint16_t> fan;
        for (uint16_t k = 2; k < c.expected.size(); ++k)
            fan.insert(fan.end(), {0, uint16_t(k - 1), k});
        EXPECT_EQ(mesh.indices, fan);
    }
}

TEST(projected_decals, the_texture_rectangle_maps_the_box_faces_to_its_edges)
{
    projected_decal_builder_t builder;
    builder.init();
    decal_projection_t box = unit_box();
    box.texture_rect[0] = 0.25f;
    box.texture_rect[1] = 0.5f;
    box.texture_rect[2] = 0.75f;
    box.texture_rect[3] = 1.0f;
    builder.setup(box);
    soup_t soup;
    soup.add({-2, 0, -4}, {2, 0, -4}, {2, 0, 4});
    triangle_heap_t heap;
    ASSERT_TRUE(soup.into(heap));
    decal_mesh_t mesh;
    ASSERT_TRUE(builder.build(heap, mesh));
    ASSERT_EQ(mesh.vertices.size(), 3u);
    EXPECT_FLOAT_EQ(mesh.vertices[0].tex_coord[0], 0.25f);
    EXPECT_FLOAT_EQ(mesh.vertices[0].tex_coord[1], 0.5f);
    EXPECT_FLOAT_EQ(mesh.vertices[2].tex_coord[0], 0.75f);
    EXPECT_FLOAT_EQ(mesh.vertices[2].tex_coord[1], 1.0f);
}

// A cast box turned by its heading reaches 2 hz back from its point; the
// pitch is dropped for the clip but kept for the search.
TEST(projected_decals, a_cast_box_reaches_back_from_its_point_under_its_heading)
{
    projected_decal_builder_t builder;
    builder.init();
    decal_projection_t box = unit_box();
    box.mode = DECAL_cast;
    box.centre = {10, 0, 0};
    box.rotation = quat_from_euler_degrees({90, 0, 0});
    builder.setup(box);
    const vec3_t back = quat_rotate_vector(box.rotation, {0, 0, -4});
    EXPECT_NEAR(builder.centre.x, 10 + back.x, 1e-5f);
    EXPECT_NEAR(builder.centre.z, back.z, 1e-5f);
    EXPECT_NEAR(std::fabs(back.x), 4.0f, 1e-5f);
    // The search covers the point and the far end, not the other side.
    EXPECT_NEAR(builder.search.minima[0], std::fmin(10.0f, 10.0f + 2 * back.x), 1e-4f);
    EXPECT_NEAR(builder.search.maxima[0], std::fmax(10.0f, 10.0f + 2 * back.x), 1e-4f);

    // Pitched by 90 degrees: the search stands upright (y spans 2 hz)
    // while the clip frame stays level (its y half size stays hy).
    box.rotation = quat_from_euler_degrees({0, 90, 0});
    builder.setup(box);
    EXPECT_NEAR(builder.search.maxima[1] - builder.search.minima[1], 8.0f, 1e-4f);
    EXPECT_EQ(builder.rotation, quat_t{});
    EXPECT_NEAR(builder.centre.z, -4.0f, 1e-5f);
}

// At 65,535 vertices the walk stops with a line; what came before stays.
TEST(projected_decals, the_walk_stops_before_the_vertex_limit)
{
    test::recording_handler_t log;
    soup_t soup;
    for (int i = 0; i < 3; ++i)
        soup.add({0, 0, float(i)}, {1, 0, float(i)}, {0, 0, float(i) + 0.5f});
    triangle_heap_t heap;
    ASSERT_TRUE(soup.into(heap));
    projected_decal_builder_t builder;
    builder.init();
    builder.setup(unit_box());
    decal_mesh_t mesh;
    mesh.vertices.resize(projected_decal_builder_t::vertex_limit - 7);
    EXPECT_TRUE(builder.build(heap, mesh) || mesh.indices.empty());
    // Two triangles fit (65,534), the third would reach 65,537.
    EXPECT_EQ(mesh.vertices.size(), projected_decal_builder_t::vertex_limit - 1);
    EXPECT_EQ(mesh.indices.size(), 6u);
    EXPECT_TRUE(log.has("[projected_decal_builder_t::operator()] Decal index overflow!", LOG_ERROR));

    // One vertex short of the limit refuses even a single triangle.
    decal_mesh_t full;
    full.vertices.resize(projected_decal_builder_t::vertex_limit - 3);
    const vec3_t triangle[3] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    EXPECT_FALSE(builder(triangle, full));
    EXPECT_TRUE(full.indices.empty());
}

TEST(projected_decals, an_empty_heap_adds_nothing)
{
    triangle_heap_t heap;
    projected_decal_builder_t builder;
    builder.init();
    builder.setup(unit_box());
    decal_mesh_t mesh;
    EXPECT_FALSE(builder.build(heap, mesh));
    EXPECT_TRUE(mesh.vertices.empty());
}

}  // namespace
}  // namespace zarel
