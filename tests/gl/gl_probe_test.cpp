// The OpenGL probe against drivers of our own making: driver classes, the
// whole-word extension test, the version and suffix rules, limits, S3TC,
// the path choice, the multisample mask and calls that must not go through
// entry points a driver lacks.
#include <gtest/gtest.h>

#include <string>

#include "fake_gl_driver.h"
#include "gl/gl_context.h"
#include "support/temp_folder.h"
#include "system/oswindow.h"

namespace zarel {
namespace {

// Drives gl::context_t with a fake driver instead of a real one. A test sets the driver's version,
// extensions, limits, missing names or failures, builds a context over the fake WGL system, runs
// probe or load_gl_entry_points, and then reads back the context's fields, the names requested
// from the driver and the recorded log. Tests that call probe need real offscreen windows and use
// the derived fixture; the others load entry points directly. The fake driver lives as long as the
// test, so table-driven tests reset whatever an earlier case left in it.
class gl_probe_test : public testing::Test {
protected:
    // Declared first so that the variable is already set when the other members and the test body
    // run, and is restored only after they are gone.
    test::scoped_env_t video_{"SDL_VIDEODRIVER", "offscreen"};
    test::fake_gl_driver_t driver_;
    // Built from driver_, so the driver has to be declared above it.
    test::fake_wgl_system_t system_{driver_};
    test::recording_handler_t log_;
};

// The probe's window and context are real windows of the offscreen driver;
// only the driver behind them is ours.
class gl_probe_window_test : public gl_probe_test {
protected:
    // The probe makes a temporary window, which needs the class registered first; a failed
    // registration ends the test before its body.
    void SetUp() override { ASSERT_TRUE(register_window_class(nullptr)); }
    void TearDown() override { destroy_all_windows(); }
};

TEST_F(gl_probe_window_test, the_generic_format_flags_decide_the_driver_class)
{
    struct case_t {
        uint32_t flags;
        bool accepted;
        const char* line;
        int level;
    };
    // The two generic bits give four combinations and only the software one, generic format
    // without acceleration, is refused. The last column is the level of the log line: 0 for a
    // plain driver, 1 for the two slow ones, 3 for the refusal.
    const case_t cases[] = {
        {0, true, "[gl] ICD OpenGL driver detected.", 0},
        {pixel_format_generic_format | pixel_format_generic_accelerated, true,
         "[gl] MCD OpenGL driver detected, expect slower operation and rendering errors.", 1},
        {pixel_format_generic_accelerated, true,
         "[gl] Emulated OpenGL driver detected, expect slower operation and rendering errors.", 1},
        {pixel_format_generic_format, false,
         "[gl] Software OpenGL driver detected, refusing to run the game in OpenGL.", 3},
    };
    driver_.offer_arb3();
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.line);
        // A recorder for each case, so that a line logged by an earlier driver class cannot
        // satisfy a later one.
        test::recording_handler_t log;
        driver_.descriptor_flags = pixel_format_draw_to_window | pixel_format_support_opengl | c.flags;
        // The count would otherwise carry over between cases. An accepted driver must delete
        // exactly one context; a refused one deletes none.
        driver_.contexts_deleted = 0;
        gl::context_t context(&system_);
        EXPECT_EQ(context.probe(), c.accepted);
        EXPECT_TRUE(log.has(c.line, c.level));
        EXPECT_EQ(log.has("[gl] Missing OpenGL hardware acceleration", 3), !c.accepted);
        // The renderer and the WGL extension list are logged for accepted drivers only, so a
        // refused driver must leave both lines out.
        EXPECT_EQ(log.has("[gl] driver: fake renderer", 0), c.accepted);
        EXPECT_EQ(log.has("[gl] WGL extensions: " + driver_.wgl_extensions, 0), c.accepted);
        // The throw-away context and window are gone either way.
        EXPECT_EQ(driver_.contexts_deleted, c.accepted ? 1 : 0);
        EXPECT_EQ(find_oswindow(OSWINDOW_PROBE), nullptr);
    }
}

TEST_F(gl_probe_window_test, a_temporary_window_that_cannot_be_made_ends_the_probe)
{
    driver_.offer_arb3();
    destroy_all_windows();  // no window class: no window can be made
    gl::context_t context(&system_);
    EXPECT_FALSE(context.probe());
    EXPECT_TRUE(log_.has("[win] Window creation failed.", 3));
    EXPECT_EQ(find_oswindow(OSWINDOW_PROBE), nullptr);
    // No name was asked for, which shows that the probe stopped at the window and did not go on to
    // resolve entry points.
    EXPECT_TRUE(driver_.requested.empty());
}

