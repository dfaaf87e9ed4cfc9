// Pipeline setups on the Direct3D 9 back end: the setups shared per effect
// pass and what a bind skips, device shaders made on first use, uniform
// packets by type with their gaps as zeros, the clip plane in the space the
// device clips in, and the caches going with the mode.
#include <cmath>

#include "dx9/dx9_resources.h"
#include "dx9_world.h"
#include "render/uniform_registry.h"
#include "zlcore/math/math_kernels.h"

namespace zarel {
namespace {

using test::dx9_world_test;
// Adds nothing to the fixture. GoogleTest takes the suite's name from the fixture class, so the
// test that expects the process to end is listed and filtered apart from the dx9_world_test ones.
class dx9_pipeline_death : public dx9_world_test {};

// Four equal components that differ from the zeros of a gap, so a register in the journal shows
// whether a uniform wrote it.
vec4_t sevens = {7, 7, 7, 7};
// Appends one row, enough for one register, and ignores the proto, so every item gets the same
// value.
void seven_provider(array_t<vec4_t>& out, const r_proto_t*) { uniform_append(out, sevens); }
// Two rows: 1, 2, 3, 4 and 5, 6, 7, 8.
void rows_provider(array_t<vec4_t>& out, const r_proto_t*)
{
    // Two appends make the two rows that a uniform of type 16 needs. All eight numbers differ, so
    // a swapped or transposed row would show in the journal.
    uniform_append(out, vec4_t{1, 2, 3, 4});
    uniform_append(out, vec4_t{5, 6, 7, 8});
}

// Puts the uniforms after the common vertex inputs, so a test lists just the uniforms it is about.
// The parameter is a copy that the caller does not see again.
std::vector<shader_symbol_spec_t> with_uniforms(std::vector<shader_symbol_spec_t> uniforms)
{
    std::vector<shader_symbol_spec_t> symbols = test::world_vertex_inputs();
    symbols.insert(symbols.end(), uniforms.begin(), uniforms.end());
    return symbols;
}

// The journal's lines from the first that starts with the text on.
std::vector<std::string> journal_from(const std::vector<std::string>& journal, const std::string& start)
{
    // rfind() with position 0 can match only at the start of the line, which makes it a prefix
    // test. The result is a copy that runs to the journal's end, so a caller's indexes count from
    // the matching line.
    for (size_t i = 0; i < journal.size(); ++i)
        if (journal[i].rfind(start, 0) == 0)
            return {journal.begin() + std::ptrdiff_t(i), journal.end()};
    // No match gives an empty list. Callers test the size or empty() before they index.
    return {};
}

TEST_F(dx9_world_test, items_of_one_pass_share_three_setups_and_the_second_bind_sets_streams_and_constants)
{
    register_uniform("test.seven", &seven_provider);
    start();
    // One pass serves both items, which is what lets them share setups. The uniform sits at
    // register 2, so the packet covers c0 to c2 and its first two registers are a gap.
    effect_pass_u* shared =
        pass(vertex_shader(with_uniforms({{shader_symbol_uniform, "test.seven", {2}, 1}})), nullptr,
             state("/s/depth.rs", "depth { func : lequal write : true }\n"));
    // Each item gets a proto of its own, and with it streams and a sampler setup of its own, while
    // the shader, uniform and state setups come from the pass.
    dx9::item_record_t* first = item(proto(test::vertices(3)), shared);
    dx9::item_record_t* second = item(proto(test::vertices(3)), shared);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->shader, second->shader);
    EXPECT_EQ(first->uniform, second->uniform);
    EXPECT_EQ(first->state, second->state);
    EXPECT_NE(first->sampler, second->sampler);
    EXPECT_NE(first->streams, second->streams);
    EXPECT_EQ(context_.shader_setups.size(), 1u);

