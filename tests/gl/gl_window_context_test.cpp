// The OpenGL context on a real llvmpipe context of the offscreen video
// driver: the probe on Mesa, the context on the game window, display modes,
// gamma, swap interval, read-back and the fixed state. A window system that
// passes every call on to the platform's records what the tests look at
// and stands in where the offscreen driver cannot (gamma ramps).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "fake_gl_driver.h"
#include "gl_state_queries.h"
#include "gl/gl_context.h"
#include "support/temp_folder.h"
#include "system/cvar.h"
#include "system/oswindow.h"

namespace zarel {
namespace {

// What the recording window system saw, and how it answers.
struct recording_t {
    // Each real pointer is filled by library_export when that export is looked up, before the
    // matching hook is handed out, so a hook obtained that way has a target to forward to.
    wgl_get_proc_address_t real_get_proc_address = nullptr;
    wgl_make_current_t real_make_current = nullptr;
    wgl_delete_context_t real_delete_context = nullptr;
    // Intervals in call order. They stop here: the driver's own swap interval is not changed.
    std::vector<int> swap_intervals;
    // Fails only calls that pass a context, so releasing the current context still works.
    bool make_current_fails = false;
    int contexts_deleted = 0;
    bool gamma_readable = true;
    // Three channels of 256 values, contiguous, so channel c, entry i is value c * 256 + i once
    // flattened.
    uint16_t desktop_ramp[3][256] = {};
    std::vector<std::vector<uint16_t>> ramps_set;
};
// The hooks are plain function pointers without a user argument, so they reach the record through
// this global. It holds one recording at a time: a second live recording_wgl_system_t would take
// over the hooks of the first.
recording_t* recording = nullptr;

int record_swap_interval(int interval)
{
    recording->swap_intervals.push_back(interval);
    return 1;
}

void* recording_get_proc_address(const char* name)
{
    // The name is answered without asking the driver, so the context finds a swap interval
    // function even where the offscreen driver offers none.
    if (std::strcmp(name, "wglSwapIntervalEXT") == 0)
        return reinterpret_cast<void*>(&record_swap_interval);
    return recording->real_get_proc_address(name);
}

int maybe_failing_make_current(device_context_t* dc, wgl_context_t* context)
{
    // A null context is a release and goes through even while failures are on; otherwise cleaning
    // up after the refused context would fail too.
    if (context && recording->make_current_fails)
        return 0;
    return recording->real_make_current(dc, context);
}

int counting_delete_context(wgl_context_t* context)
{
    ++recording->contexts_deleted;
    return recording->real_delete_context(context);
}

class recording_wgl_system_t : public wgl_system_t {
public:
    recording_wgl_system_t() { recording = &record; }
    ~recording_wgl_system_t() override { recording = nullptr; }

