/*
 * Checks how lamp sprites are faded, queued, grouped by material and turned into vertices and
 * indices. Adding a sprite settles its alpha and its view-space position at once; drawing then
 * fills the batches and empties the queue, while the batches themselves stay for the next drawing.
 * The fixture lends the tests a model of a single triangle, small enough to work out the expected
 * vertices and indices by hand. Some tests then alter that model to reach the limits: no piece,
 * too many vertices, an index out of range.
 */
#include "gamesup/management/light_sprites.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "map_test_support.h"
#include "model/model_template.h"
#include "render/parameter_packet.h"
#include "render/resource_unit_tie.h"
#include "support/recording_draw_context.h"
#include "zlcore/math/quat.h"

namespace zarel::test {
namespace {

constexpr float pi = 3.14159265358979f;

// The lamp lies on the negative z axis, straight ahead of an unturned camera at the origin. The
// default half turn makes it face that camera, so a test that leaves the angle out gets the full
// directional alpha.
placement_t sprite_at(float distance, float turn_degrees = 180.0f)
{
    // Turned 180 degrees about y, the lamp's -z axis points at the camera.
    placement_t placement;
    placement.position = {0.0f, 0.0f, -distance};
    placement.orientation = quat_from_axis_angle({0.0f, 1.0f, 0.0f}, turn_degrees * pi / 180.0f);
    return placement;
}

TEST(light_sprite_alpha, fades_between_300_and_400_metres_and_with_the_lamp_direction)
{
    // The distance part is (400 - distance) / 100, held to at most 1: at 399 m that is 0.01, and
    // 2.55 is cut down to 2, not rounded. An omni lamp ignores its turn. A traffic lamp takes the
    // cosine without the factor of five: turned 120 degrees it is 60 off the camera, the cosine is
    // 0.5 and the alpha 127.
    const struct {
        uint32_t kind;
        float distance;
        float turn_degrees;
        int alpha;
    } cases[] = {
        {LIGHT_SPRITE_omni, 400.0f, 180.0f, 0},       {LIGHT_SPRITE_omni, 399.0f, 180.0f, 2},
        {LIGHT_SPRITE_omni, 300.0f, 0.0f, 255},       {LIGHT_SPRITE_omni, 10.0f, 0.0f, 255},
        {LIGHT_SPRITE_omni, 401.0f, 180.0f, 0},       {LIGHT_SPRITE_directional, 10.0f, 180.0f, 255},
        // cos(84.26) = 0.1: five times that is a half.
        {LIGHT_SPRITE_directional, 10.0f, 95.739f, 127}, {LIGHT_SPRITE_directional, 10.0f, 90.0f, 0},
        {LIGHT_SPRITE_directional, 10.0f, 0.0f, 0},  {LIGHT_SPRITE_traffic, 10.0f, 120.0f, 127},
        {LIGHT_SPRITE_traffic, 10.0f, 180.0f, 255},   {LIGHT_SPRITE_traffic, 399.0f, 180.0f, 2},
        {LIGHT_SPRITE_traffic, 10.0f, 0.0f, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " at " << c.distance << " turned " << c.turn_degrees);
        EXPECT_EQ(light_sprite_alpha(c.kind, {0, 0, 0}, sprite_at(c.distance, c.turn_degrees)), c.alpha);
    }
}

// Supplies a model whose only piece is one triangle, and a draw context that records the protos
// added to it. The model holds bare pointers into the fixture's own arrays, so those are members
// and not locals of SetUp.
class light_sprites : public map_fixture {
public:
    void SetUp() override
    {
        map_fixture::SetUp();
        register_unit_type(bank, &model_template_u::descriptor);
        installer = std::make_unique<resource_tie_installer_t>();
        owner_ptr_ret_t<model_template_u> made = create_default_unit<model_template_u>();
        model_owner.adopt(made);
        model = model_owner.get();
        model->piece_count = 1;
        model->piece_positions.set_count(1);
        model->piece_positions[0] = positions;
        model->piece_normals.set_count(1);
        model->piece_texcoords.set_count(1);
        model->piece_texcoords[0] = texcoords;
        model->piece_colors.set_count(1);
        model->piece_colors[0] = colours;
        model->piece_indices.set_count(1);
        model->piece_indices[0] = indices;
        model->piece_vertex_counts.set_count(1);
        model->piece_vertex_counts[0] = 3;
        model->piece_index_counts.set_count(1);
        model->piece_index_counts[0] = 3;
    }
    // Undoes SetUp in reverse. The queue lets go of its sprites while the model still exists, and
    // destruction that was put off is run before the installer goes.
    void TearDown() override
    {
        controller->light_sprites.clear();
        model_owner.reset();
        run_deferred_unit_destruction();
        installer.reset();
        map_fixture::TearDown();
    }

