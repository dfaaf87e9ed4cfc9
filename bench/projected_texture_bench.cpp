// The truck's shadow rendered over a synthetic map of 20,000 road items, the
// truck driving 1 m a frame across it: the game's projection, which finds the
// items under the shadow through the map's kdop tree, against the reference
// doing the same work with a brute-force five-axis overlap scan of every
// item. Both sides cover the items under the shadow, draw the covered pieces
// the volume overlaps and flush; they alternate in one run and the counters
// give each side's time a frame and their ratio.
//
// The items are boxes of 5 to 60 m spread over a 3 x 3 km map, each with a
// complete segment of one piece; the shadow is 2.5 x 6 x 7 m.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "../tests/support/open_draw_context.h"
#include "bench_clock.h"
#include "game/projected_texture.h"
#include "gamesup/gamesup_unit_types.h"
#include "gamesup/management/item/kdop_item.h"
#include "gamesup/segment/segment.h"
#include "map_bench_ctrl.h"
#include "render/draw_context.h"
#include "render/game_effect_packets.h"
#include "render/projector_fit.h"
#include "render/render_pipeline.h"
#include "render/render_proto.h"
#include "zlcore/math/mat4_ops.h"
#include "zlcore/math/math_kernels.h"
#include "zlcore/math/mt_random.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

class shadow_bench_item_u : public kdop_item_u {
    ZL_UNIT_CLASS(shadow_bench_item_u, kdop_item_u)

    kdop_item_type_t get_type() const override { return KIT_road; }
    const char* get_type_name() const override { return "Road"; }
    uint32_t get_tree_index() const override { return 0; }
    uint32_t get_node_count() const override { return 0; }
    node_item_u* get_node(uint32_t) const override { return nullptr; }
    void attach_nodes(node_item_u*, node_item_u*) override {}
    segment_t* get_segment() const override { return segment.get(); }

    std::unique_ptr<segment_t> segment;
};

}  // namespace

ZL_UNIT_ATTRIBUTES(shadow_bench_item_u, "shadow_bench_item")

namespace {

constexpr uint32_t item_count = 20000;
constexpr float map_size = 3000.0f;
const vec3_t shadow_extents{1.25f, 3.0f, 3.5f};

float uniform(mt_random_t& random, float lo, float hi)
{
    return lo + (hi - lo) * float(mt_random_t::next(random) >> 8) * (1.0f / 16777216.0f);
}

// Takes what is drawn and forgets it.
class counting_pipeline_t : public render_pipeline_t {
public:
    void add(r_proto_t*) override { ++added; }
    void flush() override {}
    uint64_t added = 0;
};

struct shadow_map_t {
    owner_ptr_t<bench_ctrl_u> controller;