    module_handle_t load_library(const char* name) override { return real_.load_library(name); }
    void* library_export(module_handle_t library, const char* name) override
    {
        void* found = real_.library_export(library, name);
        // A missing export stays missing. Returning a hook for it would leave the hook forwarding
        // to a null pointer.
        if (!found)
            return nullptr;
        // The context asks this export for further entry points, so replacing it is what lets the
        // swap interval hook in.
        if (std::strcmp(name, "wglGetProcAddress") == 0) {
            record.real_get_proc_address = reinterpret_cast<wgl_get_proc_address_t>(found);
            return reinterpret_cast<void*>(&recording_get_proc_address);
        }
        if (std::strcmp(name, "wglMakeCurrent") == 0) {
            record.real_make_current = reinterpret_cast<wgl_make_current_t>(found);
            return reinterpret_cast<void*>(&maybe_failing_make_current);
        }
        if (std::strcmp(name, "wglDeleteContext") == 0) {
            record.real_delete_context = reinterpret_cast<wgl_delete_context_t>(found);
            return reinterpret_cast<void*>(&counting_delete_context);
        }
        return found;
    }
    device_context_t* get_dc(native_window_t* window) override { return real_.get_dc(window); }
    bool class_owns_dc(native_window_t* window) override { return real_.class_owns_dc(window); }
    int32_t choose_pixel_format(device_context_t* dc, const pixel_format_descriptor_t& wanted) override
    {
        return real_.choose_pixel_format(dc, wanted);
    }
    int32_t describe_pixel_format(device_context_t* dc, int32_t index, pixel_format_descriptor_t* out) override
    {
        return real_.describe_pixel_format(dc, index, out);
    }
    bool set_pixel_format(device_context_t* dc, int32_t index, const pixel_format_descriptor_t& d) override
    {
        return real_.set_pixel_format(dc, index, d);
    }
    bool swap_buffers(device_context_t* dc) override { return real_.swap_buffers(dc); }
    uint32_t last_error() override { return real_.last_error(); }
    int32_t change_display_settings(const display_settings_t* settings, uint32_t flags) override
    {
        return real_.change_display_settings(settings, flags);
    }
    bool enum_display_settings(uint32_t index, display_settings_t& out) override
    {
        return real_.enum_display_settings(index, out);
    }
    // The offscreen driver has no gamma ramps.
    bool get_device_gamma_ramp(device_context_t*, uint16_t ramp[3][256]) override
    {
        // When the ramp is unreadable the caller's array is left untouched and false is returned,
        // as for a query that failed.
        if (record.gamma_readable)
            std::memcpy(ramp, record.desktop_ramp, sizeof record.desktop_ramp);
        return record.gamma_readable;
    }
    bool set_device_gamma_ramp(device_context_t*, const uint16_t ramp[3][256]) override
    {
        // Copied into one vector of 768 values, channel after channel, because the caller's array
        // need not outlive the call.
        record.ramps_set.emplace_back(&ramp[0][0], &ramp[0][0] + 3 * 256);
        return true;
    }

    recording_t record;

private:
    wgl_system_t& real_ = platform_wgl_system();
};

class gl_context_test : public testing::Test {
protected:
    void SetUp() override
    {
        // The window class has to exist before a window of it can be made. A failed assertion here
        // skips the test body, but TearDown still runs, possibly with window_ null.
        ASSERT_TRUE(register_window_class(nullptr));
        ASSERT_TRUE(context_.probe());
        window_ = create_window_of_kind(nullptr, OSWINDOW_RENDER, 64, 32, false);
        ASSERT_NE(window_, nullptr);
    }
    void TearDown() override
    {
        // The mode goes before the windows, since its context draws on a window's device context.
        // Some tests have already shut the mode down or never started one, so mode_shutdown has to
        // accept being called without a mode.
        context_.mode_shutdown();
        destroy_all_windows();
    }

    std::vector<uint8_t> read(const r_rect_t& rect)
    {
        // r_rect_t lists left, right, top, bottom with y upward, so the height is top minus
        // bottom: {0, 4, 2, 0} is 4 x 2 pixels, or 24 bytes.
        std::vector<uint8_t> pixels(size_t(rect.right - rect.left) * size_t(rect.top - rect.bottom) * 3);
        context_.read_pixels(pixels.data(), rect);
        return pixels;
    }
    void clear_to(float r, float g, float b)
    {
        const float color[4] = {r, g, b, 1.0f};
        context_.set_clear_color(color);
        // Only the colour buffer is cleared, within whatever scissor the last set_view left.
        context_.clear(true, false, false);
    }
    GLint integer(GLenum name) { return test::gl_integer(context_, name); }
    bool enabled(GLenum name) { return test::gl_enabled(context_, name); }