// The context was already created when making it current fails, so it must still be deleted once.
// The log must not blame entry points, since resolving them was not what failed.
TEST_F(gl_probe_window_test, a_context_that_cannot_be_made_current_fails_without_a_message_of_its_own)
{
    driver_.offer_arb3();
    driver_.make_current_fails = true;
    gl::context_t context(&system_);
    EXPECT_FALSE(context.probe());
    EXPECT_EQ(driver_.contexts_deleted, 1);
    EXPECT_FALSE(log_.has_prefix("[gl] Failed to resolve required OpenGL entrypoints"));
}

TEST_F(gl_probe_test, versions_read_the_first_two_parts)
{
    struct case_t {
        const char* text;
        uint32_t major;
        uint32_t minor;
    };
    // Parts that cannot be read keep the default 1.1: "3" gives 3.1, and an empty string or
    // "OpenGL" gives 1.1. A third part and the text behind it are ignored, so "2.1.2 NVIDIA
    // 340.108" gives 2.1.
    const case_t cases[] = {
        {"3", 3, 1},
        {"4.5 (Compatibility Profile) Mesa 22.3.6", 4, 5},
        {"2.1.2 NVIDIA 340.108", 2, 1},
        {"", 1, 1},
        {"OpenGL", 1, 1},
    };
    driver_.offer_arb3();
    for (const case_t& c : cases) {
        driver_.version = c.text;
        gl::context_t context(&system_);
        // The result is not checked, because the version fields must be filled in whether or not
        // the driver is accepted.
        context.load_gl_entry_points();
        EXPECT_EQ(context.version_major, c.major) << c.text;
        EXPECT_EQ(context.version_minor, c.minor) << c.text;
    }
}

TEST_F(gl_probe_test, extensions_count_only_as_whole_words)
{
    struct case_t {
        const char* version;
        const char* extension;
        bool present;
        const char* resolved;
    };
    // The first name merely starts with the wanted word. In the third case such a near match comes
    // before the real one, so the search has to go on after rejecting it. Version 1.3 needs no
    // extension and takes the unsuffixed name.
    const case_t cases[] = {
        {"1.2", "GL_ARB_multitextureX", false, nullptr},
        {"1.2", "GL_ARB_multitexture", true, "glActiveTextureARB"},
        {"1.2", "GL_ARB_multitexture_more GL_ARB_multitexture", true, "glActiveTextureARB"},
        {"1.3", "", true, "glActiveTexture"},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.extension);
        driver_.offer_arb3();
        driver_.version = c.version;
        driver_.extensions += std::string(" ") + c.extension;
        // Without this, glActiveTextureARB requested in one case would still count in the next.
        driver_.requested.clear();
        gl::context_t context(&system_);
        context.load_gl_entry_points();
        EXPECT_EQ(context.caps.multitexture, c.present);
        EXPECT_EQ(driver_.was_requested("glActiveTextureARB") || driver_.was_requested("glActiveTexture"),
                  c.present);
        if (c.resolved) {
            EXPECT_TRUE(driver_.was_requested(c.resolved));
        }
    }
}

TEST_F(gl_probe_test, a_gl_2_1_driver_takes_core_names_but_arb_shader_objects)
{
    driver_.offer_arb3();
    gl::context_t context(&system_);
    ASSERT_TRUE(context.load_gl_entry_points());
    for (const char* plain : {"glDrawBuffers", "glVertexAttribPointer", "glEnableVertexAttribArray",
                              "glBindAttribLocation", "glBlendColor", "glBindBuffer", "glTexImage3D"})
        EXPECT_TRUE(driver_.was_requested(plain)) << plain;
    // Here the suffix stays even on 2.1, because these calls belong to ARB extensions whose
    // interface differs from the core one; core OpenGL has no glDeleteObject, for example.
    for (const char* suffixed : {"glDeleteObjectARB", "glUseProgramObjectARB", "glUniformMatrix4fvARB",
                                 "glProgramStringARB", "glGetProgramivARB"})
        EXPECT_TRUE(driver_.was_requested(suffixed)) << suffixed;
    EXPECT_FALSE(driver_.was_requested("glDrawBuffersARB"));
    EXPECT_FALSE(driver_.was_requested("glDeleteObject"));
    EXPECT_TRUE(driver_.was_requested("glLoadTransposeMatrixfARB"));
    // Below 3.0 the framebuffer calls take the suffix of the extension offered.
    EXPECT_FALSE(context.caps.framebuffer_object);
    EXPECT_TRUE(context.caps.shader_objects && context.caps.vertex_shader && context.caps.non_power_of_two);
    EXPECT_FALSE(context.caps.rectangle);
}

