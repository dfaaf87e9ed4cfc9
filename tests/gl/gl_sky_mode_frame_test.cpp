// The scene pipeline's sky mode on llvmpipe: a sky drawn nearer than the
// scene, through the shipped opaque effect that tests and writes depth,
// still lies behind the scene drawn after it. The frame is kept as a
// reference image.
#include "gl_shipped_world.h"
#include "render/material.h"
#include "render/render_pipeline.h"
#include "support/frame_reference.h"

namespace zarel::test {
namespace {

class gl_sky_mode_frame_threads : public gl_shipped_world_test {
public:
    // A clip-space quad at depth z showing the texture through "dry.tex".
    r_proto_t* textured_quad(float left, float bottom, float right, float top, float z, const char* texture)
    {
        resource_tie_t<material_u> tie = create_material();
        c_item_t* surface = tie.get()->get_item();
        auto* record = static_cast<material_t*>(surface->lock_data());
        record->effect.assign(effect_manager_get("dry.tex.fx"));
        record->textures[0].assign(load(texture));
        record->texture_names[0].assign_at(mstring_t::all_chars, "texture", 0, 0);
        surface->unlock_data();
        materials_.push_back(tie);
        r_proto_t* shape = proto(quad(left, bottom, right, top, rgba(255, 255, 255), z), r_triangle_list, surface);
        shape->packets = canvas_get_camera_packet();
        return shape;
    }

    // The sky over the whole frame, nearer than the scene's square in its
    // middle; with the sky mode on around the sky's draw or not.
    std::vector<uint8_t> draw_frame(bool sky_mode)
    {
        clear_to(0.0f, 0.0f, 0.0f);
        scene_pipeline_t pipeline;
        pipeline.set_sky_mode(sky_mode);
        pipeline.add(textured_quad(-1.0f, -1.0f, 1.0f, 1.0f, -0.5f, "/texture/samples/checker_tga.tobj"));
        pipeline.set_sky_mode(false);
        pipeline.add(textured_quad(-0.5f, -0.5f, 0.5f, 0.5f, 0.5f, "/texture/world/grass.tobj"));
        pipeline.flush();
        return pixels();
    }
};

TEST_F(gl_sky_mode_frame_threads, the_sky_lies_behind_the_scene_drawn_after_it)
{
    recording_handler_t log;
    draw_frame(false);
    const std::vector<uint8_t> centre_without = pixel(width / 2, height / 2);
    const std::vector<uint8_t> corner_without = pixel(4, 4);
    const std::vector<uint8_t> with = draw_frame(true);
    // Without the mode the nearer sky hides the square; with it the square
    // shows and the sky stays around it.
    EXPECT_NE(pixel(width / 2, height / 2), centre_without);
    EXPECT_EQ(pixel(4, 4), corner_without);
    expect_frame_matches_reference("sky_mode", with, width, height);
    for (const auto& message : log.messages)
        EXPECT_NE(message.second, LOG_ERROR) << message.first;
}

}  // namespace
}  // namespace zarel::test