    // The order of these members matters. The video driver is named in the environment before the
    // window system and context exist, and the context is destroyed before the system it was given
    // a pointer to.
    test::scoped_env_t video_{"SDL_VIDEODRIVER", "offscreen"};
    test::recording_handler_t log_;
    recording_wgl_system_t system_;
    gl::context_t context_{&system_};
    oswindow_t* window_ = nullptr;
};

TEST_F(gl_context_test, the_probe_on_mesa_finds_the_arb_programs_and_chooses_an_arb_path)
{
    EXPECT_TRUE(log_.has("[gl] ICD OpenGL driver detected.", 0));
    EXPECT_TRUE(context_.caps.vertex_program && context_.caps.fragment_program);
    EXPECT_TRUE(context_.caps.draw_buffers && context_.caps.s3tc);
    const gl::limits_t& l = context_.limits;
    // Mesa's limits differ between builds, so the expected path is worked out from the limits the
    // probe found. All three must reach 512 for ARB3; a single one at 511 means ARB2.
    const bool arb3 = l.fragment_alu_instructions >= 512 && l.fragment_tex_instructions >= 512 &&
                      l.fragment_tex_indirections >= 512;
    EXPECT_EQ(context_.path_, arb3 ? gfx_path_arb3 : gfx_path_arb2);
    const char* line = arb3 ? "[gl] Detected ARB3 rendering path" : "[gl] Detected ARB2 rendering path";
    EXPECT_TRUE(log_.has(line, 0));
    std::cout << line << " (" << context_.renderer << ", " << context_.version << ")\n";
    RecordProperty("path", arb3 ? "ARB3" : "ARB2");
    EXPECT_EQ(context_.multisample_mask64 & 1, 1u);
}

// Windows lets a window's pixel format be set only once. The window outlives mode_shutdown, so the
// second mode_init_windowed on it must take the format already set instead of setting another.
TEST_F(gl_context_test, a_second_context_on_the_game_window_reuses_its_pixel_format)
{
    ASSERT_TRUE(context_.mode_init_windowed());
    EXPECT_TRUE(log_.has_prefix("[gl] SetPixelFormat: OK (#"));
    EXPECT_TRUE(log_.has("[gl] wglCreateContext: OK", 0));
    EXPECT_NE(context_.rendering_context(), nullptr);
    EXPECT_EQ(window_->pixel_format_set, 1);
    EXPECT_EQ(context_.color_bits, 32u);
    EXPECT_EQ(context_.fullscreen, 0);
    EXPECT_EQ(context_.screen.right, 64);
    EXPECT_EQ(context_.screen.top, 32);
    EXPECT_NE(context_.path_, gfx_path_none);

    context_.mode_shutdown();
    EXPECT_EQ(context_.rendering_context(), nullptr);
    ASSERT_TRUE(context_.mode_init_windowed());
    EXPECT_TRUE(log_.has_prefix("[gl] SetPixelFormat: Reused OK (#"));
}

TEST_F(gl_context_test, read_pixels_gives_tightly_packed_rows_from_the_top)
{
    ASSERT_TRUE(context_.mode_init_windowed());
    // The whole window becomes red first; the green clear below is then held to the bottom row by
    // the scissor, which makes the two rows tell top from bottom.
    clear_to(1, 0, 0);
    r_view_t bottom_row;
    bottom_row.right = 64;
    bottom_row.top = 32;
    bottom_row.scissor = 1;
    // Left 0, right 64, top 1, bottom 0: the full width, one pixel high at the lower edge.
    bottom_row.scissor_rect = r_rect_t{0, 64, 1, 0};
    context_.set_view(bottom_row);
    clear_to(0, 1, 0);

    const std::vector<uint8_t> pixels = read(r_rect_t{0, 4, 2, 0});
    ASSERT_EQ(pixels.size(), 24u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(pixels[size_t(i) * 3], 255) << i;      // top row red
        // Rows are 4 * 3 = 12 bytes, so the second row starts at byte 12, and + 1 picks the green
        // channel. Green there proves the rows come top first, against OpenGL's own bottom-up
        // order.
        EXPECT_EQ(pixels[12 + size_t(i) * 3 + 1], 255) << i;  // bottom row green
    }
    // Rows of 15 bytes: no padding to four may run past the buffer.
    const std::vector<uint8_t> odd = read(r_rect_t{0, 5, 2, 0});
    EXPECT_EQ(odd[0], 255);
    // Byte 28 is the green of the last pixel. With rows padded to 16 bytes the second row would
    // start at 16, byte 28 would be a red channel holding 0, and the read would need 31 bytes of a
    // 30 byte buffer.
    EXPECT_EQ(odd[15 + 4 * 3 + 1], 255);
}

// The edge cases of views, clip planes, culling and the shadowed states, on
// the real context's state.
TEST_F(gl_context_test, views_clip_planes_and_states_keep_to_their_rules)
{
    ASSERT_TRUE(context_.mode_init_windowed());
    // Static because the replacement glClear is a plain function pointer, so its lambda cannot
    // capture. It is emptied first since it outlives one run of the test.
    static std::vector<GLbitfield> clears;
    clears.clear();
    // Replaced after the mode is up, so clears made during set-up are not counted. The case that
    // clears nothing expects exactly one entry, 0; another case that clears before it would break
    // that count.
    context_.gl.glClear = [](GLbitfield bits) { clears.push_back(bits); };
    // The cases run in order on one context and their state carries over, so moving one can change
    // what a later check finds.
    struct case_t {
        const char* name;
        std::function<void()> act;
        std::function<void()> check;
    };
    auto view_of = [](float left, float right, float top, float bottom) {
        r_view_t view;
        view.left = left;
        view.right = right;
        view.top = top;
        view.bottom = bottom;
        return view;
    };
    const float plane[4] = {0, 1, 0, -2};
    const case_t cases[] = {
        {"viewport rounds outwards", [&] { context_.set_view(view_of(10.4f, 20.2f, 30.7f, 5.5f)); },
         [&] {
             GLint viewport[4] = {};
             context_.gl.glGetIntegerv(GL_VIEWPORT, viewport);
             // Left 10.4 goes down to 10 and right 20.2 up to 21, giving width 11; bottom 5.5 goes
             // down to 5 and top 30.7 up to 31, giving height 26. A pixel the view touches in part
             // is kept.
             EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{10, 5, 11, 26}));
             EXPECT_EQ(integer(GL_FRONT_FACE), GL_CW);
         }},
        {"a scissor off the screen",
         [&] {
             r_view_t view = view_of(0, 64, 32, 0);
             view.scissor = 1;
             // Columns 100 to 120 and rows 80 to 90 lie wholly outside the 64 x 32 window.
             view.scissor_rect = r_rect_t{100, 120, 90, 80};
             view.mirrored = 1;
             context_.set_view(view);
         },
         [&] {
             // Starts at -1 so that a query that wrote nothing cannot pass for the empty box.
             GLint box[4] = {-1, -1, -1, -1};
             context_.gl.glGetIntegerv(GL_SCISSOR_BOX, box);
             EXPECT_EQ(std::vector<GLint>(box, box + 4), (std::vector<GLint>{0, 0, 0, 0}));
             // The test must stay on with an empty box: then nothing is drawn, whereas turning it
             // off would draw over the whole window.
             EXPECT_TRUE(enabled(GL_SCISSOR_TEST));
             // Mirroring reverses the winding of triangles on the screen, so the front face turns
             // from clockwise to counter-clockwise.
             EXPECT_EQ(integer(GL_FRONT_FACE), GL_CCW);
         }},
        {"depth range clamped",
         [&] {
             r_view_t view = view_of(0, 64, 32, 0);
             view.min_depth = -0.5f;
             view.max_depth = 1.5f;
             context_.set_view(view);
         },
         [&] {
             GLfloat range[2] = {-1, -1};
             context_.gl.glGetFloatv(GL_DEPTH_RANGE, range);
             EXPECT_EQ(range[0], 0.0f);
             EXPECT_EQ(range[1], 1.0f);
         }},
        {"cull mode 2", [&] { context_.set_cull_mode(2); },
         [&] {
             EXPECT_TRUE(log_.has("[gl] cull_mode: incorrect value", 3));
             EXPECT_EQ(integer(GL_CULL_FACE_MODE), GL_BACK);
             // A refused mode must not turn culling on; the next case shows that an accepted one
             // does so by itself, without a separate enable_state.
             EXPECT_FALSE(enabled(GL_CULL_FACE));
         }},
        {"cull mode 0", [&] { context_.set_cull_mode(0); },
         [&] {
             EXPECT_EQ(integer(GL_CULL_FACE_MODE), GL_FRONT);
             EXPECT_TRUE(enabled(GL_CULL_FACE));
         }},
        {"front face 5", [&] { context_.set_front_face(5); },
         [&] { EXPECT_TRUE(log_.has("[gl] front_face: incorrect value", 3)); }},
        {"clip planes outside paths 1 to 3",
         [&] {
             // Nothing in the loop disables the plane, so the one check afterwards covers the
             // three paths.
             for (gfx_path_t path : {gfx_path_none, gfx_path_gp4x, gfx_path_gp5x}) {
                 context_.set_path(path);
                 context_.set_clip_plane(0, plane);
             }
         },
         [&] { EXPECT_FALSE(enabled(GL_CLIP_PLANE0)); }},
        {"clip plane on ARB2",
         [&] {
             // The path must be set before the plane, since set_clip_plane goes by the path at the
             // time of the call.
             context_.set_path(gfx_path_arb2);
             context_.set_clip_plane(0, plane);
         },
         [&] {
             EXPECT_TRUE(enabled(GL_CLIP_PLANE0));
             context_.disable_clip_plane(0);
             EXPECT_FALSE(enabled(GL_CLIP_PLANE0));
         }},
        {"a clear of nothing still clears", [&] { context_.clear(false, false, false); },
         [&] { EXPECT_EQ(clears, (std::vector<GLbitfield>{0})); }},
        {"alpha to coverage with one sample",
         [&] {
             // With a sample count of 1 the request is dropped before the shadow, so touched stays
             // 0 and nothing is left to undo.
             context_.enable_state(gl::state_alpha_to_coverage);
             context_.disable_state(gl::state_alpha_to_coverage);
         },
         [&] {
             EXPECT_FALSE(enabled(GL_SAMPLE_ALPHA_TO_COVERAGE));
             EXPECT_EQ(context_.shadow.enabled[gl::state_alpha_to_coverage].touched, 0);
         }},
        {"compare and stencil indices past their tables",
         [&] {
             // OpenGL has eight compare functions, so indices run from 0 to 7 and 8 is the first
             // one past the end. The call is refused as a whole and the function stays GL_ALWAYS.
             context_.set_stencil_func(8, 0, 0xFF);
             context_.set_stencil_ops(1, 8, 1);
         },
         [&] {
             EXPECT_TRUE(log_.has("[gl] stencil_func: incorrect value", 3));
             EXPECT_TRUE(log_.has("[gl] stencil_ops: incorrect value", 3));
             EXPECT_EQ(integer(GL_STENCIL_FUNC), GL_ALWAYS);
         }},
        {"unknown states", [&] {
             context_.enable_state(6);
             context_.disable_state(9);
         },
         [&] {
             EXPECT_TRUE(log_.has("[gl] Unknown state to enable.", 3));
             EXPECT_TRUE(log_.has("[gl] Unknown state to disable.", 3));
         }},
    };
    // The alpha to coverage case rests on this count; with more samples its expectations would not
    // apply.
    ASSERT_EQ(context_.multisample_count, 1);
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        c.act();
        c.check();
    }
}

