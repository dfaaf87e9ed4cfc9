// The resource pool against the C heap on the same mix of block sizes, and
// resource names found in the memory manager's buckets against a standard
// map of the same names.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "system/memory_server.h"
#include "system/resource_item.h"

namespace {

using zarel::c_item_t;
using zarel::memory_manager_t;

// One step of the mix: allocate into a slot (freeing what it held) or free it.
struct heap_step_t {
    uint32_t slot;
    uint32_t size;  // 0: free the slot
};

constexpr uint32_t slot_count = 512;

// Mostly small blocks (headers, short texts, small meshes), some mid-sized
// (textures of a few hundred KiB) and a few large ones, with a live set of a
// few hundred blocks: what a level's resources look like passing through.
const std::vector<heap_step_t>& heap_steps()
{
    static const std::vector<heap_step_t> steps = [] {
        std::mt19937 random(1234);
        std::vector<heap_step_t> out;
        for (int i = 0; i < 20000; ++i) {
            uint32_t slot = random() % slot_count;
            uint32_t kind = random() % 100;
            uint32_t size = 0;
            if (kind < 60)
                size = 16 + random() % 4096;
            else if (kind < 85)
                size = 4096 + random() % 61440;
            else if (kind < 97)
                size = 65536 + random() % 458752;
            else if (kind < 99)
                size = 1u << 20;
            out.push_back({slot, size});
        }
        return out;
    }();
    return steps;
}

void bm_mem_pool_mix(benchmark::State& state)
{
    const size_t pool_size = size_t(256) << 20;
    void* pool = std::aligned_alloc(16, pool_size);
    auto manager = std::make_unique<memory_manager_t>();
    manager->add_pool(pool, pool_size);
    std::vector<c_item_t> owners(slot_count);
    const auto& steps = heap_steps();
    for (auto _ : state) {
        for (const heap_step_t& step : steps) {
            c_item_t& owner = owners[step.slot];
            if (owner.data)
                manager->free_item_data(&owner);
            if (step.size)
                benchmark::DoNotOptimize(manager->alloc_item_data(&owner, step.size));
        }
        for (c_item_t& owner : owners)
            if (owner.data)
                manager->free_item_data(&owner);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(steps.size()));
    manager->remove_pool(pool, pool_size);
    manager.reset();
    std::free(pool);
}

void bm_mem_malloc_mix(benchmark::State& state)
{
    std::vector<void*> blocks(slot_count, nullptr);
    const auto& steps = heap_steps();
    for (auto _ : state) {
        for (const heap_step_t& step : steps) {
            // The heap calls are opaque to the compiler: nothing to keep alive.
            std::free(blocks[step.slot]);
            blocks[step.slot] = step.size ? std::malloc(step.size) : nullptr;
        }
        for (void*& block : blocks) {
            std::free(block);
            block = nullptr;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(steps.size()));
}

const std::vector<std::string>& resource_names()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        char buffer[96];
        const char* kinds[] = {"tobj", "mat", "dds", "pmg", "def", "rfx"};
        for (int i = 0; i < 10000; ++i) {
            std::snprintf(buffer, sizeof buffer, "/vehicle/truck/part%03d/model_%05d.%s", i % 97, i, kinds[i % 6]);
            out.emplace_back(buffer);
        }
        return out;
    }();
    return names;
}

void bm_mem_find_item(benchmark::State& state)
{
    auto server = std::make_unique<zarel::memory_server_t>(1u << 20);
    const auto& names = resource_names();
    for (const std::string& name : names) {
        zarel::resource_request_t request;
        request.name = name.c_str();
        server->manager().get_resource(request);
    }
    for (auto _ : state)
        for (const std::string& name : names)
            benchmark::DoNotOptimize(server->manager().find_item(name.c_str()));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(names.size()));
    server.reset();
}

void bm_mem_unordered_map_find(benchmark::State& state)
{
    const auto& names = resource_names();
    std::unordered_map<std::string, int> table;
    for (size_t i = 0; i < names.size(); ++i)
        table[names[i]] = int(i);
    for (auto _ : state)
        for (const std::string& name : names)
            benchmark::DoNotOptimize(table.find(name));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(names.size()));
}

}  // namespace

BENCHMARK(bm_mem_pool_mix);
BENCHMARK(bm_mem_malloc_mix);
BENCHMARK(bm_mem_find_item);
BENCHMARK(bm_mem_unordered_map_find);