TEST_F(gl_probe_test, limits_flags_and_compression_choose_the_path)
{
    struct case_t {
        const char* name;
        GLint alu, tex, indirections;
        const char* more_extensions;
        bool listed_s3tc;
        std::vector<GLint> enumerated;
        gfx_path_t path;
        const char* line;
    };
    // The rows sit on the boundaries. 64, 32 and 4 are just enough for ARB2, and 31 texture
    // instructions leave no path. The NV4X path needs both NV extensions, so one alone falls back
    // to what the limits allow. Without the S3TC extension a single enumerated DXT format is
    // enough, while an unrelated format such as 0x1234 is not.
    const case_t cases[] = {
        {"ARB2 limits", 64, 32, 4, "", true, {}, gfx_path_arb2, "[gl] Detected ARB2 rendering path"},
        {"one short of ARB2", 64, 31, 4, "", true, {}, gfx_path_none, nullptr},
        {"ARB3 limits", 512, 512, 512, "", true, {}, gfx_path_arb3, "[gl] Detected ARB3 rendering path"},
        {"NV flags", 64, 32, 4, "GL_NV_vertex_program3 GL_NV_fragment_program2", true, {}, gfx_path_nv4x,
         "[gl] Detected NV4X rendering path"},
        {"one NV flag", 512, 512, 512, "GL_NV_vertex_program3", true, {}, gfx_path_arb3, nullptr},
        {"no S3TC at all", 512, 512, 512, "", false, {0x1234}, gfx_path_none, nullptr},
        {"DXT1 enumerated", 512, 512, 512, "", false, {0x1234, GL_COMPRESSED_RGB_S3TC_DXT1_EXT}, gfx_path_arb3,
         "[gl] Enumerated DXT1 compressed texture format."},
        {"DXT5 enumerated", 64, 32, 4, "", false, {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT}, gfx_path_arb2,
         "[gl] Enumerated DXT5 compressed texture format."},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        test::recording_handler_t log;
        driver_.offer_arb3();
        driver_.fragment_alu = c.alu;
        driver_.fragment_tex = c.tex;
        driver_.fragment_indirections = c.indirections;
        // Assigned rather than appended, so that nothing from the default list can supply S3TC or
        // an NV flag the case means to leave out.
        driver_.extensions = std::string("GL_ARB_vertex_program GL_ARB_fragment_program ") + c.more_extensions +
                             (c.listed_s3tc ? " GL_EXT_texture_compression_s3tc" : "");
        driver_.compressed_formats = c.enumerated;
        gl::context_t context(&system_);
        // Loading succeeds exactly when a path was found.
        EXPECT_EQ(context.load_gl_entry_points(), c.path != gfx_path_none);
        EXPECT_EQ(context.path_, c.path);
        if (c.line) {
            EXPECT_TRUE(log.has(c.line, 0));
        }
    }
}

TEST_F(gl_probe_test, draw_buffers_come_from_version_2_0_or_the_extension)
{
    driver_.offer_arb3();
    driver_.version = "1.5";
    gl::context_t context(&system_);
    EXPECT_FALSE(context.load_gl_entry_points());
    // The same context is loaded a second time, so the load has to read the extension list and the
    // limits afresh. At version 1.5 the function is then taken under its ARB name.
    driver_.extensions += " GL_ARB_draw_buffers";
    driver_.integers[GL_MAX_DRAW_BUFFERS] = 4;
    EXPECT_TRUE(context.load_gl_entry_points());
    EXPECT_TRUE(driver_.was_requested("glDrawBuffersARB"));
    EXPECT_EQ(context.limits.max_draw_buffers, 4);
}

// A driver may list an extension without the entry points behind it: the
// missing ones are logged, and nothing is called through them.
TEST_F(gl_probe_test, missing_entry_points_are_never_called)
{
    struct case_t {
        const char* name;
        const char* extensions;
        std::set<std::string> missing;
        const char* logged;
    };
    const case_t cases[] = {
        {"fragment programs without vertex programs", "GL_ARB_fragment_program GL_EXT_texture_compression_s3tc",
         {}, nullptr},
        {"no query function", "GL_ARB_vertex_program GL_ARB_fragment_program GL_EXT_texture_compression_s3tc",
         {"glGetProgramivARB"}, "[gl] Failed to resolve glGetProgramivARB"},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        test::recording_handler_t log;
        driver_.offer_arb3();
        driver_.extensions = c.extensions;
        driver_.missing = c.missing;
        // Counts the program limit queries. Zero after the load shows that they were skipped, both
        // when vertex programs are not offered and when the query function itself did not resolve.
        driver_.program_queries = 0;
        gl::context_t context(&system_);
        EXPECT_FALSE(context.load_gl_entry_points());
        EXPECT_EQ(driver_.program_queries, 0);
        EXPECT_EQ(context.path_, gfx_path_none);
        if (c.logged) {
            EXPECT_TRUE(log.has(c.logged, 3));
        }
    }
}

