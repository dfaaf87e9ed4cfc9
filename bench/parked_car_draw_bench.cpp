// Forty parked cars drawn by distance against the traffic's own drawing of
// forty vehicles of the same definition at the same places. The cars stand
// in a line from 5 m to 239 m from the view's origin, 6 m apart: the
// nearest seven with their body and four wheels, the next twenty-six with
// the low-detail model, the last seven beyond 200 m not at all, every drawn
// one with its shadow. The traffic side gives each of its vehicles the
// detail its distance would (3, 1 or none) and draws them with
// draw_vehicles, which also hands the shadow batch over. Both sides run in
// every iteration, timed in this thread's processor seconds; the counters
// give each side's microseconds a frame and the parked cars' time over the
// traffic's (goal: within 1.2x).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "../tests/support/open_draw_context.h"
#include "bench_clock.h"
#include "game/actors/game_traffic.h"
#include "game/actors/parked_car.h"
#include "game/management/game_ctrl.h"
#include "game/management/scene_packets.h"
#include "gamesup/gamesup_unit_types.h"
#include "gamesup/hookup/hookup_controller.h"
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/management/item/kdop_item.h"
#include "gamesup/vehicle/vehicle_data.h"
#include "gamesup/vehicle/vehicle_storage.h"
#include "model/model_desc.h"
#include "model_bench_world.h"
#include "render/game_effect_packets.h"
#include "render/render_pipeline.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

// Both sides use this count: one hookup and one traffic vehicle for each index k, at the same
// place_of(k). The scene's complete() compares the traffic's active_count with it, so the traffic
// must have at least this many free slots.
constexpr uint32_t vehicle_count = 40;

// Counts submissions without touching the proto it is handed, so the timings cover the work up to
// the submission and no rendering. The total runs on through all iterations and is divided by the
// frame count at the end.
class counting_pipeline_t : public render_pipeline_t {
public:
    void add(r_proto_t*) override { ++added; }
    void flush() override {}
    uint64_t added = 0;
};

// Builds a box that stands on its origin: x and z run from minus to plus their half size, but y
// runs from 0 to half_y, which is therefore the full height. The pieces are identical copies in
// the same place, so a higher count adds pieces to draw and leaves the shape alone.
model_geom_source_t box_geometry(uint32_t pieces, float half_x, float half_y, float half_z)
{
    model_geom_source_t geom;
    // The distance from the origin to a top corner, the farthest point: for the car, sqrt(0.81 +
    // 1.96 + 4.41), about 2.68.
    geom.radius = std::sqrt(half_x * half_x + half_y * half_y + half_z * half_z);
    for (uint32_t p = 0; p < pieces; ++p) {
        model_geom_source_t::piece_t piece;
        for (int corner = 0; corner < 8; ++corner) {
            // The bits of the corner number choose the side on each axis: corner 5 (binary 101) is
            // +half_x, height 0, +half_z.
            piece.positions.insert(piece.positions.end(), {corner & 1 ? half_x : -half_x, corner & 2 ? half_y : 0.0f,
                                                           corner & 4 ? half_z : -half_z});
            piece.normals.insert(piece.normals.end(), {0.0f, 1.0f, 0.0f});
            piece.texcoords.insert(piece.texcoords.end(), {0.0f, 0.0f});
            piece.colors.push_back(0xFFFFFFFFu);
        }
        // Two triangles for each of the six faces, in the order -z, +z, bottom, top, -x, +x. The
        // first face uses corners 0 to 3, whose bit 4 is clear.
        piece.indices = {0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7, 0, 1, 4, 4, 1, 5,
                         2, 3, 6, 6, 3, 7, 0, 2, 4, 4, 2, 6, 1, 3, 5, 5, 3, 7};
        geom.pieces.push_back(piece);
    }
    model_geom_source_t::part_t body;
    body.name = "body";
    body.first_piece = 0;
    body.piece_count = pieces;
    geom.parts.push_back(body);
    return geom;
}