TEST_F(gl_context_test, shadowed_calls_reach_opengl_only_on_a_change)
{
    ASSERT_TRUE(context_.mode_init_windowed());
    // Static for the captureless lambdas below, and reset on each run. Despite its name, blends
    // counts each glEnable and glDisable, whatever the capability.
    static int depth_clears = 0;
    static int blends = 0;
    depth_clears = blends = 0;
    context_.gl.glClearDepth = [](GLclampd) { ++depth_clears; };
    context_.gl.glEnable = [](GLenum) { ++blends; };
    context_.gl.glDisable = [](GLenum) { ++blends; };
    // 1.0 is also the clear depth OpenGL starts with, so skipping the call leaves shadow and
    // driver in agreement.
    context_.set_clear_depth(1.0f);  // the initial shadow
    EXPECT_EQ(depth_clears, 0);
    context_.set_clear_depth(0.5f);
    context_.set_clear_depth(0.5f);
    EXPECT_EQ(depth_clears, 1);
    EXPECT_EQ(context_.shadow.clear_depth.touched, 1);
    context_.enable_state(gl::state_blend);
    context_.enable_state(gl::state_blend);
    context_.disable_state(gl::state_blend);
    // The first enable and the disable reach OpenGL; the repeated enable is stopped by the shadow.
    EXPECT_EQ(blends, 2);
    context_.enable_state(gl::state_depth_test);  // on from the start
    EXPECT_EQ(blends, 2);
}