    shadow_map_t()
    {
        owner_ptr_ret_t<bench_ctrl_u> made = create_default_unit<bench_ctrl_u>();
        controller.adopt(made);
        mt_random_t random;
        mt_random_t::seed(random, 2026);
        controller->items.set_count(item_count);
        for (uint32_t i = 0; i < item_count; ++i) {
            owner_ptr_ret_t<shadow_bench_item_u> item = create_default_unit<shadow_bench_item_u>();
            const vec3_t centre{uniform(random, 0, map_size), uniform(random, -1, 1), uniform(random, 0, map_size)};
            const float half = uniform(random, 2.5f, 30.0f);
            item.get()->bounds = kdop_bounds_t::of_box(centre - vec3_t{half, 2, half}, centre + vec3_t{half, 2, half});
            auto segment = std::make_unique<segment_t>();
            segment->flags = SEGF_ready;
            segment->owner.assign(item.get());
            for (int axis = 0; axis < 3; ++axis)
                segment->origin[axis] = int32_t((&centre.x)[axis] * 256.0f);
            segment->pieces.set_count(1);
            segment->pieces[0].proto = smart_proto_t::adopt(proto_alloc());
            segment->pieces[0].radius = half;
            segment->pieces[0].indices.set_count(3);
            item.get()->segment = std::move(segment);
            controller->place_item(i, item);
        }
        controller->rebuild_kdop_trees();
    }
    ~shadow_map_t()
    {
        controller.reset();
        run_deferred_unit_destruction();
    }
};

owner_ptr_t<projected_texture_u> shadow_texture()
{
    owner_ptr_ret_t<projected_texture_u> made =
        create_projected_texture("/material/decal/proj_shadow.mat", "", shadow_extents, {0.0f, -2.0f, 0.0f});
    owner_ptr_t<projected_texture_u> texture;
    texture.adopt(made);
    // The benchmark has no files: the pieces are drawn all the same.
    texture->material_missing = false;
    return texture;
}

// The reference: the projector fitted as the game fits it, then every item
// of the map tested against the volume.
void scan_projected_texture(core_ctrl_u& map, projected_texture_u& texture, r_draw_context_t& view,
                            const mat4_t& view_projection, const r_view_t& viewport, const vec3_t& position)
{
    texture_projector_t projector;
    projector.placement.position = position;
    projector.perspective = false;
    projector.second_projection = mat4_t{{1.0f / shadow_extents.x, 0, 0, 0, 0, 0, 1.0f / shadow_extents.z, 0, 0,
                                          -1.0f / shadow_extents.y, 0, 0, 0, 0, 0, 1}};
    projector_fit_t fit;
    fit_projector(viewport, view_projection, projector, fit);
    kdop_bounds_t volume;
    for (const vec3_t& corner : fit.world_corners)
        kdop_bounds_t::add_point(volume, corner);
    kdop_bounds_t::translate(volume, {float(view.view_origin[0]) / 256.0f, float(view.view_origin[1]) / 256.0f,
                                      float(view.view_origin[2]) / 256.0f});
    for (uint32_t i = 0; i < map.items.count(); ++i) {
        kdop_item_u* item = map.items.at(i);
        segment_t* segment = item->get_segment();
        if (segment && (segment->flags & SEGF_ready) && kdop_bounds_t::overlap(item->bounds, volume))
            texture.project_onto_segment(segment);
    }
    texture.draw_items(view, volume, fit.texture_matrix, fit.eye_direction);
    view.pipeline->flush();
}

void BM_truck_shadow_against_overlap_scan(benchmark::State& state)
{
    if (!acquire_default_unit_system()) {
        state.SkipWithError("no unit system");
        return;
    }
    register_gamesup_unit_types(1);
    game_effects_init();
    module_register_unit_types(registration_step_t{1}, &projected_texture_u::descriptor);
    {
        shadow_map_t map;
        owner_ptr_t<projected_texture_u> game_side = shadow_texture();
        owner_ptr_t<projected_texture_u> scan_side = shadow_texture();
        counting_pipeline_t game_pipeline;
        counting_pipeline_t scan_pipeline;
        test::open_draw_context_t view;

        projection_frame_t frame;
        frame.viewport.right = 1280.0f;
        frame.viewport.top = 720.0f;
        frame.camera_projection = make_perspective_projection_fov(0.5f, 1500.0f, 70.0f, 1280.0f / 720.0f);
        frame.map = map.controller.get();

        double game_seconds = 0.0;
        double scan_seconds = 0.0;
        float along = 0.0f;
        for (auto _ : state) {
            // The truck drives along z at the map's middle, the camera 8 m
            // behind it and 3 m up at the view's origin.
            along = along + 1.0f > map_size ? 0.0f : along + 1.0f;
            const vec3_t truck{map_size * 0.5f, 0.0f, along};
            view.view_origin[0] = int32_t(truck.x * 256.0f);
            view.view_origin[1] = int32_t(3.0f * 256.0f);
            view.view_origin[2] = int32_t((truck.z + 8.0f) * 256.0f);
            view.camera = {{truck.x, 3.0f, truck.z + 8.0f}, {}};
            view.camera_position = view.camera.position;
            projector_desc_t projector;
            projector.position = {0.0f, -5.0f, -8.0f};

            view.pipeline = &game_pipeline;
            auto start = std::chrono::steady_clock::now();
            game_side->update(1.0f / 60.0f);
            update_projected_texture(frame, *game_side.get(), view, projector);
            game_seconds += bench::seconds_since(start);

            view.pipeline = &scan_pipeline;
            start = std::chrono::steady_clock::now();
            scan_side->update(1.0f / 60.0f);
            const mat4_t eye_view = placement_to_inverse_matrix({{0.0f, 0.0f, 0.0f}, {}});
            mat4_t view_projection;
            math_kernels.mat4_multiply(&view_projection, &eye_view, &frame.camera_projection);
            scan_projected_texture(*map.controller.get(), *scan_side.get(), view, view_projection, frame.viewport,
                                   projector.position);
            scan_seconds += bench::seconds_since(start);
        }
        if (game_pipeline.added != scan_pipeline.added)
            state.SkipWithError("the two sides drew different pieces");
        state.counters["game_us"] = game_seconds / double(state.iterations()) * 1e6;
        state.counters["scan_us"] = scan_seconds / double(state.iterations()) * 1e6;
        state.counters["speedup"] = scan_seconds / game_seconds;
        state.counters["pieces_per_frame"] = double(game_pipeline.added) / double(state.iterations());
    }
    run_deferred_unit_destruction();
    module_register_unit_types(registration_step_t{2}, &projected_texture_u::descriptor);
    game_effects_shutdown();
    register_gamesup_unit_types(2);
    release_default_unit_system();
}
BENCHMARK(BM_truck_shadow_against_overlap_scan);

}  // namespace
}  // namespace zarel
