// The shipped effects on the Direct3D 9 back end: the effect manager builds
// their sm3x techniques from the staged data, whose shader objects the
// device takes, and the debug lines and a textured surface reach the device
// with the shaders, constants, states, samplers and texture of the effects.
#include <filesystem>

#include "dx9_world.h"
#include "render/canvas.h"
#include "render/debug_lines.h"
#include "render/effect_manager.h"
#include "render/game_effect_packets.h"
#include "render/generic_effects.h"
#include "render/render_pipeline.h"

namespace zarel::test {
namespace {

// The data is found relative to the executable, two directories above its own, so the tests do not
// depend on the working directory.
std::filesystem::path staged_data() { return std::filesystem::path(TROVIK_EXE).parent_path() / "../../data/base"; }

class dx9_shipped_effects : public dx9_world_test {
public:
    // The data is mounted before the effects are initialised. If the unit system cannot be
    // acquired, the assertion leaves SetUp() at once; GoogleTest then skips the test's body but
    // still calls TearDown().
    void SetUp() override
    {
        dx9_world_test::SetUp();
        services_.mount(staged_data().string());
        ASSERT_TRUE(acquire_default_unit_system());
        generic_effects_init();
        game_effects_init();
    }
    // Runs after both tests, though only one of them calls lines_init(), so lines_shutdown() must
    // cope with lines that were never set up. The unit system is released last, after the base
    // fixture has let go of its own things.
    void TearDown() override
    {
        lines_shutdown();
        canvas_shutdown();
        game_effects_shutdown();
        dx9_world_test::TearDown();
        release_default_unit_system();
    }
};

// Both Direct3D 9 paths' files: the device of shader model 3.0 takes the
// shaders of 2.0 as well.
TEST_F(dx9_shipped_effects, the_shader_objects_of_both_paths_load_on_the_device_and_their_uniforms_resolve)
{
    start();
    recording_handler_t log;
    uint32_t loaded = 0;
    for (const auto& entry : std::filesystem::directory_iterator(staged_data() / "effect/generic/shader")) {
        const std::string name = entry.path().filename().string();
        // Files of other kinds in the directory are passed over; the path is recognised by the
        // marker inside the file name.
        if (name.find(".sm20.") == std::string::npos && name.find(".sm3x.") == std::string::npos)
            continue;
        c_item_t* item = load("/effect/generic/shader/" + name);
        ASSERT_NE(item, nullptr) << name;
        ASSERT_NO_FATAL_FAILURE(hw_load_resolving_uniforms(item, name));
        ++loaded;
    }
    // The loop checks only the files it finds, so a missing one would go unnoticed without the
    // count: (4 + 5) x 2 = 18.
    EXPECT_EQ(loaded, 18u) << "four vertex and five pixel programs for each of two paths";
    // The streamed text is evaluated only when the check fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE(log.messages.empty()) << log.messages.front().first;
}

TEST_F(dx9_shipped_effects, the_debug_lines_and_a_textured_surface_draw_through_the_shipped_effects)
{
    start();
    effect_manager_rebuild();
    recording_handler_t log;
    lines_init();
    context_.begin_scene();
    const float from[3] = {-1.0f, 0.1f, 0.0f};
    const float to[3] = {1.0f, 0.1f, 0.0f};
    lines_add_segment(from, to, 0xFF00FFFFu, nullptr);
    lines_draw();
    ASSERT_EQ(device_state().draws.size(), 1u);
    // A copy, because the second draw below appends to the same vector and may move its elements.
    // The later reference to draws[1] needs none, as nothing is drawn after it.
    const d3d9::software_draw_t line = device_state().draws[0];
    EXPECT_EQ(line.type, uint32_t(d3d9::primitive_line_list));
    EXPECT_NE(line.vertex_shader, nullptr);
    EXPECT_NE(line.pixel_shader, nullptr);
    EXPECT_EQ(device_state().render_states[d3d9::render_state_alpha_blend_enable], 1u) << "vcol_over.rs blends";

    resource_tie_t<material_u> tie = create_material();
    c_item_t* surface = tie.get()->get_item();
    auto* record = static_cast<material_t*>(surface->lock_data());
    record->effect.assign(effect_manager_get("dry.tex.fx"));
    c_item_t* checker = load("/texture/samples/checker_tga.tobj");
    record->textures[0].assign(checker);
    // Slot 0 pairs the texture with a name, and the name is how a pixel shader's sampler finds it.
    // The default material would not bring this texture, so the record is filled by hand between
    // lock and unlock.
    record->texture_names[0].assign_at(mstring_t::all_chars, "texture", 0, 0);
    surface->unlock_data();
    materials_.push_back(tie);
    r_proto_t* shape = proto(vertices(6), r_triangle_list, surface);
    shape->packets = canvas_get_camera_packet();
    render_batch_t batch;
    batch.add(shape);
    batch.draw();
    batch.clear();
    context_.end_scene();
    ASSERT_EQ(device_state().draws.size(), 2u);
    const d3d9::software_draw_t& textured = device_state().draws[1];
    EXPECT_EQ(textured.textures[0], checker->hw_handle);
    // The line's shader was still bound, so a different one here shows that the surface's own pass
    // replaced it.
    EXPECT_NE(textured.pixel_shader, line.pixel_shader);
    EXPECT_EQ(device_state().render_states[d3d9::render_state_z_enable], 1u) << "tex.rs tests depth";
    EXPECT_FALSE(shape->flags & r_proto_bind_failed);
    for (const auto& message : log.messages)
        EXPECT_NE(message.second, 3) << message.first;
}

}  // namespace
}  // namespace zarel::test