TEST_F(gl_context_test, errors_are_logged_until_a_second_invalid_operation)
{
    static std::vector<GLenum> pending;
    // The check reads the first five errors and stops at the second GL_INVALID_OPERATION, so
    // GL_INVALID_VALUE stays queued. The limit keeps the loop finite when a driver reports that
    // error without end. 0x1234 has no name and is logged as a bare number.
    pending = {GL_INVALID_ENUM, GL_OUT_OF_MEMORY, GL_INVALID_OPERATION, 0x1234, GL_INVALID_OPERATION,
               GL_INVALID_VALUE};
    context_.gl.glGetError = [] {
        if (pending.empty())
            return GLenum(GL_NO_ERROR);
        GLenum next = pending.front();
        // One error is handed out per call, and GL_NO_ERROR once the queue is empty, which is how
        // a caller knows to stop.
        pending.erase(pending.begin());
        return next;
    };
    // Backslashes in the file name are expected as forward slashes in the log. The result is true
    // as soon as an error was found.
    EXPECT_TRUE(context_.check_gl_errors("src\\gl\\textures.cpp", 42));
    EXPECT_TRUE(log_.has("[gl]  src/gl/textures.cpp:42 pre-TextureBind - error 0x500 (invalid_enum)", 3));
    EXPECT_TRUE(log_.has("[gl]  src/gl/textures.cpp:42 pre-TextureBind - error 0x505 (out_of_memory)", 3));
    EXPECT_TRUE(log_.has("[gl]  src/gl/textures.cpp:42 pre-TextureBind - error 0x502 (invalid_operation)", 3));
    EXPECT_TRUE(log_.has("[gl]  src/gl/textures.cpp:42 pre-TextureBind - error 0x1234", 3));
    EXPECT_FALSE(log_.has_prefix("[gl]  src/gl/textures.cpp:42 pre-TextureBind - error 0x501"));
    EXPECT_EQ(pending, (std::vector<GLenum>{GL_INVALID_VALUE}));
    pending.clear();
    EXPECT_FALSE(context_.check_gl_errors("a.cpp", 1));
}

