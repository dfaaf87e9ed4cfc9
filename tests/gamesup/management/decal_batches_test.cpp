// The controller's decal batches: decals of one material share a batch,
// placed for the view; a drawing hands the batches to the view and the next
// one starts them again; what a batch cannot take is left out.
#include "gamesup/management/decal_batches.h"

#include <gtest/gtest.h>

#include <vector>

#include "item/roadside_fixture.h"
#include "render/material.h"
#include "system/resource_item.h"
#include "zlcore/units/unit_system.h"

namespace zarel::test {
namespace {

class decal_batches : public roadside_fixture {
protected:
    void SetUp() override
    {
        roadside_fixture::SetUp();
        cube = load_material("/model/test/cube.mat");
        body = load_material("/model/test/body.mat");
        ASSERT_TRUE(cube && body);
    }
    void TearDown() override
    {
        list.clear();
        cube.reset();
        body.reset();
        roadside_fixture::TearDown();
    }

    // n vertices along x (u = index, v = the tag), and the given indices.
    static void make_mesh(decal_mesh_t& mesh, uint32_t n, const std::vector<uint16_t>& indices, float tag = 0.0f)
    {
        mesh.vertices.resize(n);
        for (uint32_t i = 0; i < n; ++i) {
            mesh.vertices[i] = decal_vertex_t{};
            mesh.vertices[i].position[0] = float(i);
            mesh.vertices[i].tex_coord[0] = float(i);
            mesh.vertices[i].tex_coord[1] = tag;
        }
        mesh.indices = indices;
    }
    const decal_batch_t* batch_of(const resource_tie_t<material_u>& material) const
    {
        for (const auto& batch : list.batches())
            if (batch->proto()->material == material->get_item())
                return batch.get();
        return nullptr;
    }

    static constexpr uint8_t amber[4] = {143, 143, 0, 255};
    static constexpr int32_t origin[3] = {10 * 256, 0, -256};
    resource_tie_t<material_u> cube;
    resource_tie_t<material_u> body;
    decal_batch_list_t list;
};

// Two decals of one material fill one batch, the second's triangles after
// the first's vertices; another material has a batch of its own. Vertices
// are moved from the decals' origin to the view's, face up and take the
// colour. The drawing hands each batch to the view once, with the world
// packets and, in slot 1, a model packet at the view's origin.
TEST_F(decal_batches, decals_of_one_material_share_a_batch_placed_for_the_view)
{
    decal_mesh_t quad, triangle, other;
    make_mesh(quad, 4, {0, 1, 2, 2, 1, 3}, 1.0f);
    make_mesh(triangle, 3, {0, 1, 2}, 2.0f);
    make_mesh(other, 3, {0, 1, 2});
    view.view_origin[0] = 8 * 256;
    list.add(view, cube->get_item(), quad, origin, amber);
    list.add(view, cube->get_item(), triangle, origin, amber);
    list.add(view, body->get_item(), other, origin, amber);
    ASSERT_EQ(list.batches().size(), 2u);
    const decal_batch_t* shared = batch_of(cube);
    ASSERT_NE(shared, nullptr);
    ASSERT_EQ(shared->vertices.count(), 7u);
    EXPECT_EQ(std::vector<uint16_t>(shared->indices.begin(), shared->indices.end()),
              (std::vector<uint16_t>{0, 1, 2, 2, 1, 3, 4, 5, 6}));
    const segment_vertex_t& fifth = shared->vertices[5];
    EXPECT_EQ(fifth.position, (vec3_t{3.0f, 0.0f, -1.0f}));  // 1 + (10 - 8), 0, -1
    EXPECT_EQ(fifth.normal, (vec3_t{0.0f, 1.0f, 0.0f}));
    EXPECT_EQ(fifth.u, 1.0f);
    EXPECT_EQ(fifth.v, 2.0f);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&fifth.colour);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), (std::vector<uint8_t>{143, 143, 0, 255}));

    owner_ptr_t<parameter_packet_u> camera(create_default_unit<parameter_packet_u>());
    owner_ptr_t<parameter_packet_u> fog(create_default_unit<parameter_packet_u>());
    array_dyn_t<link_ptr_t<parameter_packet_u>> world;
    ASSERT_TRUE(world.set_count(3));
    world[0].assign(camera.get());
    world[2].assign(fog.get());
    list.draw(view, &world);
    ASSERT_EQ(view.added().size(), 2u);
    EXPECT_EQ(view.added()[0], shared->proto());
    EXPECT_EQ(view.added()[1], batch_of(body)->proto());
    const packet_array_t& packets = *shared->proto()->packets;
    ASSERT_EQ(packets.count(), 3u);
    EXPECT_EQ(packets[0].get(), camera.get());
    EXPECT_EQ(packets[2].get(), fog.get());
    const auto* model = dynamic_cast<const segment_pp_model_u*>(packets[1].get());
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->matrix[3], 0.0f);
    EXPECT_EQ(model->origin[0], 8 * 256);
    // The prototype's streams read the arrays.
    EXPECT_EQ(shared->proto()->vertex_refs[0].range().count, 7u);
    EXPECT_EQ(shared->proto()->index_refs[0].range().count, 9u);
}

