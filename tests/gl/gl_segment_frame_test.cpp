// Segments drawn the way the map draws them: hand-made pieces set up with the
// sample checker material, placed for the view by the segment's model packet
// and drawn through the shipped effect. The reference draws the same
// triangles with raw OpenGL, moved by matrices worked out here from small
// numbers. The same scene 1,000 km from the map's zero point draws the very
// same pixels: only the origins' difference over 256 reaches the floats.
#include <cmath>

#include "gamesup/segment/segment.h"
#include "gamesup/segment/segment_draw_setup.h"
#include "gamesup/segment/segment_pp_model.h"
#include "gl_shipped_world.h"
#include "raw_gl.h"
#include "render/render_pipeline.h"
#include "render/resource_unit_tie.h"
#include "support/matrix_product.h"
#include "support/open_draw_context.h"

namespace zarel::test {
namespace {

constexpr int32_t segment_metres = 256;

// One piece of a segment: its vertices (position, texture coordinate) and
// triangles, and where the segment lies from the scene's corner.
struct piece_source_t {
    int32_t offset[3];
    std::vector<world_vertex_t> vertices;
    std::vector<uint32_t> indices;
};

// A ground plane ahead of the camera, a board standing on it to the right,
// and a slanted board to the left.
const piece_source_t scene_pieces[] = {
    {{0, 0, 0},
     {{-2.5f, 0, -7, 0xFFFFFFFFu, 0, 0}, {2.5f, 0, -7, 0xFFFFFFFFu, 2, 0},
      {2.5f, 0, -1, 0xFFFFFFFFu, 2, 3}, {-2.5f, 0, -1, 0xFFFFFFFFu, 0, 3}},
     {0, 1, 2, 0, 2, 3}},
    {{segment_metres * 3 / 4 + 5, 0, -3 * segment_metres + 11},
     {{-0.5f, 0, 0, 0xFFFFFFFFu, 0, 1}, {0.5f, 0, 0, 0xFFFFFFFFu, 1, 1},
      {0.5f, 1.2f, 0, 0xFFFFFFFFu, 1, 0}, {-0.5f, 1.2f, 0, 0xFFFFFFFFu, 0, 0}},
     {0, 1, 2, 0, 2, 3}},
    {{-segment_metres - 3, 1, -4 * segment_metres - segment_metres / 2 + 6},
     {{-0.6f, 0, 0.4f, 0xFFFFFFFFu, 0, 1}, {0.4f, 0, -0.4f, 0xFFFFFFFFu, 1, 1},
      {0.4f, 1.5f, -0.8f, 0xFFFFFFFFu, 1, 0}, {-0.6f, 1.5f, 0.0f, 0xFFFFFFFFu, 0, 0}},
     {0, 2, 1, 0, 3, 2}},
};

// The camera about a metre up and a metre back from the scene's corner. The
// offsets are not whole sixteenths of a metre, which a float far out would
// round away.
constexpr int32_t camera_from_corner[3] = {1, segment_metres + 5, segment_metres - 3};

class gl_segment_frame_threads : public gl_shipped_world_test {
public:
    void SetUp() override
    {
        gl_shipped_world_test::SetUp();
        module_register_unit_types(registration_step_t{1}, &segment_pp_model_u::descriptor);
        set_segment_packet_maker(make_segment_model_packet);
        camera_.assign(static_cast<pp_camera_u*>(
            unit_system_t::create_unit(services_.server->unit_system(), &pp_camera_u::descriptor)));
    }
    void TearDown() override
    {
        segments_.clear();
        camera_.reset();
        set_segment_packet_maker(nullptr);
        run_deferred_unit_destruction();
        module_register_unit_types(registration_step_t{2}, &segment_pp_model_u::descriptor);
        gl_shipped_world_test::TearDown();
    }

