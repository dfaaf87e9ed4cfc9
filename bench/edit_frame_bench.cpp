// A frame of the editor over the sample map in its top camera against a
// frame of the game's drive over the same map from the same camera, on
// llvmpipe (offscreen video driver), in one program: `trovik -preview
// sample` first, then "edit" with the sample map loaded into the editor.
//
// Both views are the top camera's, straight down from the same place above
// the preview's truck: the drive culls by its view's pyramid, the editor by the
// box of everything the view straight down shows (at least 600 m deep).
// Both sides run with full vegetation (the editor always does) and settle
// first, until their segments are built; a frame is the tick and a glFinish
// for the rasterizer's backlog. The drive's frame also steps its truck,
// traffic and physics: that is the frame the editor's is measured against
// (goal: within 1.5x). The counters give each side's milliseconds a frame,
// the ratio, and the segments each keeps shown.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>

#include "bench_clock.h"
#include "bench_program.h"
#include "game/game_proc.h"
#include "game/management/edit_ctrl.h"
#include "game/management/game_ctrl.h"
#include "gamesup/management/editor/core_editor.h"
#include "gamesup/management/editor/edit_camera.h"
#include "gamesup/segment/segment.h"
#include "gl/gl_context.h"
#include "render/render_context.h"
#include "system/console.h"
#include "system/frame_clock.h"
#include "system/process.h"
#include "ufs/fs.h"
#include "zlcore/math/quat.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

using clock_type = std::chrono::steady_clock;

constexpr int settle_frames = 150;
constexpr int timed_frames = 60;

uint32_t shown_segments(const core_ctrl_u& controller)
{
    uint32_t shown = 0;
    for (segment_t* segment = controller.segment_pool.first(); segment;
         segment = segment_pool_list_t::next_of(segment))
        shown += (segment->flags & SEGF_shown) != 0;
    return shown;
}

void finish_gl()
{
    if (r_context_t* context = current_render_context())
        static_cast<gl::context_t*>(context)->gl.glFinish();
}

// Milliseconds a frame over the timed frames, after the settling ones.
double frame_ms()
{
    for (int i = 0; i < settle_frames; ++i)
        scheduler_tick();
    finish_gl();
    const clock_type::time_point start = clock_type::now();
    for (int i = 0; i < timed_frames; ++i) {
        scheduler_tick();
        finish_gl();
    }
    return 1000.0 * bench::seconds_since(start) / timed_frames;
}

edit_ctrl_u* editor_controller(game_proc_t* game)
{
    core_ctrl_u* controller = game ? game->active_controller.get() : nullptr;
    return controller ? dynamic_cast<edit_ctrl_u*>(controller) : nullptr;
}

void BM_edit_frame_top_view(benchmark::State& state)
{
    char home[] = "/tmp/trovik_edit_bench_XXXXXX";
    const char* words[] = {TROVIK_EXE, "-preview", "sample", "-env", "g_detail_veg=2"};
    frame_clock_set_fixed_step(1.0 / 60.0);
    game_proc_t* game = nullptr;
    game_ctrl_u* drive = bench::start_preview_drive(state, home, words, game);
    if (!drive)
        return;
    game->time_scale = 8.0f;
    for (int i = 0; i < 20000 && drive->warming && scheduler_tick() != 0; ++i) {
    }
    game->time_scale = 1.0f;

    // The drive seen from a top camera of its own, where the editor's will
    // stand.
    owner_ptr_t<top_camera_u> drive_camera;
    drive_camera.move_assign(create_default_unit<top_camera_u>());
    // Over the parked truck, near the map's start.
    const vec3_t over_start = drive->get_player_position();
    // Straight down, as the editor's; a camera becoming active is reset,
    // so it is placed once it is.
    drive->set_active_camera(drive_camera.get());
    scheduler_tick();
    drive_camera->set_position(over_start);
    const double drive_ms = frame_ms();
    const placement_t drive_eye = drive_camera->get_placement();
    const uint32_t drive_shown = shown_segments(*drive);

    post_command(command_queue_game, "edit");
    for (int i = 0; i < 20 && !editor_controller(game); ++i)
        scheduler_tick();
    edit_ctrl_u* editor = editor_controller(game);
    drive_camera.reset();
    std::unique_ptr<file_t> map = fs_open_read("/map/sample.mbd");
    if (!editor || !map || !editor->load_map(map.get(), nullptr) || !editor->in_top_camera()) {
        state.SkipWithError("the editor did not start on the sample map");
        bench::stop_program(home);
        return;
    }
    map.reset();
    edit_camera_u* camera = editor->current_camera();
    camera->set_position(over_start);

    double editor_ms = 0.0;
    for (auto _ : state)
        editor_ms = frame_ms();
    const placement_t editor_eye = camera->get_placement();

    state.counters["drive_frame_ms"] = drive_ms;
    state.counters["editor_frame_ms"] = editor_ms;
    state.counters["editor_over_drive"] = drive_ms > 0.0 ? editor_ms / drive_ms : 0.0;
    state.counters["drive_shown_segments"] = drive_shown;
    state.counters["editor_shown_segments"] = shown_segments(*editor);
    state.counters["eye_height_m"] = editor_eye.position.y;
    state.counters["editor_eye_x"] = editor_eye.position.x;
    state.counters["editor_eye_z"] = editor_eye.position.z;
    state.counters["drive_eye_x"] = drive_eye.position.x;
    state.counters["drive_eye_z"] = drive_eye.position.z;
    // Where each eye stood at the end: the same place.
    state.counters["eye_offset_m"] = vec3_distance(editor_eye.position, drive_eye.position);
    const quat_t& a = editor_eye.orientation;
    const quat_t& b = drive_eye.orientation;
    state.counters["eye_alignment"] = std::fabs(a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z);
    bench::stop_program(home);
}

BENCHMARK(BM_edit_frame_top_view)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace zarel
