// The game's start and its tick without a controller, each beside the
// engine doing the same by the plainest means, in one run: the program is
// started from its entry as `trovik` starts it (offscreen video driver, a
// temporary home, 800 x 600 in a window, no multisampling), then stopped,
// and the engine alone is started the same way with init and shutdown
// callbacks of its own that bring up only the OpenGL module, a window with
// its device and the file system, and a process that begins the scene,
// clears and presents every frame.
//
// Start: from the entry to the end of the first frame drawn in game mode 1
// (the menu), and to the end of the first frame that draws the main menu's
// page (the language already chosen), each against the engine's entry to
// the end of its first frame.
// Tick: one main-loop step of the running game with its controller dropped,
// against one main-loop step of the engine's bare frame. Every side is
// timed by the wall clock with a glFinish after each frame, so that the
// driver's rasterizing counts on both sides; the sides alternate round by
// round, and each iteration reports both and their ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_clock.h"
#include "game/application_callbacks.h"
#include "game/game_proc.h"
#include "gl/gl_context.h"
#include "gl/gl_library.h"
#include "render/render_context.h"
#include "render/render_device.h"
#include "system/application.h"
#include "system/common_proc.h"
#include "system/console.h"
#include "system/oswindow.h"
#include "system/process.h"
#include "ui/window_manager.h"
#include "ufs/mount_profile.h"

namespace zarel {
namespace {

using clock_type = std::chrono::steady_clock;
using bench::seconds_since;

constexpr uint32_t window_width = 800;
constexpr uint32_t window_height = 600;

// The engine's own frame: the data and home mounted, a window with its
// device, then begin the scene, clear and present.
class bare_frame_proc_t : public common_proc_t {
public:
    bare_frame_proc_t() { set_name("bare"); }
    ~bare_frame_proc_t() override
    {
        release_render_device(video_);
        destroy_all_windows();
        main_window_ = nullptr;
        for (uint32_t i = 0; i < device_slots_.size(); ++i)
            release_fs_device_slot(device_slots_, i);
    }

    bool start()
    {
        if (!setup_game_file_system("Trovik") || !mount_game_home())
            return false;
        if (!create_application_window(nullptr, "Trovik"))
            return false;
        video_settings_t settings;
        std::snprintf(settings.device_name, sizeof(settings.device_name), "gl");
        settings.width = window_width;
        settings.height = window_height;
        settings.fullscreen = 0;
        return start_video(settings, true);
    }