TEST_F(gl_context_test, the_swap_interval_follows_the_vertical_sync_mode)
{
    cvar_t r_vsync = make_cvar("r_vsync", "1", CVAR_INT, 1, 0);
    cvar_register(&r_vsync, false);
    struct case_t {
        const char* value;
        uint32_t mode;
        int interval;
    };
    // Only mode 2 waits for the vertical retrace, with interval 1; mode 1 still sets interval 0.
    // The value 7 is out of range and counts as mode 0.
    const case_t cases[] = {{"2", 2, 1}, {"1", 1, 0}, {"0", 0, 0}, {"7", 0, 0}};
    for (const case_t& c : cases) {
        cvar_set_value(&r_vsync, c.value);
        system_.record.swap_intervals.clear();
        // The interval is set while the mode starts, so each value needs its own start and
        // shutdown, and the list is emptied before it to expect exactly one call.
        ASSERT_TRUE(context_.mode_init_windowed());
        EXPECT_EQ(context_.vsync_mode, c.mode) << c.value;
        EXPECT_EQ(system_.record.swap_intervals, std::vector<int>{c.interval}) << c.value;
        context_.mode_shutdown();
    }
    // The variable lives on this function's stack, so it has to leave the registry before the
    // function returns.
    cvar_unregister(&r_vsync);
}

