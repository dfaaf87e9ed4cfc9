// The segment cache on a map of 5,000 road segments built by the road
// builder (city roads of 15 to 300 m with a median, kerbs and lines), with
// a view moving along them. Each frame, the roads within 600 m of the view
// are shown and the others hidden (index refills only), then the cache side
// runs update, refill_buffers and render_items, and the plain side draws
// the same shown pieces one by one (sphere test and render list entry a
// piece). Both sides run in every frame, one after the other, into a render
// list that only counts. The counters give each side's time a frame, their
// ratio, the render list entries a frame of each, and the bytes the cache
// holds in its buffers and scratch against the pieces' own vertex and index
// bytes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "gamesup/gamesup_unit_types.h"
#include "gamesup/management/fixed_point.h"
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/segment/segment.h"
#include "gamesup/segment/segment_cache.h"
#include "gamesup/segment/segment_draw_setup.h"
#include "map_bench_ctrl.h"
#include "render/draw_context.h"
#include "render/render_pipeline.h"
#include "render/resource_unit_tie.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

constexpr uint32_t road_count = 5000;
constexpr uint32_t roads_a_row = 50;
constexpr float shown_reach = 600.0f;

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class counting_pipeline_t : public render_pipeline_t {
public:
    void add(r_proto_t*) override { ++added; }
    uint64_t added = 0;
};

// Sees every sphere within 350 m of its origin.
class moving_view_t : public r_draw_context_t {
public:
    bool is_visible(const vec3_t& centre, float radius) const override
    {
        return vec3_t::length(centre) < 350.0f + radius;
    }
    bool is_perspective() const override { return true; }
    float get_fov_horizontal() const override { return 90.0f; }
    float get_fov_vertical() const override { return 90.0f; }
    float get_half_width() const override { return 1.0f; }
    float get_half_height() const override { return 1.0f; }
};

struct cache_bench_map_t {
    unit_system_t* previous_system;
    unit_bank_t bank;
    unit_system_t* system;
    owner_ptr_t<bench_ctrl_u> controller;
    owner_ptr_t<road_look_u> look;
    std::vector<core_road_item_u*> roads;
    std::vector<std::unique_ptr<segment_t>> segments;
    uint64_t piece_bytes = 0;

    cache_bench_map_t() : previous_system(get_default_unit_system()), system(new unit_system_t(bank))
    {
        set_default_unit_system(system);
        install_render_resource_ties();
        register_gamesup_unit_types(1);
        register_unit_type(bank, &bench_ctrl_u::descriptor);
        owner_ptr_ret_t<bench_ctrl_u> made = create_default_unit<bench_ctrl_u>();
        controller.adopt(made);
        owner_ptr_ret_t<road_look_u> look_made = create_default_unit<road_look_u>();
        look.adopt(look_made);
        look->road_size_left = look->road_size_right = 7.0f;
        look->road_offset = 1.5f;
        look->center_line_left_style = look->center_line_right_style = 1;
        look->center_line_left_width = look->center_line_right_width = 0.2f;
        look->outer_line_style = 1;
        look->inner_line_style = 2;
        look->use_perlin = false;
        for (uint32_t i = 0; i < road_count; ++i) {
            const float length = 15.0f + float((i * 37) % 286);
            const float x = float(i % roads_a_row) * 40.0f;
            const float z = float(i / roads_a_row) * -320.0f;
            const int32_t from[3] = {metres_to_fixed(x), 0, metres_to_fixed(z)};
            const int32_t to[3] = {metres_to_fixed(x), 0, metres_to_fixed(z - length)};
            node_item_u* start = controller->append_node(from);
            node_item_u* end = controller->append_node(to);
            owner_ptr_ret_t<core_road_item_u> road_made = create_default_unit<core_road_item_u>();
            core_road_item_u* road = controller->append_item(road_made);
            road->attach_nodes(start, end);
            start->direction = end->direction = {0.0f, 0.0f, -1.0f};
            road->look.assign(look.get());
            road->length = length;
            road->item_flags |= ROAD_city;
            road->right.quad_count = road->left.quad_count = 0;
            roads.push_back(road);
            build(*road);
        }
    }
    void build(core_road_item_u& road)
    {
        segments.push_back(std::make_unique<segment_t>());
        segment_t& segment = *segments.back();
        segment.owner.assign(&road);
        while (!(segment.flags & SEGF_visual_done)) {
            segment.wait_for_job();
            if (!segment.build_visual(&road))
                break;
        }
        for (uint32_t i = 0; i < segment.pieces.count(); ++i) {
            const segment_data_t& piece = segment.pieces[i];
            if (piece.indices.count() == 0)
                continue;
            if (!piece.proto.get())
                segment_setup_piece_render(segment, int32_t(i), nullptr, 0);
            piece_bytes += uint64_t(piece.vertices.count()) * 36 + uint64_t(piece.indices.count()) * 2;
        }
        segment.flags |= SEGF_ready | SEGF_shown;
        road.segment = &segment;
    }
    ~cache_bench_map_t()
    {
        for (core_road_item_u* road : roads)
            road->segment = nullptr;
        controller.reset();
        run_deferred_unit_destruction();
        segments.clear();
        roads.clear();
        look.reset();
        run_deferred_unit_destruction();
        register_gamesup_unit_types(2);
        uninstall_render_resource_ties();
        set_default_unit_system(previous_system);
        delete system;
    }
};

