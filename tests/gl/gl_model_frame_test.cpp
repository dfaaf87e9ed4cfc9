// The sample box drawn the way the game draws a model: loaded from the
// staged data through the model resources, made an object with the packets
// of a camera and its own placement, handed to a pipeline by the object's
// draw and drawn through the shipped effect of its material. The reference
// draws the triangles of the box's description with raw OpenGL, transformed
// by matrices worked out here.
#include <rapidjson/document.h>

#include <cmath>

#include "gl_shipped_world.h"
#include "model/model_desc.h"
#include "model/model_loaders.h"
#include "model/model_object.h"
#include "model/model_unit_types.h"
#include "raw_gl.h"
#include "render/render_pipeline.h"
#include "render/resource_unit_tie.h"
#include "support/matrix_product.h"
#include "support/open_draw_context.h"

namespace zarel::test {
namespace {

// A turn by `angle` about the unit axis, then a move to `at`.
mat4_t turned_and_moved(const vec3_t& axis, float angle, const vec3_t& at)
{
    const float c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    const float x = axis.x, y = axis.y, z = axis.z;
    mat4_t m{};
    m.at(0, 0) = c + t * x * x;
    m.at(0, 1) = t * x * y - s * z;
    m.at(0, 2) = t * x * z + s * y;
    m.at(1, 0) = t * x * y + s * z;
    m.at(1, 1) = c + t * y * y;
    m.at(1, 2) = t * y * z - s * x;
    m.at(2, 0) = t * x * z - s * y;
    m.at(2, 1) = t * y * z + s * x;
    m.at(2, 2) = c + t * z * z;
    m.at(0, 3) = at.x;
    m.at(1, 3) = at.y;
    m.at(2, 3) = at.z;
    m.at(3, 3) = 1.0f;
    return m;
}

// The one piece of the box's description, white.
struct box_triangles_t {
    std::vector<world_vertex_t> vertices;
    std::vector<uint32_t> indices;
};

box_triangles_t read_box_description()
{
    box_triangles_t out;
    const std::string text = read_text_file(std::string(MODEL_DESCRIPTIONS_DIR) + "/test/box.json");
    rapidjson::Document document;
    document.Parse(text.c_str());
    if (document.HasParseError() || !document.IsObject()) {
        ADD_FAILURE() << "the box's description does not parse";
        return out;
    }
    const rapidjson::Value& piece = document["geometry"]["pieces"][0];
    const rapidjson::Value& positions = piece["positions"];
    const rapidjson::Value& texcoords = piece["texcoords"];
    for (rapidjson::SizeType v = 0; 3 * v + 2 < positions.Size() && 2 * v + 1 < texcoords.Size(); ++v)
        out.vertices.push_back({positions[3 * v].GetFloat(), positions[3 * v + 1].GetFloat(),
                                positions[3 * v + 2].GetFloat(), rgba(255, 255, 255), texcoords[2 * v].GetFloat(),
                                texcoords[2 * v + 1].GetFloat()});
    for (const rapidjson::Value& index : piece["indices"].GetArray())
        out.indices.push_back(index.GetUint());
    return out;
}

class gl_model_frame_threads : public gl_shipped_world_test {
public:
    void SetUp() override
    {
        gl_shipped_world_test::SetUp();
        register_model_unit_types(1);
        loaders_ = make_model_loaders(&manager());
    }
    // The model classes need no unregistering: they go with the default unit
    // system.
    void TearDown() override
    {
        if (object_)
            destroy_unit(object_);
        run_deferred_unit_destruction();
        loaders_.reset();
        gl_shipped_world_test::TearDown();
    }

    model_object_u* object_ = nullptr;

private:
    resource_tie_installer_t ties_;
    std::unique_ptr<extension_loader_set_t> loaders_;
};

TEST_F(gl_model_frame_threads, the_sample_box_draws_what_raw_opengl_draws)
{
    recording_handler_t log;
    model_desc_u* box = load_model_desc("/model/test/box.zmd");
    ASSERT_NE(box, nullptr);
    object_ = box->create_object("default", "default", model_packet_map_t{}, true);
    ASSERT_NE(object_, nullptr);
    ASSERT_EQ(object_->protos.count(), 1u);

    unit_system_t* units = services_.server->unit_system();
    shared_packet_array_t packets = make_packet_array(2);
    (*packets)[0].assign(static_cast<pp_camera_u*>(unit_system_t::create_unit(units, &pp_camera_u::descriptor)));
    auto* own = static_cast<rynpp_model_u*>(unit_system_t::create_unit(units, &rynpp_model_u::descriptor));
    object_->set_parameter_packets(packets, own);

    // Turned so that three faces show, a few metres ahead of the camera.
    const float angle = 0.7f;
    const vec3_t axis{0.6f, 0.8f, 0.0f};
    const vec3_t ahead{0.1f, -0.05f, -2.2f};
    placement_t at;
    at.position = ahead;
    at.orientation = quat_t{std::cos(angle / 2), std::sin(angle / 2) * axis.x, std::sin(angle / 2) * axis.y,
                            std::sin(angle / 2) * axis.z};
    model_hookup_u::set_placement(object_, at);
    const mat4_t projection = perspective(1.0f, 0.5f, 10.0f);
    context_.set_projection(projection);

    clear_to(0.1f, 0.2f, 0.3f);
    {
        render_pipeline_t pipeline;
        open_draw_context_t view;
        view.pipeline = &pipeline;
        object_->draw(view);
        EXPECT_EQ(pipeline.batch().prototype_count(), 1u);
        pipeline.draw();
    }
    EXPECT_FALSE(object_->protos[0]->flags & r_proto_bind_failed);
    const std::vector<uint8_t> drawn = pixels();

    // The material's texture as the texture object describes it.
    clear_to(0.1f, 0.2f, 0.3f);
    raw_gl_t raw(context_);
    const image_record_t* checker = image_of("/texture/samples/checker.tga");
    ASSERT_NE(checker, nullptr);
    const GLuint texture = raw.sample_checker(*checker, sample_anisotropy());
    const box_triangles_t triangles = read_box_description();
    const mat4_t identity = world_mvp;
    world_mvp = times(projection, turned_and_moved(axis, angle, ahead));
    raw.draw(triangles.vertices, GL_TRIANGLES, world_texture_program, texture, raw_gl_t::opaque(), &triangles.indices);
    world_mvp = identity;
    // A box seen corner on covers a good part of the frame.
    expect_raw_frame_matches(*this, drawn, size_t(width * height / 4));
    for (const auto& message : log.messages)
        EXPECT_NE(message.second, 3) << message.first;
}

}  // namespace
}  // namespace zarel::test
