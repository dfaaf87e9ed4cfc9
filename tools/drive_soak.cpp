// A long drive of the preview as a player drives it, to find frames that
// stall: the program started as `trovik -preview sample` starts it (from the
// given program's path, so its data is found beside it), on the offscreen
// video driver with llvmpipe, its main loop stepped here on the real clock.
// A scripted minute of keys repeats until the drive has run its game time:
// throttle, full lock both ways, hard braking with the trailer, reversing
// with lock, and every camera in turn. Each frame is timed from the tick's
// start to the end of a glFinish after it (the rasteriser's backlog
// included). A frame that has not ended after three minutes is a freeze:
// the watchdog reports it and ends the program with exit code 2. The first
// frames of the drive compile the driver's shaders for the scene; the worst
// frame after the first 5 seconds is reported apart.
//
//   drive_soak build/release/bin/x64/trovik [SECONDS [SETTING ...]]
//
// Prints the worst frame, the frames over half a second and the truck's
// extremes; exit code 0 when the drive ran to its end.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "game/actors/game_actor.h"
#include "game/application_callbacks.h"
#include "game/game_proc.h"
#include "game/management/game_ctrl.h"
#include "gamesup/physics/physics_actor.h"
#include "gamesup/vehicle/physics_vehicle.h"
#include "gl/gl_context.h"
#include "platform/native_window.h"
#include "render/render_context.h"
#include "system/application.h"
#include "system/console.h"
#include "system/oswindow.h"
#include "system/process.h"

namespace zarel {
namespace {

using clock_type = std::chrono::steady_clock;

// Every sixth second of the scripted minute the next camera comes.
SDL_Scancode camera_key(int second)
{
    static const SDL_Scancode keys[] = {SDL_SCANCODE_1, SDL_SCANCODE_2, SDL_SCANCODE_3,
                                        SDL_SCANCODE_4, SDL_SCANCODE_5, SDL_SCANCODE_6};
    return second % 6 == 0 ? keys[(second / 6) % 6] : SDL_SCANCODE_UNKNOWN;
}

// The keys held through a second of the scripted minute: throttle, lock
// left and right at speed, a hard stop with the trailer, reversing straight
// and with lock, weaving, and a stop.
std::string held_keys(int second)
{
    if (second < 15)
        return "w";
    if (second < 20)
        return "wa";
    if (second < 25)
        return "wd";
    if (second < 29)
        return "s";
    if (second < 31)
        return "";
    if (second < 36)
        return "s";
    if (second < 40)
        return "sa";
    if (second < 41)
        return "";
    if (second < 55)
        return (second / 2) % 2 ? "wa" : "wd";
    return "s";
}

SDL_Scancode scan_code(char key)
{
    switch (key) {
    case 'w': return SDL_SCANCODE_W;
    case 'a': return SDL_SCANCODE_A;
    case 's': return SDL_SCANCODE_S;
    default: return SDL_SCANCODE_D;
    }
}

void push_key(uint32_t window, bool down, SDL_Scancode code)
{
    SDL_Event event = {};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.windowID = window;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = code;
    SDL_PushEvent(&event);
}

game_ctrl_u* drive_of(game_proc_t* game)
{
    core_ctrl_u* controller = game ? game->active_controller.get() : nullptr;
    return controller ? dynamic_cast<game_ctrl_u*>(controller) : nullptr;
}

constexpr double freeze_seconds = 180.0;
constexpr double settled_after = 5.0;

std::atomic<double> frame_started{0.0};
std::atomic<double> game_time_now{0.0};
std::atomic<bool> finished{false};

double seconds_now() { return std::chrono::duration<double>(clock_type::now().time_since_epoch()).count(); }

void watchdog()
{
    while (!finished.load()) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const double started = frame_started.load();
        if (started > 0.0 && seconds_now() - started > freeze_seconds) {
            std::printf("FROZEN: a frame at %.1f s of the drive has not ended after %.0f s\n", game_time_now.load(),
                        freeze_seconds);
            std::fflush(stdout);
            std::_Exit(2);
        }
    }
}

int run(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: drive_soak TROVIK [SECONDS [SETTING ...]]\n");
        return 1;
    }
    const std::string program = std::filesystem::absolute(argv[1]).string();
    const double drive_seconds = argc > 2 ? std::atof(argv[2]) : 600.0;
    char home[] = "/tmp/trovik_drive_soak_XXXXXX";
    if (!mkdtemp(home))
        return 1;
    std::filesystem::create_directories(std::string(home) + "/Documents");
    setenv("HOME", home, 1);
    unsetenv("XDG_CONFIG_HOME");
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("ALSOFT_DRIVERS", "null", 1);
    set_application_callbacks(game_init_callback, game_shutdown_callback);
    set_engine_services(game_engine_services());
    std::vector<const char*> words = {program.c_str(), "-preview", "sample", "-env", "g_actor_cam=1"};
    for (int i = 3; i < argc; ++i)
        words.push_back(argv[i]);
    application_start(uint32_t(words.size()), words.data());