TEST_F(gl_context_test, a_context_that_cannot_be_made_current_is_deleted_and_refused)
{
    // Switched on only after SetUp, whose probe must succeed with the real call.
    system_.record.make_current_fails = true;
    // The probe may have deleted contexts of its own, so the test counts from here and expects
    // exactly one more.
    const int deleted_by_the_probe = system_.record.contexts_deleted;
    EXPECT_FALSE(context_.mode_init_windowed());
    EXPECT_TRUE(log_.has("[gl] Failed to make the context current!", 3));
    EXPECT_EQ(context_.rendering_context(), nullptr);
    EXPECT_EQ(context_.device_context(), nullptr);
    EXPECT_EQ(system_.record.contexts_deleted, deleted_by_the_probe + 1);
}

class gl_gamma_test : public gl_context_test {
protected:
    void SetUp() override
    {
        gl_context_test::SetUp();
        ASSERT_NE(create_window_of_kind(nullptr, OSWINDOW_APPLICATION, 1, 1, false), nullptr);
        // The values rise to 255 * 200 + 2 = 51002, which fits 16 bits, and differ by channel, so
        // a restored ramp with channels swapped or missing would not compare equal.
        for (int channel = 0; channel < 3; ++channel)
            for (int i = 0; i < 256; ++i)
                system_.record.desktop_ramp[channel][i] = uint16_t(i * 200 + channel);
    }
    // Flattened in the same order as the entries of ramps_set, so the two compare directly.
    std::vector<uint16_t> desktop() const
    {
        const uint16_t* first = &system_.record.desktop_ramp[0][0];
        return std::vector<uint16_t>(first, first + 3 * 256);
    }
};

TEST_F(gl_gamma_test, windowed_gamma_changes_nothing)
{
    ASSERT_TRUE(context_.mode_init_windowed());
    context_.set_gamma(2.0f);
    context_.mode_shutdown();
    EXPECT_TRUE(system_.record.ramps_set.empty());
    EXPECT_FALSE(log_.has("[gl] Resetting gamma to original settings", 0));
}

TEST_F(gl_gamma_test, full_screen_gamma_is_put_back_at_mode_shutdown)
{
    // Without a listed mode, mode_init(0) would be refused and the test would fail for a reason
    // that has nothing to do with gamma.
    ASSERT_GT(context_.get_mode_count(), 0u);
    ASSERT_TRUE(context_.mode_init(0));
    EXPECT_TRUE(log_.has("[gl] CDS init: OK", 0));
    EXPECT_EQ(context_.fullscreen, 1);
    context_.set_gamma(2.0f);
    ASSERT_EQ(system_.record.ramps_set.size(), 1u);
    // A reference into ramps_set: the ramp added at shutdown may move the storage, so applied must
    // not be read after mode_shutdown.
    const std::vector<uint16_t>& applied = system_.record.ramps_set[0];
    // Gamma 2 means the exponent 1 / 2: 128 / 255 is about 0.502, its root about 0.708, and the
    // entry about 46431. The fraction is cut off, not rounded.
    EXPECT_EQ(applied[128], uint16_t(std::pow(128 / 255.0, 0.5) * 65535.0));
    EXPECT_EQ(applied[256 + 128], applied[128]);

    context_.mode_shutdown();
    EXPECT_TRUE(log_.has("[gl] Resetting gamma to original settings", 0));
    ASSERT_EQ(system_.record.ramps_set.size(), 2u);
    // The second and last ramp must be the desktop's own, value for value, not one computed for
    // gamma 1.
    EXPECT_EQ(system_.record.ramps_set[1], desktop());
    EXPECT_TRUE(log_.has("[gl] CDS shutdown: OK", 0));
}

