// One camera of the traffic's worst case: set_scene_camera_packets with its
// full scene-light refresh over the sun, the two extra lights and 100 slaves
// and its 8 head lights, against the same values worked out by plain loops
// over plain structs (the two camera matrices, 103 lights, 8 lamps' pairs of
// matrices), alternating in one run. The counters give the microseconds of
// each side per camera and their ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "bench_clock.h"
#include "game/management/scene_packets.h"
#include "zlcore/math/mat4_ops.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

constexpr int slaves_made = 99;       // with the default slave light: 100
constexpr int truck_lights_made = 6;  // with the global and the unlit: 8

// Input and output of the plain side share one struct: a slave's es, world and colours are
// overwritten from its master in each plain_camera call, while a master keeps its own world and
// has just es worked out again.
struct plain_light_t {
    const plain_light_t* master = nullptr;  // null: a master
    vec3_t world{0.0f, -1.0f, 0.0f};
    vec4_t es{0.0f, -1.0f, 0.0f, 0.0f};
    vec4_t colours[4] = {};
    float intensity = 0.7f;
    float specular_factor = 0.5f;
};

struct plain_lamp_t {
    placement_t at;
    vec4_t position{};
    vec3_t spot{};
    mat4_t lamp[2];
};

// Row by column, so with column vectors b acts first and a second; the lamp chain in plain_camera
// relies on that order.
mat4_t plain_product(const mat4_t& a, const mat4_t& b)
{
    mat4_t out{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.at(r, c) = a.at(r, 0) * b.at(0, c) + a.at(r, 1) * b.at(1, c) + a.at(r, 2) * b.at(2, c) +
                           a.at(r, 3) * b.at(3, c);
    return out;
}

// Constant w of 2 makes this a parallel projection with the 0 to 1 shift built in: with sx 0.0625,
// x = 16 gives (1 + 1) / 2 = 1 and x = -16 gives 0. A negative sx mirrors x.
mat4_t lamp_projection(float sx)
{
    mat4_t p{};
    p.at(0, 0) = sx;
    p.at(1, 1) = -0.0625f;
    p.at(2, 2) = 0.005f;
    for (int r = 0; r < 3; ++r)
        p.at(r, 3) = 1.0f;
    p.at(3, 3) = 2.0f;
    return p;
}

// Leaves out the translation column, so directions can go through it as they are; a point needs
// m[3], m[7] and m[11] added afterwards.
vec3_t rows_times(const mat4_t& m, const vec3_t& v)
{
    return {m[0] * v.x + m[1] * v.y + m[2] * v.z, m[4] * v.x + m[5] * v.y + m[6] * v.z,
            m[8] * v.x + m[9] * v.y + m[10] * v.z};
}

void plain_camera(std::vector<plain_light_t>& lights, std::vector<plain_lamp_t>& lamps, const int32_t (&cells)[3],
                  const placement_t& at, mat4_t (&cameras)[4])
{
    const mat4_t view = placement_to_inverse_matrix(at);
    const mat4_t view_inv = placement_to_matrix(at);
    cameras[0] = view;
    cameras[1] = view_inv;
    // With the position zeroed, this pair carries the camera's rotation alone.
    cameras[2] = placement_to_inverse_matrix(placement_t{{0.0f, 0.0f, 0.0f}, at.orientation});
    cameras[3] = placement_to_matrix(placement_t{{0.0f, 0.0f, 0.0f}, at.orientation});
    // Masters go first because the slaves' loop below copies their finished es. The normalised
    // vector is a local copy, so world stays as given from frame to frame.
    for (plain_light_t& l : lights) {
        if (l.master)
            continue;
        vec3_t e = rows_times(view, l.world);
        vec3_t::normalize(e);
        l.es = {e.x, e.y, e.z, 0.0f};
    }
    for (plain_light_t& l : lights) {
        if (!l.master)
            continue;
        const plain_light_t& m = *l.master;
        l.es = m.es;
        l.world = m.world;
        for (int k = 0; k < 4; ++k) {
            // Colour 2 is scaled by the specular factor as well: with the defaults 0.7 * 0.5 =
            // 0.35, against 0.7 for the other three.
            const float s = k == 2 ? l.intensity * l.specular_factor : l.intensity;
            l.colours[k] = {m.colours[k].x * s, m.colours[k].y * s, m.colours[k].z * s, m.colours[k].w * s};
        }
    }
    const mat4_t p0 = lamp_projection(0.0625f);
    const mat4_t p1 = lamp_projection(-0.0625f);
    for (plain_lamp_t& lamp : lamps) {
        const vec3_t r = position_relative_to_origin(lamp.at.position, cells);
        lamp.spot = rows_times(view, quat_rotate_vector(lamp.at.orientation, {0.0f, 0.0f, -1.0f}));
        const vec3_t e = rows_times(view, r);
        // The lamp's place is a point, so the view's translation is added here; the spot direction
        // above goes without it.
        lamp.position = {e.x + view[3], e.y + view[7], e.z + view[11], 1.0f};
        for (int i = 0; i < 2; ++i) {
            const vec3_t offset = quat_rotate_vector(lamp.at.orientation, {i == 0 ? -0.9f : 0.9f, 0.0f, 0.0f});
            const mat4_t into_lamp = placement_to_inverse_matrix(placement_t{r + offset, lamp.at.orientation});
            // Read from the right: view space back to the space around the origin, then into the
            // space of a lamp set 0.9 to one side along its own x axis, then through that side's
            // projection.
            lamp.lamp[i] = plain_product(i == 0 ? p0 : p1, plain_product(into_lamp, view_inv));
        }
    }
}

// The camera shifts and turns a little each frame and repeats after 64: frame 63 gives a turn of
// 0.63, frame 64 starts again at 0.
placement_t camera_at(int frame)
{
    const float turn = 0.01f * float(frame % 64);
    return placement_t{{1.5f + turn, 2.0f, -3.0f}, quat_from_axis_angle({0.0f, 1.0f, 0.0f}, turn)};
}

void BM_scene_camera_packets_against_plain_loops(benchmark::State& state)
{
    if (!acquire_default_unit_system()) {
        state.SkipWithError("no unit system");
        return;
    }
    create_global_packets();
    global_packets_t& g = *global_packets();
    std::vector<owner_ptr_t<pp_scene_light_u>> slaves(slaves_made);
    for (owner_ptr_t<pp_scene_light_u>& slave : slaves) {
        slave = create_default_unit<pp_scene_light_u>();
        slave->light_intensity = 0.7f;
        slave->specular_factor = 0.5f;
        pp_scene_light_u::set_master(slave.get(), g.master_scene_light.get());
    }
    std::vector<owner_ptr_t<pp_truck_light_u>> heads(truck_lights_made);
    for (size_t i = 0; i < heads.size(); ++i) {
        heads[i] = create_default_unit<pp_truck_light_u>();
        heads[i]->light_placement = placement_t{{1000.0f + float(i), 1.0f, -20.0f}, quat_t{}};
    }
    pp_scene_light_u::set_direction(g.master_scene_light.get(), {0.3f, -1.0f, 0.2f});

    std::vector<plain_light_t> plain_lights(3 + 1 + slaves_made);
    plain_lights[0].world = {0.3f, -1.0f, 0.2f};
    // The masters are entries 0 to 2, and the 100 slaves all point at entry 0. The vector must not
    // be resized after this, or those pointers would dangle.
    for (size_t i = 3; i < plain_lights.size(); ++i)
        plain_lights[i].master = &plain_lights[0];
    std::vector<plain_lamp_t> plain_lamps(8);
    for (size_t i = 0; i < plain_lamps.size(); ++i)
        plain_lamps[i].at = placement_t{{1000.0f + float(i), 1.0f, -20.0f}, quat_t{}};
    mat4_t plain_cameras[4];

    const int32_t cells[3] = {256000, 0, 0};
    double packet_seconds = 0.0;
    double plain_seconds = 0.0;
    int frame = 0;
    for (auto _ : state) {
        // Worked out before the clock starts, so neither side pays for it and both get the same
        // camera.
        const placement_t at = camera_at(frame++);
        auto start = std::chrono::steady_clock::now();
        set_scene_camera_packets(cells, at, false);
        packet_seconds += bench::seconds_since(start);
        start = std::chrono::steady_clock::now();
        plain_camera(plain_lights, plain_lamps, cells, at, plain_cameras);
        plain_seconds += bench::seconds_since(start);
        benchmark::DoNotOptimize(plain_lights.data());
        benchmark::DoNotOptimize(plain_lamps.data());
        benchmark::DoNotOptimize(plain_cameras);
        benchmark::DoNotOptimize(g.truck_light.get());
    }
    state.counters["packets_us"] = packet_seconds / double(state.iterations()) * 1e6;
    state.counters["plain_us"] = plain_seconds / double(state.iterations()) * 1e6;
    state.counters["time_ratio"] = packet_seconds / plain_seconds;
    // The slaves and head lights are let go while the global packets, whose master the slaves were
    // linked to, and the unit system still exist.
    slaves.clear();
    heads.clear();
    destroy_global_packets();
    release_default_unit_system();
}
// The time the library itself reports covers both sides together; the counters are what separates
// them.
BENCHMARK(BM_scene_camera_packets_against_plain_loops)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zarel
