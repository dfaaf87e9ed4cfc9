// The traffic's presentation and drawing against a plain loop that submits
// the same model instances. 50 or 99 painted cars with four wheels each
// stand in a grid on a visible road item, head lights on; one frame of
// 1/60 s is the traffic's per-frame presentation (distances, each
// vehicle's lights and scene light, the one engine sound of the frame) and
// its drawing: every body placed, tested and drawn with its lights, its
// shadow and headlight decals written, the two decal batches handed over,
// every wheel placed, turned and drawn. The plain side places and draws
// the same bodies and wheels, nothing else. Both sides run in every
// iteration, timed in this thread's processor seconds; the counters give
// each side's microseconds a frame, the traffic's share of a 16.7 ms
// budget (goal: 15 % for 99 vehicles) and its time over the plain loop's
// (goal: within 2x).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "../tests/support/open_draw_context.h"
#include "bench_clock.h"
#include "game/actors/game_traffic.h"
#include "game/management/scene_packets.h"
#include "gamesup/gamesup_unit_types.h"
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/management/item/kdop_item.h"
#include "gamesup/vehicle/vehicle_data.h"
#include "model/model_desc.h"
#include "model/model_object.h"
#include "model_bench_world.h"
#include "render/draw_context.h"
#include "render/game_effect_packets.h"
#include "render/render_pipeline.h"
#include "zlcore/math/quat.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

constexpr float frame_seconds = 1.0f / 60.0f;
constexpr double frame_budget_s = 0.0167;

class counting_pipeline_t : public render_pipeline_t {
public:
    void add(r_proto_t*) override { ++added; }
    void flush() override {}
    uint64_t added = 0;
};

// A box of `pieces` pieces (12 triangles each) with the four wheel
// locators and the parts the traffic shows.
model_geom_source_t box_geometry(uint32_t pieces, float half_x, float half_y, float half_z, bool wheel_locators)
{
    model_geom_source_t geom;
    geom.radius = std::sqrt(half_x * half_x + half_y * half_y + half_z * half_z);
    for (uint32_t p = 0; p < pieces; ++p) {
        model_geom_source_t::piece_t piece;
        for (int corner = 0; corner < 8; ++corner) {
            piece.positions.insert(piece.positions.end(), {corner & 1 ? half_x : -half_x, corner & 2 ? half_y : 0.0f,
                                                           corner & 4 ? half_z : -half_z});
            piece.normals.insert(piece.normals.end(), {0.0f, 1.0f, 0.0f});
            piece.texcoords.insert(piece.texcoords.end(), {0.0f, 0.0f});
            piece.colors.push_back(0xFFFFFFFFu);
        }
        piece.indices = {0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7, 0, 1, 4, 4, 1, 5,
                         2, 3, 6, 6, 3, 7, 0, 2, 4, 4, 2, 6, 1, 3, 5, 5, 3, 7};
        geom.pieces.push_back(piece);
    }
    model_geom_source_t::part_t body;
    body.name = "body";
    body.first_piece = 0;
    body.piece_count = pieces;
    body.first_locator = 0;
    body.locator_count = wheel_locators ? 4 : 0;
    geom.parts.push_back(body);
    if (wheel_locators) {
        const char* names[] = {"wheel_f_0", "wheel_f_1", "wheel_r_0", "wheel_r_1"};
        for (int i = 0; i < 4; ++i) {
            model_geom_source_t::locator_t locator;
            locator.name = names[i];
            locator.position[0] = i % 2 ? 0.8f : -0.8f;
            locator.position[1] = 0.35f;
            locator.position[2] = i < 2 ? -1.3f : 1.3f;
            geom.locators.push_back(locator);
        }
        for (const char* part_name : {"driver_0", "head_light", "brake_light"}) {
            model_geom_source_t::part_t part;
            part.name = part_name;
            part.first_piece = pieces;
            part.first_locator = 4;
            geom.parts.push_back(part);
        }
    }
    return geom;
}

