#include "game/game_process.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "game/game_commands.h"
#include "game/game_proc.h"
#include "game/game_variables.h"
#include "platform/message_box.h"
#include "ui/localizer.h"
#include "gl/gl_library.h"
#include "input/input_events.h"
#include "render/dynamic_texture.h"
#include "render/idle_render_context.h"
#include "render/substances.h"
#include "platform/native_window.h"
#include "support/native_root.h"
#include "support/temp_folder.h"
#include "system/common_proc.h"
#include "system/frame_clock.h"
#include "system/log.h"
#include "system/memory_server.h"
#include "system/oswindow.h"
#include "system/command_line.h"
#include "system/process.h"
#include "input/input_manager.h"
#include "input/input_triggers.h"
#include "support/null_render_context.h"
#include "ui/ui_view.h"
#include "ui/window_manager.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

class game_process_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        frame_clock_init();
        reset_process_list();
        register_common_cvars(1);
        register_core_game_cvars(1);
        register_core_game_commands(1);
        // The window of the tests: 800 x 600 in a window.
        cvar_set_value(find_cvar("r_mode"), "800x600x32x0");
        cvar_set_value(find_cvar("r_fullscreen"), "0");
    }
    void TearDown() override
    {
        reset_process_list();
        register_core_game_commands(2);
        register_core_game_cvars(2);
        register_common_cvars(2);
        frame_clock_release();
    }

    // Frames until every process has ended.
    static int frames_until_wound_down(int limit)
    {
        for (int frame = 1; frame <= limit; ++frame)
            if (scheduler_tick() == 0)
                return frame;
        return -1;
    }
};

TEST_F(game_process_test, with_a_display_the_game_runs_until_its_window_is_closed)
{
    test::scoped_env_t driver("SDL_VIDEODRIVER", "offscreen");
    auto* game = new core_game_proc_t;
    spawn_process(game);
    ASSERT_TRUE(game->start_display());
    ASSERT_FALSE(game->headless());
    oswindow_t* window = render_window();
    ASSERT_NE(window, nullptr);
    EXPECT_STREQ(window->title.c_str(), "Trovik");
    ASSERT_NE(find_oswindow(OSWINDOW_MAIN), nullptr);
    EXPECT_STREQ(find_oswindow(OSWINDOW_MAIN)->title.c_str(), "Trovik");

    for (int i = 0; i < 5; ++i)
        scheduler_tick();
    EXPECT_EQ(game->state, PROCESS_RUNNING);

    SDL_Event close = {};
    close.type = SDL_WINDOWEVENT;
    close.window.windowID = platform_window_id(window->handle);
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&close);
    EXPECT_GT(frames_until_wound_down(10), 0);
    // The game's end took its windows with it.
    EXPECT_EQ(find_oswindow(OSWINDOW_RENDER), nullptr);
    EXPECT_EQ(application_window(), nullptr);
}

// With the OpenGL driver registered and probed, the game's window gets an
// OpenGL context and every frame clears it to black and presents it.
TEST_F(game_process_test, with_the_opengl_driver_the_game_clears_its_window_every_frame)
{
    test::scoped_env_t driver("SDL_VIDEODRIVER", "offscreen");
    test::recording_handler_t log;
    render_init();
    spawn_process(new memory_server_t(256u << 10));
    ASSERT_TRUE(get_gl_library().init());
    ASSERT_TRUE(register_window_class(nullptr));
    render_start();
    auto* game = new core_game_proc_t;
    spawn_process(game);
    ASSERT_TRUE(game->start_display());
    ASSERT_FALSE(game->headless());
    EXPECT_TRUE(log.has("[gfx] Selected rendering device: gl", 0));
    r_context_t* context = current_render_context();
    ASSERT_NE(context, nullptr);

    const float red[4] = {1, 0, 0, 1};
    context->set_clear_color(red);
    context->clear(true, false, false);
    uint8_t pixel[3] = {};
    context->read_pixels(pixel, r_rect_t{400, 401, 301, 300});
    EXPECT_EQ(pixel[0], 255);
    scheduler_tick();
    context->read_pixels(pixel, r_rect_t{400, 401, 301, 300});
    EXPECT_EQ(pixel[0], 0);
    EXPECT_EQ(pixel[1], 0);
    EXPECT_EQ(pixel[2], 0);

    signal_all_processes();
    EXPECT_GT(frames_until_wound_down(20), 0);
    EXPECT_EQ(current_render_context(), nullptr);
    EXPECT_EQ(device_table_count(), 0u);
    render_stop();
    render_shutdown();
}