    auto* game = static_cast<game_proc_t*>(find_process("game"));
    for (int i = 0; i < 20 && !drive_of(game); ++i)
        scheduler_tick();
    game_ctrl_u* controller = drive_of(game);
    r_context_t* context = current_render_context();
    if (!controller || !controller->actor || !controller->actor->truck || !context || !render_window()) {
        std::printf("the preview drive did not start\n");
        application_stop();
        return 1;
    }
    while (controller->warming && scheduler_tick() != 0) {
    }
    std::printf("warmed up; driving %.0f s\n", drive_seconds);
    std::fflush(stdout);

    std::thread dog(watchdog);
    auto& gl = static_cast<gl::context_t*>(context)->gl;
    const uint32_t window = platform_window_id(render_window()->handle);
    physics_vehicle_u& truck = *controller->actor->truck.get();
    const vec3_t start = truck.get_placement().position;

    double game_time = 0.0;
    double worst = 0.0;
    double worst_at = 0.0;
    double worst_settled = 0.0;
    double worst_settled_at = 0.0;
    double total = 0.0;
    uint64_t frames = 0;
    uint64_t slow_frames = 0;
    float top_speed = 0.0f;
    float farthest = 0.0f;
    bool bad_numbers = false;
    int last_second = -1;
    std::string held;
    bool ended = false;
    while (game_time < drive_seconds) {
        const int second = int(game_time);
        if (second != last_second) {
            last_second = second;
            const std::string now = held_keys(second % 60);
            for (char key : held)
                if (now.find(key) == std::string::npos)
                    push_key(window, false, scan_code(key));
            for (char key : now)
                if (held.find(key) == std::string::npos)
                    push_key(window, true, scan_code(key));
            held = now;
            if (SDL_Scancode camera = camera_key(second % 60); camera != SDL_SCANCODE_UNKNOWN) {
                push_key(window, true, camera);
                push_key(window, false, camera);
            }
            if (second % 60 == 0) {
                std::printf("  %4d s: worst frame so far %.3f s\n", second, worst);
                std::fflush(stdout);
            }
        }
        const double started = seconds_now();
        frame_started.store(started);
        if (scheduler_tick() == 0) {
            ended = true;
            break;
        }
        gl.glFinish();
        const double took = seconds_now() - started;
        frame_started.store(0.0);
        total += took;
        ++frames;
        slow_frames += took > 0.5;
        if (took > worst) {
            worst = took;
            worst_at = game_time;
        }
        if (game_time > settled_after && took > worst_settled) {
            worst_settled = took;
            worst_settled_at = game_time;
        }
        game_time += double(game->frame_time) * game->time_scale;
        game_time_now.store(game_time);
        const placement_t at = truck.get_placement();
        const vec3_t moved = at.position - start;
        if (!std::isfinite(moved.x) || !std::isfinite(moved.y) || !std::isfinite(moved.z))
            bad_numbers = true;
        else
            farthest = std::max(farthest, std::sqrt(moved.x * moved.x + moved.y * moved.y + moved.z * moved.z));
        if (truck.chassis_body) {
            const vec3_t v = truck.chassis_body->linear_velocity();
            top_speed = std::max(top_speed, std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z));
        }
    }
    finished.store(true);
    dog.join();
    std::printf("drive of %.0f s game time in %llu frames: mean frame %.1f ms, worst frame %.3f s at %.1f s, "
                "worst after the first %.0f s %.3f s at %.1f s, %llu frames over 0.5 s\n",
                game_time, (unsigned long long)frames, frames ? 1000.0 * total / double(frames) : 0.0, worst,
                worst_at, settled_after, worst_settled, worst_settled_at, (unsigned long long)slow_frames);
    std::printf("truck: top speed %.1f m/s, farthest %.0f m from the start%s\n", double(top_speed), double(farthest),
                bad_numbers ? ", its position went non-finite" : "");
    if (!ended) {
        post_command(command_queue_game, "quit");
        for (int i = 0; i < 200 && scheduler_tick() != 0; ++i) {
        }
    }
    application_stop();
    std::filesystem::remove_all(home);
    return ended ? 1 : 0;
}

}  // namespace
}  // namespace zarel

int main(int argc, char** argv) { return zarel::run(argc, argv); }
