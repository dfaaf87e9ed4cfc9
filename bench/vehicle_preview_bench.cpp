// The vehicle preview's set-up and first frame for the two-trailer sample
// cargo (the road train behind the sample truck), in the program started as
// `trovik -preview sample` starts it, on llvmpipe (offscreen video driver):
// each iteration fills the preview from a job and draws it once into the
// device, with a glFinish for the rasterizer's backlog, then empties it.
//
// The reference does the same work by the plainest means: the same truck
// and train built from their definitions into a physics scene of their own,
// placed, their models submitted through a scene pipeline from the same
// camera, then released; no light, paint, framing or clipping of the
// preview's own.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

#include "bench_clock.h"
#include "bench_program.h"
#include "game/actors/game_vehicles.h"
#include "game/actors/vehicle.h"
#include "game/game_proc.h"
#include "game/management/game_ctrl.h"
#include "game/screens/widgets/ui_vehicle.h"
#include "game/world/cargo_data.h"
#include "game/world/job_data.h"
#include "gamesup/camera/core_camera.h"
#include "gamesup/physics/physics_scene.h"
#include "gamesup/physics/physics_server.h"
#include "gamesup/vehicle/cargo_item.h"
#include "gamesup/vehicle/owned_vehicle.h"
#include "gamesup/vehicle/vehicle_data.h"
#include "gl/gl_context.h"
#include "render/render_context.h"
#include "render/render_pipeline.h"
#include "render/render_view.h"
#include "system/process.h"
#include "zlcore/math/quat.h"
#include "zlcore/units/unit_naming.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

using clock_type = std::chrono::steady_clock;
using bench::seconds_since;

template <typename T>
T* named(const char* name)
{
    return dynamic_cast<T*>(find_unit_by_name(name));
}

// The plain build, one draw and the release of the same vehicles.
void plain_set_up_and_frame(driveable_vehicle_data_u& definition, cargo_data_u& cargo, core_camera_u& eye)
{
    std::unique_ptr<physics_scene_t> scene = physics_server_t::current()->create_scene(1.0f);
    scene->set_gravity({0.0f, 0.0f, 0.0f});
    owner_ptr_t<vehicle_u> truck;
    truck.move_assign(create_default_unit<vehicle_u>());
    setup_vehicle_from_defaults(*truck.get(), &definition);
    owner_ptr_t<game_physics_vehicle_u> body;
    body.move_assign(create_default_unit<game_physics_vehicle_u>());
    body->game_flag = 1;
    body->init(scene.get(), truck.get(), nullptr);
    body->set_placement({{-1.8f, 0.0f, -1.0f}, quat_from_euler_degrees({165.0f, 0.0f, 0.0f})});
    owner_array_t<vehicle_u> trailers;
    for (uint32_t i = 0; i < cargo.items.count(); ++i) {
        owner_ptr_t<unit_base_t> trailer(create_default_unit<vehicle_u>().take());
        auto* made = static_cast<vehicle_u*>(trailer.get());
        made->permanent_vehicle_data.assign(cargo.items.at(i)->trailer.get());
        made->cargo.assign(cargo.items.at(i));
        trailers.append_move(trailers.count() - 1, std::move(trailer));
    }
    owner_ptr_t<trailer_train_actor_u> train;
    train.move_assign(create_default_unit<trailer_train_actor_u>());
    train->init_train(scene.get(), trailers, nullptr);
    train->set_placement({{0.0f, 0.0f, 0.0f}, quat_from_euler_degrees({165.0f, 0.0f, 0.0f})});

    r_context_t& device = *current_render_context();
    device.set_projection(eye.projection);
    scene_pipeline_t pipeline;
    frustum_draw_context_t context;
    context.pipeline = &pipeline;
    camera_view_t seen;
    eye.fill_view(seen);
    fill_frustum_view(context, seen, eye.far_plane);
    body->update_models(context);
    train->update_models(context, true);
    pipeline.flush();
    train.reset();
    body.reset();
    trailers.clear();
    truck.reset();
}

void BM_vehicle_preview_road_train_set_up_and_first_frame_vs_plain(benchmark::State& state)
{
    char home[] = "/tmp/trovik_bench_XXXXXX";
    const char* const words[] = {TROVIK_EXE, "-preview", "sample", "-env", "g_detail_veg=0"};
    game_proc_t* game = nullptr;
    game_ctrl_u* drive = bench::start_preview_drive(state, home, words, game, [](const game_ctrl_u&) {
        return current_render_context() && named<driveable_vehicle_data_u>("truck.sample") &&
               named<cargo_data_u>("cargo.road_train") && physics_server_t::current();
    });
    if (!drive)
        return;
    r_context_t* device = current_render_context();
    auto* definition = named<driveable_vehicle_data_u>("truck.sample");
    auto* cargo = named<cargo_data_u>("cargo.road_train");
    auto& gl = static_cast<gl::context_t*>(device)->gl;
    owner_ptr_t<ui_vehicle_u> preview;
    preview.move_assign(create_default_unit<ui_vehicle_u>());
    preview->set_coords_and_area({100.0f, 700.0f, 600.0f, 200.0f});
    preview->init_after_load();
    owner_ptr_t<job_data_u> job;
    job.move_assign(create_default_unit<job_data_u>());
    job->truck_name.assign_cstr("truck.sample");
    job->cargo_name.assign_cstr("cargo.road_train");
    const pip_frame_t frame = current_pip_frame();

    double preview_seconds = 0.0;
    double set_up_seconds = 0.0;
    double plain_seconds = 0.0;
    uint64_t rounds = 0;
    for (auto _ : state) {
        gl.glFinish();
        clock_type::time_point start = clock_type::now();
        preview->set_job(job.get());
        set_up_seconds += seconds_since(start);
        if (!preview->truck_physics || !preview->trailer_actor) {
            state.SkipWithError("the preview built no road train");
            break;
        }
        preview->draw_preview(frame);
        gl.glFinish();
        preview->set_job(nullptr);
        preview_seconds += seconds_since(start);

        start = clock_type::now();
        plain_set_up_and_frame(*definition, *cargo, *preview->camera.get());
        gl.glFinish();
        plain_seconds += seconds_since(start);
        ++rounds;
    }
    if (rounds) {
        const double n = double(rounds);
        state.counters["preview_ms"] = preview_seconds / n * 1e3;
        state.counters["preview_set_up_ms"] = set_up_seconds / n * 1e3;
        state.counters["plain_ms"] = plain_seconds / n * 1e3;
        state.counters["preview_over_plain"] = plain_seconds > 0.0 ? preview_seconds / plain_seconds : 0.0;
    }
    preview.reset();
    job.reset();
    bench::stop_program(home);
}
BENCHMARK(BM_vehicle_preview_road_train_set_up_and_first_frame_vs_plain)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace zarel