// Every frame step moves the dynamic textures (the videos) on by the frame
// time the game process ticked with.
TEST_F(game_process_test, every_frame_moves_the_dynamic_textures_on_by_the_frame_time)
{
    struct recording_texture_t : dynamic_texture_t {
        void update(float frame_time) override { times.push_back(frame_time); }
        std::vector<float> times;
    };
    test::scoped_env_t driver("SDL_VIDEODRIVER", "offscreen");
    auto* game = new core_game_proc_t;
    spawn_process(game);
    game->start_display();
    recording_texture_t texture;
    ASSERT_TRUE(dynamic_texture_append(&texture));
    for (size_t frame = 1; frame <= 3; ++frame) {
        scheduler_tick();
        ASSERT_EQ(texture.times.size(), frame);
        EXPECT_EQ(texture.times.back(), float(game->frame_time));
        EXPECT_GT(texture.times.back(), 0.0f);
    }
    EXPECT_TRUE(dynamic_texture_remove(&texture));
    signal_all_processes();
    EXPECT_GT(frames_until_wound_down(10), 0);
}

TEST_F(game_process_test, without_a_display_the_game_ends_after_one_frame)
{
    test::scoped_env_t driver("SDL_VIDEODRIVER", nullptr);
    test::scoped_env_t display("DISPLAY", nullptr);
    test::scoped_env_t wayland("WAYLAND_DISPLAY", nullptr);
    test::recording_handler_t log;
    auto* game = new core_game_proc_t;
    spawn_process(game);
    EXPECT_FALSE(game->start_display());
    EXPECT_TRUE(game->headless());
    EXPECT_TRUE(log.has("[win] No display found, running without a window.", 0));
    EXPECT_EQ(render_window(), nullptr);
    EXPECT_GT(frames_until_wound_down(10), 0);
}

// A process whose low-framerate dialog is counted.
class watched_game_t : public core_game_proc_t {
public:
    using core_game_proc_t::low_framerate_watch;
    void show_low_framerate_dialog() override { ++dialogs; }
    int dialogs = 0;
};

// Frames longer than 1/12 s add up; past 10 s the dialog shows and the time
// starts again. A frame of 1/12 s or less resets it, "g_ignore_low_fps"
// stops the watch, an inactive window keeps the time at 0.
TEST_F(game_process_test, the_low_framerate_watch)
{
    test::scoped_env_t driver("SDL_VIDEODRIVER", nullptr);
    test::scoped_env_t display("DISPLAY", nullptr);
    test::scoped_env_t wayland("WAYLAND_DISPLAY", nullptr);
    auto* game = new watched_game_t;
    const auto frames = [game](int count, double seconds) {
        game->frame_time = seconds;
        for (int i = 0; i < count; ++i)
            game->low_framerate_watch();
    };
    frames(99, 0.1);
    EXPECT_EQ(game->dialogs, 0);
    EXPECT_NEAR(game->low_framerate_time, 9.9f, 1e-3f);
    // The 100th or 101st frame passes 10 s, as the sum rounds.
    frames(3, 0.1);
    EXPECT_EQ(game->dialogs, 1);
    EXPECT_LT(game->low_framerate_time, 0.25f);
    frames(50, 0.1);
    frames(1, 1.0 / 12.0);
    EXPECT_EQ(game->low_framerate_time, 0.0f);
    frames(1, 0.09);
    EXPECT_NEAR(game->low_framerate_time, 0.09f, 1e-6f);
    game->active = false;
    frames(1, 0.1);
    EXPECT_EQ(game->low_framerate_time, 0.0f);
    game->active = true;
    cvar_set_value(find_cvar("g_ignore_low_fps"), "1");
    frames(200, 0.1);
    EXPECT_EQ(game->dialogs, 1);
    EXPECT_EQ(game->low_framerate_time, 0.0f);
    delete game;
}