    // This draw stays out of the journal: it binds everything for the first time. What the second
    // draw adds is then just what a bind sends when the pass is already bound.
    draw(first);
    runtime_.script().journal = true;
    draw(second);
    // Stream offset 72 is the first item's three vertices of 24 bytes, so the second item lies
    // right behind them in the same buffer. Constants go out again although the uniform setup is
    // shared. No shader or render state is set, as both are already on the device.
    EXPECT_EQ(device_state().journal, (std::vector<std::string>{
                                          "begin_scene",
                                          "set_stream_source 0 vb1 72 24",
                                          "set_vertex_shader_constant_f 0 3",
                                          "  c0 0 0 0 0",
                                          "  c1 0 0 0 0",
                                          "  c2 7 7 7 7",
                                          "draw_primitive triangle_list 0 1",
                                          "end_scene",
                                      }))
        << "no pixel constants: the pixel shader has no uniforms";
    EXPECT_EQ(device_state().vertex_shader, first->pass->vertex_program.get()->hw_handle);
    EXPECT_EQ(context_.current_vertex_shader, first->pass->vertex_program.get());
}

// Registers no entry writes are zeros, whatever the packet before left there.
TEST_F(dx9_world_test, a_uniform_of_type_16_at_register_10_fills_two_registers_and_the_gap_below_is_zeros)
{
    register_uniform("test.seven", &seven_provider);
    register_uniform("test.rows", &rows_provider);
    start();
    // Leaves sevens in c3, a register that lies in the second packet's gap. Without this draw a
    // zero in c3 would prove nothing, since it could have been zero from the start.
    draw(item(proto(test::vertices(3)),
              pass(vertex_shader(with_uniforms({{shader_symbol_uniform, "test.seven", {3}, 4}}), "/s/a.sm3x.vso"))));
    EXPECT_EQ(device_state().vertex_constants[3][0], 7.0f);
    runtime_.script().journal = true;
    draw(item(proto(test::vertices(3)),
              pass(vertex_shader(with_uniforms({{shader_symbol_uniform, "test.rows", {10}, 16}}), "/s/b.sm3x.vso"))));
    const std::vector<std::string> submitted =
        journal_from(device_state().journal, "set_vertex_shader_constant_f");
    // One heading line and twelve registers, c0 to c11, make 13 lines. Register n is therefore at
    // index n + 1: c3 at 4, c10 at 11 and c11 at 12.
    ASSERT_GE(submitted.size(), 13u);
    EXPECT_EQ(submitted[0], "set_vertex_shader_constant_f 0 12");
    EXPECT_EQ(submitted[4], "  c3 0 0 0 0");
    EXPECT_EQ(submitted[11], "  c10 1 2 3 4");
    EXPECT_EQ(submitted[12], "  c11 5 6 7 8");
}

TEST_F(dx9_pipeline_death, a_uniform_type_without_registers_ends_the_program)
{
    register_uniform("test.seven", &seven_provider);
    start();
    dx9::item_record_t* made = item(
        proto(test::vertices(3)), pass(vertex_shader(with_uniforms({{shader_symbol_uniform, "test.seven", {0}, 22}}))));
    // The item is made without complaint; the type is refused only when the draw collects the
    // uniforms.
    ASSERT_NE(made, nullptr);
    // GoogleTest runs the statement in a child process and matches the text against what that
    // process wrote to stderr, so the test program itself goes on.
    EXPECT_DEATH(draw(made), "Uniform type not supported!");
}

TEST_F(dx9_world_test, a_uniform_past_the_256_registers_is_refused_with_its_shader)
{
    register_uniform("test.rows", &rows_provider);
    start();
    test::recording_handler_t log;
    // Type 16 takes two registers, so from 255 it would need 255 and 256, and the last one is 255.
    // The item comes back null, before any draw.
    EXPECT_EQ(item(proto(test::vertices(3)),
                   pass(vertex_shader(with_uniforms({{shader_symbol_uniform, "test.rows", {255}, 16}})))),
              nullptr);
    EXPECT_TRUE(log.has("[dx9] Uniform (test.rows) of (/s/world.sm3x.vso) runs past the 256 constant registers.", 3));
}

// A shader the device refuses leaves its item without hardware; the bind
// names it and the draw is marked failed. One the device takes is made on
// the first bind, and made again after it was freed.
TEST_F(dx9_world_test, device_shaders_are_made_on_the_first_bind_and_a_refused_one_fails_the_draw)
{
    start();
    test::recording_handler_t log;
    // The shader's content is the text "vs_3_0" instead of compiled tokens. The item can still be
    // made from it; the refusal comes when the device is asked for the shader.
    c_item_t* text = shader_object("/s/text.sm3x.vso", "vs_3_0", test::world_vertex_inputs());
    dx9::item_record_t* broken = item(proto(test::vertices(3)), pass(text));
    ASSERT_NE(broken, nullptr);
    draw(broken);
    EXPECT_TRUE(log.has("[dx9] Failed to hw_load() vertex shader (/s/text.sm3x.vso) [0x8a5e0001]", 3));
    EXPECT_TRUE(log.has("[dx9] Vertex shader not hardware valid (/s/text.sm3x.vso).", 3));
    EXPECT_TRUE(broken->proto->flags & r_proto_bind_failed);
    EXPECT_TRUE(device_state().draws.empty());

    c_item_t* model_2 = shader_object("/s/model2.sm20.fso", d3d9_minimal_tokens(false, 2, 0), {});
    c_item_t* vertex = vertex_shader();
    dx9::item_record_t* good = item(proto(test::vertices(3)), pass(vertex, model_2));
    ASSERT_NE(good, nullptr);
    // Making the item does not touch the device, so the flag is still clear here.
    EXPECT_FALSE(vertex->has_flag(item_hw_valid)) << "made on the first bind";
    draw(good);
    ASSERT_EQ(device_state().draws.size(), 1u);
    ASSERT_TRUE(vertex->has_flag(item_hw_valid));
    auto* unit = static_cast<dx9::dx9_shader_u*>(vertex->get_unit());
    EXPECT_EQ(vertex->hw_handle, unit->shader_object);
    // The label counts the shaders the device has made. The refused one before it took no number.
    EXPECT_EQ(d3d9::software_label(unit->shader_object), "vs1");
    EXPECT_EQ(device_state().draws[0].pixel_shader, model_2->hw_handle);

    // Only the device's shader goes; the item and its setups stay. That setup was also the last
    // one bound, so the next draw must not skip it as already set, or the device would be left
    // without the shader.
    context_.hw_free(vertex);
    EXPECT_FALSE(vertex->has_flag(item_hw_valid));
    EXPECT_EQ(unit->shader_object, nullptr);
    draw(good);
    EXPECT_EQ(d3d9::software_label(device_state().vertex_shader), "vs2") << "the next bind makes and sets it again";

    // The adapter has to be replaced before start(), which makes a device from it. With pixel
    // shaders limited to 2.0, the 3.0 one is refused when it is first bound.
    d3d9::software_adapter_t adapter = d3d9::software_default_adapter();
    adapter.caps.pixel_shader_version = d3d9::pixel_shader_version(2, 0);
    runtime_.script().adapters = {adapter};
    start();
    c_item_t* model_3 = pixel_shader();
    draw(item(proto(test::vertices(3)), pass(vertex, model_3)));
    EXPECT_TRUE(log.has("[dx9] Failed to hw_load() pixel shader (/s/plain.sm3x.fso). [0x8a5e0001]", 3));
    EXPECT_TRUE(log.has("[dx9] Pixel shader not hardware valid (/s/plain.sm3x.fso).", 3));
}

TEST_F(dx9_world_test, the_mode_release_empties_the_three_caches_and_forgets_what_was_bound)
{
    start();
    // One draw fills the caches and the bound pointers, so the checks after the release have
    // something to lose.
    draw(item(proto(test::vertices(3)), pass(vertex_shader())));
    EXPECT_EQ(context_.uniform_setups.size(), 1u);
    EXPECT_EQ(context_.state_setups.size(), 1u);
    EXPECT_NE(context_.bound_shader, nullptr);
    context_.release_mode_resources();
    EXPECT_TRUE(context_.shader_setups.empty() && context_.uniform_setups.empty() && context_.state_setups.empty());
    EXPECT_EQ(context_.declaration_cache_size(), 0u);
    // The bound pointers must go with the caches: one left behind would refer to a setup that no
    // longer exists.
    EXPECT_EQ(context_.bound_shader, nullptr);
    EXPECT_EQ(context_.bound_state, nullptr);
    EXPECT_EQ(context_.current_vertex_shader, nullptr);
}

// The plane is kept in view space. The device clips positions that the
// corrected projection made, so the plane goes there by the inverse
// transpose: points on the plane in view space land on the device's plane.
TEST_F(dx9_world_test, the_clip_plane_reaches_the_device_in_the_space_it_clips_in)
{
    start();
    mat4_t projection{};
    const float n = 0.5f;
    const float f = 100.0f;
    projection.at(0, 0) = 1.5f;
    projection.at(1, 1) = 2.0f;
    projection.at(0, 2) = 0.25f;  // an off-centre frustum
    // Depth is in the OpenGL form, from -w to w. With these numbers z = -0.5 gives 0.505 - 1.005 =
    // -0.5, which is -w, and z = -100 gives 101.005 - 1.005 = 100, which is w. Direct3D clips
    // depth from 0 to w, hence the corrected matrix further down.
    projection.at(2, 2) = -(f + n) / (f - n);
    projection.at(2, 3) = -2 * f * n / (f - n);
    projection.at(3, 2) = -1.0f;
    context_.set_projection(projection);
    const float plane[4] = {0.0f, 0.6f, 0.8f, 2.0f};  // 0.6 y + 0.8 z + 2 = 0
    context_.set_clip_plane(0, plane);
    // The enable state is there as soon as the plane is set. The plane's coefficients are read
    // after a draw.
    EXPECT_EQ(device_state().render_states[d3d9::render_state_clip_plane_enable], 1u);
    draw(item(proto(test::vertices(3)), pass(vertex_shader())));
    const float* device_plane = device_state().clip_planes[0];
    const mat4_t corrected = context_.get_corrected_projection();
    // All three solve the plane's equation: 0.8 x -2.5 + 2 = 0, then -6 + 4 + 2 = 0, then 1.2 -
    // 3.2 + 2 = 0. They do not lie on one line, so together they fix the plane.
    const float points[][4] = {{0, 0, -2.5f, 1}, {3, -10, 5, 1}, {-1, 2, -4, 1}};
    for (const auto& p : points) {
        ASSERT_NEAR(plane[0] * p[0] + plane[1] * p[1] + plane[2] * p[2] + plane[3] * p[3], 0.0f, 1e-5f);
        float clip[4] = {};
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                clip[i] += corrected.at(i, j) * p[j];
        // With plane' = inverse transpose of M times plane, and clip = M times p, the product of
        // the two is again plane times p, so it has to vanish. The tolerance is wider than above
        // because the inverse adds rounding.
        const float distance = device_plane[0] * clip[0] + device_plane[1] * clip[1] + device_plane[2] * clip[2] +
                               device_plane[3] * clip[3];
        EXPECT_NEAR(distance, 0.0f, 1e-4f) << p[0] << " " << p[1] << " " << p[2];
    }
    // A point in front of the plane stays in front.
    const float ahead[4] = {0, 0, 0, 1};
    // The point is the view-space origin, where the plane's value is +2. With x, y and z zero,
    // just the matrix's last column is left of the product.
    float clip[4] = {};
    for (int i = 0; i < 4; ++i)
        clip[i] = corrected.at(i, 3);
    // A plane with its sign turned would pass the three checks above, since zero has no sign. Only
    // this one tells which side is kept.
    EXPECT_GT(device_plane[0] * clip[0] + device_plane[1] * clip[1] + device_plane[2] * clip[2] +
                  device_plane[3] * clip[3] * ahead[3],
              0.0f);

    context_.disable_clip_plane(0);
    EXPECT_EQ(device_state().render_states[d3d9::render_state_clip_plane_enable], 0u);
    runtime_.script().journal = true;
    // Draws the same item again, so the disabled plane is the only difference from the draw
    // before.
    draw(items_.back());
    EXPECT_TRUE(journal_from(device_state().journal, "set_clip_plane").empty());
}

}  // namespace
}  // namespace zarel
