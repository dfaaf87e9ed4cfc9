// The vehicles' projected shadow as the game draws it from the shipped data:
// both of its materials exist, and a frame shows the shadow darkening the
// surface inside the projector's volume and nothing beside, above or below
// it.
#include <algorithm>

#include "game/projected_texture.h"
#include "gl_shipped_world.h"
#include "render/game_effect_packets.h"
#include "render/render_pipeline.h"
#include "support/open_draw_context.h"
#include "zlcore/units/unit_system.h"

namespace zarel::test {
namespace {

const char* const shadow_material = "/material/decal/proj_shadow.mat";
const char* const zfill_material = "/material/decal/proj_texture_zfill.mat";

// The surfaces lie in the world's horizontal planes; the camera looks
// straight down on them: clip x is world x, clip y world z, and depth
// grows with height (the projection is the identity).
mat4_t looking_down()
{
    mat4_t m{};
    m.at(0, 0) = 1.0f;
    m.at(1, 2) = 1.0f;
    m.at(2, 1) = -0.1f;
    m.at(3, 3) = 1.0f;
    return m;
}

// A horizontal quad at height y over x0 … x1, z0 … z1.
std::vector<world_vertex_t> ground(float x0, float x1, float z0, float z1, float y)
{
    const uint32_t white = rgba(255, 255, 255);
    return {
        {x0, y, z0, white, 0, 0}, {x1, y, z0, white, 0, 0}, {x1, y, z1, white, 0, 0},
        {x0, y, z0, white, 0, 0}, {x1, y, z1, white, 0, 0}, {x0, y, z1, white, 0, 0},
    };
}

class gl_projected_shadow_threads : public gl_shipped_world_test {
public:
    void SetUp() override
    {
        gl_shipped_world_test::SetUp();
        for (const unit_descriptor_t* d : {&core_projected_texture_u::descriptor, &projected_texture_u::descriptor})
            module_register_unit_types(registration_step_t{1}, d);
    }
    void TearDown() override
    {
        texture_.reset();
        camera_.reset();
        model_.reset();
        run_deferred_unit_destruction();
        for (const unit_descriptor_t* d : {&projected_texture_u::descriptor, &core_projected_texture_u::descriptor})
            module_register_unit_types(registration_step_t{2}, d);
        gl_shipped_world_test::TearDown();
    }

    // Covers the piece with the texture's material (the depth fill first,
    // as the engine orders a piece's two owners) and its packets.
    void cover(const std::vector<world_vertex_t>& vertices)
    {
        for (const std::string* name : {&texture_->secondary_material, &texture_->primary_material}) {
            auto piece = std::make_unique<core_projected_texture_u::proto_owner_t>();
            r_proto_t* shape = proto(vertices);
            piece->proto = smart_proto_t(shape);
            shape->packets = &texture_->packets;
            resource_tie_t<material_u> material = load_material(name->c_str());
            shape->set_material(material.get()->get_item());
            materials_.push_back(material);
            piece->box = kdop_bounds_t::of_box({-10, -10, -10}, {10, 10, 10});
            texture_->pieces.push_back(std::move(piece));
        }
    }

    owner_ptr_t<projected_texture_u> texture_;
    owner_ptr_t<pp_camera_u> camera_;
    owner_ptr_t<rynpp_model_u> model_;
};

TEST_F(gl_projected_shadow_threads, the_shadow_darkens_only_what_lies_in_its_volume)
{
    recording_handler_t log;
    owner_ptr_ret_t<projected_texture_u> made =
        create_projected_texture(shadow_material, zfill_material, {0.5f, 3.0f, 0.5f}, {0.0f, 0.0f, 0.0f});
    texture_.adopt(made);
    ASSERT_TRUE(texture_);
    EXPECT_FALSE(texture_->material_missing);
    EXPECT_EQ(texture_->secondary_material, zfill_material);
    for (const auto& message : log.messages)
        ADD_FAILURE() << message.first;

    owner_ptr_ret_t<pp_camera_u> camera = create_default_unit<pp_camera_u>();
    camera_.adopt(camera);
    camera_->matrix = looking_down();
    owner_ptr_ret_t<rynpp_model_u> model = create_default_unit<rynpp_model_u>();
    model_.adopt(model);
    texture_->packets[packet_slot_camera].assign(camera_.get());
    texture_->packets[packet_slot_model].assign(model_.get());

    // The near half of the view is ground 2 m under the projector; the far
    // half lies 3 m under the volume's floor (the volume reaches 3 m down
    // from the projector, 1 m under the ground).
    cover(ground(-1.0f, 1.0f, -1.0f, 0.0f, 0.0f));
    cover(ground(-1.0f, 1.0f, 0.0f, 1.0f, -4.0f));

    clear_to(200.0f / 255.0f, 200.0f / 255.0f, 200.0f / 255.0f);
    scene_pipeline_t pipeline;
    open_draw_context_t view;
    view.pipeline = &pipeline;
    projection_frame_t frame;
    frame.viewport.right = float(width);
    frame.viewport.top = float(height);
    frame.camera_projection = make_perspective_projection(1.0f, 100.0f, 1.0f, 1.0f);
    projector_desc_t projector;
    projector.position = {0.0f, 2.0f, 0.0f};
    update_projected_texture(frame, *texture_.get(), view, projector);

    // The volume spans x and z -0.5 … 0.5: pixels 16 … 48 each way. On the
    // ground well inside it: the image's full shade, 0.65 of black over the
    // grey 200.
    const std::vector<uint8_t> shaded = pixel(32, 26);
    EXPECT_NEAR(shaded[0], 70, 4);
    EXPECT_EQ(shaded[0], shaded[1]);
    EXPECT_EQ(shaded[0], shaded[2]);
    // The shade softens towards the volume's edge and is gone past it.
    const std::vector<uint8_t> rim = pixel(17, 26);
    EXPECT_GT(rim[0], shaded[0]);
    const std::vector<uint8_t> grey{200, 200, 200};
    for (const auto& [x, y] : {std::pair{8, 26}, {56, 26}, {32, 4}, {15, 26}})
        EXPECT_EQ(pixel(uint32_t(x), uint32_t(y)), grey) << x << ", " << y;
    // Under the volume's floor nothing shows, right below the projector too.
    for (const auto& [x, y] : {std::pair{32, 40}, {20, 36}, {44, 44}})
        EXPECT_EQ(pixel(uint32_t(x), uint32_t(y)), grey) << x << ", " << y;
    for (const auto& message : log.messages)
        EXPECT_NE(message.second, 3) << message.first;
}

}  // namespace
}  // namespace zarel::test
