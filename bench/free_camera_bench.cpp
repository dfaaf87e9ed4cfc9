// Frames of the free-rotation camera against frames of the chase camera,
// the vehicle camera the game had before it, on the same truck and coupled
// trailer driving a circle of 50 m at 60 km/h with the look key held: both
// read the same input, follow the truck's heading and speed and place
// themselves from the truck's placement. The free camera also takes the
// turn out of its azimuth, follows the slope and lays its ellipse over both
// vehicles. Both sides run in every iteration, timed in this thread's
// processor seconds; the counters give each side's nanoseconds a frame and
// the free camera's time over the chase camera's (goal: within 1.5x).
#include <benchmark/benchmark.h>

#include <cmath>

#include "bench_clock.h"
#include "gamesup/camera/vehicle_behind_camera.h"
#include "gamesup/camera/vehicle_free_rotation_camera.h"
#include "gamesup/vehicle/vehicle_shared.h"
#include "input/input_manager.h"
#include "input/input_triggers.h"
#include "zlcore/math/quat.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

class circling_vehicle_u : public vehicle_shared_u {
    ZL_UNIT_CLASS(circling_vehicle_u, vehicle_shared_u)

    placement_t get_placement() const override { return placement; }
    bool is_attached() const override { return attached; }

    placement_t placement;
    bool attached = false;
};

}  // namespace

ZL_UNIT_ATTRIBUTES(circling_vehicle_u, "bench_circling_vehicle")

namespace {

constexpr float frame_seconds = 1.0f / 60.0f;
constexpr float radius = 50.0f;
constexpr float speed = 60.0f / 3.6f;

// The truck at the angle on the circle heading along it; the trailer 9 m
// behind on the same circle.
void place_on_circle(circling_vehicle_u& truck, circling_vehicle_u& trailer, float angle)
{
    const auto on_circle = [](float a) {
        placement_t at;
        at.position = {radius * std::cos(a), 0.0f, radius * std::sin(a)};
        // Heading along the circle's tangent (+angle direction).
        at.orientation = quat_from_direction({-std::sin(a), 0.0f, std::cos(a)});
        return at;
    };
    truck.placement = on_circle(angle);
    trailer.placement = on_circle(angle - 9.0f / radius);
}

void BM_free_camera_against_chase_camera(benchmark::State& state)
{
    if (!acquire_default_unit_system()) {
        state.SkipWithError("no unit system");
        return;
    }
    input_init();
    input_load_impulse_names();
    {
        owner_ptr_t<circling_vehicle_u> truck;
        owner_ptr_t<circling_vehicle_u> trailer;
        truck.move_assign(create_default_unit<circling_vehicle_u>());
        trailer.move_assign(create_default_unit<circling_vehicle_u>());
        truck->box_min = {-1.25f, 0.0f, -3.5f};
        truck->box_max = {1.25f, 3.3f, 2.9f};
        trailer->box_min = {-1.25f, 0.7f, -6.0f};
        trailer->box_max = {1.25f, 3.8f, 6.0f};
        trailer->attached = true;
        truck->speed = speed;

        // The sample storage's settings of either camera.
        owner_ptr_t<vehicle_free_rotation_camera_u> free_camera;
        free_camera.move_assign(create_default_unit<vehicle_free_rotation_camera_u>());
        free_camera->ellipse_a_padding = 4.0f;
        free_camera->ellipse_b_padding = 5.0f;
        free_camera->pitch = -20.0f;
        free_camera->y_uplift = 2.5f;
        free_camera->focus_offset = 2.0f;
        free_camera->high_speed_offset = 8.0f;
        free_camera->pitch_follow_speed = 45.0f;
        owner_ptr_t<vehicle_behind_rotation_camera_u> chase;
        chase.move_assign(create_default_unit<vehicle_behind_rotation_camera_u>());
        chase->laziness_speed = 2.0f;
        chase->rear_z_dist = 10.0f;
        chase->rear_trailer_z_dist = 6.0f;
        chase->front_z_dist = 10.0f;
        chase->side_dist = 7.0f;
        chase->behind_rel_speed = 0.5f;
        chase->minimum_behind_dist = 6.0f;
        chase->behind_dist_coef = 1.0f;
        chase->pitch_rot = -10.0f;
        place_on_circle(*truck.get(), *trailer.get(), 0.0f);
        free_camera->attach(truck.get(), trailer.get());
        chase->attach(truck.get(), trailer.get());
        free_camera->reset();
        chase->reset();
        if (input_impulse_t* look = input_find_impulse("lookleft"))
            look->value = 1.0f;

        double free_s = 0.0;
        double chase_s = 0.0;
        float angle = 0.0f;
        // A block of frames a side, each frame moving the truck on, so that
        // the clock's own cost stays out of a step of well under a
        // microsecond.
        constexpr int block = 64;
        const float step = speed / radius * frame_seconds;
        placement_t truck_at[block], trailer_at[block];
        for (auto _ : state) {
            state.PauseTiming();
            for (int i = 0; i < block; ++i) {
                place_on_circle(*truck.get(), *trailer.get(), angle + step * float(i + 1));
                truck_at[i] = truck->placement;
                trailer_at[i] = trailer->placement;
            }
            state.ResumeTiming();
            double start = bench::thread_seconds();
            for (int i = 0; i < block; ++i) {
                truck->placement = truck_at[i];
                trailer->placement = trailer_at[i];
                free_camera->update(frame_seconds);
            }
            free_s += bench::thread_seconds() - start;
            benchmark::DoNotOptimize(free_camera->world_position);
            start = bench::thread_seconds();
            for (int i = 0; i < block; ++i) {
                truck->placement = truck_at[i];
                trailer->placement = trailer_at[i];
                chase->update(frame_seconds);
            }
            chase_s += bench::thread_seconds() - start;
            benchmark::DoNotOptimize(chase->world_position);
            angle += step * float(block);
        }
        const double frames = double(state.iterations()) * block;
        state.counters["free_ns"] = free_s / frames * 1e9;
        state.counters["chase_ns"] = chase_s / frames * 1e9;
        state.counters["free_over_chase"] = chase_s > 0.0 ? free_s / chase_s : 0.0;
        free_camera.reset();
        chase.reset();
        truck.reset();
        trailer.reset();
        run_deferred_unit_destruction();
    }
    input_init();
    release_default_unit_system();
}
BENCHMARK(BM_free_camera_against_chase_camera)->Unit(benchmark::kNanosecond)->MinTime(1.0);

}  // namespace
}  // namespace zarel
