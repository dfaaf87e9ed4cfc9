// Closest-ray queries against a static triangle mesh of 10,000 triangles
// (a 100 x 50 grid of 1 m quads over a gentle swell), through the layer's
// world wrapper physics_scene_ray_test on its ODE back end, against bare
// ODE casting the same ray geom at the same mesh in a hash space of its own
// and keeping the closest of at most 10 contacts. The layer adds its
// bookkeeping on top: the conversion into the scene's frame and back, the
// query group, the collision-table test and the search of the actor space.
// Every iteration casts the same 1,000 downward rays on each side, one side
// after the other; the counters give queries per second of each and the
// ratio of the layer's time to bare ODE's.
#include <benchmark/benchmark.h>

#include <ode/ode.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "gamesup/physics/ode/ode_physics.h"
#include "gamesup/physics/physics_queries.h"
#include "gamesup/physics/physics_scene.h"
#include "gamesup/physics/physics_server.h"
#include "gamesup/physics/physics_shape.h"
#include "zlcore/math/mt_random.h"

namespace zarel {
namespace {

constexpr int rays_per_run = 1000;
constexpr float ray_length = 40.0f;
const vec3_t down{0.0f, -1.0f, 0.0f};

struct swell_mesh_t {
    std::vector<vec3_t> vertices;
    std::vector<uint32_t> indices;
    swell_mesh_t()
    {
        constexpr int across = 100, along = 50;
        for (int z = 0; z <= along; ++z)
            for (int x = 0; x <= across; ++x)
                vertices.push_back({float(x - across / 2), std::sin(float(x) * 0.3f) + std::cos(float(z) * 0.2f),
                                    float(z - along / 2)});
        for (int z = 0; z < along; ++z)
            for (int x = 0; x < across; ++x) {
                const uint32_t a = uint32_t(z * (across + 1) + x), b = a + 1, c = a + across + 1, d = c + 1;
                for (uint32_t index : {a, c, b, b, c, d})
                    indices.push_back(index);
            }
    }
};

// Origins above the mesh, off its grid lines.
std::vector<vec3_t> ray_origins()
{
    mt_random_t random;
    mt_random_t::seed(random, 57);
    std::vector<vec3_t> origins;
    for (int i = 0; i < rays_per_run; ++i)
        origins.push_back({random_range(random, -49.5f, 49.5f), 20.0f, random_range(random, -24.5f, 24.5f)});
    return origins;
}

struct bare_rays_t {
    dSpaceID space;
    dTriMeshDataID data;
    dGeomID mesh;
    dGeomID ray;
    dContactGeom closest{};
    bool found = false;

    explicit bare_rays_t(const swell_mesh_t& source)
    {
        space = dHashSpaceCreate(nullptr);
        data = dGeomTriMeshDataCreate();
        dGeomTriMeshDataBuildSingle(data, source.vertices.data(), sizeof(vec3_t), int(source.vertices.size()),
                                    source.indices.data(), int(source.indices.size()), 3 * sizeof(uint32_t));
        mesh = dCreateTriMesh(space, data, nullptr, nullptr, nullptr);
        ray = dCreateRay(nullptr, 1);
    }
    ~bare_rays_t()
    {
        dGeomDestroy(ray);
        dGeomDestroy(mesh);
        dGeomTriMeshDataDestroy(data);
        dSpaceDestroy(space);
    }
    static void near(void* context, dGeomID o1, dGeomID o2)
    {
        auto& self = *static_cast<bare_rays_t*>(context);
        dContactGeom contacts[10];
        const int n = dCollide(o1 == self.ray ? o1 : o2, o1 == self.ray ? o2 : o1, 10, contacts, sizeof(dContactGeom));
        for (int i = 0; i < n; ++i)
            if (!self.found || contacts[i].depth < self.closest.depth) {
                self.closest = contacts[i];
                self.found = true;
            }
    }
    bool cast(const vec3_t& origin)
    {
        found = false;
        dGeomRaySetLength(ray, ray_length);
        dGeomRaySet(ray, origin.x, origin.y, origin.z, down.x, down.y, down.z);
        dSpaceCollide2(ray, reinterpret_cast<dGeomID>(space), this, near);
        return found;
    }
};

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_closest_ray_layer_against_bare_ode(benchmark::State& state)
{
    const swell_mesh_t source;
    const std::vector<vec3_t> origins = ray_origins();
    // The layer's server starts ODE (and its heap hooks) for both sides.
    std::unique_ptr<physics_server_t> server = create_ode_physics_server();
    std::unique_ptr<physics_scene_t> scene = server->create_scene(1.0f);
    std::unique_ptr<physics_shape_t> mesh = scene->create_shape();
    mesh->init_trimesh(nullptr, source.vertices.data(), uint32_t(source.vertices.size()), source.indices.data(),
                       uint32_t(source.indices.size()), 0, nullptr);
    bare_rays_t bare(source);

    // Both sides find the same hits.
    double difference = 0.0;
    int hits = 0;
    for (const vec3_t& origin : origins) {
        physics_ray_collision_t hit;
        const bool layer_found = physics_scene_ray_test(*scene, 0, origin, down, ray_length, hit);
        const bool bare_found = bare.cast(origin);
        hits += layer_found && bare_found;
        if (layer_found != bare_found)
            difference = 1e9;
        else if (layer_found)
            difference = std::fmax(difference, std::fabs(hit.distance - float(bare.closest.depth)));
    }
    state.counters["hits"] = hits;
    state.counters["largest_difference_m"] = difference;

    double layer_seconds = 0.0;
    double bare_seconds = 0.0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (const vec3_t& origin : origins) {
            physics_ray_collision_t hit;
            benchmark::DoNotOptimize(physics_scene_ray_test(*scene, 0, origin, down, ray_length, hit));
        }
        layer_seconds += seconds_since(start);
        start = std::chrono::steady_clock::now();
        for (const vec3_t& origin : origins)
            benchmark::DoNotOptimize(bare.cast(origin));
        bare_seconds += seconds_since(start);
    }
    const double queries = double(rays_per_run) * double(state.iterations());
    state.counters["layer_queries_per_s"] = queries / layer_seconds;
    state.counters["bare_queries_per_s"] = queries / bare_seconds;
    state.counters["layer_over_bare"] = layer_seconds / bare_seconds;
    mesh.reset();
    scene.reset();
}
BENCHMARK(BM_closest_ray_layer_against_bare_ode)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zarel
