// ARB programs on Mesa: loading through the program string with its error
// report, the items' hardware kinds, freeing a bound program, binding, and
// the programs of the shipped effects.
#include <filesystem>

#include "gl_call_log.h"
#include "gl_world.h"
#include "render/game_effect_packets.h"
#include "render/generic_effects.h"

namespace zarel::test {
namespace {

class gl_programs_threads : public gl_world_test {};

// Mesa puts the error at the line end before the unknown instruction:
// character 57.
TEST_F(gl_programs_threads, a_rejected_program_reports_its_offset_and_leaves_no_program_object)
{
    const std::string text = "!!ARBvp1.0\n"
                             "MOV result.position, vertex.position;\n"
                             "#1234567\n"
                             "BOGUS result.color, vertex.color;\n"
                             "END\n";
    c_item_t* item = shader_object("/p/broken.arb3.vso", text, {});
    ASSERT_NE(item, nullptr);
    gl_call_log_t calls;
    ZL_RECORD_GL(context_, glGenPrograms);
    ZL_RECORD_GL(context_, glDeletePrograms);
    recording_handler_t log;
    context_.hw_load(item);

    EXPECT_TRUE(log.has("[gl] failed to hwload /p/broken.arb3.vso, failed at offset 57 (0x39)", 3));
    EXPECT_TRUE(log.has_prefix("[gl] - reason : "));
    EXPECT_FALSE(item->has_flag(item_hw_valid));
    EXPECT_EQ(context_.bound_vertex_program(), nullptr);
    // The one name made is deleted again, and nothing is bound.
    ASSERT_EQ(calls.count("glDeletePrograms"), 1u);
    EXPECT_EQ(integer(GL_PROGRAM_ERROR_POSITION_ARB), 57);
    GLint bound = -1;
    context_.gl.glGetProgramiv(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_BINDING_ARB, &bound);
    EXPECT_EQ(bound, 0);
}

// Items without data make no OpenGL call; each kind says which it is.
TEST_F(gl_programs_threads, a_program_without_data_is_reported_and_never_reaches_the_driver)
{
    const struct {
        const char* name;
        const char* message;
    } cases[] = {
        {"/p/missing.arb3.vso", "[gl] unable to hw_load (/p/missing.arb3.vso), NULL shader data"},
        {"/p/missing.arb3.fso", "[gl] .fpo - unable to hw_load (/p/missing.arb3.fso), NULL shader data"},
    };
    gl_call_log_t calls;
    ZL_RECORD_GL(context_, glGenPrograms);
    for (const auto& c : cases) {
        resource_request_t request;
        request.mode = 5;
        request.name = c.name;
        c_item_t* item = manager().get_resource(request);
        ASSERT_NE(item, nullptr) << c.name;
        held_.push_back(item);
        recording_handler_t log;
        context_.hw_load(item);
        EXPECT_TRUE(log.has(c.message, 3)) << c.name;
        EXPECT_FALSE(item->has_flag(item_hw_valid)) << c.name;
    }
    EXPECT_EQ(calls.count("glGenPrograms"), 0u);
}

// The program object is unbound before it is deleted, the record of bound
// programs and setups forgets it, and the next bind of a setup loads it
// again. The guard counts one dependant for the unit and one for its
// program object.
TEST_F(gl_programs_threads, freeing_the_bound_fragment_program_unbinds_it_and_the_next_bind_loads_it_again)
{
    c_item_t* fragment = colour_program();
    effect_pass_u* with_fragment = pass(vertex_program(), fragment);
    auto* unit = static_cast<gl::program_u*>(fragment->get_unit());
    const int unit_dependants = gl_guard_->dependants;

    context_.bind_fragment_program(unit);
    ASSERT_TRUE(fragment->has_flag(item_hw_valid));
    EXPECT_EQ(context_.bound_fragment_program(), unit);
    EXPECT_EQ(gl_guard_->dependants, unit_dependants + 1);
    const GLuint first_name = GLuint(reinterpret_cast<uintptr_t>(fragment->hw_handle));

    gl_call_log_t calls;
    ZL_RECORD_GL(context_, glBindProgram);
    ZL_RECORD_GL(context_, glDeletePrograms);
    context_.bound_shader = reinterpret_cast<gl::setup_t*>(&calls);
    context_.hw_free(fragment);
    ASSERT_EQ(calls.names(), (std::vector<std::string>{"glBindProgram", "glDeletePrograms"}));
    EXPECT_TRUE(calls.has("glBindProgram", {GL_FRAGMENT_PROGRAM_ARB, 0}));
    EXPECT_EQ(context_.bound_fragment_program(), nullptr);
    EXPECT_EQ(context_.bound_shader, nullptr);
    EXPECT_FALSE(fragment->has_flag(item_hw_valid));
    EXPECT_EQ(fragment->hw_handle, nullptr);
    EXPECT_EQ(gl_guard_->dependants, unit_dependants);

    calls.clear();
    gl::item_record_t* drawn = item(proto(quad(-1, -1, 1, 1, rgba(255, 255, 255))), with_fragment);
    ASSERT_NE(drawn, nullptr);
    context_.draw_render_item(*drawn);
    EXPECT_TRUE(fragment->has_flag(item_hw_valid));
    EXPECT_EQ(context_.bound_fragment_program(), unit);
    EXPECT_TRUE(calls.has("glBindProgram", {GL_FRAGMENT_PROGRAM_ARB, double(GLuint(reinterpret_cast<uintptr_t>(
                                                                         fragment->hw_handle)))}));
    EXPECT_NE(fragment->hw_handle, nullptr);
    (void)first_name;
    EXPECT_EQ(pixel(10, 10), (std::vector<uint8_t>{255, 255, 255}));
}

// GLSL items are never loaded; freeing one deletes whatever handle it
// holds, each kind through its own call.
std::vector<GLuint> deleted_objects;
void delete_object(GLhandleARB handle) { deleted_objects.push_back(handle); }
std::vector<GLuint> deleted_programs;
void delete_programs(GLsizei count, const GLuint* names) { deleted_programs.assign(names, names + count); }

TEST_F(gl_programs_threads, glsl_items_are_never_loaded_and_their_handles_are_deleted_by_kind)
{
    folder_.put("p/shader.glsl", "void main() {}");
    c_item_t* shader = load("/p/shader.glsl");
    resource_request_t request;
    request.mode = 5;
    request.name = "/p/linked.glslp";
    request.expected_class = &gl::glsl_program_u::descriptor;
    c_item_t* linked = manager().get_resource(request);
    ASSERT_NE(shader, nullptr);
    ASSERT_NE(linked, nullptr);
    held_.push_back(linked);
    EXPECT_EQ(shader->hw_kind, item_hw_glsl_shader);
    EXPECT_EQ(linked->hw_kind, item_hw_glsl_program);
    EXPECT_EQ(shader->hw_handle, gl::no_hw_handle());

    deleted_objects.clear();
    deleted_programs.clear();
    context_.gl.glDeleteObject = &delete_object;
    context_.gl.glDeletePrograms = &delete_programs;
    for (c_item_t* item : {shader, linked}) {
        context_.hw_load(item);
        EXPECT_FALSE(item->has_flag(item_hw_valid));
        item->flags |= item_hw_valid;
        item->hw_handle = reinterpret_cast<void*>(uintptr_t(item == shader ? 7 : 9));
        context_.hw_free(item);
        EXPECT_FALSE(item->has_flag(item_hw_valid));
        EXPECT_EQ(item->hw_handle, nullptr);
    }
    EXPECT_EQ(deleted_objects, (std::vector<GLuint>{7}));
    EXPECT_EQ(deleted_programs, (std::vector<GLuint>{9}));
}

// Every program of the shipped effects is one the driver accepts, and every
// uniform it names has a provider once the game's providers are registered.
TEST_F(gl_programs_threads, the_programs_of_the_shipped_effects_load_and_their_uniforms_resolve)
{
    const std::filesystem::path shaders =
        std::filesystem::path(TROVIK_EXE).parent_path() / "../../data/base/effect/generic/shader";
    std::vector<std::string> names;
    // The Direct3D 9 paths' files lie beside them.
    for (const auto& entry : std::filesystem::directory_iterator(shaders))
        if (entry.path().filename().string().find(".arb") != std::string::npos)
            names.push_back(entry.path().filename().string());
    ASSERT_GE(names.size(), 8u);
    ASSERT_TRUE(acquire_default_unit_system());
    generic_effects_init();
    game_effects_init();
    recording_handler_t log;
    for (const std::string& name : names) {
        folder_.put("shader/" + name, read_text_file((shaders / name).string()));
        c_item_t* item = load("/shader/" + name);
        ASSERT_NE(item, nullptr) << name;
        ASSERT_NO_FATAL_FAILURE(hw_load_resolving_uniforms(item, name));
    }
    EXPECT_TRUE(log.messages.empty()) << log.messages.front().first;
    game_effects_shutdown();
    release_default_unit_system();
}

}  // namespace
}  // namespace zarel::test