// The view's place at frame f: along the rows of roads and back.
vec3_t view_at(uint64_t frame)
{
    const float rows = float(road_count / roads_a_row) * 320.0f;
    const float along = float(frame % 400) / 400.0f * rows;
    return {float(frame % 7) * 40.0f + 600.0f, 2.0f, -along};
}

// The argument is the entry vertex limit: 65535 (the limit until
// g_cache_vlimit changes), 16384 (its default text), or 14563, whose full
// entry (524,268 bytes) just fits a power-of-two buffer.
void BM_segment_cache_frame_against_one_by_one(benchmark::State& state)
{
    cache_bench_map_t map;
    // After the map: registering the variable starts from the unchanged limit.
    segment_cache_vertex_limit_changed(nullptr, std::to_string(state.range(0)).c_str());
    segment_cache_u& cache = *map.controller->segment_cache.get();
    for (core_road_item_u* road : map.roads)
        cache.cache_item(road, false);
    cache.rebuild_buffers();

    uint64_t buffer_bytes = 0;
    for (const segment_cache_item_t* entry = cache.first_entry(); entry; entry = entry->next)
        buffer_bytes += uint64_t(entry->vertex_buffer ? entry->vertex_buffer->size : 0) +
                        uint64_t(entry->index_buffer ? entry->index_buffer->size : 0);
    buffer_bytes += segment_cache_scratch_bytes();

    counting_pipeline_t cache_list;
    counting_pipeline_t plain_list;
    moving_view_t view;
    double cache_seconds = 0.0;
    double plain_seconds = 0.0;
    uint64_t frames = 0;
    for (auto _ : state) {
        const vec3_t at = view_at(frames);
        for (int axis = 0; axis < 3; ++axis)
            view.view_origin[axis] = metres_to_fixed((&at.x)[axis]);
        // What the controller's pass does: segments near the view shown.
        for (const std::unique_ptr<segment_t>& segment : map.segments)
            segment->set_shown(vec3_t::length(segment->origin_metres - at) < shown_reach);

        auto start = std::chrono::steady_clock::now();
        view.pipeline = &cache_list;
        cache.update();
        cache.refill_buffers();
        cache.render_items(&view, false);
        cache_seconds += seconds_since(start);

        start = std::chrono::steady_clock::now();
        view.pipeline = &plain_list;
        for (const std::unique_ptr<segment_t>& segment : map.segments) {
            if (!(segment->flags & SEGF_shown))
                continue;
            const vec3_t shift = segment->origin_metres - at;
            for (const segment_data_t& piece : segment->pieces)
                if (piece.indices.count() != 0 && view.is_visible(piece.centre + shift, piece.radius))
                    view.add(piece.proto.get(), 0.0f);
        }
        plain_seconds += seconds_since(start);
        ++frames;
    }
    state.counters["cache_ms_a_frame"] = cache_seconds * 1000.0 / double(frames);
    state.counters["plain_ms_a_frame"] = plain_seconds * 1000.0 / double(frames);
    state.counters["cache_over_plain"] = cache_seconds / plain_seconds;
    state.counters["cache_entries_a_frame"] = double(cache_list.added) / double(frames);
    state.counters["plain_entries_a_frame"] = double(plain_list.added) / double(frames);
    state.counters["cache_bytes_over_piece_bytes"] = double(buffer_bytes) / double(map.piece_bytes);
    state.counters["cache_entries"] = double(cache.entry_count());
    segment_cache_vertex_limit_changed(nullptr, "0");
}
BENCHMARK(BM_segment_cache_frame_against_one_by_one)->Arg(65535)->Arg(16384)->Arg(14563)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zarel
