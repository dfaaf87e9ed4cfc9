// The six main models of the sample world (truck, trailer, car, tree,
// house, road sign) drawn side by side the way the game draws a model:
// loaded from the staged data, made objects with the packets of a camera and
// their own placement, and drawn through the shipped effects of their
// materials. Each lands in its own cell of the frame, a second frame gives
// the same bytes, and the frame matches the reference image kept in
// references/sample_models.png (frame_reference.h says how to write it again).
#include <cmath>
#include <string>
#include <vector>

#include "support/frame_reference.h"
#include "gl_shipped_world.h"
#include "model/model_desc.h"
#include "model/model_loaders.h"
#include "model/model_object.h"
#include "model/model_unit_types.h"
#include "render/render_pipeline.h"
#include "render/resource_unit_tie.h"
#include "support/matrix_product.h"
#include "support/open_draw_context.h"

namespace zarel::test {
namespace {

class gl_sample_models_frame_threads : public gl_shipped_world_test {
public:
    void SetUp() override
    {
        gl_shipped_world_test::SetUp();
        register_model_unit_types(1);
        loaders_ = make_model_loaders(&manager());
    }
    void TearDown() override
    {
        for (model_object_u* object : objects_)
            destroy_unit(object);
        objects_.clear();
        run_deferred_unit_destruction();
        loaders_.reset();
        gl_shipped_world_test::TearDown();
    }

    // The frame of every object, drawn from the cleared background.
    std::vector<uint8_t> draw_frame()
    {
        clear_to(0.1f, 0.2f, 0.3f);
        render_pipeline_t pipeline;
        open_draw_context_t view;
        view.pipeline = &pipeline;
        for (model_object_u* object : objects_)
            object->draw(view);
        pipeline.draw();
        return pixels();
    }

    std::vector<model_object_u*> objects_;

private:
    resource_tie_installer_t ties_;
    std::unique_ptr<extension_loader_set_t> loaders_;
};

TEST_F(gl_sample_models_frame_threads, the_six_main_models_draw_in_their_cells)
{
    recording_handler_t log;
    // Two rows of three cells, 40 m ahead; the vehicles turned a quarter so
    // their length runs across the frame.
    const struct {
        const char* name;
        vec3_t at;
        bool sideways;
    } models[] = {{"/model/vehicle/truck.zmd", {-14.0f, 2.0f, -40.0f}, true},
                  {"/model/vehicle/trailer.zmd", {0.0f, 2.0f, -40.0f}, true},
                  {"/model/vehicle/car.zmd", {14.0f, 2.0f, -40.0f}, true},
                  {"/model/vegetation/tree.zmd", {-14.0f, -10.0f, -40.0f}, false},
                  {"/model/building/house.zmd", {0.0f, -10.0f, -40.0f}, false},
                  {"/model/sign/road_sign.zmd", {14.0f, -10.0f, -40.0f}, false}};
    unit_system_t* units = services_.server->unit_system();
    for (const auto& model : models) {
        model_desc_u* desc = load_model_desc(model.name);
        ASSERT_NE(desc, nullptr) << model.name;
        model_object_u* object = desc->create_object("default", "default", model_packet_map_t{}, true);
        ASSERT_NE(object, nullptr) << model.name;
        objects_.push_back(object);
        shared_packet_array_t packets = make_packet_array(4);
        (*packets)[0].assign(static_cast<pp_camera_u*>(unit_system_t::create_unit(units, &pp_camera_u::descriptor)));
        (*packets)[packet_slot_light].assign(scene_light());
        auto* own = static_cast<rynpp_model_u*>(unit_system_t::create_unit(units, &rynpp_model_u::descriptor));
        object->set_parameter_packets(packets, own);
        placement_t at;
        at.position = model.at;
        if (model.sideways)
            at.orientation = quat_t{0.7071068f, 0.0f, 0.7071068f, 0.0f};
        model_hookup_u::set_placement(object, at);
    }
    context_.set_projection(perspective(1.0f, 1.0f, 100.0f));

    const std::vector<uint8_t> drawn = draw_frame();
    for (model_object_u* object : objects_)
        for (uint32_t p = 0; p < object->protos.count(); ++p)
            EXPECT_FALSE(object->protos[p]->flags & r_proto_bind_failed);

    // Rows are read top first: the upper row of models is the first half.
    const uint8_t background[3] = {uint8_t(0.1f * 255 + 0.5f), uint8_t(0.2f * 255 + 0.5f), uint8_t(0.3f * 255 + 0.5f)};
    for (int cell = 0; cell < 6; ++cell) {
        const uint32_t x0 = uint32_t(cell % 3) * width / 3, x1 = uint32_t(cell % 3 + 1) * width / 3;
        const uint32_t y0 = cell < 3 ? 0 : height / 2, y1 = cell < 3 ? height / 2 : height;
        uint32_t painted = 0;
        for (uint32_t y = y0; y < y1; ++y)
            for (uint32_t x = x0; x < x1; ++x) {
                const uint8_t* texel = &drawn[(size_t(y) * width + x) * 3];
                painted += std::abs(texel[0] - background[0]) > 2 || std::abs(texel[1] - background[1]) > 2 ||
                           std::abs(texel[2] - background[2]) > 2;
            }
        EXPECT_GT(painted, 4u) << models[cell].name;
    }
    EXPECT_EQ(draw_frame(), drawn);
    expect_frame_matches_reference("sample_models", drawn, width, height);
    for (const auto& message : log.messages)
        EXPECT_NE(message.second, LOG_ERROR) << message.first;
}

}  // namespace
}  // namespace zarel::test