// A ramp that could never be read is never "restored": that would leave
// the desktop with an empty ramp.
TEST_F(gl_gamma_test, a_ramp_that_was_not_saved_is_not_put_back)
{
    // Set before the mode starts, so that no ramp can be saved at any point of the test.
    system_.record.gamma_readable = false;
    ASSERT_TRUE(context_.mode_init(0));
    context_.set_gamma(1.5f);
    context_.mode_shutdown();
    // The one ramp is the one from set_gamma, which works without a saved ramp; shutdown must add
    // none.
    EXPECT_EQ(system_.record.ramps_set.size(), 1u);
    EXPECT_FALSE(log_.has("[gl] Resetting gamma to original settings", 0));
}

TEST(gl_mode, an_unlisted_mode_is_refused)
{
    test::scoped_env_t video("SDL_VIDEODRIVER", "offscreen");
    test::recording_handler_t log;
    gl::context_t context;
    // No window or probe comes first: the refusal comes from the lookup of the mode's parameters.
    EXPECT_FALSE(context.mode_init(100000));
    EXPECT_TRUE(log.has("[gl] Unable to query mode params (100000)", 3));
}

// The sample count choice, on the pixel formats of a driver of our own.
TEST(gl_pixel_format, the_nearest_sample_count_wins_and_the_earlier_format_on_a_tie)
{
    struct case_t {
        int32_t requested;
        // Samples of each pixel format in order. Format numbers start at 1, so format 2 is the
        // second entry here.
        std::vector<int32_t> listed;
        int32_t format;
        int32_t count;
        const char* logged;
    };
    // Asked for 6, both 4 and 8 are 2 away, so the one listed first wins: format 2 in either
    // order. A listed 0 counts as one sample, so a request for 1 takes it without a message. An
    // empty list gives format 0 and one sample, yet the choice still succeeds.
    const case_t cases[] = {
        {6, {0, 4, 8}, 2, 4, "[gl] Requested unsupported MSAA x6 (using x4)"},
        {6, {0, 8, 4}, 2, 8, "[gl] Requested unsupported MSAA x6 (using x8)"},
        {1, {4, 8}, 1, 4, "[gl] Requested unsupported MSAA x1 (using x4)"},
        {4, {0, 4}, 2, 4, nullptr},
        {1, {2, 0}, 2, 1, nullptr},
        {2, {}, 0, 1, "[gl] Requested unsupported MSAA x2 (using x1)"},
    };
    test::fake_gl_driver_t driver;
    test::fake_wgl_system_t system(driver);
    driver.offer_arb3();
    for (const case_t& c : cases) {
        // A log for each case, so that a message from an earlier one cannot satisfy a later check.
        test::recording_handler_t log;
        driver.format_samples = c.listed;
        // The choice writes the count it settled on back into multisample_count, so each case
        // starts from a new context.
        gl::context_t context(&system);
        ASSERT_TRUE(context.load_gl_entry_points());
        context.multisample_count = c.requested;
        pixel_format_t format;
        ASSERT_TRUE(context.choose_pixel_format(format));
        EXPECT_EQ(format.number, c.format) << c.requested;
        EXPECT_EQ(context.multisample_count, c.count) << c.requested;
        // The prefix is checked for all cases, which also catches a message where none is
        // expected; the full text is compared only where there is one.
        EXPECT_EQ(log.has_prefix("[gl] Requested unsupported MSAA"), c.logged != nullptr);
        if (c.logged) {
            EXPECT_TRUE(log.has(c.logged, 0));
        }
    }

    // A failing extension call falls back to the plain chooser.
    test::recording_handler_t log;
    // The driver still lists no formats from the last case, for which the extension route gave
    // format 0. Format 1 below therefore comes from the fallback.
    driver.choose_extension_fails = true;
    gl::context_t context(&system);
    context.load_gl_entry_points();
    pixel_format_t format;
    EXPECT_TRUE(context.choose_pixel_format(format));
    EXPECT_EQ(format.number, 1);
    EXPECT_TRUE(log.has("[gl] wglChoosePixelFormatARB failed on pixelformat selection, continuing using fallback "
                        "method",
                        3));
}

}  // namespace
}  // namespace zarel
