// A road segment as the road builder makes it (a city road with a median,
// kerbs and lines of every kind) drawn through the OpenGL back end with
// the sample checker material, against the same triangles drawn by raw
// OpenGL. The shipped texture effect ignores vertex colours, so the
// reference draws them white.
#include <cmath>
#include <memory>

#include "gamesup/management/item/core_road_item.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/segment/segment.h"
#include "gamesup/segment/segment_draw_setup.h"
#include "gamesup/segment/segment_pp_model.h"
#include "gl_road_world.h"
#include "raw_gl.h"
#include "render/render_pipeline.h"
#include "render/resource_unit_tie.h"
#include "support/matrix_product.h"
#include "support/open_draw_context.h"

namespace zarel::test {
namespace {

constexpr int32_t road_metre = 256;
// The camera 3 m up and 2 m behind the road's start, looking along it.
constexpr int32_t road_camera_at[3] = {0, 3 * road_metre, 2 * road_metre};

const unit_descriptor_t* const road_classes[] = {&segment_pp_model_u::descriptor, &node_item_u::descriptor,
                                                 &core_road_item_u::descriptor, &road_look_u::descriptor};

class gl_road_frame_threads : public gl_road_world_test {
public:
    gl_road_frame_threads() : gl_road_world_test(road_classes) {}
    void TearDown() override
    {
        segment_.reset();
        road_.reset();
        nodes_[0].reset();
        nodes_[1].reset();
        look_.reset();
        gl_road_world_test::TearDown();
    }

    // A 40 m city road along -z from the map's zero point, built by the
    // visual step with its job run here.
    segment_t* build_road()
    {
        owner_ptr_ret_t<road_look_u> look = create_default_unit<road_look_u>();
        look_.adopt(look);
        road_look_u& l = *look_.get();
        l.road_size_left = l.road_size_right = 4.5f;
        l.road_offset = 1.5f;
        l.tex0_right = l.tex0_left = 0.0f;
        l.tex1_right = l.tex1_left = 1.0f;
        l.trans_tex0_center = 0.0f;
        l.trans_tex1_center = 1.0f;
        l.center_line_left_style = 1;
        l.center_line_right_style = 2;
        l.center_line_left_width = l.center_line_right_width = 0.3f;
        l.inner_line_style = 1;
        l.outer_line_style = 4;
        l.use_perlin = false;
        for (int i = 0; i < 2; ++i) {
            owner_ptr_ret_t<node_item_u> node = create_default_unit<node_item_u>();
            nodes_[i].adopt(node);
            nodes_[i]->position[2] = i == 0 ? 0 : -40 * road_metre;
            nodes_[i]->direction = {0.0f, 0.0f, -1.0f};
        }
        owner_ptr_ret_t<core_road_item_u> road = create_default_unit<core_road_item_u>();
        road_.adopt(road);
        road_->attach_nodes(nodes_[0].get(), nodes_[1].get());
        road_->look.assign(look_.get());
        road_->length = 40.0f;
        road_->item_flags = ROAD_city;
        road_->right.quad_count = road_->left.quad_count = 0;
        segment_ = std::make_unique<segment_t>();
        if (!build_visual_here(*segment_, road_.get()))
            return nullptr;
        return segment_.get();
    }

    std::unique_ptr<segment_t> segment_;
    owner_ptr_t<road_look_u> look_;
    owner_ptr_t<node_item_u> nodes_[2];
    owner_ptr_t<core_road_item_u> road_;
};

TEST_F(gl_road_frame_threads, a_city_road_with_a_median_kerbs_and_lines_draws_what_raw_opengl_draws)
{
    recording_handler_t log;
    const mat4_t projection = perspective(1.2f, 0.5f, 60.0f);
    context_.set_projection(projection);
    segment_t* segment = build_road();
    ASSERT_NE(segment, nullptr);
    ASSERT_NE(segment->kerb_piece, -1);
    ASSERT_NE(segment->median_piece, -1);
    c_item_t* checker = load("/material/samples/checker.mat");
    ASSERT_NE(checker, nullptr);
    for (uint32_t i = 0; i < segment->pieces.count(); ++i) {
        segment_setup_piece_render(*segment, int32_t(i), checker, 0);
        segment->pieces[i].packets[packet_slot_camera].assign(camera_.get());
    }
    segment_compute_piece_bounds(*segment);

    clear_to(0.1f, 0.2f, 0.3f);
    render_pipeline_t pipeline;
    open_draw_context_t view;
    view.pipeline = &pipeline;
    for (int axis = 0; axis < 3; ++axis)
        view.view_origin[axis] = road_camera_at[axis];
    segment->draw(&view);
    pipeline.draw();
    const std::vector<uint8_t> drawn = pixels();

    clear_to(0.1f, 0.2f, 0.3f);
    raw_gl_t raw(context_);
    const c_item_t* image = load("/texture/samples/checker.tga");
    ASSERT_NE(image, nullptr);
    const auto* texels = static_cast<const image_record_t*>(image->data);
    const float anisotropy = get_anisotropy_factor() * context_.limits.max_anisotropy + 1.0f - get_anisotropy_factor();
    const GLuint texture = raw.sample_checker(*texels, anisotropy);
    const mat4_t identity = world_mvp;
    world_mvp = times(projection, moved({float(segment->origin[0] - road_camera_at[0]) / road_metre,
                                        float(segment->origin[1] - road_camera_at[1]) / road_metre,
                                        float(segment->origin[2] - road_camera_at[2]) / road_metre}));
    for (const segment_data_t& piece : segment->pieces) {
        if (piece.indices.count() == 0)
            continue;
        std::vector<world_vertex_t> vertices;
        for (const segment_vertex_t& v : piece.vertices)
            vertices.push_back({v.position.x, v.position.y, v.position.z, 0xFFFFFFFFu, v.u, v.v});
        const std::vector<uint32_t> indices(piece.indices.begin(), piece.indices.end());
        raw.draw(vertices, GL_TRIANGLES, world_texture_program, texture, raw_gl_t::opaque(), &indices);
    }
    world_mvp = identity;
    const std::vector<uint8_t> reference = pixels();
    context_.init_mode_resources(width, height);

    // Lines lie on the surface they cross: should the two sides order such
    // coplanar triangles apart, a few pixels may differ (none do today).
    expect_frames_nearly_match(drawn, reference);
    for (const auto& message : log.messages)
        EXPECT_NE(message.second, 3) << message.first;
}

}  // namespace
}  // namespace zarel::test
