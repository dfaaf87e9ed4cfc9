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
    // camera, attached without material.
    std::unique_ptr<ground_decal_t> decal_at(float distance) const
    {
        auto decal = std::make_unique<ground_decal_t>();
        decal_projection_t box;
        box.half_size = {1.0f, 1.0f, 1.0f};
        EXPECT_TRUE(decal->project(box, segment));
        decal->position = {0.0f, 0.0f, -distance};
        decal->radius = 1.4f;
        decal->attach(nullptr);
        return decal;
    }
};

// Full alpha to 200 m, falling to 0 at 300 m (still drawn there), nothing
// beyond; the intensity scales it. What is drawn goes through the
// controller's batch of the decal's material.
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
        decal->draw(view, c.intensity, controller->decal_batches);
        EXPECT_TRUE(view.added().empty());
        draw_decals();
        const decal_batch_t* batch = drawn(decal.get());
        ASSERT_EQ(batch != nullptr, c.drawn);
        if (!batch)
            continue;
        ASSERT_EQ(batch->vertices.count(), 4u);
        EXPECT_EQ(batch->indices.count(), 6u);
        for (const segment_vertex_t& vertex : batch->vertices)
            EXPECT_EQ(vertex.colour, uint32_t(c.alpha) << 24 | 0xFFFFFFu);
    }
    EXPECT_EQ(ground_decal_t::fade_alpha(0.0f, std::numeric_limits<float>::quiet_NaN()), 0);
    // Unseen, nothing is drawn. The sphere is tested in the view's frame,
    // from its origin, as the models' spheres are.
    std::unique_ptr<ground_decal_t> decal = decal_at(10.0f);
    blind_view_t blind;
    blind.view_origin[2] = -4 * 256;
    decal->draw(blind, 1.0f, controller->decal_batches);
    draw_decals();
    EXPECT_TRUE(decal_view.added().empty());
    EXPECT_EQ(blind.asked_centre, (vec3_t{0.0f, 0.0f, -6.0f}));
    EXPECT_EQ(blind.asked_radius, 1.4f);
}

// Attached, the decal draws with its material (counted while the decal
// lives); drawn, its triangles are moved from the segment's origin to the
// view's.
TEST_F(ground_decals, attaching_takes_the_material_and_drawing_moves_the_decal_to_the_view)
{
    auto decal = std::make_unique<ground_decal_t>();
    EXPECT_EQ(decal->radius, -1.0f);
    EXPECT_FALSE(decal->attached);
    segment.origin[0] = 1000 * 256;
    segment.origin[1] = -2 * 256;
    decal_projection_t box;
    ASSERT_TRUE(decal->project(box, segment));
    EXPECT_EQ(decal->fixed_position[0], 1000 * 256);

    resource_tie_t<material_u> material = load_material("/model/test/cube.mat");
    ASSERT_TRUE(material);
    c_item_t* item = material->get_item();
    const uint32_t references = item->reference_count();
    decal->attach(item);
    EXPECT_TRUE(decal->attached);
    EXPECT_EQ(decal->mesh.proto->material, item);
    EXPECT_EQ(item->reference_count(), references + 1);

    decal->position = {1000.0f, -2.0f, 0.0f};
    decal->radius = 2.0f;
    view.camera_position = {1000.0f, 0.0f, 10.0f};
    view.view_origin[0] = 998 * 256;
    view.view_origin[2] = 10 * 256;
    decal->draw(view, 1.0f, controller->decal_batches);
    draw_decals();
    const decal_batch_t* batch = drawn(decal.get());
    ASSERT_NE(batch, nullptr);
    EXPECT_EQ(batch->proto()->material, item);
    ASSERT_EQ(batch->vertices.count(), decal->mesh.vertices.size());
    const decal_vertex_t& laid = decal->mesh.vertices[0];
    EXPECT_EQ(batch->vertices[0].position,
              (vec3_t{laid.position[0] + 2.0f, laid.position[1] - 2.0f, laid.position[2] - 10.0f}));
    decal.reset();
    // The batch keeps the material it was made for.
    EXPECT_EQ(item->reference_count(), references + 1);
    controller->decal_batches.clear();
    EXPECT_EQ(item->reference_count(), references);
}

}  // namespace
}  // namespace zarel::test