    void tick() override
    {
        r_context_t* context = current_render_context();
        if (!context)
            return;
        context->begin_scene();
        r_view_t whole;
        whole.right = float(context->screen.right);
        whole.top = float(context->screen.top);
        context->set_view(whole);
        const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        context->set_clear_color(black);
        context->clear(true, true, true);
        context->end_scene();
        context->present();
    }
};

bool bare_init_callback()
{
    if (!get_gl_library().init())
        return false;
    register_window_class(nullptr);
    render_start();
    auto* process = new bare_frame_proc_t;
    spawn_process(process);
    return process->start();
}

void bare_shutdown_callback()
{
    render_stop();
    get_gl_library().shutdown();
}

// A temporary home and the program's environment, for one start.
class program_home_t {
public:
    program_home_t()
    {
        char pattern[] = "/tmp/trovik_start_bench_XXXXXX";
        if (mkdtemp(pattern))
            path_ = pattern;
        setenv("HOME", path_.c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("ALSOFT_DRIVERS", "null", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    ~program_home_t()
    {
        if (!path_.empty())
            std::filesystem::remove_all(path_);
    }
    bool ready() const { return !path_.empty(); }

private:
    std::string path_;
};

void finish_frame()
{
    if (auto* context = dynamic_cast<gl::context_t*>(current_render_context()))
        context->gl.glFinish();
}

const char* const game_words[] = {TROVIK_EXE, "-env", "r_mode=800x600x32x0", "r_fullscreen=0", "r_msaa=1"};
const char* const main_page_words[] = {TROVIK_EXE, "-env", "r_mode=800x600x32x0", "r_fullscreen=0", "r_msaa=1",
                                       "g_lang=en"};

// The game from its entry to its first frame in mode 1; null when it did
// not get there.
game_proc_t* start_game()
{
    set_application_callbacks(game_init_callback, game_shutdown_callback);
    set_engine_services(game_engine_services());
    application_start(uint32_t(std::size(game_words)), game_words);
    auto* game = static_cast<game_proc_t*>(find_process("game"));
    for (int i = 0; game && i < 20 && game->game_mode != GAME_MODE_menu; ++i)
        scheduler_tick();
    if (!game || game->game_mode != GAME_MODE_menu)
        return nullptr;
    scheduler_tick();
    finish_frame();
    return game;
}

// The game from its entry to the first frame that draws its main menu's
// page, with the language chosen as a player's later starts have it; null
// when it did not get there.
game_proc_t* start_game_to_main_page()
{
    set_application_callbacks(game_init_callback, game_shutdown_callback);
    set_engine_services(game_engine_services());
    application_start(uint32_t(std::size(main_page_words)), main_page_words);
    auto* game = static_cast<game_proc_t*>(find_process("game"));
    // The page is shown by the menu's update, and the same tick draws it.
    for (int i = 0; game && i < 40 && !ui::ui_find_window("menu", "main", true); ++i)
        scheduler_tick();
    if (!game || !ui::ui_find_window("menu", "main", true))
        return nullptr;
    finish_frame();
    return game;
}

bool start_bare()
{
    set_application_callbacks(bare_init_callback, bare_shutdown_callback);
    set_engine_services(game_engine_services());
    const char* words[] = {TROVIK_EXE};
    application_start(1, words);
    if (!find_process("bare") || !current_render_context())
        return false;
    scheduler_tick();
    finish_frame();
    return true;
}

void stop_program(bool game)
{
    if (game)
        post_command(command_queue_game, "quit");
    else
        signal_all_processes();
    for (int i = 0; i < 200 && scheduler_tick() != 0; ++i) {
    }
    application_stop();
}

void report(benchmark::State& state, const char* what, double game_seconds, double engine_seconds, double count)
{
    state.counters[std::string("game_") + what + "_ms"] = 1000.0 * game_seconds / count;
    state.counters[std::string("engine_") + what + "_ms"] = 1000.0 * engine_seconds / count;
    state.counters["ratio"] = engine_seconds > 0.0 ? game_seconds / engine_seconds : 0.0;
}

// One untimed start of each: the driver's first shader compiles and the
// file caches are warm for both sides alike.
bool warm_up_both()
{
    program_home_t home;
    const bool game = start_game() != nullptr;
    stop_program(true);
    const bool engine = start_bare();
    stop_program(false);
    return game && engine;
}

// The game's start through the given function against the engine's.
void start_game_vs_engine(benchmark::State& state, game_proc_t* (*game_start)())
{
    if (!warm_up_both()) {
        state.SkipWithError("a side did not start");
        return;
    }
    double game_seconds = 0.0;
    double engine_seconds = 0.0;
    double rounds = 0.0;
    for (auto _ : state) {
        {
            program_home_t home;
            const clock_type::time_point start = clock_type::now();
            game_proc_t* game = game_start();
            game_seconds += seconds_since(start);
            stop_program(true);
            if (!game || !home.ready()) {
                state.SkipWithError("the game did not reach its menu");
                return;
            }
        }
        {
            program_home_t home;
            const clock_type::time_point start = clock_type::now();
            const bool started = start_bare();
            engine_seconds += seconds_since(start);
            stop_program(false);
            if (!started) {
                state.SkipWithError("the engine's own start did not draw");
                return;
            }
        }
        rounds += 1.0;
    }
    report(state, "start", game_seconds, engine_seconds, rounds);
}

void BM_start_to_first_frame_game_vs_engine(benchmark::State& state) { start_game_vs_engine(state, start_game); }

void BM_start_to_main_page_game_vs_engine(benchmark::State& state)
{
    start_game_vs_engine(state, start_game_to_main_page);
}

constexpr int ticks_per_round = 200;
constexpr int settling_ticks = 10;

double timed_ticks()
{
    for (int i = 0; i < settling_ticks; ++i) {
        scheduler_tick();
        finish_frame();
    }
    const clock_type::time_point start = clock_type::now();
    for (int i = 0; i < ticks_per_round; ++i) {
        scheduler_tick();
        finish_frame();
    }
    return seconds_since(start);
}

void BM_tick_without_controller_game_vs_engine(benchmark::State& state)
{
    double game_seconds = 0.0;
    double engine_seconds = 0.0;
    double ticks = 0.0;
    for (auto _ : state) {
        {
            program_home_t home;
            game_proc_t* game = start_game();
            if (!game) {
                stop_program(true);
                state.SkipWithError("the game did not reach its menu");
                return;
            }
            game->active_controller.reset();
            game_seconds += timed_ticks();
            stop_program(true);
        }
        {
            program_home_t home;
            if (!start_bare()) {
                stop_program(false);
                state.SkipWithError("the engine's own start did not draw");
                return;
            }
            engine_seconds += timed_ticks();
            stop_program(false);
        }
        ticks += ticks_per_round;
    }
    report(state, "tick", game_seconds, engine_seconds, ticks);
}

// The machine is shared: the median of five rounds stands for each.
BENCHMARK(BM_start_to_first_frame_game_vs_engine)
    ->Iterations(3)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_start_to_main_page_game_vs_engine)
    ->Iterations(3)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_tick_without_controller_game_vs_engine)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace zarel