// The no-graphics box: the localised text with its "\\n" as line breaks
// under the game's name, then every process is asked to quit.
TEST_F(game_process_test, the_no_graphics_box_asks_every_process_to_quit)
{
    static std::vector<std::string> shown;
    shown.clear();
    set_message_box_handler([](const char* caption, const char* text) {
        shown.push_back(std::string(caption) + "|" + text);
        return true;
    });
    set_translation_callback([](const char* key) -> const char* {
        if (std::string(key) == "sys_no_graphics")
            return "No graphics.\\nSorry.";
        return std::string(key) == "game_name" ? "Trovik" : "";
    });
    test::scoped_env_t driver("SDL_VIDEODRIVER", nullptr);
    test::scoped_env_t display("DISPLAY", nullptr);
    test::scoped_env_t wayland("WAYLAND_DISPLAY", nullptr);
    create_localizer();
    auto* game = new core_game_proc_t;
    spawn_process(game);
    auto* other = new vprocess;
    spawn_process(other);
    game->show_no_graphics_box();
    EXPECT_EQ(shown, std::vector<std::string>{"Trovik|No graphics.\nSorry."});
    EXPECT_EQ(other->state, PROCESS_QUIT_REQUESTED);
    destroy_localizer();
    set_translation_callback(nullptr);
    set_message_box_handler(nullptr);
}

// A process whose activation changes are recorded, with its core tick open.
class activated_game_t : public core_game_proc_t {
public:
    using core_game_proc_t::core_tick;
    bool set_active(bool on) override
    {
        changes.push_back(on);
        return core_game_proc_t::set_active(on);
    }
    std::vector<bool> changes;
};

// While active, a device the driver reports lost is released and set again
// (set active false, then true) before the queued commands run; a window
// that has just become active is first set active.
TEST_F(game_process_test, a_lost_device_is_released_and_set_again_while_active)
{
    struct lost_context_t : idle_render_context_t {
        bool is_device_lost() override { return lost; }
        bool lost = false;
    } context;
    test::scoped_env_t driver("SDL_VIDEODRIVER", nullptr);
    test::scoped_env_t display("DISPLAY", nullptr);
    test::scoped_env_t wayland("WAYLAND_DISPLAY", nullptr);
    set_current_render_context(&context);
    auto* game = new activated_game_t;
    game->core_tick();
    EXPECT_TRUE(game->changes.empty());
    context.lost = true;
    game->core_tick();
    EXPECT_EQ(game->changes, (std::vector<bool>{false, true}));
    game->active = false;
    game->core_tick();
    // Headless, the window counts as active.
    EXPECT_EQ(game->changes, (std::vector<bool>{false, true, true, false, true}));
    set_current_render_context(nullptr);
    delete game;
}

// A render window whose client size each case sets, as the window
// procedure would after a resize.
oswindow_t* sized_render_window()
{
    EXPECT_TRUE(register_window_class(nullptr));
    oswindow_t* window = create_window_of_kind("viewport", OSWINDOW_RENDER, 64, 64, false);
    EXPECT_NE(window, nullptr);
    return window;
}

