// 50,000 prototypes submitted into a scene pipeline and drawn through a
// context that only counts what it is asked to draw, once per frame: the front
// end's own work (adding cached setups, splitting into passes, walking the
// ranges). Beside it, the floor: the same items drawn straight from one
// prepared array, with no pipeline at all.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "../tests/support/null_render_context.h"
#include "render/render_device.h"
#include "render/render_pipeline.h"
#include "render/render_resource_access.h"
#include "system/resource_item.h"

namespace {

using namespace zarel;

// Every setup maps the same 50,000 prototypes over 64 materials, so results of the three
// benchmarks can be set side by side.
constexpr uint32_t proto_count = 50000;
constexpr uint32_t material_count = 64;

// Stands behind the opaque effect_pass_u handle. The token is the one thing bench_resources_t
// reads from it.
struct bench_pass_t {
    token_t semantics;
};

// Points into scene_t::passes without owning anything, so that vector must outlive every effect
// and must not be resized once effects exist.
struct bench_effect_t {
    std::vector<bench_pass_t*> passes;
};

// The opaque effect and pass handles are cast back to the bench types here, so a handle that did
// not come from a bench_effect_t or bench_pass_t must not reach these methods.
struct bench_resources_t : render_resource_access_t {
    // A material item's data block holds its effect here, so the look-up
    // costs the benchmark nothing of its own.
    effect_u* material_effect(c_item_t* material) override { return static_cast<effect_u*>(material->data); }
    uint32_t pass_count(const effect_u* effect) override
    {
        return uint32_t(reinterpret_cast<const bench_effect_t*>(effect)->passes.size());
    }
    effect_pass_u* pass(const effect_u* effect, uint32_t index) override
    {
        return reinterpret_cast<effect_pass_u*>(reinterpret_cast<const bench_effect_t*>(effect)->passes[index]);
    }
    token_t pass_semantics(const effect_pass_u* pass) override
    {
        return reinterpret_cast<const bench_pass_t*>(pass)->semantics;
    }
    // Counting references has no use here: scene_t owns effects and passes and keeps them until
    // its end.
    void add_effect_reference(effect_u*) override {}
    void release_effect_reference(effect_u*) override {}
    void add_pass_reference(effect_pass_u*) override {}
    void release_pass_reference(effect_pass_u*) override {}
    c_item_t* material_texture(c_item_t*, const char*) override { return nullptr; }
    c_item_t* load_texture(const char*) override { return nullptr; }
    bool texture_size(const c_item_t*, uint32_t&, uint32_t&) override { return false; }
    c_item_t* create_depth_texture(uint32_t, uint32_t) override { return nullptr; }
};

struct counting_context_t : test::null_render_context_t {
    uint64_t drawn = 0;
    bool sorts = false;
    void draw_render_item(render_item_t& item) override
    {
        // Forces the item's pass to be read, so that each draw touches the item's memory as a real
        // context would have to.
        benchmark::DoNotOptimize(item.pass);
        ++drawn;
    }
    void sort_render_items(render_item_t** items, uint32_t first, uint32_t count) override
    {
        // With sorts off the range keeps its submitted order. With it on, equal pass pointers end
        // up next to each other; the pointers all lead into one vector, so comparing them gives a
        // proper order.
        if (sorts)
            std::sort(items + first, items + first + count,
                      [](const render_item_t* a, const render_item_t* b) { return a->pass < b->pass; });
    }
};

// Materials take one or two of the five passes; every prototype draws 1.5
// items on average.
struct scene_t {
    bench_resources_t resources;
    counting_context_t context;
    std::vector<std::unique_ptr<c_item_t>> materials;
    std::vector<std::unique_ptr<bench_effect_t>> effects;
    std::vector<bench_pass_t> passes;
    std::vector<smart_proto_t> protos;