    // Three vertices: three floats each for the position, two for the texture coordinates. The
    // positions are the unit vectors, so each vertex shows in a different axis what was done to
    // it.
    const float positions[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const float texcoords[6] = {0, 0, 1, 0, 0, 1};
    const uint32_t colours[3] = {0x00AABBCC, 0x00AABBCC, 0x00AABBCC};
    const uint16_t indices[3] = {0, 1, 2};
    std::unique_ptr<resource_tie_installer_t> installer;
    owner_ptr_t<model_template_u> model_owner;
    model_template_u* model = nullptr;
    recording_draw_context_t view;
};

// Two sprites of one material share a batch; mirrored, x is negated and each
// triangle is turned round on the batch's running vertex base.
TEST_F(light_sprites, one_batch_per_material_and_mirrored_triangles)
{
    // The three differ on purpose: scale 2 with a colour, scale 1 without one, and one at 500 m.
    // The last is past the 400 m fade, its alpha is 0, and so it is never queued.
    controller->add_light_sprite(view, model, sprite_at(10.0f), LIGHT_SPRITE_omni, 2.0f, 0x00112233);
    controller->add_light_sprite(view, model, sprite_at(20.0f), LIGHT_SPRITE_omni, 1.0f, 0);
    controller->add_light_sprite(view, model, sprite_at(500.0f), LIGHT_SPRITE_omni, 1.0f, 0);
    ASSERT_EQ(controller->light_sprites.queued().size(), 2u);
    ASSERT_EQ(controller->light_sprites.batches().size(), 1u);
    // Moved half way to the camera, in view space.
    EXPECT_FLOAT_EQ(controller->light_sprites.queued()[0].position.z, -5.0f);

    // The second argument mirrors, the third is a scale for the whole drawing that multiplies each
    // sprite's own.
    controller->draw_light_sprites(view, true, 1.0f);
    // Held by reference across the later drawings: the batch is refilled in place, so the same
    // object shows the results of each.
    const light_sprite_batch_t& batch = *controller->light_sprites.batches()[0];
    EXPECT_EQ(view.recorded.added, std::vector<r_proto_t*>{batch.proto.get()});
    ASSERT_EQ(batch.vertex_count, 6u);
    ASSERT_EQ(batch.index_count, 6u);
    // The piece's 0, 1, 2 becomes 0, 2, 1 when mirrored, because negating x alone would reverse
    // the winding. The second sprite starts at vertex 3 and gives 3, 5, 4.
    EXPECT_EQ(std::vector<uint16_t>(batch.indices.begin(), batch.indices.begin() + 6),
              (std::vector<uint16_t>{0, 2, 1, 3, 5, 4}));
    // Local x 1 times the sprite's scale 2, negated, around a centre at x 0.
    EXPECT_FLOAT_EQ(batch.vertices[0].position[0], -2.0f);
    EXPECT_FLOAT_EQ(batch.vertices[0].position[2], -5.0f);
    // Vertex 5 is the second sprite's (0, 0, 1), whose centre moved from -20 to -10. The lamp's
    // half turn does not rotate the triangle; if it did, this would be -11.
    EXPECT_FLOAT_EQ(batch.vertices[5].position[2], 1.0f - 10.0f);
    // The top byte is the computed alpha, 255 for an omni lamp at 10 m; the colour passed in had 0
    // there.
    EXPECT_EQ(batch.vertices[0].colour, 0xFF112233u);
    // Without a colour of its own the sprite takes the model's.
    EXPECT_EQ(batch.vertices[3].colour, 0xFFAABBCCu);
    EXPECT_FLOAT_EQ(batch.vertices[1].s, 1.0f);
    EXPECT_TRUE(controller->light_sprites.queued().empty());

    // Queued anew for every drawing; not mirrored, the order stays.
    view.recorded.added.clear();
    controller->add_light_sprite(view, model, sprite_at(10.0f), LIGHT_SPRITE_omni, 1.0f, 0);
    controller->draw_light_sprites(view, false, 3.0f);
    EXPECT_EQ(batch.index_count, 3u);
    EXPECT_EQ(std::vector<uint16_t>(batch.indices.begin(), batch.indices.begin() + 3),
              (std::vector<uint16_t>{0, 1, 2}));
    EXPECT_FLOAT_EQ(batch.vertices[0].position[0], 3.0f);
    // Nothing is queued now, so the batch is emptied and its proto is not added: the single entry
    // comes from the drawing before.
    controller->draw_light_sprites(view, false, 1.0f);
    EXPECT_EQ(batch.index_count, 0u);
    EXPECT_EQ(view.recorded.added.size(), 1u);
}

// Lamps are placed from the view's origin, as the models they hang on are,
// while the camera's position is the map's: a lamp 10 m ahead of a camera
// 5 km from the map's zero point shows as it does at the zero point.
TEST_F(light_sprites, lamps_are_placed_from_the_views_origin)
{
    const quat_t turned = quat_from_axis_angle({0.0f, 1.0f, 0.0f}, pi / 2.0f);
    const struct {
        const char* what;
        vec3_t camera;
        quat_t orientation;
    } cases[] = {
        {"at the zero point", {0.0f, 0.0f, 0.0f}, {}},
        {"5 km away", {3000.0f, 12.5f, -4000.0f}, {}},
        {"5 km away, turned", {3000.0f, 12.5f, -4000.0f}, turned},
    };
    // The offsets 3000 and -4000 make 5 km. If the lamp's position were taken as a map position,
    // it would seem about 5 km from the camera, fade to 0 and never be queued.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        view.camera = placement_t{c.camera, c.orientation};
        view.camera_position = c.camera;
        // The view's origin is in whole 1/256 m, so 12.5 m becomes 3200; the chosen positions
        // convert without loss.
        view.view_origin[0] = int32_t(c.camera.x * 256.0f);
        view.view_origin[1] = int32_t(c.camera.y * 256.0f);
        view.view_origin[2] = int32_t(c.camera.z * 256.0f);
        // 10 m along the camera's view, facing it.
        const placement_t lamp{quat_rotate_vector(c.orientation, {0.0f, 0.0f, -10.0f}),
                               quat_product(c.orientation, sprite_at(10.0f).orientation)};
        // Without this, the first queued sprite would still be that of the case before.
        controller->light_sprites.clear();
        controller->add_light_sprite(view, model, lamp, LIGHT_SPRITE_directional, 1.0f, 0);
        ASSERT_EQ(controller->light_sprites.queued().size(), 1u);
        const light_sprite_t& sprite = controller->light_sprites.queued()[0];
        EXPECT_EQ(sprite.alpha, 255);
        EXPECT_NEAR(sprite.position.x, 0.0f, 1e-4f);
        EXPECT_NEAR(sprite.position.y, 0.0f, 1e-4f);
        EXPECT_NEAR(sprite.position.z, -5.0f, 1e-4f);
    }
}

// The vertices are in view space already: the batch draws with the world's
// packets but a camera and a model packet that place nothing, so that the
// effects' model-view product exists and is the identity.
TEST_F(light_sprites, batches_draw_with_a_camera_and_model_that_place_nothing)
{
    owner_ptr_t<pp_camera_u> world_camera;
    world_camera.move_assign(create_default_unit<pp_camera_u>());
    // Makes the world's camera differ from the identity, so that finding the identity in the batch
    // proves the packet was replaced.
    world_camera->matrix.m[12] = 50.0f;
    owner_ptr_t<pp_fog_u> fog;
    fog.move_assign(create_default_unit<pp_fog_u>());
    array_dyn_t<link_ptr_t<parameter_packet_u>> world;
    // Only the camera and the fog are filled in, so the model packet found below was supplied by
    // the queue.
    world.set_count(packet_slot_fog + 1);
    world[packet_slot_camera].assign(world_camera.get());
    world[packet_slot_fog].assign(fog.get());
    light_sprite_queue_t queue;
    queue.add(view, model, sprite_at(10.0f), LIGHT_SPRITE_omni, 1.0f, 0, &world);
    ASSERT_EQ(queue.batches().size(), 1u);
    const packet_array_t* packets = queue.batches()[0]->proto.get()->packets;
    ASSERT_NE(packets, nullptr);
    const auto* camera = packet_in_slot<pp_camera_u>(packets, packet_slot_camera);
    const auto* placed = packet_in_slot<pp_model_u>(packets, packet_slot_model);
    ASSERT_NE(camera, nullptr);
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(camera->matrix, pp_camera_u::identity_matrix());
    EXPECT_EQ(placed->get_matrix(), pp_camera_u::identity_matrix());
    EXPECT_EQ((*packets)[packet_slot_fog].get(), fog.get()) << "the world's other packets stay";
    // TearDown clears only the controller's queue, so this local one is cleared here, before the
    // packets it was given go.
    queue.clear();
}

// Such a sprite is queued where it is placed: z stays 3000, neither halved towards the camera nor
// faded by distance. The colour's top byte is the alpha, but a colour of 0 means none was given
// and yields 0xFF.
TEST_F(light_sprites, view_space_sprites_take_their_alpha_from_the_colour)
{
    placement_t placement;
    placement.position = {1.0f, 2.0f, 3000.0f};
    controller->add_light_sprite(view, model, placement, LIGHT_SPRITE_view_space, 1.0f, 0x80FFFFFF);
    controller->add_light_sprite(view, model, placement, LIGHT_SPRITE_view_space, 1.0f, 0);
    const std::vector<light_sprite_t>& queued = controller->light_sprites.queued();
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(queued[0].alpha, 0x80);
    EXPECT_EQ(queued[1].alpha, 0xFF);
    EXPECT_FLOAT_EQ(queued[0].position.z, 3000.0f);
}

// Sprites set aside while another pass queues and draws its own come back
// in front of what is queued then, and count against their batch again.
TEST_F(light_sprites, sprites_set_aside_are_drawn_after_a_pass_in_between)
{
    // The colours 1 to 5 serve as labels that tell which sprite a vertex or a count came from.
    controller->add_light_sprite(view, model, sprite_at(10.0f), LIGHT_SPRITE_omni, 1.0f, 0x00000001);
    std::vector<light_sprite_t> aside = controller->light_sprites.set_aside();
    EXPECT_TRUE(controller->light_sprites.queued().empty());
    controller->add_light_sprite(view, model, sprite_at(20.0f), LIGHT_SPRITE_omni, 1.0f, 0x00000002);
    controller->draw_light_sprites(view, false, 1.0f);
    const light_sprite_batch_t& batch = *controller->light_sprites.batches()[0];
    ASSERT_EQ(batch.vertex_count, 3u);
    EXPECT_EQ(batch.vertices[0].colour & 0xFFFFFFu, 2u);

    controller->add_light_sprite(view, model, sprite_at(30.0f), LIGHT_SPRITE_omni, 1.0f, 0x00000003);
    controller->light_sprites.put_back(std::move(aside));
    ASSERT_EQ(controller->light_sprites.queued().size(), 2u);
    // Two sprites of three vertices: the one put back and the one queued after the drawing.
    EXPECT_EQ(batch.queued_vertices, 6u);
    controller->draw_light_sprites(view, false, 1.0f);
    ASSERT_EQ(batch.vertex_count, 6u);
    EXPECT_EQ(batch.vertices[0].colour & 0xFFFFFFu, 1u);
    EXPECT_EQ(batch.vertices[3].colour & 0xFFFFFFu, 3u);

    // Put back with no drawing in between, each sprite still counts once.
    controller->add_light_sprite(view, model, sprite_at(40.0f), LIGHT_SPRITE_omni, 1.0f, 0x00000004);
    aside = controller->light_sprites.set_aside();
    controller->add_light_sprite(view, model, sprite_at(50.0f), LIGHT_SPRITE_omni, 1.0f, 0x00000005);
    controller->light_sprites.put_back(std::move(aside));
    // Sprites 4 and 5 make 6. If setting aside left sprite 4's three vertices in the count and
    // putting back added them again, this would be 9.
    EXPECT_EQ(batch.queued_vertices, 6u);
}

TEST_F(light_sprites, a_model_without_a_piece_queues_nothing)
{
    // The piece arrays still hold the triangle, so the count alone decides. A null model is
    // likewise passed over without a failure.
    model->piece_count = 0;
    controller->add_light_sprite(view, model, sprite_at(10.0f), LIGHT_SPRITE_omni, 1.0f, 0);
    controller->add_light_sprite(view, nullptr, sprite_at(10.0f), LIGHT_SPRITE_omni, 1.0f, 0);
    EXPECT_TRUE(controller->light_sprites.queued().empty());
}

// A batch holds 65,536 vertices (16-bit indices): a sprite that would take
// it past them is left out of the drawing, and the next drawing, which
// queues every sprite anew, leaves it out again.
TEST_F(light_sprites, a_sprite_past_the_batch_is_left_out_of_the_drawing)
{
    const std::vector<float> big_positions(3 * 40000, 0.0f);
    model->piece_positions[0] = big_positions.data();
    // The fixture's arrays cover three vertices, far short of 40000, so both are taken away; a
    // piece without them is still queued and drawn.
    model->piece_texcoords[0] = nullptr;
    model->piece_colors[0] = nullptr;
    model->piece_vertex_counts[0] = 40000;
    // One sprite of 40000 fits, two would need 80000. The second round shows that drawing resets
    // the count: left at 40000, it would refuse both sprites.
    for (int drawing = 0; drawing < 2; ++drawing) {
        controller->add_light_sprite(view, model, sprite_at(10.0f), LIGHT_SPRITE_omni, 1.0f, 0);
        controller->add_light_sprite(view, model, sprite_at(20.0f), LIGHT_SPRITE_omni, 1.0f, 0);
        EXPECT_EQ(controller->light_sprites.queued().size(), 1u) << drawing;
        controller->draw_light_sprites(view, false, 1.0f);
        EXPECT_EQ(controller->light_sprites.batches()[0]->vertex_count, 40000u) << drawing;
    }
}

TEST_F(light_sprites, a_triangle_past_the_piece_is_left_out)
{
    // The piece has vertices 0 to 2, so the 7 drops the whole first triangle and not just that
    // index. The second triangle follows it to show that the rest of the piece is still drawn, in
    // its own order.
    const uint16_t broken[6] = {0, 1, 7, 2, 1, 0};
    model->piece_indices[0] = broken;
    model->piece_index_counts[0] = 6;
    controller->add_light_sprite(view, model, sprite_at(10.0f), LIGHT_SPRITE_omni, 1.0f, 0);
    controller->draw_light_sprites(view, false, 1.0f);
    const light_sprite_batch_t& batch = *controller->light_sprites.batches()[0];
    ASSERT_EQ(batch.index_count, 3u);
    EXPECT_EQ(std::vector<uint16_t>(batch.indices.begin(), batch.indices.begin() + 3),
              (std::vector<uint16_t>{2, 1, 0}));
}

}  // namespace
}  // namespace zarel::test
