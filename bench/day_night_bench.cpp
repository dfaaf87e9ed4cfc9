// The day and night exchange over 10,000 map segments of four pieces each
// (a building day effect, its environment form, a light map and a piece of
// another kind, each piece with a material of its own): the controller's
// switch_segment_materials, which finds the effects it needs through the
// resource server, and the free switch_day_night_effects with the six
// effects at hand, against a plain loop that swaps the same effect links
// (the materials' own) reached through one flat array. One iteration is a
// night and a day over every segment on each side in turn; the counters
// give the milliseconds of a pass on each side (the thread's processor
// time) and their ratios to the plain loop.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench_clock.h"
#include "game/management/base_ctrl.h"
#include "game/world/resource_server.h"
#include "gamesup/segment/segment.h"
#include "render/effect.h"
#include "render/material.h"
#include "render/render_proto.h"
#include "system/resource_item.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

constexpr uint32_t segment_count = 10000;
constexpr uint32_t pieces_per_segment = 4;
constexpr uint32_t piece_count = segment_count * pieces_per_segment;
// The kinds of a segment's pieces by day: three that change and one that
// stays.
constexpr uint32_t piece_kinds[pieces_per_segment] = {EFFECT_building_day, EFFECT_building_env_day,
                                                      EFFECT_lightmap_day, 3};

// The segments, their pieces' materials and the effects they exchange.
struct segment_world_t {
    owner_ptr_t<effect_u> effects[day_night_effect_count];
    owner_ptr_t<effect_u> other;
    effect_u* table[day_night_effect_count] = {};
    std::unique_ptr<material_t[]> materials{new material_t[piece_count]};
    std::unique_ptr<c_item_t[]> items{new c_item_t[piece_count]};
    std::unique_ptr<segment_t[]> segments{new segment_t[segment_count]};

    segment_world_t()
    {
        for (uint32_t i = 0; i < day_night_effect_count; ++i) {
            effects[i] = create_default_unit<effect_u>();
            effects[i]->tag = first_day_night_effect + i;
            table[i] = effects[i].get();
        }
        other = create_default_unit<effect_u>();
        other->tag = 3;
        for (uint32_t s = 0; s < segment_count; ++s) {
            segment_t& segment = segments[s];
            segment.pieces.set_count(pieces_per_segment);
            for (uint32_t p = 0; p < pieces_per_segment; ++p) {
                const uint32_t i = s * pieces_per_segment + p;
                materials[i].effect.assign(effect_of(piece_kinds[p]));
                items[i].data = &materials[i];
                items[i].data_size = sizeof(material_t);
                items[i].content_class = material_content_class;
                r_proto_t* proto = proto_alloc();
                proto->material = &items[i];
                segment.pieces[p].proto = smart_proto_t(proto);
                proto_release_reference(proto);
            }
        }
    }
    ~segment_world_t()
    {
        for (uint32_t s = 0; s < segment_count; ++s) {
            for (uint32_t p = 0; p < pieces_per_segment; ++p)
                segments[s].pieces[p].proto.get()->material = nullptr;
            segments[s].pieces.set_count(0);
        }
        for (uint32_t i = 0; i < piece_count; ++i)
            materials[i].effect.reset();
    }
    effect_u* effect_of(uint32_t kind) const
    {
        return kind >= first_day_night_effect ? table[kind - first_day_night_effect] : other.get();
    }
};

// The plainest exchange: the pieces' effect links in one flat array, the
// kind read from the effect.
void plain_switch(const std::vector<link_ptr_t<effect_u>*>& links, bool night,
                  effect_u* const (&table)[day_night_effect_count])
{
    for (link_ptr_t<effect_u>* link : links) {
        const effect_u* effect = link->get();
        if (!effect)
            continue;
        const uint32_t kind = effect->tag;
        if (kind < first_day_night_effect || kind >= first_day_night_effect + day_night_effect_count)
            continue;
        const bool is_day_kind = (kind & 1) != 0;
        if (night == is_day_kind)
            link->assign(table[(night ? kind + 1 : kind - 1) - first_day_night_effect]);
    }
}

// A controller whose resource server holds the six tagged effects, as a
// full resource load leaves it.
owner_ptr_t<base_ctrl_u> controller_with_effects(const segment_world_t& world)
{
    owner_ptr_t<base_ctrl_u> controller = create_default_unit<base_ctrl_u>();
    owner_ptr_ret_t<resource_server_u> server = create_default_unit<resource_server_u>();
    for (uint32_t i = 0; i < resource_server_u::tagged_effect_count; ++i)
        server.get()->effects[i].assign(world.effect_of(resource_server_u::tagged_effects[i].tag));
    controller->resource_server.reset();
    controller->resource_server.adopt(server);
    return controller;
}

void BM_day_night_exchange_against_plain_swap(benchmark::State& state)
{
    if (!acquire_default_unit_system()) {
        state.SkipWithError("no unit system");
        return;
    }
    {
        segment_world_t world;
        owner_ptr_t<base_ctrl_u> controller = controller_with_effects(world);
        std::vector<link_ptr_t<effect_u>*> links(piece_count);
        for (uint32_t i = 0; i < piece_count; ++i)
            links[i] = &world.materials[i].effect;

        double controller_seconds = 0.0, free_seconds = 0.0, plain_seconds = 0.0;
        for (auto _ : state) {
            // Each side takes every piece to its night form and back.
            double start = bench::thread_seconds();
            for (const bool night : {true, false}) {
                controller->night = night;
                for (uint32_t s = 0; s < segment_count; ++s)
                    controller->switch_segment_materials(&world.segments[s]);
            }
            controller_seconds += (bench::thread_seconds() - start);
            start = bench::thread_seconds();
            for (const bool night : {true, false})
                for (uint32_t s = 0; s < segment_count; ++s)
                    switch_day_night_effects(world.segments[s], night, world.table);
            free_seconds += (bench::thread_seconds() - start);
            start = bench::thread_seconds();
            for (const bool night : {true, false})
                plain_switch(links, night, world.table);
            plain_seconds += (bench::thread_seconds() - start);
            benchmark::DoNotOptimize(world.materials.get());
        }
        // Every piece ends in its day form on each side.
        if (world.materials[0].effect.get() != world.table[0])
            state.SkipWithError("the exchange went wrong");
        // A pass: night or day over every segment.
        const double passes = double(state.iterations()) * 2.0;
        state.counters["controller_ms"] = controller_seconds / passes * 1e3;
        state.counters["free_ms"] = free_seconds / passes * 1e3;
        state.counters["plain_ms"] = plain_seconds / passes * 1e3;
        state.counters["controller_ratio"] = controller_seconds / plain_seconds;
        state.counters["free_ratio"] = free_seconds / plain_seconds;
        links.clear();
        controller.reset();
        run_deferred_unit_destruction();
    }
    run_deferred_unit_destruction();
    release_default_unit_system();
}
BENCHMARK(BM_day_night_exchange_against_plain_swap)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zarel