// The viewport against the window's and the UI reference's sizes: bars only
// with the letterbox on and a window narrower than the reference aspect less
// 0.05, e = (h - w x H / W) / 2; a window without area gets none.
TEST_F(game_process_test, the_viewport_gets_letterbox_bars_below_the_reference_aspect)
{
    test::scoped_env_t driver("SDL_VIDEODRIVER", "offscreen");
    auto* game = new core_game_proc_t;
    game->letterbox = true;
    // No render window at all: w and h are 0.
    r_view_t view = game->compute_viewport();
    EXPECT_EQ(view.right, 0.0f);
    EXPECT_EQ(view.top, 0.0f);
    EXPECT_EQ(view.bottom, 0.0f);

    oswindow_t* window = sized_render_window();
    ASSERT_NE(window, nullptr);
    const struct {
        bool letterbox;
        uint32_t width, height, reference_width, reference_height;
        float bottom, top;
    } cases[] = {
        {true, 1280, 1024, 1024, 768, 32.0f, 992.0f},     // 1.25: (1024 - 960) / 2
        {false, 1280, 1024, 1024, 768, 0.0f, 1024.0f},
        {true, 1280, 960, 1024, 768, 0.0f, 960.0f},       // exactly 4/3
        {true, 1284, 1000, 1024, 768, 0.0f, 1000.0f},     // 1.284, above 4/3 - 0.05
        {true, 1282, 1000, 1024, 768, 19.25f, 980.75f},   // 1.282: (1000 - 961.5) / 2
        {true, 1920, 1080, 1024, 768, 0.0f, 1080.0f},
        {true, 1024, 768, 1920, 1080, 96.0f, 672.0f},     // a 16:9 reference: (768 - 576) / 2
        {true, 0, 0, 1024, 768, 0.0f, 0.0f},
        {true, 0, 1024, 1024, 768, 0.0f, 1024.0f},        // w / h = 0 would make e = h / 2
        {true, 1280, 0, 1024, 768, 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        game->letterbox = c.letterbox;
        game->ui_reference_size = {c.reference_width, c.reference_height};
        window->client_width = c.width;
        window->client_height = c.height;
        view = game->compute_viewport();
        EXPECT_EQ(view.left, 0.0f);
        EXPECT_EQ(view.right, float(c.width));
        EXPECT_EQ(view.bottom, c.bottom);
        EXPECT_EQ(view.top, c.top);
        EXPECT_EQ(view.min_depth, 0.0f);
        EXPECT_EQ(view.max_depth, 1.0f);
        EXPECT_EQ(view.scissor_rect.left, INT_MAX);
    }
    delete game;
    unregister_window_class();
}

// Only a change of the letterbox stores the viewport and logs it; a window
// without area keeps the last aspect rather than an infinite or undefined one.
TEST_F(game_process_test, set_letterbox_logs_only_a_change_and_keeps_a_finite_aspect)
{
    test::scoped_env_t driver("SDL_VIDEODRIVER", "offscreen");
    test::recording_handler_t log;
    auto* game = new core_game_proc_t;
    oswindow_t* window = sized_render_window();
    ASSERT_NE(window, nullptr);
    window->client_width = 1280;
    window->client_height = 1024;
    const auto viewport_lines = [&log] {
        return std::count_if(log.messages.begin(), log.messages.end(),
                             [](const auto& m) { return m.first.rfind("Game viewport set to:", 0) == 0; });
    };

    game->set_letterbox(true);
    EXPECT_TRUE(log.has("Game viewport set to: (window aspect ratio=1.25); viewport bounds=[left=0.00 "
                        "right=1280.00 bottom=32.00 top=992.00]",
                        0));
    EXPECT_EQ(game->viewport.bottom, 32.0f);
    EXPECT_EQ(game->viewport.top, 992.0f);
    EXPECT_FLOAT_EQ(game->viewport_aspect, 4.0f / 3.0f);
    game->set_letterbox(true);
    EXPECT_EQ(viewport_lines(), 1);

    game->set_letterbox(false);
    EXPECT_EQ(viewport_lines(), 2);
    EXPECT_EQ(game->viewport.top, 1024.0f);
    EXPECT_FLOAT_EQ(game->viewport_aspect, 1.25f);

    window->client_width = 0;
    window->client_height = 0;
    game->set_letterbox(true);
    EXPECT_TRUE(log.has("Game viewport set to: (window aspect ratio=0.00); viewport bounds=[left=0.00 "
                        "right=0.00 bottom=0.00 top=0.00]",
                        0));
    EXPECT_EQ(game->viewport.top, 0.0f);
    EXPECT_FLOAT_EQ(game->viewport_aspect, 1.25f);
    delete game;
    unregister_window_class();
}

// The UI lies in the game's viewport: with the letterbox's bars it draws
// between them, and a pointer on a view's corner, as the window measures
// it, hits the view. Without bars, or on a wider window, it fills the window.
TEST_F(game_process_test, the_ui_draws_and_hits_inside_the_letterboxed_viewport)
{
    test::scoped_env_t driver("SDL_VIDEODRIVER", "offscreen");
    ASSERT_TRUE(acquire_default_unit_system());
    register_ui_unit_types(1);
    input_init();
    ui::ui_set_reference_size(1024, 768);
    struct recording_context_t : test::null_render_context_t {
        void set_view(const r_view_t& view) override { views.push_back(view); }
        std::vector<r_view_t> views;
    } context;
    r_context_t* before = current_render_context();
    set_current_render_context(&context);
    {
        auto manager = std::make_unique<ui::window_manager_t>();
        owner_ptr_ret_t<ui::window_u> made = create_default_unit<ui::window_u>();
        ui::window_u* window = made.get();
        window->set_coords({0.0f, 1024.0f, 768.0f, 0.0f});
        owner_ptr_ret_t<ui::view_u> corner = create_default_unit<ui::view_u>();
        ui::view_u* view = corner.get();
        view->set_coords({40.0f, 200.0f, 120.0f, 10.0f});  // near the bottom left, where a bar would shift it most
        window->append_child(std::move(corner));
        window->init_after_load();
        manager->adopt_hidden(window);
        owner_ptr_t<ui::window_u> owned(std::move(made));
        ui::show_window(window);

        auto* game = new core_game_proc_t;
        oswindow_t* render = sized_render_window();
        ASSERT_NE(render, nullptr);
        const struct {
            uint32_t width, height;
            bool letterbox;
            float bottom, top;
        } cases[] = {
            {1280, 1024, true, 32.0f, 992.0f},
            {1280, 1024, false, 0.0f, 1024.0f},
            {1600, 900, true, 0.0f, 900.0f},
            {1600, 900, false, 0.0f, 900.0f},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) +
                         (c.letterbox ? " letterboxed" : " whole"));
            render->client_width = c.width;
            render->client_height = c.height;
            game->letterbox = !c.letterbox;
            game->set_letterbox(c.letterbox);
            EXPECT_EQ(game->viewport.bottom, c.bottom);
            EXPECT_EQ(game->viewport.top, c.top);

            context.views.clear();
            manager->draw();
            ASSERT_EQ(context.views.size(), 1u);
            EXPECT_EQ(context.views[0].left, 0.0f);
            EXPECT_EQ(context.views[0].right, float(c.width));
            EXPECT_EQ(context.views[0].bottom, c.bottom);
            EXPECT_EQ(context.views[0].top, c.top);

            // Window pixels (y from the bottom) of UI points as the viewport shows them.
            const auto pointer_at = [&](float x, float y) {
                const float pixel_x = x / 1024.0f * float(c.width);
                const float pixel_y = c.bottom + y / 768.0f * (c.top - c.bottom);
                input_trigger(TRIGGER_CURSOR_X).value = 2.0f * pixel_x / float(c.width) - 1.0f;
                input_trigger(TRIGGER_CURSOR_Y).value = 2.0f * pixel_y / float(c.height) - 1.0f;
                manager->input();
            };
            // Just inside the bottom-left and the top-right corners, then
            // just below and above the view.
            for (const auto& [x, y, hit] : {std::tuple{40.5f, 10.5f, true}, std::tuple{199.5f, 119.5f, true},
                                            std::tuple{100.0f, 9.0f, false}, std::tuple{100.0f, 121.0f, false}}) {
                pointer_at(x, y);
                EXPECT_EQ(view->pointer_inside, hit) << x << "," << y;
                EXPECT_EQ(window->pointer_view() == view, hit) << x << "," << y;
            }
        }
        delete game;
        unregister_window_class();
        ui::hide_window(window);
    }
    set_current_render_context(before);
    register_ui_unit_types(2);
    release_default_unit_system();
}

