// The shipped effects drawn the way the game draws: the effect manager
// builds them for the context's path from the staged data, the uniform
// providers of the game feed their programs, and the front end's batches
// and the debug lines send them to the back end.
#include "gl_shipped_world.h"
#include "render/render_pipeline.h"

namespace zarel::test {
namespace {

class gl_shipped_effects_threads : public gl_shipped_world_test {};

TEST_F(gl_shipped_effects_threads, the_debug_lines_and_a_textured_surface_draw_through_the_shipped_effects)
{
    recording_handler_t log;
    lines_init();
    clear_to(0, 0, 0);
    // Clip space: the lines' own camera and model are the identity, and so
    // is the context's projection.
    const float from[3] = {-1.0f, 0.1f, 0.0f};
    const float to[3] = {1.0f, 0.1f, 0.0f};
    lines_add_segment(from, to, rgba(255, 255, 0), nullptr);
    lines_draw();
    EXPECT_EQ(pixel(20, 35), (std::vector<uint8_t>{255, 255, 0}));
    EXPECT_EQ(pixel(20, 40), (std::vector<uint8_t>{0, 0, 0}));

    resource_tie_t<material_u> tie = create_material();
    c_item_t* surface = tie.get()->get_item();
    auto* record = static_cast<material_t*>(surface->lock_data());
    record->effect.assign(effect_manager_get("dry.tex.fx"));
    record->textures[0].assign(load("/texture/samples/checker_tga.tobj"));
    record->texture_names[0].assign_at(mstring_t::all_chars, "texture", 0, 0);
    surface->unlock_data();
    materials_.push_back(tie);
    r_proto_t* shape = proto(quad(-1, -1, 1, 1, rgba(255, 255, 255)), r_triangle_list, surface);
    shape->packets = canvas_get_camera_packet();
    render_batch_t batch;
    batch.add(shape);
    batch.draw();
    batch.clear();
    // The sample checker's first row is blue, its others grey: the first
    // row (t = 0) lies along the bottom, each texel over 8 x 8 pixels.
    const std::vector<uint8_t> corner = pixel(4, 4);
    EXPECT_GT(corner[2], 200) << int(corner[0]) << " " << int(corner[1]) << " " << int(corner[2]);
    EXPECT_LT(corner[0], 60);
    EXPECT_EQ(pixel(4, 20), (std::vector<uint8_t>{224, 224, 224}));
    EXPECT_FALSE(shape->flags & r_proto_bind_failed);
    for (const auto& message : log.messages)
        EXPECT_NE(message.second, 3) << message.first;
}

}  // namespace
}  // namespace zarel::test
