// Pipeline setups on Mesa: what the items of one pass share, what binding
// skips, the failures of samplers and uniforms, the state setup's display
// list and its end, uniforms and matrices, the sort, and the record pool.
#include <algorithm>
#include <set>

#include "gl_call_log.h"
#include "gl_world.h"

namespace zarel::test {
namespace {

void pair_provider(array_t<vec4_t>& out, const r_proto_t*)
{
    uniform_append(out, vec4_t{1.0f, 2.0f, 3.0f, 4.0f});
    uniform_append(out, vec4_t{5.0f, 6.0f, 7.0f, 8.0f});
}

// One value, as the game's "opacity" gives.
void one_value_provider(array_t<vec4_t>& out, const r_proto_t*) { uniform_append(out, vec4_t{1.0f, 0.0f, 0.0f, 1.0f}); }

class gl_pipeline_setups_threads : public gl_world_test {
public:
    effect_pass_u* colour_pass(const std::string& state_text = "")
    {
        c_item_t* render_state =
            state_text.empty() ? nullptr : state("/s/" + std::to_string(states_++) + ".rs", state_text);
        return pass(vertex_program(), colour_program(), render_state);
    }
    gl::item_record_t* quad_item(effect_pass_u* with_pass, uint32_t colour = rgba(255, 255, 255), float z = 0.0f)
    {
        return item(proto(quad(-1, -1, 1, 1, colour, z)), with_pass);
    }

private:
    int states_ = 0;
};

TEST_F(gl_pipeline_setups_threads, items_of_one_pass_share_its_setups_and_keep_them_when_one_goes)
{
    effect_pass_u* shared = colour_pass();
    gl::item_record_t* first = quad_item(shared, rgba(255, 0, 0));
    gl::item_record_t* second = quad_item(shared, rgba(0, 255, 0));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->shader, second->shader);
    EXPECT_EQ(first->uniform, second->uniform);
    EXPECT_EQ(first->state, second->state);
    EXPECT_NE(first->stream, second->stream);
    EXPECT_NE(first->sampler, second->sampler);
    EXPECT_EQ(context_.shader_setups.size(), 1u);

