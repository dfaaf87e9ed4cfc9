// The editor's whole-map operations on generated maps: the linkage check and
// a selection rectangle over a chain of 10,000 and 20,000 items (the ratio
// should be about 2), and the quarter turn of 1,000 and 2,000 selected
// prefabs. Each stands beside its reference, which does the same work by
// the plainest means: the check's three passes over flat arrays of indices,
// the rectangle's test and a hash set of the nodes taken in order, and the
// turn's arithmetic on a flat array of positions.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "editor_bench_world.h"
#include "gamesup/gamesup_unit_types.h"
#include "gamesup/management/editor/core_editor.h"
#include "gamesup/management/item/core_prefab_item.h"
#include "gamesup/management/item/node_item.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

// An editor over a chain of items along x, 10 m apart, with a node between
// each pair: n items, n + 1 nodes.
struct chain_map_t {
    owner_ptr_t<bench_ctrl_u> controller;
    owner_ptr_t<core_editor_u> editor;

    explicit chain_map_t(uint32_t n)
    {
        bench::use_editor_bench_world();
        owner_ptr_ret_t<bench_ctrl_u> made = create_default_unit<bench_ctrl_u>();
        controller.adopt(made);
        owner_ptr_ret_t<core_editor_u> made_editor = create_default_unit<core_editor_u>();
        editor.adopt(made_editor);
        editor->map_ctrl.assign(controller.get());
        bench::append_road_chain(*controller.get(), n);
    }
};

// The same chain as flat arrays of indices: item i runs from node i to node
// i + 1.
struct flat_chain_t {
    std::vector<uint32_t> item_nodes;  // two per item
    std::vector<int64_t> node_back, node_front;  // item index or -1
    std::vector<int32_t> node_x, node_z;

    explicit flat_chain_t(uint32_t n)
        : item_nodes(2 * size_t(n)), node_back(n + 1, -1), node_front(n + 1, -1), node_x(n + 1), node_z(n + 1, 0)
    {
        for (uint32_t i = 0; i <= n; ++i)
            node_x[i] = int32_t(i) * 2560;
        for (uint32_t i = 0; i < n; ++i) {
            item_nodes[2 * i] = i;
            item_nodes[2 * i + 1] = i + 1;
            node_front[i] = i;
            node_back[i + 1] = i;
        }
    }
};