// The vehicle's environment target renders only in a drive or a preview
// with bit 1 of "g_reflection" set; the generic one always renders.
TEST_F(game_process_test, the_vehicle_reflection_renders_only_in_a_drive_that_asks_for_it)
{
    auto* game = new core_game_proc_t;
    const struct {
        int32_t mode;
        const char* reflection;
        bool vehicle;
    } cases[] = {{GAME_MODE_none, "1", false},  {GAME_MODE_none, "3", false},   {GAME_MODE_menu, "1", false},
                 {GAME_MODE_menu, "3", false},  {GAME_MODE_drive, "1", false},  {GAME_MODE_drive, "3", true},
                 {GAME_MODE_preview, "1", false}, {GAME_MODE_preview, "3", true}};
    for (const auto& c : cases) {
        game->game_mode = c.mode;
        cvar_set_value(find_cvar("g_reflection"), c.reflection);
        game->environment_targets[environment_generic].renders = false;
        game->apply_reflection_setup();
        EXPECT_EQ(game->environment_targets[environment_vehicle].renders, c.vehicle) << c.mode << c.reflection;
        EXPECT_TRUE(game->environment_targets[environment_generic].renders) << c.mode << c.reflection;
    }
    delete game;
}

// A mode no device takes is refused: without a window at all, and with a
// window but no render driver to set the mode on.
TEST_F(game_process_test, a_mode_change_no_device_takes_returns_false)
{
    display_mode_t mode;
    parse_video_mode("gl", mode, "1024x768x32x0", false, "0");
    {
        test::scoped_env_t driver("SDL_VIDEODRIVER", nullptr);
        test::scoped_env_t display("DISPLAY", nullptr);
        test::scoped_env_t wayland("WAYLAND_DISPLAY", nullptr);
        auto* headless = new core_game_proc_t;
        EXPECT_FALSE(headless->change_video_mode(mode));
        delete headless;
    }
    test::scoped_env_t driver("SDL_VIDEODRIVER", "offscreen");
    test::recording_handler_t log;
    auto* game = new core_game_proc_t;
    spawn_process(game);
    ASSERT_TRUE(game->start_display());
    ASSERT_FALSE(game->headless());
    game->release_before_mode_change();
    EXPECT_FALSE(game->change_video_mode(mode));
    EXPECT_TRUE(log.has("[gfx] There are no rendering devices", LOG_ERROR));
    signal_all_processes();
    EXPECT_GT(frames_until_wound_down(10), 0);
}