    // The scene's segments with their corner at `corner` (1/256 m), drawn for
    // the camera through a pipeline, and the frame read back.
    std::vector<uint8_t> draw_scene(const int64_t corner[3])
    {
        c_item_t* checker = load("/material/samples/checker.mat");
        EXPECT_NE(checker, nullptr);
        segments_.clear();
        for (const piece_source_t& source : scene_pieces) {
            auto segment = std::make_unique<segment_t>();
            int32_t origin[3];
            for (int axis = 0; axis < 3; ++axis)
                origin[axis] = int32_t(corner[axis] + source.offset[axis]);
            segment->set_origin(origin);
            segment_data_t& piece = *segment_append_piece(*segment);
            piece.vertices.set_count(uint32_t(source.vertices.size()));
            for (size_t v = 0; v < source.vertices.size(); ++v) {
                const world_vertex_t& from = source.vertices[v];
                segment_vertex_t& to = piece.vertices[uint32_t(v)];
                to.position = {from.x, from.y, from.z};
                to.normal = {0, 1, 0};
                to.colour = from.colour;
                to.u = from.s;
                to.v = from.t;
            }
            piece.indices.set_count(uint32_t(source.indices.size()));
            for (size_t i = 0; i < source.indices.size(); ++i)
                piece.indices[uint32_t(i)] = uint16_t(source.indices[i]);
            segment_setup_piece_render(*segment, 0, checker, 0);
            // No controller gives a list here: the camera goes in its slot.
            piece.packets[packet_slot_camera].assign(camera_.get());
            segment_compute_piece_bounds(*segment, 0);
            segments_.push_back(std::move(segment));
        }

        clear_to(0.1f, 0.2f, 0.3f);
        render_pipeline_t pipeline;
        open_draw_context_t view;
        view.pipeline = &pipeline;
        for (int axis = 0; axis < 3; ++axis)
            view.view_origin[axis] = int32_t(corner[axis] + camera_from_corner[axis]);
        for (const auto& segment : segments_)
            segment->draw(&view);
        EXPECT_EQ(pipeline.batch().prototype_count(), uint32_t(std::size(scene_pieces)));
        pipeline.draw();
        for (const auto& segment : segments_)
            EXPECT_FALSE(segment->pieces[0].proto->flags & r_proto_bind_failed);
        return pixels();
    }

    std::vector<std::unique_ptr<segment_t>> segments_;
    link_ptr_t<pp_camera_u> camera_;

private:
    resource_tie_installer_t ties_;
};

TEST_F(gl_segment_frame_threads, pieces_draw_what_raw_opengl_draws_near_and_far_from_the_zero_point)
{
    recording_handler_t log;
    const mat4_t projection = perspective(1.2f, 0.5f, 20.0f);
    context_.set_projection(projection);

    const int64_t near_zero[3] = {0, 0, 0};
    // Not on a whole metre: a float of a position this far out is 1/16 m
    // coarse, so anything worked from the positions alone would show.
    const int64_t far_away[3] = {1000000 * int64_t(segment_metres) + 9, -20 * int64_t(segment_metres) + 3,
                                 -1000000 * int64_t(segment_metres) - 7};
    const std::vector<uint8_t> drawn = draw_scene(near_zero);
    const std::vector<uint8_t> drawn_far = draw_scene(far_away);
    EXPECT_TRUE(drawn == drawn_far) << "the scene 1,000 km away draws other pixels";

    // The checker texture as its texture object describes it.
    clear_to(0.1f, 0.2f, 0.3f);
    raw_gl_t raw(context_);
    const image_record_t* checker = image_of("/texture/samples/checker.tga");
    ASSERT_NE(checker, nullptr);
    const GLuint texture = raw.sample_checker(*checker, sample_anisotropy());
    const mat4_t identity = world_mvp;
    for (const piece_source_t& source : scene_pieces) {
        const vec3_t from_camera{float(source.offset[0] - camera_from_corner[0]) / segment_metres,
                                 float(source.offset[1] - camera_from_corner[1]) / segment_metres,
                                 float(source.offset[2] - camera_from_corner[2]) / segment_metres};
        world_mvp = times(projection, moved(from_camera));
        raw.draw(source.vertices, GL_TRIANGLES, world_texture_program, texture, raw_gl_t::opaque(), &source.indices);
    }
    world_mvp = identity;
    // The ground covers the lower part of the frame.
    expect_raw_frame_matches(*this, drawn, size_t(width * height / 3));
    for (const auto& message : log.messages)
        EXPECT_NE(message.second, 3) << message.first;
}

}  // namespace
}  // namespace zarel::test