    scene_t()
    {
        render_init();
        set_render_resource_access(&resources);
        set_current_render_context(&context);
        // Sized once, before any address is taken. With five pipeline passes this makes 20
        // objects, and objects 2, 7, 12 and 17 share one token while staying distinct passes.
        passes.resize(pipeline_pass_count * 4);
        for (size_t i = 0; i < passes.size(); ++i)
            passes[i].semantics = pipeline_pass_token(uint32_t(i % pipeline_pass_count));
        for (uint32_t m = 0; m < material_count; ++m) {
            materials.push_back(std::make_unique<c_item_t>());
            materials.back()->add_reference();
            auto effect = std::make_unique<bench_effect_t>();
            // Even materials get this pass alone. Odd ones get a second: material 1 takes objects
            // 1 and 10, material 3 takes 3 and 4, material 7 takes 7 and 12, which carry the same
            // token. The two indices never coincide, because 6m + 3 is odd and so no multiple of
            // 20.
            effect->passes.push_back(&passes[m % passes.size()]);
            if (m % 2)
                effect->passes.push_back(&passes[(m * 7 + 3) % passes.size()]);
            materials.back()->data = effect.get();
            effects.push_back(std::move(effect));
        }
        protos.reserve(proto_count);
        for (uint32_t i = 0; i < proto_count; ++i) {
            protos.push_back(smart_proto_t::adopt(proto_alloc()));
            // The multiplication wraps at 32 bits, which leaves the low six bits intact, and those
            // choose among 64 materials. Prototypes 0, 1, 2, 3 take materials 0, 49, 34, 19, so
            // neighbours differ and each run of 64 uses every material once.
            protos.back()->set_material(materials[(i * 2654435761u) % material_count].get());
        }
    }
    ~scene_t()
    {
        // Prototypes go first, while the materials, the resource access and the context they were
        // set up with are still in place.
        protos.clear();
        // The effects vector owns these blocks, so the items let go of them before being
        // destroyed.
        for (auto& material : materials)
            material->data = nullptr;
        // Both globals point at members of this scene, which die right after this body.
        set_current_render_context(nullptr);
        set_render_resource_access(nullptr);
        render_shutdown();
    }
};

void submit_and_draw(benchmark::State& state, bool sorting)
{
    scene_t scene;
    scene.context.sorts = sorting;
    // Declared after the scene, so it is destroyed before the prototypes it was given.
    scene_pipeline_t pipeline;
    // The first frame makes the setups; the frames measured reuse them.
    for (smart_proto_t& proto : scene.protos)
        pipeline.add(proto.get());
    pipeline.flush();
    // Leaves the warm-up frame out of the rate.
    scene.context.drawn = 0;
    for (auto _ : state) {
        for (smart_proto_t& proto : scene.protos)
            pipeline.add(proto.get());
        pipeline.flush();
    }
    // A rate counter is divided by the measured seconds, so the extra 1000 turns it into items per
    // millisecond.
    state.counters["items_per_ms"] = benchmark::Counter(double(scene.context.drawn) / 1000.0,
                                                        benchmark::Counter::kIsRate);
    state.counters["protos_per_ms"] =
        benchmark::Counter(double(state.iterations()) * proto_count / 1000.0, benchmark::Counter::kIsRate);
}

void BM_scene_pipeline_frame(benchmark::State& state) { submit_and_draw(state, false); }
void BM_scene_pipeline_frame_sorted_by_pass(benchmark::State& state) { submit_and_draw(state, true); }

// The floor: the same render items from one array, no pipeline.
void BM_draw_prepared_items(benchmark::State& state)
{
    scene_t scene;
    render_pipeline_t pipeline;
    for (smart_proto_t& proto : scene.protos)
        pipeline.add(proto.get());
    std::vector<render_item_t*> items;
    // Flattens the per-pass lists into one array, pass after pass. Only pointers are copied, so
    // the pipeline stays filled until the timed loop is over.
    for (const auto& entry : pipeline.batch().passes())
        items.insert(items.end(), entry.items.begin(), entry.items.end());
    scene.context.drawn = 0;
    for (auto _ : state)
        draw_item_range(uint32_t(items.size()), 0, items);
    state.counters["items_per_ms"] = benchmark::Counter(double(scene.context.drawn) / 1000.0,
                                                        benchmark::Counter::kIsRate);
    // Empties the pipeline without a flush, as its items were already drawn from the array.
    pipeline.clear();
}

BENCHMARK(BM_scene_pipeline_frame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_scene_pipeline_frame_sorted_by_pass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_draw_prepared_items)->Unit(benchmark::kMillisecond);

}  // namespace