// Loading the material database again gives the first load's use of the
// substance table back: the one release then clears the table.
TEST_F(game_process_test, a_second_material_database_load_keeps_one_use_of_the_substances)
{
    test::native_root_t root;
    auto* game = new core_game_proc_t;
    game->load_material_database();
    game->load_material_database();
    EXPECT_EQ(substance_use_count(), 1u);
    game->release_material_database();
    EXPECT_EQ(substance_use_count(), 0u);
    delete game;
}

// "-rdevice" names the render device only with exactly one word after it.
TEST_F(game_process_test, rdevice_overrides_r_device_with_exactly_one_word)
{
    const struct {
        std::vector<const char*> options;
        const char* device;
    } cases[] = {{{"-rdevice", "dx9"}, "dx9"},
                 {{"-rdevice", "dx9", "-edit"}, "dx9"},
                 {{"-rdevice", "a", "b"}, "gl"},
                 {{"-rdevice"}, "gl"},
                 {{}, "gl"}};
    for (const auto& c : cases) {
        std::vector<const char*> words = {"trovik"};
        words.insert(words.end(), c.options.begin(), c.options.end());
        set_command_line(words.data(), uint32_t(words.size()));
        cvar_set_value(find_cvar("r_device"), "gl");
        test::recording_handler_t log;
        const bool taken = core_game_proc_t::apply_render_device_override();
        EXPECT_STREQ(cvar_value_string(find_cvar("r_device")), c.device) << words.size();
        EXPECT_EQ(taken, std::string(c.device) != "gl") << words.size();
        EXPECT_EQ(log.has(std::string("Render device override: ") + c.device, 0), taken) << words.size();
    }
    const char* program[] = {"trovik"};
    set_command_line(program, 1);
}