// The arrays stay as they are until the view has drawn them; the next add
// starts a new drawing, and a drawing with nothing added hands nothing.
TEST_F(decal_batches, each_drawing_starts_the_batches_again)
{
    decal_mesh_t quad;
    make_mesh(quad, 4, {0, 1, 2, 2, 1, 3});
    list.add(view, cube->get_item(), quad, origin, amber);
    list.add(view, cube->get_item(), quad, origin, amber);
    list.draw(view, nullptr);
    const decal_batch_t* batch = batch_of(cube);
    ASSERT_NE(batch, nullptr);
    EXPECT_EQ(batch->vertices.count(), 8u);
    // Without world packets the list is the model slot's two.
    EXPECT_EQ(batch->proto()->packets->count(), 2u);

    list.add(view, cube->get_item(), quad, origin, amber);
    EXPECT_EQ(batch->vertices.count(), 4u);
    EXPECT_EQ(batch->indices.count(), 6u);
    EXPECT_EQ(batch->indices[5], 3u);
    list.draw(view, nullptr);

    view.recorded.added.clear();
    list.draw(view, nullptr);
    EXPECT_TRUE(view.added().empty());
    EXPECT_EQ(batch->vertices.count(), 0u);
    EXPECT_EQ(batch->proto()->index_refs[0].range().count, 0u);
}

// A triangle naming a vertex the decal lacks is left out, a decal without a
// whole triangle makes no batch, a decal that would take its batch past
// 16-bit indices waits for the next drawing, and a batch whose prototype
// failed to bind is neither filled nor drawn.
TEST_F(decal_batches, what_a_batch_cannot_take_is_left_out)
{
    decal_mesh_t broken, none, large;
    make_mesh(broken, 3, {0, 1, 2, 0, 1, 3, 2, 1});
    make_mesh(none, 3, {0, 1, 9});
    make_mesh(large, 40000, {0, 1, 39999});
    list.add(view, body->get_item(), none, origin, amber);
    EXPECT_TRUE(list.batches().empty());
    list.add(view, cube->get_item(), broken, origin, amber);
    const decal_batch_t* batch = batch_of(cube);
    ASSERT_NE(batch, nullptr);
    EXPECT_EQ(std::vector<uint16_t>(batch->indices.begin(), batch->indices.end()), (std::vector<uint16_t>{0, 1, 2}));
    list.add(view, cube->get_item(), large, origin, amber);
    list.add(view, cube->get_item(), large, origin, amber);
    EXPECT_EQ(batch->vertices.count(), 40003u);
    EXPECT_EQ(batch->indices[5], 40002u);
    list.draw(view, nullptr);
    EXPECT_EQ(view.added().size(), 1u);

    view.recorded.added.clear();
    batch->proto()->flags = r_proto_bind_failed;
    list.add(view, cube->get_item(), broken, origin, amber);
    EXPECT_EQ(batch->vertices.count(), 40003u);
    list.draw(view, nullptr);
    EXPECT_TRUE(view.added().empty());
}

// The map drawing hands the decals its items laid to the view after them.
TEST_F(decal_batches, the_map_drawing_hands_the_controllers_batches_to_the_view)
{
    decal_mesh_t quad;
    make_mesh(quad, 4, {0, 1, 2, 2, 1, 3});
    controller->decal_batches.add(view, cube->get_item(), quad, origin, amber);
    controller->render_map(view);
    ASSERT_EQ(controller->decal_batches.batches().size(), 1u);
    EXPECT_EQ(view.added(), (std::vector<r_proto_t*>{controller->decal_batches.batches()[0]->proto()}));
}

using decal_batches_death = decal_batches;

// World packets without a model slot are a broken contract.
TEST_F(decal_batches_death, world_packets_without_a_model_slot_end_the_program)
{
    decal_mesh_t triangle;
    make_mesh(triangle, 3, {0, 1, 2});
    list.add(view, cube->get_item(), triangle, origin, amber);
    array_dyn_t<link_ptr_t<parameter_packet_u>> one;
    ASSERT_TRUE(one.set_count(1));
    EXPECT_DEATH(list.draw(view, &one), "Index outside array boundaries\\.");
}

}  // namespace
}  // namespace zarel::test
