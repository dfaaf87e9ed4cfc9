// The editor's undo and import costs on generated maps: a node-position
// snapshot of 10,000 selected nodes written to its file and restored from
// it (the restore should stay within twice the write), and the import's
// overlap check of two 50,000-node maps by a hash of positions, beside the
// scan of every pair on 5,000-node maps (the reference, the plainest means;
// at 5,000 nodes the hash should be at least 20 times faster, with the same
// answer).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "gamesup/gamesup_unit_types.h"
#include "gamesup/management/editor/core_editor.h"
#include "gamesup/management/item/node_item.h"
#include "map_bench_ctrl.h"
#include "platform/private_folder.h"
#include "system/log.h"
#include "system/message_handler.h"
#include "ufs/fs.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

struct quiet_t : message_handler_t {
    void receive(const std::string&, int) override {}
};

struct bench_world_t {
    unit_bank_t bank;
    std::unique_ptr<unit_system_t> system;
    // The overlap lines are the check's output, not its cost.
    quiet_t quiet;
    bench_world_t() : system(std::make_unique<unit_system_t>(bank))
    {
        set_default_unit_system(system.get());
        register_gamesup_unit_types(1);
        register_unit_type(bank, &bench_ctrl_u::descriptor);
        // The snapshots' folder is found through the file system.
        fs_startup();
    }
};

bench_world_t& world()
{
    static bench_world_t made;
    return made;
}

struct node_map_t {
    owner_ptr_t<bench_ctrl_u> controller;
    owner_ptr_t<core_editor_u> editor;

    node_map_t()
    {
        world();
        owner_ptr_ret_t<bench_ctrl_u> made = create_default_unit<bench_ctrl_u>();
        controller.adopt(made);
        owner_ptr_ret_t<core_editor_u> made_editor = create_default_unit<core_editor_u>();
        editor.adopt(made_editor);
        editor->map_ctrl.assign(controller.get());
    }
    // n nodes on a grid of 1 m cells, shifted along x.
    void grid(uint32_t n, int32_t shift)
    {
        for (uint32_t i = 0; i < n; ++i) {
            const int32_t at[3] = {int32_t(i % 1000) * 256 + shift, 0, int32_t(i / 1000) * 256};
            controller->append_node(at);
        }
    }
};

void BM_undo_nodes_write(benchmark::State& state)
{
    node_map_t map;
    map.grid(10000, 0);
    for (uint32_t i = 0; i < map.controller->nodes.count(); ++i)
        map.editor->select_node(map.controller->nodes.at(i));
    for (auto _ : state) {
        map.editor->save_undo(1);
        if (map.editor->undo_count != 1)
            state.SkipWithError("no snapshot");
        map.editor->undo_count = 0;
    }
}
BENCHMARK(BM_undo_nodes_write)->Unit(benchmark::kMillisecond);

void BM_undo_nodes_restore(benchmark::State& state)
{
    node_map_t map;
    map.grid(10000, 0);
    for (uint32_t i = 0; i < map.controller->nodes.count(); ++i)
        map.editor->select_node(map.controller->nodes.at(i));
    map.editor->save_undo(1);
    if (map.editor->undo_count != 1)
        state.SkipWithError("no snapshot");
    // Each restore moves the nodes back from 1 m aside.
    const int32_t aside[3] = {256, 0, 0};
    for (auto _ : state) {
        state.PauseTiming();
        for (uint32_t i = 0; i < map.controller->nodes.count(); ++i)
            map.controller->nodes.at(i)->position[0] += aside[0];
        map.editor->undo_count = 1;
        state.ResumeTiming();
        map.editor->restore_undo();
    }
    if (map.controller->nodes.at(1)->position[0] != 256)
        state.SkipWithError("not restored");
}
BENCHMARK(BM_undo_nodes_restore)->Unit(benchmark::kMillisecond);

// Old nodes 0..n-1, new nodes n..2n-1; every other new node lies on an old
// one.
void overlapping_maps(node_map_t& map, uint32_t n)
{
    map.grid(n, 0);
    for (uint32_t i = 0; i < n; ++i) {
        const node_item_u* old = map.controller->nodes.at(i);
        const int32_t at[3] = {old->position[0] + int32_t(i % 2) * 128, 0, old->position[2]};
        map.controller->append_node(at);
    }
}

void BM_import_overlaps_hashed(benchmark::State& state)
{
    node_map_t map;
    const uint32_t n = uint32_t(state.range(0));
    overlapping_maps(map, n);
    uint64_t pairs = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(pairs = report_node_overlaps(*map.controller.get(), n));
    if (pairs != n / 2 + n % 2)
        state.SkipWithError("wrong answer");
}
BENCHMARK(BM_import_overlaps_hashed)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);

// The reference: every old node against every new node, as a plain scan.
void BM_import_overlaps_pairwise(benchmark::State& state)
{
    node_map_t map;
    const uint32_t n = uint32_t(state.range(0));
    overlapping_maps(map, n);
    const core_ctrl_u& controller = *map.controller.get();
    uint64_t pairs = 0;
    for (auto _ : state) {
        pairs = 0;
        for (uint32_t i = 0; i < n; ++i) {
            const node_item_u* a = controller.nodes.at(i);
            for (uint32_t j = n; j < 2 * n; ++j) {
                const node_item_u* b = controller.nodes.at(j);
                if (a->position[0] == b->position[0] && a->position[1] == b->position[1] &&
                    a->position[2] == b->position[2]) {
                    if (pairs < 1000)
                        log_error("[import] Node %u overlaps node %u", i, j);
                    ++pairs;
                }
            }
        }
        benchmark::DoNotOptimize(pairs);
    }
    if (pairs != n / 2 + n % 2)
        state.SkipWithError("wrong answer");
}
BENCHMARK(BM_import_overlaps_pairwise)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zarel