std::vector<bench::model_bench_world_t::file_t> parked_files()
{
    std::vector<bench::model_bench_world_t::file_t> out;
    std::string error;
    const struct {
        const char* name;
        model_geom_source_t geom;
    } models[] = {{"/bench/car", box_geometry(3, 0.9f, 1.4f, 2.1f)},
                  {"/bench/car_lod", box_geometry(1, 0.9f, 1.4f, 2.1f)},
                  {"/bench/wheel", box_geometry(1, 0.15f, 0.35f, 0.35f)}};
    for (const auto& m : models) {
        model_desc_source_t desc;
        desc.material_count = 1;
        desc.looks = {"default"};
        desc.variants = {"default"};
        desc.parts.resize(m.geom.parts.size());
        desc.material_paths.assign(desc.looks.size(), {"paint.mat"});
        // The description and the geometry share a base name and differ in extension. Each is
        // written through out.back() right after it is appended, since a reference kept across the
        // next append could dangle when the vector grows.
        out.emplace_back(std::string(m.name) + ".zmd", std::vector<uint8_t>{});
        write_model_desc(desc, out.back().second, error);
        out.emplace_back(std::string(m.name) + ".zmg", std::vector<uint8_t>{});
        write_model_geom(m.geom, out.back().second, error);
    }
    return out;
}

const vec3_t wheel_places[4] = {{-0.8f, 0.35f, -1.3f}, {0.8f, 0.35f, -1.3f}, {-0.8f, 0.35f, 1.3f}, {0.8f, 0.35f, 1.3f}};

// The same four wheels, size and detail a vehicle of either side gets.
void dress(traffic_vehicle_t& vehicle)
{
    vehicle.wheel_positions.assign(wheel_places, wheel_places + 4);
    vehicle.wheel_count = 4;
    // The extents of the car box from parked_files: 2 x 0.9 wide, 1.4 high, 2 x 2.1 long.
    vehicle.size = {1.8f, 1.4f, 4.2f};
}

vec3_t place_of(uint32_t k) { return {5.0f + 6.0f * float(k), 0.0f, 0.0f}; }

// Owns both sides of the comparison. The constructor makes the drive with its traffic, the shared
// car definition and the road item first, because the parked cars and the traffic vehicles are
// then set up from them.
struct parked_scene_t {
    owner_ptr_t<game_ctrl_u> drive;
    owner_ptr_t<core_road_item_u> road;
    std::vector<owner_ptr_t<parked_car_u>> parked;

    parked_scene_t()
    {
        drive.move_assign(create_default_unit<game_ctrl_u>());
        drive->traffic.move_assign(create_default_unit<traffic_u>());
        traffic_u& traffic = *drive->traffic.get();
        traffic.controller = drive.get();
        traffic.init(traffic_u::max_vehicles);
        // A fixed seed, set before any vehicle is set up, so that draws from this generator repeat
        // from run to run.
        mt_random_t::seed(*traffic.rng, 91);

        owner_ptr_t<unit_base_t> made(create_default_unit<traffic_vehicle_data_u>().take());
        auto* car = static_cast<traffic_vehicle_data_u*>(made.get());
        car->model.assign(load_model_desc("/bench/car.zmd"));
        car->lod.assign(load_model_desc("/bench/car_lod.zmd"));
        car->fwheel_model.assign(load_model_desc("/bench/wheel.zmd"));
        car->rwheel_model.assign(load_model_desc("/bench/wheel.zmd"));
        drive->traffic_car_storage.move_assign(create_default_unit<vehicle_storage_u>());
        // The storage takes ownership here. The unit itself stays where it is, so car remains
        // usable for the traffic vehicles below.
        drive->traffic_car_storage->vehicles.append_move(drive->traffic_car_storage->vehicles.count() - 1,
                                                         std::move(made));
        owner_ptr_ret_t<core_road_item_u> item = create_default_unit<core_road_item_u>();
        road.adopt(item);
        road->runtime_flags |= IRF_visible;

        hookup_map_t map;
        publish_hookup_controller(map, drive.get());
        for (uint32_t k = 0; k < vehicle_count; ++k) {
            owner_ptr_t<parked_car_u>& hookup = parked.emplace_back();
            hookup.move_assign(create_default_unit<parked_car_u>());
            hookup->always_visible = true;
            hookup->low_poly_only = false;
            // The drive has no truck: its player stands at the origin.
            hookup->actor_min_distance = 0.0f;
            // The hookup is placed 0.2 m lower than place_of(k), whereas the traffic vehicle gets
            // place_of(k) itself.
            hookup->setup_hookup(nullptr, placement_t{place_of(k) - vec3_t{0.0f, 0.2f, 0.0f}, quat_t{}}, map);
            if (hookup->has_vehicle()) {
                dress(*hookup->vehicle);
                traffic.set_up_vehicle(*hookup->vehicle, 0, true);
            }
        }
        // The traffic's forty, where the parked ones stand, at the detail
        // their distance gives.
        for (uint32_t k = 0; k < vehicle_count; ++k) {
            // Running out of slots ends the loop early. The active count then falls short of
            // vehicle_count and complete() returns false.
            const uint32_t slot = traffic.spawn_vehicle(false);
            if (slot == core_traffic_u::none)
                break;
            traffic_vehicle_t& vehicle = traffic.vehicles[slot];
            vehicle.vehicle_data.assign(car);
            dress(vehicle);
            traffic.set_up_vehicle(vehicle, 0, true);
            vehicle.position = vehicle.physics_position = place_of(k);
            vehicle.current_item.assign(road.get());
            const float distance_sq = vec3_t::length_squared(place_of(k));
            // Compares squared distances, farthest limit first. Car 33 stands at 203 m, so 41209
            // exceeds the square of 200 and its detail is 0; car 32 at 197 m gives 38809 and gets
            // 1.
            vehicle.detail = distance_sq > parked_car_u::draw_distance_sq   ? 0
                             : distance_sq > parked_car_u::near_distance_sq ? 1
                                                                            : 3;
            vehicle.remove = 0;
        }
    }
    // The members are released by hand because their own destructors would run after this body,
    // too late for the deferred destruction at its end. The road goes after the drive, whose
    // traffic vehicles refer to it as their current item.
    ~parked_scene_t()
    {
        parked.clear();
        drive.reset();
        road.reset();
        run_deferred_unit_destruction();
    }
    bool complete() const
    {
        for (const owner_ptr_t<parked_car_u>& hookup : parked)
            if (!hookup->has_vehicle() || hookup->vehicle->wheel_models.size() != 4)
                return false;
        return drive->traffic->active_count == vehicle_count;
    }
};