TEST_F(gl_probe_test, a_library_without_a_core_function_is_refused)
{
    driver_.offer_arb3();
    driver_.missing = {"glClear"};
    gl::context_t context(&system_);
    EXPECT_FALSE(context.load_gl_entry_points());
    EXPECT_TRUE(log_.has("[gl] Failed to resolve glClear", 3));
}

// A count of n sets bit n - 1: 2, 4 and 8 samples give 0x02, 0x08 and 0x80, and with bit 0 for no
// multisampling that makes 0x8B. The second 4 changes nothing.
TEST_F(gl_probe_test, the_multisample_mask_has_a_bit_for_every_sample_count_listed)
{
    driver_.offer_arb3();
    driver_.format_samples = {0, 2, 4, 8, 4};
    gl::context_t context(&system_);
    ASSERT_TRUE(context.load_gl_entry_points());
    EXPECT_EQ(context.multisample_mask64, 0x8Bu);
    uint32_t mask = 0;
    EXPECT_TRUE(context.query_attribute(r_attribute_multisample_mask, mask));
    EXPECT_EQ(mask, 0x8Bu);

    struct case_t {
        const char* name;
        // Holds its own copy, because the loop overwrites driver_.wgl_extensions while later rows
        // still need the full list.
        std::string wgl_extensions;
        std::set<std::string> missing;
        bool choose_fails;
    };
    // Each row breaks one thing the sample query depends on, and the mask must then fall back to
    // bit 0 alone.
    const case_t without[] = {
        {"no WGL multisample", "WGL_ARB_pixel_format", {}, false},
        {"no pixel format extension", "WGL_ARB_multisample", {}, false},
        {"the choice fails", driver_.wgl_extensions, {}, true},
        {"no attribute query", driver_.wgl_extensions, {"wglGetPixelFormatAttribivARB"}, false},
    };
    for (const case_t& c : without) {
        driver_.wgl_extensions = c.wgl_extensions;
        driver_.missing = c.missing;
        driver_.choose_extension_fails = c.choose_fails;
        gl::context_t other(&system_);
        other.load_gl_entry_points();
        EXPECT_EQ(other.multisample_mask64, 1u) << c.name;
    }
}

TEST_F(gl_probe_test, queries_answer_the_mask_and_the_frame_counters_only)
{
    // No entry points are loaded here; the queries answer from the context's own fields.
    gl::context_t context(&system_);
    for (uint32_t i = 0; i < r_statistic_count; ++i)
        context.statistics[i] = 100 + i;
    uint32_t out = 0;
    // Counters start at kind 3, so kind 3 reads statistics[0], which is 100, and kind 13 reads
    // statistics[10], which is 110. Kind 14 is already out of range.
    EXPECT_TRUE(context.query_attribute(3, out));
    EXPECT_EQ(out, 100u);
    EXPECT_TRUE(context.query_attribute(13, out));
    EXPECT_EQ(out, 110u);
    for (uint32_t kind : {1u, 2u, 14u}) {
        test::recording_handler_t log;
        // A marker value: a refused query must leave the caller's variable untouched.
        out = 7;
        EXPECT_FALSE(context.query_attribute(kind, out)) << kind;
        EXPECT_EQ(out, 7u);
        EXPECT_TRUE(log.has("[gl] unknown attribute queried", 3));
    }
}

TEST_F(gl_probe_test, paths_beyond_the_opengl_ones_are_refused_with_a_message)
{
    gl::context_t context(&system_);
    context.set_path(gfx_path_sm3x);
    EXPECT_TRUE(log_.has("[gl] Switching TO unsupported rendering path!", 3));
    // Leaving the unsupported path is reported too, but the switch still takes effect. This
    // message depends on the path set by the call before, so the order matters.
    context.set_path(gfx_path_arb2);
    EXPECT_TRUE(log_.has("[gl] Switching FROM unsupported rendering path!", 3));
    EXPECT_EQ(context.path_, gfx_path_arb2);
}

TEST(gl_path_death, the_glsl_path_is_a_broken_contract)
{
    // The threadsafe style runs the binary anew for the dying statement instead of only forking,
    // which matters when other threads may be running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    gl::context_t context;
    EXPECT_DEATH(context.set_path(gfx_path_glsl), "GLSL not supported yet!");
}

}  // namespace
}  // namespace zarel