    context_.draw_render_item(*first);
    context_.release_render_item(first);
    EXPECT_EQ(first->shader, nullptr);
    EXPECT_EQ(first->stream, nullptr);
    EXPECT_EQ(context_.bound_shader, nullptr);
    EXPECT_EQ(context_.bound_stream, nullptr);
    context_.draw_render_item(*second);
    EXPECT_EQ(pixel(5, 5), (std::vector<uint8_t>{0, 255, 0}));
    EXPECT_EQ(context_.state_setups.size(), 1u);
}

// The bound markers let the second item skip programs, state and samplers;
// the streams and uniforms are bound for every item, but what the arrays and
// the program's registers hold already is not sent again; forgetting the
// bindings forgets what the arrays and the fixed matrices hold.
TEST_F(gl_pipeline_setups_threads, items_in_a_row_bind_the_programs_and_the_state_once)
{
    effect_pass_u* shared = colour_pass("depth { func : lequal write : true }");
    gl::item_record_t* first = quad_item(shared);
    gl::item_record_t* second = quad_item(shared);
    gl_call_log_t calls;
    ZL_RECORD_GL(context_, glBindProgram);
    ZL_RECORD_GL(context_, glCallList);
    ZL_RECORD_GL(context_, glVertexPointer);
    ZL_RECORD_GL(context_, glProgramLocalParameter4fv);
    context_.draw_render_item(*first);
    context_.draw_render_item(*second);
    EXPECT_EQ(calls.count("glBindProgram"), 2u);
    EXPECT_EQ(calls.count("glCallList"), 1u);
    EXPECT_EQ(calls.count("glVertexPointer"), 2u);
    // The second item's values are those the program holds already.
    EXPECT_EQ(calls.count("glProgramLocalParameter4fv"), 4u);

    // An item drawing from the arrays the one before pointed at sends no
    // pointer, and fixed matrices the driver holds are not loaded again.
    ZL_RECORD_GL(context_, glLoadTransposeMatrixfARB);
    gl::item_record_t* third = item(second->proto, shared);
    calls.clear();
    context_.draw_render_item(*third);
    EXPECT_EQ(calls.count("glVertexPointer"), 0u);
    EXPECT_EQ(calls.count("glLoadTransposeMatrixfARB"), 0u);
    // A changed value is sent, and only the register it changed.
    world_mvp.at(0, 3) = 0.25f;
    calls.clear();
    context_.draw_render_item(*first);
    EXPECT_TRUE(calls.has("glProgramLocalParameter4fv", {GL_VERTEX_PROGRAM_ARB, 0}));
    EXPECT_EQ(calls.count("glProgramLocalParameter4fv"), 1u);
    world_mvp.at(0, 3) = 0.0f;

    context_.forget_bindings();
    calls.clear();
    context_.draw_render_item(*first);
    EXPECT_EQ(calls.count("glCallList"), 1u);
    EXPECT_EQ(calls.count("glBindProgram"), 0u) << "the programs are still the bound ones";
    EXPECT_EQ(calls.count("glVertexPointer"), 1u);
    EXPECT_EQ(calls.count("glLoadTransposeMatrixfARB"), 2u);
}

// Items of one material bind its texture once; when something else took
// the unit meanwhile, the next item binds it again.
TEST_F(gl_pipeline_setups_threads, items_of_one_material_bind_its_texture_once_while_it_stays_bound)
{
    auto texture_of = [&](uint8_t grey) {
        return texture(sampled_header(), {image(1, 1, hbmp_rgba8, {grey, grey, grey, 255})});
    };
    c_item_t* bright = texture_of(200);
    c_item_t* shared_material = material({{"texture", bright}});
    effect_pass_u* textured = pass(vertex_program(), texture_program());
    gl::item_record_t* first = item(proto(quad(-1, -1, 0, 1, rgba(255, 255, 255)), r_triangle_list, shared_material),
                                    textured);
    gl::item_record_t* second = item(proto(quad(0, -1, 1, 1, rgba(255, 255, 255)), r_triangle_list, shared_material),
                                     textured);
    ASSERT_TRUE(first && second);
    gl_call_log_t calls;
    ZL_RECORD_GL(context_, glBindTexture);
    context_.draw_render_item(*first);
    context_.draw_render_item(*second);
    EXPECT_EQ(calls.count("glBindTexture"), 1u);
    EXPECT_EQ(context_.bound_sampler, second->sampler);

    context_.bind_texture_object(0, texture_of(50));
    calls.clear();
    clear_to(0, 0, 0);
    context_.draw_render_item(*first);
    EXPECT_EQ(calls.count("glBindTexture"), 1u);
    EXPECT_EQ(pixel(10, 10), (std::vector<uint8_t>{200, 200, 200}));
}

TEST_F(gl_pipeline_setups_threads, an_item_without_the_texture_its_program_samples_is_not_prepared)
{
    effect_pass_u* textured = pass(vertex_program(), texture_program());
    c_item_t* without = material({});
    recording_handler_t log;
    r_proto_t* shape = proto(quad(-1, -1, 1, 1, rgba(255, 255, 255)), r_triangle_list, without);
    EXPECT_EQ(item(shape, textured), nullptr);
    EXPECT_TRUE(log.has("[gl] Sampler binding (texture) not found (/p/texture.arb3.fso - " +
                            std::string(without->name().c_str()) + ")",
                        3));
}

// Uniform values go by type to consecutive registers of their program; an
// unknown type fails the bind, and the item is marked and not drawn. On the
// ARB paths the fixed matrices are loaded too.
TEST_F(gl_pipeline_setups_threads, uniforms_reach_their_registers_and_an_unknown_type_fails_the_draw)
{
    register_uniform("test.pair", &pair_provider);
    c_item_t* fragment = shader_object("/p/pair.arb3.fso",
                                       "!!ARBfp1.0\nPARAM a = program.local[5];\nPARAM b = program.local[6];\n"
                                       "ADD result.color, a, b;\nEND\n",
                                       {{shader_symbol_uniform, "test.pair", {5}, 13}});
    gl::item_record_t* drawn = quad_item(pass(vertex_program(), fragment));
    ASSERT_NE(drawn, nullptr);
    gl_call_log_t calls;
    ZL_RECORD_GL(context_, glProgramLocalParameter4fv);
    ZL_RECORD_GL(context_, glLoadTransposeMatrixfARB);
    ZL_RECORD_GL(context_, glMatrixMode);
    context_.draw_render_item(*drawn);
    const std::vector<gl_call_t> written = calls.of("glProgramLocalParameter4fv");
    ASSERT_EQ(written.size(), 6u);
    for (int k = 0; k < 4; ++k)
        EXPECT_TRUE(written[size_t(k)].args[0] == GL_VERTEX_PROGRAM_ARB && written[size_t(k)].args[1] == k) << k;
    EXPECT_TRUE(calls.has("glProgramLocalParameter4fv", {GL_FRAGMENT_PROGRAM_ARB, 5}));
    EXPECT_TRUE(calls.has("glProgramLocalParameter4fv", {GL_FRAGMENT_PROGRAM_ARB, 6}));
    EXPECT_EQ(calls.count("glLoadTransposeMatrixfARB"), 2u);
    EXPECT_EQ(calls.of("glMatrixMode").front().args[0], GL_MODELVIEW);
    EXPECT_EQ(calls.of("glMatrixMode").back().args[0], GL_PROJECTION);
    EXPECT_EQ(pixel(5, 5), (std::vector<uint8_t>{255, 255, 255}));

    c_item_t* unknown = shader_object("/p/unknown.arb3.fso", world_colour_program,
                                      {{shader_symbol_uniform, "test.pair", {0}, 22}});
    gl::item_record_t* failing = quad_item(pass(vertex_program(), unknown));
    ASSERT_NE(failing, nullptr);
    recording_handler_t log;
    context_.draw_render_item(*failing);
    EXPECT_TRUE(log.has("[gl] Unknown uniform type encountered!", 3));
    EXPECT_TRUE(failing->proto->flags & r_proto_bind_failed);
}

// A program may declare a wider type than its provider's value (a mod's
// four-register "opacity"): the mismatch is logged once, the registers the
// provider leaves out are sent as zeros, and the item draws.
TEST_F(gl_pipeline_setups_threads, a_provider_narrower_than_its_type_fills_the_rest_with_zeros)
{
    register_uniform("test.one", &one_value_provider);
    c_item_t* fragment = shader_object("/p/wide.arb3.fso",
                                       "!!ARBfp1.0\nPARAM a = program.local[4];\nPARAM d = program.local[7];\n"
                                       "ADD result.color, a, d;\nEND\n",
                                       {{shader_symbol_uniform, "test.one", {4}, 15}});
    gl::item_record_t* drawn = quad_item(pass(vertex_program(), fragment));
    ASSERT_NE(drawn, nullptr);
    gl_call_log_t calls;
    ZL_RECORD_GL(context_, glProgramLocalParameter4fv);
    recording_handler_t log;
    for (int frame = 0; frame < 2; ++frame) {
        clear_to(0, 0, 1);
        context_.draw_render_item(*drawn);
        EXPECT_EQ(pixel(5, 5), (std::vector<uint8_t>{255, 0, 0})) << frame;
    }
    for (int reg = 4; reg < 8; ++reg)
        EXPECT_TRUE(calls.has("glProgramLocalParameter4fv", {GL_FRAGMENT_PROGRAM_ARB, double(reg)})) << reg;
    EXPECT_FALSE(drawn->proto->flags & r_proto_bind_failed);
    const std::string message =
        "[gl] The uniform 'test.one' takes 4 registers, but its provider gives 1; the rest are sent as zeros.";
    EXPECT_EQ(std::count_if(log.messages.begin(), log.messages.end(),
                            [&](const auto& m) { return m.first == message && m.second == 3; }),
              1);
}

// Depth test off with writes on leaves glDepthMask alone: the mask stays as
// the previous draw left it.
TEST_F(gl_pipeline_setups_threads, depth_off_leaves_the_depth_mask_as_it_was)
{
    gl::item_record_t* masked = quad_item(colour_pass("depth { func : lequal write : false }"));
    effect_pass_u* unmasked = colour_pass("color { write : true true true true }");
    auto* unit = static_cast<r_state_u*>(unmasked->state.get()->get_unit());
    ASSERT_FALSE(unit->state.depth_test_enabled);
    unit->state.depth_write = true;
    gl::item_record_t* after = quad_item(unmasked);
    context_.draw_render_item(*masked);
    EXPECT_FALSE(enabled(GL_DEPTH_WRITEMASK));
    context_.draw_render_item(*after);
    EXPECT_FALSE(enabled(GL_DEPTH_TEST));
    EXPECT_FALSE(enabled(GL_DEPTH_WRITEMASK));
}

// The state block in its order, with the depth bias of -5 and -1, compiled
// once into a list that the end of the mode deletes.
TEST_F(gl_pipeline_setups_threads, the_state_setup_compiles_the_block_in_order_and_the_mode_end_deletes_it)
{
    gl_call_log_t calls;
    ZL_RECORD_GL(context_, glNewList);
    ZL_RECORD_GL(context_, glEndList);
    ZL_RECORD_GL(context_, glEnable);
    ZL_RECORD_GL(context_, glDisable);
    ZL_RECORD_GL(context_, glBlendFunc);
    ZL_RECORD_GL(context_, glAlphaFunc);
    ZL_RECORD_GL(context_, glDepthFunc);
    ZL_RECORD_GL(context_, glDepthMask);
    ZL_RECORD_GL(context_, glPolygonOffset);
    ZL_RECORD_GL(context_, glCullFace);
    ZL_RECORD_GL(context_, glColorMask);
    ZL_RECORD_GL(context_, glDeleteLists);
    gl::item_record_t* full = quad_item(colour_pass("blend { src : src_alpha dst : one }\n"
                                                    "alpha { func : greater ref : 0.25 }\n"
                                                    "depth { func : lequal write : true offset : true }\n"
                                                    "cull { face : back }\n"
                                                    "color { write : true true true false }\n"));
    ASSERT_NE(full, nullptr);
    std::vector<std::string> expected = {"glNewList",   "glEnable",      "glBlendFunc",     "glEnable",
                                         "glAlphaFunc", "glEnable",      "glDepthFunc",     "glDepthMask",
                                         "glEnable",    "glPolygonOffset", "glEnable",      "glCullFace",
                                         "glColorMask"};
    if (context_.caps.multisample)
        expected.push_back("glDisable");
    expected.push_back("glEndList");
    EXPECT_EQ(calls.names(), expected);
    EXPECT_TRUE(calls.has("glBlendFunc", {GL_SRC_ALPHA, GL_ONE}));
    EXPECT_TRUE(calls.has("glAlphaFunc", {GL_GREATER, 0.25}));
    EXPECT_TRUE(calls.has("glPolygonOffset", {-5.0, -1.0}));
    EXPECT_TRUE(calls.has("glCullFace", {GL_BACK}));
    EXPECT_TRUE(calls.has("glColorMask", {1, 1, 1, 0}));
    const GLuint list = full->state->list;

    calls.clear();
    context_.release_render_item(full);
    context_.release_mode_resources();
    EXPECT_TRUE(calls.has("glDeleteLists", {double(list), 1}));
    EXPECT_TRUE(context_.state_setups.empty());
    EXPECT_TRUE(context_.shader_setups.empty());
    EXPECT_EQ(context_.bound_vertex_program(), nullptr);
    // The item lost its shared setups with the caches: make it again.
    EXPECT_TRUE(context_.setup_render_item(full));
}

// Items sharing shader and state come together, but in the order their
// groups were first added and, within a group, as added: never by where
// their setups happen to lie in memory, which changes from run to run and
// would draw coplanar pieces in another order.
TEST_F(gl_pipeline_setups_threads, sorting_groups_items_in_the_order_they_came)
{
    c_item_t* vertex = vertex_program();
    effect_pass_u* stated = pass(vertex, colour_program(), state("/s/a.rs", "depth { func : less }"));
    effect_pass_u* plain = pass(vertex, colour_program());
    ASSERT_TRUE(stated && plain);
    // a0 | b1 a2 b3 a4 b5: the range from 1 starts with a b.
    std::vector<render_item_t*> items;
    for (int i = 0; i < 6; ++i)
        items.push_back(quad_item(i % 2 ? plain : stated));
    ASSERT_EQ(std::count(items.begin(), items.end(), nullptr), 0);
    std::vector<render_item_t*> sorted = items;
    context_.sort_render_items(sorted.data(), 1, uint32_t(sorted.size() - 1));
    EXPECT_EQ(sorted, (std::vector<render_item_t*>{items[0], items[1], items[3], items[5], items[2], items[4]}));
    // The other way round the groups swap: the first item decides.
    std::vector<render_item_t*> reversed(items.rbegin(), items.rend());
    context_.sort_render_items(reversed.data(), 0, uint32_t(reversed.size()));
    EXPECT_EQ(reversed, (std::vector<render_item_t*>{items[5], items[3], items[1], items[4], items[2], items[0]}));
}

TEST_F(gl_pipeline_setups_threads, records_come_zeroed_from_the_pool)
{
    std::vector<render_item_t*> taken;
    for (int i = 0; i < 40; ++i) {
        auto* record = static_cast<gl::item_record_t*>(context_.alloc_render_item());
        EXPECT_TRUE(!record->proto && !record->pass && !record->shader && !record->stream && !record->state) << i;
        record->stream = reinterpret_cast<gl::stream_setup_t*>(record);
        taken.push_back(record);
    }
    EXPECT_EQ(std::set<render_item_t*>(taken.begin(), taken.end()).size(), taken.size());
    // 7 + 14 + 28 records hold 40.
    EXPECT_GE(gl::render_record_blocks(), 3u);
    for (render_item_t* record : taken) {
        static_cast<gl::item_record_t*>(record)->stream = nullptr;
        context_.free_render_item(record);
    }
    context_.free_render_item(nullptr);
}

}  // namespace
}  // namespace zarel::test