void BM_parked_cars_against_traffic_drawing(benchmark::State& state)
{
    bench::quiet_t quiet;
    bench::model_bench_world_t world(parked_files());
    register_gamesup_unit_types(1);
    game_effects_init();
    create_global_packets();
    const unit_descriptor_t* const types[] = {&traffic_u::descriptor, &game_ctrl_u::descriptor,
                                              &parked_car_u::descriptor};
    for (const unit_descriptor_t* type : types)
        module_register_unit_types(registration_step_t{1}, type);
    {
        // The inner block ends the scene's life before the unit types and global packets are taken
        // down below.
        parked_scene_t scene;
        // There is no return after the error: the benchmark loop then runs no iterations, and the
        // teardown below still takes place.
        if (!scene.complete())
            state.SkipWithError("the parked cars or the traffic did not load");
        traffic_u& traffic = *scene.drive->traffic.get();
        counting_pipeline_t parked_pipeline;
        counting_pipeline_t traffic_pipeline;
        test::open_draw_context_t parked_view;
        test::open_draw_context_t traffic_view;
        parked_view.pipeline = &parked_pipeline;
        traffic_view.pipeline = &traffic_pipeline;
        double parked_s = 0.0;
        double traffic_s = 0.0;
        uint32_t parked_shadows = 0;
        for (auto _ : state) {
            double start = bench::thread_seconds();
            // Both sides fill the same shadow batch, so each clears the decals first, within its
            // own timing.
            traffic.clear_decals();
            for (owner_ptr_t<parked_car_u>& hookup : scene.parked)
                hookup->draw(parked_view);
            parked_s += bench::thread_seconds() - start;
            // Four vertices make one shadow, so 33 drawn cars give 132 vertices. Read between the
            // two timed stretches, before the traffic side clears the batch.
            parked_shadows = traffic.shadow_batch.vertex_count() / 4;
            start = bench::thread_seconds();
            traffic.clear_decals();
            traffic.draw_vehicles(traffic_view, false);
            traffic_s += bench::thread_seconds() - start;
        }
        const double frames = double(state.iterations());
        state.counters["parked_us"] = parked_s / frames * 1e6;
        state.counters["traffic_us"] = traffic_s / frames * 1e6;
        state.counters["parked_over_traffic"] = traffic_s > 0.0 ? parked_s / traffic_s : 0.0;
        state.counters["parked_submissions"] = double(parked_pipeline.added) / frames;
        state.counters["traffic_submissions"] = double(traffic_pipeline.added) / frames;
        state.counters["parked_shadows"] = parked_shadows;
        // The traffic side draws last in an iteration, so the batch still belongs to it after the
        // loop.
        state.counters["traffic_shadows"] = traffic.shadow_batch.vertex_count() / 4;
    }
    for (const unit_descriptor_t* type : types)
        module_register_unit_types(registration_step_t{2}, type);
    destroy_global_packets();
    game_effects_shutdown();
    register_gamesup_unit_types(2);
}
// The time the library itself reports spans both sides together; the counters hold the comparison.
BENCHMARK(BM_parked_cars_against_traffic_drawing)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace
}  // namespace zarel