// The video mode from the variables: an empty "r_mode" takes the desktop's
// size, a larger one is reduced to it while the variable keeps its text, a
// device no driver answers to falls back to the default, and full screen
// is on unless "r_fullscreen" begins with "0".
TEST_F(game_process_test, the_video_mode_comes_from_the_variables_within_the_desktop)
{
    const struct {
        const char* mode;
        const char* full_screen;
        uint32_t desktop_width, desktop_height;
        uint32_t width, height;
        const char* mode_after;
        bool full_screen_on;
    } cases[] = {
        {"", "1", 1280, 800, 1280, 800, "1280x800x32x0", true},
        {"1920x1200x32x60", "1", 1280, 800, 1280, 800, "1920x1200x32x60", true},
        {"1280x1024", "0", 1280, 800, 1280, 800, "1280x1024", false},
        {"1024x768", "01", 1280, 800, 1024, 768, "1024x768", false},
        {"1024x768", "yes", 1280, 800, 1024, 768, "1024x768", true},
        // An unknown desktop limits nothing and fills no empty mode.
        {"1920x1200", "1", 0, 0, 1920, 1200, "1920x1200", true},
    };
    for (const auto& c : cases) {
        cvar_set_value(find_cvar("r_mode"), c.mode);
        cvar_set_value(find_cvar("r_fullscreen"), c.full_screen);
        cvar_set_value(find_cvar("r_msaa"), "2");
        cvar_set_value(find_cvar("r_device"), "vulkan");
        const display_mode_t mode = core_game_proc_t::video_mode_from_variables(c.desktop_width, c.desktop_height);
        EXPECT_EQ(mode.width, c.width) << c.mode;
        EXPECT_EQ(mode.height, c.height) << c.mode;
        EXPECT_EQ(mode.full_screen != 0, c.full_screen_on) << c.mode;
        EXPECT_EQ(mode.multisample, 2u) << c.mode;
        EXPECT_STREQ(cvar_value_string(find_cvar("r_mode")), c.mode_after) << c.mode;
        // No driver is registered here: "vulkan" goes back to the default.
        EXPECT_STREQ(cvar_value_string(find_cvar("r_device")), "gl") << c.mode;
        EXPECT_STREQ(mode.device_name, "gl") << c.mode;
    }
}

// The first command follows the command line: "-edit" wins, with its own
// map; "-preview" needs a map; anything else starts at the menu.
TEST(game_first_command, follows_the_command_line)
{
    const struct {
        std::vector<const char*> options;
        const char* command;
    } cases[] = {{{}, "exit"},
                 {{"-preview"}, "exit"},
                 {{"-preview", "sample"}, "preview sample"},
                 {{"-preview", "-env", "a=1"}, "exit"},
                 {{"-edit"}, "edit"},
                 {{"-edit", "x", "-preview", "y"}, "edit x"},
                 {{"-preview", "y", "-edit"}, "edit"}};
    for (const auto& c : cases) {
        std::vector<const char*> words = {"trovik"};
        words.insert(words.end(), c.options.begin(), c.options.end());
        set_command_line(words.data(), uint32_t(words.size()));
        EXPECT_EQ(first_command_from_command_line(), c.command) << words.size();
    }
    const char* program[] = {"trovik"};
    set_command_line(program, 1);
}

}  // namespace
}  // namespace zarel