std::vector<bench::model_bench_world_t::file_t> traffic_files()
{
    std::vector<bench::model_bench_world_t::file_t> out;
    std::string error;
    for (const bool car : {true, false}) {
        model_desc_source_t desc;
        desc.material_count = 1;
        desc.looks = car ? std::vector<std::string>{"default"} : std::vector<std::string>{"left", "right"};
        desc.variants = {"default"};
        const model_geom_source_t geom =
            car ? box_geometry(3, 0.9f, 1.4f, 2.1f, true) : box_geometry(1, 0.15f, 0.35f, 0.35f, false);
        desc.parts.resize(geom.parts.size());
        desc.material_paths.assign(desc.looks.size(), {"paint.mat"});
        const std::string name = car ? "/bench/car" : "/bench/wheel";
        out.emplace_back(name + ".zmd", std::vector<uint8_t>{});
        write_model_desc(desc, out.back().second, error);
        out.emplace_back(name + ".zmg", std::vector<uint8_t>{});
        write_model_geom(geom, out.back().second, error);
    }
    return out;
}

struct traffic_draw_scene_t {
    owner_ptr_t<traffic_u> traffic;
    owner_ptr_t<traffic_vehicle_data_u> car;
    owner_ptr_t<core_road_item_u> road;

    explicit traffic_draw_scene_t(uint32_t count)
    {
        owner_ptr_ret_t<traffic_u> made = create_default_unit<traffic_u>();
        traffic.adopt(made);
        owner_ptr_ret_t<traffic_vehicle_data_u> data = create_default_unit<traffic_vehicle_data_u>();
        car.adopt(data);
        car->model.assign(load_model_desc("/bench/car.zmd"));
        car->fwheel_model.assign(load_model_desc("/bench/wheel.zmd"));
        car->rwheel_model.assign(load_model_desc("/bench/wheel.zmd"));
        owner_ptr_ret_t<core_road_item_u> item = create_default_unit<core_road_item_u>();
        road.adopt(item);
        road->runtime_flags |= IRF_visible;
        traffic->init(traffic_u::max_vehicles);
        mt_random_t::seed(*traffic->rng, 91);
        const vec3_t wheels[4] = {{-0.8f, 0.35f, -1.3f}, {0.8f, 0.35f, -1.3f}, {-0.8f, 0.35f, 1.3f}, {0.8f, 0.35f, 1.3f}};
        for (uint32_t k = 0; k < count; ++k) {
            const uint32_t slot = traffic->spawn_vehicle(false);
            if (slot == core_traffic_u::none)
                break;
            traffic_vehicle_t& vehicle = traffic->vehicles[slot];
            vehicle.vehicle_data.assign(car.get());
            vehicle.wheel_positions.assign(wheels, wheels + 4);
            vehicle.wheel_count = 4;
            vehicle.size = {1.8f, 1.4f, 4.2f};
            traffic->create_model_instance(vehicle);
            // A grid of ten lanes 4 m apart, a car every 12 m.
            vehicle.position = vehicle.physics_position = {float(k % 10) * 4.0f, 0.0f, -float(k / 10) * 12.0f};
            vehicle.current_item.assign(road.get());
            vehicle.detail = 3;
            vehicle.lights = core_traffic_vehicle_t::light_head;
            vehicle.speed = 20.0f;
            vehicle.wheel_angle = float(k);
            vehicle.remove = 0;
        }
    }
    ~traffic_draw_scene_t()
    {
        traffic.reset();
        car.reset();
        road.reset();
        run_deferred_unit_destruction();
    }
};

