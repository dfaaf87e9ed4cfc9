#include "gamesup/management/item/ground_decal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "render/material.h"
#include "roadside_fixture.h"
#include "system/resource_item.h"
#include "zlcore/units/unit_system.h"

namespace zarel::test {
namespace {

// A view that sees nothing, and keeps the last sphere it was asked about.
class blind_view_t : public recording_draw_context_t {
public:
    bool is_visible(const vec3_t& centre, float radius) const override
    {
        asked_centre = centre;
        asked_radius = radius;
        return false;
    }
    mutable vec3_t asked_centre{0.0f, 0.0f, 0.0f};
    mutable float asked_radius = 0.0f;
};

class ground_decals : public roadside_fixture {
protected:
    // Projected at the segment's origin, its sphere `distance` ahead of the
    // camera, attached without material or world packets.
    std::unique_ptr<ground_decal_t> decal_at(float distance) const
    {
        auto decal = std::make_unique<ground_decal_t>();
        decal_projection_t box;
        box.half_size = {1.0f, 1.0f, 1.0f};
        EXPECT_TRUE(decal->project(box, segment));
        decal->position = {0.0f, 0.0f, -distance};
        decal->radius = 1.4f;
        decal->attach(nullptr, nullptr);
        return decal;
    }
    bool submitted(const ground_decal_t& decal, const recording_draw_context_t& target) const
    {
        return !target.added().empty() && target.added().back() == decal.mesh.proto.get();
    }
};

// Full alpha to 200 m, falling to 0 at 300 m (still drawn there), nothing
// beyond; the intensity scales it.
TEST_F(ground_decals, the_alpha_fades_from_200_to_300_metres)
{
    const struct {
        float distance;
        float intensity;
        bool drawn;
        uint8_t alpha;
    } cases[] = {
        {150.0f, 1.0f, true, 255}, {250.0f, 1.0f, true, 140},  {300.0f, 1.0f, true, 0},
        {301.0f, 1.0f, false, 0},  {100.0f, 0.0f, true, 0},    {150.0f, 0.5f, true, 127},
        {250.0f, 0.5f, true, 70},  {10.0f, 3.0f, true, 255},   {10.0f, -1.0f, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.distance << " m, intensity " << c.intensity);
        std::unique_ptr<ground_decal_t> decal = decal_at(c.distance);
        view.recorded.added.clear();
        decal->draw(view, c.intensity);
        ASSERT_EQ(submitted(*decal, view), c.drawn);
        if (!c.drawn)
            continue;
        ASSERT_EQ(decal->mesh.vertices.size(), 4u);
        for (const decal_vertex_t& vertex : decal->mesh.vertices)
            EXPECT_EQ(vertex.color, uint32_t(c.alpha) << 24 | 0xFFFFFFu);
    }
    EXPECT_EQ(ground_decal_t::fade_alpha(0.0f, std::numeric_limits<float>::quiet_NaN()), 0);
    // Unseen, nothing is drawn. The sphere is tested in the view's frame,
    // from its origin, as the models' spheres are.
    std::unique_ptr<ground_decal_t> decal = decal_at(10.0f);
    blind_view_t blind;
    blind.view_origin[2] = -4 * 256;
    decal->draw(blind, 1.0f);
    EXPECT_TRUE(blind.added().empty());
    EXPECT_EQ(blind.asked_centre, (vec3_t{0.0f, 0.0f, -6.0f}));
    EXPECT_EQ(blind.asked_radius, 1.4f);
}

// Attached, the decal draws with its material and the world packets, its own
// model packet in slot 1; without world packets with its model packet alone.
// Drawn, the packet is moved from the view's origin to the segment's.
TEST_F(ground_decals, attaching_takes_the_material_and_the_world_packets)
{
    auto decal = std::make_unique<ground_decal_t>();
    ASSERT_NE(decal->model_packet.get(), nullptr);
    EXPECT_EQ(decal->radius, -1.0f);
    EXPECT_FALSE(decal->attached);
    segment.origin[0] = 1000 * 256;
    segment.origin[1] = -2 * 256;
    decal_projection_t box;
    ASSERT_TRUE(decal->project(box, segment));
    EXPECT_EQ(decal->fixed_position[0], 1000 * 256);

    decal->attach(nullptr, nullptr);
    EXPECT_TRUE(decal->attached);
    ASSERT_EQ(decal->packets.count(), 2u);
    EXPECT_EQ(decal->packets[0].get(), nullptr);
    EXPECT_EQ(decal->packets[1].get(), decal->model_packet.get());
    EXPECT_EQ(decal->mesh.proto->packets, &decal->packets);

    resource_tie_t<material_u> material = load_material("/model/test/cube.mat");
    ASSERT_TRUE(material);
    c_item_t* item = material->get_item();
    const uint32_t references = item->reference_count();
    controller->world_packets = std::make_unique<array_dyn_t<link_ptr_t<parameter_packet_u>>>();
    owner_ptr_t<pp_camera_u> camera(create_default_unit<pp_camera_u>());
    owner_ptr_t<pp_fog_u> fog(create_default_unit<pp_fog_u>());
    ASSERT_TRUE(controller->world_packets->set_count(3));
    (*controller->world_packets)[0].assign(camera.get());
    (*controller->world_packets)[1].assign(fog.get());
    (*controller->world_packets)[2].assign(fog.get());
    decal->attach(item, controller->get_world_packets());
    EXPECT_EQ(decal->mesh.proto->material, item);
    EXPECT_EQ(item->reference_count(), references + 1);
    ASSERT_EQ(decal->packets.count(), 3u);
    EXPECT_EQ(decal->packets[0].get(), camera.get());
    EXPECT_EQ(decal->packets[1].get(), decal->model_packet.get());
    EXPECT_EQ(decal->packets[2].get(), fog.get());
    // The world's own array is left as it was.
    EXPECT_EQ((*controller->world_packets)[1].get(), fog.get());

    decal->position = {1000.0f, -2.0f, 0.0f};
    decal->radius = 2.0f;
    view.camera_position = {1000.0f, 0.0f, 10.0f};
    view.view_origin[0] = 998 * 256;
    view.view_origin[2] = 10 * 256;
    decal->draw(view, 1.0f);
    const mat4_t& matrix = decal->model_packet->matrix;
    EXPECT_FLOAT_EQ(matrix[3], 2.0f);
    EXPECT_FLOAT_EQ(matrix[7], -2.0f);
    EXPECT_FLOAT_EQ(matrix[11], -10.0f);
    EXPECT_EQ(decal->model_packet->origin[0], 1000 * 256);
    decal.reset();
    EXPECT_EQ(item->reference_count(), references);
    controller->world_packets.reset();
}

using ground_decals_death = ground_decals;

// A world packet array without a model slot is a broken contract.
TEST_F(ground_decals_death, world_packets_without_a_model_slot_end_the_program)
{
    auto decal = std::make_unique<ground_decal_t>();
    array_dyn_t<link_ptr_t<parameter_packet_u>> one;
    ASSERT_TRUE(one.set_count(1));
    EXPECT_DEATH(decal->attach(nullptr, &one), "Index outside array boundaries\\.");
}

}  // namespace
}  // namespace zarel::test
