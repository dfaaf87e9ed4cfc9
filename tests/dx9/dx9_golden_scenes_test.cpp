// The golden scenes (support/golden_scenes.h) drawn through the Direct3D 9
// back end: the software device draws no pixels, so each scene's journal
// (every state, constant, texture, sampler state, target and draw the device
// was given) is compared with a recording that was read and checked by hand
// (dx9_golden_recordings.h). A difference prints the whole new journal, to be
// read again before it replaces the recording.
#include <numeric>
#include <string>

#include "dx9_golden_recordings.h"
#include "dx9_world.h"
#include "support/golden_scenes.h"

namespace zarel::test {
namespace {

class dx9_golden_scenes;
using scene_t = golden_scene_t<dx9_golden_scenes>;

class dx9_golden_scenes : public golden_scene_test<dx9_world_test>, public testing::WithParamInterface<scene_t> {
public:
    void SetUp() override
    {
        golden_scene_test::SetUp();
        register_uniform("test.mvp", &world_mvp_provider);
    }

    // The shaders of the OpenGL scenes' programs: clip position from
    // "test.mvp", the vertex colour, or the texture "texture" times it.
    c_item_t* world_shader() { return vertex_shader(world_vertex_symbols(), "/p/world.sm3x.vso"); }
    effect_pass_u* colour_pass(const std::string& state_text = "")
    {
        return pass(world_shader(), pixel_shader({}, "/p/colour.sm3x.fso"), state_of(state_text));
    }
    effect_pass_u* texture_pass(const std::string& state_text = "")
    {
        return pass(world_shader(), pixel_shader({{shader_symbol_sampler, "texture", {0}}}, "/p/texture.sm3x.fso"),
                    state_of(state_text));
    }

private:
    c_item_t* state_of(const std::string& text)
    {
        return text.empty() ? nullptr : state("/p/" + std::to_string(states_++) + ".rs", text);
    }
    int states_ = 0;
};

std::string joined(const std::vector<std::string>& lines)
{
    return std::accumulate(lines.begin(), lines.end(), std::string(),
                           [](std::string text, const std::string& line) { return std::move(text) + line + "\n"; });
}

TEST_P(dx9_golden_scenes, the_device_is_given_what_the_reviewed_recording_holds)
{
    const scene_t& scene = GetParam();
    start();
    recording_handler_t log;
    view(width, height);
    runtime_.script().journal = true;
    context_.begin_scene();
    clear_to(0.1f, 0.2f, 0.3f);
    scene.draw(*this);
    context_.end_scene();
    runtime_.script().journal = false;
    const std::string journal = joined(device_state().journal);
    const char* recorded = golden_recording(scene.name);
    ASSERT_NE(recorded, nullptr) << "no recording of " << scene.name << "; the journal:\n" << journal;
    EXPECT_EQ(journal, recorded) << "the journal:\n" << journal;
    ASSERT_FALSE(device_state().draws.empty());
    for (const d3d9::software_draw_t& draw : device_state().draws)
        EXPECT_TRUE(draw.vertex_shader && draw.pixel_shader) << "every draw runs the pass's shaders";
    for (const auto& message : log.messages)
        EXPECT_NE(message.second, 3) << message.first;
}

INSTANTIATE_TEST_SUITE_P(scenes, dx9_golden_scenes, testing::ValuesIn(golden_scenes<dx9_golden_scenes>()),
                         [](const testing::TestParamInfo<scene_t>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zarel::test