// The traffic's frame: what the manager presents per frame, then the
// drawing of the main view.
void traffic_frame(traffic_u& traffic, r_draw_context_t& view)
{
    traffic.update_distances();
    for (uint32_t i = 0; i < traffic.active_count; ++i) {
        traffic_vehicle_t& vehicle = traffic.vehicles[traffic.active[i]];
        vehicle.update_wheel_angle(frame_seconds);
        vehicle.update_lights(traffic, frame_seconds);
        traffic.update_scene_light(vehicle);
    }
    if (traffic.active_count > 0) {
        traffic.sound_cursor = (traffic.sound_cursor + 1) % traffic.active_count;
        traffic.update_engine_sound(traffic.vehicles[traffic.active[traffic.sound_cursor]]);
    }
    traffic.clear_decals();
    traffic.draw_vehicles(view, false);
}

// The reference: the same instances placed where the traffic places them
// and drawn, in one loop.
void plain_frame(traffic_u& traffic, r_draw_context_t& view)
{
    for (uint32_t i = 0; i < traffic.active_count; ++i) {
        traffic_vehicle_t& vehicle = traffic.vehicles[traffic.active[i]];
        auto* body = static_cast<model_object_u*>(vehicle.model.get());
        const placement_t at{vehicle.physics_position, vehicle.physics_rotation};
        body->node.set_world_placement(at);
        body->draw(view);
        for (uint32_t w = 0; w < vehicle.wheel_models.size(); ++w) {
            auto* wheel = static_cast<model_object_u*>(vehicle.wheel_models[w].get());
            wheel->node.set_world_placement(
                placement_t{at.position + quat_rotate_vector(at.orientation, vehicle.wheel_positions[w]), at.orientation});
            wheel->draw(view);
        }
    }
}

void BM_traffic_draw_against_plain_submission(benchmark::State& state)
{
    bench::quiet_t quiet;
    bench::model_bench_world_t world(traffic_files());
    register_gamesup_unit_types(1);
    game_effects_init();
    create_global_packets();
    for (const unit_descriptor_t* type : {&traffic_u::descriptor})
        module_register_unit_types(registration_step_t{1}, type);
    {
        traffic_draw_scene_t scene(uint32_t(state.range(0)));
        traffic_u& traffic = *scene.traffic.get();
        for (uint32_t i = 0; i < traffic.active_count; ++i)
            if (!traffic.vehicles[traffic.active[i]].model || traffic.vehicles[traffic.active[i]].wheel_models.size() != 4) {
                state.SkipWithError("the bench car did not load");
                break;
            }
        counting_pipeline_t traffic_pipeline;
        counting_pipeline_t plain_pipeline;
        test::open_draw_context_t traffic_view;
        test::open_draw_context_t plain_view;
        traffic_view.pipeline = &traffic_pipeline;
        plain_view.pipeline = &plain_pipeline;
        double traffic_s = 0.0;
        double plain_s = 0.0;
        for (auto _ : state) {
            double start = bench::thread_seconds();
            traffic_frame(traffic, traffic_view);
            traffic_s += bench::thread_seconds() - start;
            start = bench::thread_seconds();
            plain_frame(traffic, plain_view);
            plain_s += bench::thread_seconds() - start;
        }
        const double frames = double(state.iterations());
        state.counters["traffic_us"] = traffic_s / frames * 1e6;
        state.counters["plain_us"] = plain_s / frames * 1e6;
        state.counters["budget_pct"] = traffic_s / frames / frame_budget_s * 100.0;
        state.counters["traffic_over_plain"] = plain_s > 0.0 ? traffic_s / plain_s : 0.0;
        state.counters["vehicles"] = traffic.active_count;
        state.counters["shadow_quads"] = traffic.shadow_batch.vertex_count() / 4;
        state.counters["light_quads"] = traffic.light_batch.vertex_count() / 4;
    }
    for (const unit_descriptor_t* type : {&traffic_u::descriptor})
        module_register_unit_types(registration_step_t{2}, type);
    destroy_global_packets();
    game_effects_shutdown();
    register_gamesup_unit_types(2);
}
BENCHMARK(BM_traffic_draw_against_plain_submission)->Arg(50)->Arg(99)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace
}  // namespace zarel