void bm_check_linkage(benchmark::State& state)
{
    chain_map_t map(uint32_t(state.range(0)));
    for (auto _ : state)
        map.editor->check_linkage();
    if (map.controller->items.count() != uint32_t(state.range(0)))
        state.SkipWithError("the check removed items of a whole chain");
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(bm_check_linkage)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

// The three passes' questions on flat arrays: every item's nodes link back,
// every node's items list it.
void bm_reference_check_linkage(benchmark::State& state)
{
    const uint32_t n = uint32_t(state.range(0));
    const flat_chain_t chain(n);
    for (auto _ : state) {
        uint32_t broken = 0;
        for (uint32_t i = 0; i < n; ++i)
            for (uint32_t k = 0; k < 2; ++k) {
                const uint32_t node = chain.item_nodes[2 * i + k];
                broken += chain.node_back[node] != i && chain.node_front[node] != i;
            }
        for (uint32_t m = 0; m <= n; ++m)
            for (int64_t item : {chain.node_back[m], chain.node_front[m]})
                if (item >= 0)
                    broken += chain.item_nodes[2 * item] != m && chain.item_nodes[2 * item + 1] != m;
        benchmark::DoNotOptimize(broken);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(bm_reference_check_linkage)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

// A rectangle over the whole map, then the selection cleared again.
void bm_select_in_rectangle(benchmark::State& state)
{
    chain_map_t map(uint32_t(state.range(0)));
    core_editor_u& editor = *map.editor.get();
    editor.rect_start[0] = -1;
    editor.rect_start[2] = -1;
    editor.cursor_position[0] = int32_t(state.range(0) + 1) * 2560;
    editor.cursor_position[2] = 1;
    for (auto _ : state) {
        editor.select_in_rectangle();
        if (editor.selection.size() != size_t(state.range(0) + 1))
            state.SkipWithError("the rectangle missed nodes");
        editor.clear_selection();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(bm_select_in_rectangle)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

void bm_reference_select_in_rectangle(benchmark::State& state)
{
    const uint32_t n = uint32_t(state.range(0));
    const flat_chain_t chain(n);
    const int32_t max_x = int32_t(n + 1) * 2560;
    for (auto _ : state) {
        std::unordered_set<uint32_t> taken;
        std::vector<uint32_t> order;
        for (uint32_t m = 0; m <= n; ++m)
            if (chain.node_x[m] >= -1 && chain.node_x[m] <= max_x && chain.node_z[m] >= -1 && chain.node_z[m] <= 1 &&
                taken.insert(m).second)
                order.push_back(m);
        benchmark::DoNotOptimize(order.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(bm_reference_select_in_rectangle)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

// Prefabs of three nodes side by side, every node selected.
struct prefab_map_t {
    owner_ptr_t<bench_ctrl_u> controller;
    owner_ptr_t<core_editor_u> editor;

    explicit prefab_map_t(uint32_t n)
    {
        bench::use_editor_bench_world();
        owner_ptr_ret_t<bench_ctrl_u> made = create_default_unit<bench_ctrl_u>();
        controller.adopt(made);
        owner_ptr_ret_t<core_editor_u> made_editor = create_default_unit<core_editor_u>();
        editor.adopt(made_editor);
        editor->map_ctrl.assign(controller.get());
        for (uint32_t i = 0; i < n; ++i) {
            owner_ptr_ret_t<core_prefab_item_u> item = create_default_unit<core_prefab_item_u>();
            core_prefab_item_u* prefab = controller->append_item(item);
            for (uint32_t k = 0; k < 3; ++k) {
                const int32_t at[3] = {int32_t(i) * 12800 + int32_t(k) * 2560, 0, int32_t(k & 1) * 2560};
                node_item_u* node = controller->append_node(at);
                prefab->set_node(k, node);
                node->forward_item.assign(prefab);
                editor->select_node(node);
            }
        }
    }
};

void bm_rotate_selection_quarter(benchmark::State& state)
{
    prefab_map_t map(uint32_t(state.range(0)));
    for (auto _ : state)
        if (!map.editor->rotate_selection_quarter())
            state.SkipWithError("nothing turned");
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(bm_rotate_selection_quarter)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

// The same turn of the same positions, and a heading each, in flat arrays.
void bm_reference_rotate_quarter(benchmark::State& state)
{
    const uint32_t n = uint32_t(state.range(0));
    std::vector<int32_t> x(3 * size_t(n)), z(3 * size_t(n));
    std::vector<int16_t> heading(n, 0);
    for (uint32_t i = 0; i < 3 * n; ++i) {
        x[i] = int32_t(i / 3) * 12800 + int32_t(i % 3) * 2560;
        z[i] = int32_t(i % 3 & 1) * 2560;
    }
    for (auto _ : state) {
        int32_t lo_x = INT32_MAX, hi_x = INT32_MIN, lo_z = INT32_MAX, hi_z = INT32_MIN;
        for (size_t i = 0; i < x.size(); ++i) {
            lo_x = std::min(lo_x, x[i]);
            hi_x = std::max(hi_x, x[i]);
            lo_z = std::min(lo_z, z[i]);
            hi_z = std::max(hi_z, z[i]);
        }
        const int32_t cx = 8 * (lo_x >> 4) + 8 * (hi_x >> 4);
        const int32_t cz = 8 * (lo_z >> 4) + 8 * (hi_z >> 4);
        for (uint32_t p = 0; p < n; ++p) {
            heading[p] = int16_t(uint16_t(heading[p]) - 90u);
            for (uint32_t k = 0; k < 3; ++k) {
                const size_t i = 3 * size_t(p) + k;
                const int32_t old_x = x[i];
                x[i] = cx + int32_t(-(float(z[i] - cz) / 256.0f) * 256.0f);
                z[i] = cz + (old_x - cx);
            }
        }
        benchmark::DoNotOptimize(x.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(bm_reference_rotate_quarter)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zarel
