// hash_table_t against std::unordered_map on the same text keys. The standard
// map is given our hash, so the comparison is between the tables themselves.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "zlcore/collections/hash/hash_map.h"

namespace {

using zarel::hash_map_t;
using zarel::hash_table_t;

// Takes a string_view, so the map's std::string keys convert without a copy before they are
// hashed.
struct engine_hash_t {
    size_t operator()(std::string_view key) const { return hash_table_t::hash(key.data(), uint32_t(key.size())); }
};

const std::vector<std::string>& keys()
{
    // Built on the first call and then kept, so the benchmarks share one list. Each takes it
    // before its timed loop, which keeps the string building out of the results.
    static const std::vector<std::string> list = [] {
        std::vector<std::string> out;
        char buffer[32];
        for (int i = 0; i < 10000; ++i) {
            std::snprintf(buffer, sizeof buffer, "key_%d", i);
            out.emplace_back(buffer);
        }
        return out;
    }();
    return list;
}

void bm_hash_table_insert(benchmark::State& state)
{
    const auto& k = keys();
    for (auto _ : state) {
        // A new table each round, so the time covers filling it from empty and destroying it as
        // well as the 10000 set calls.
        hash_map_t<int> table;
        for (size_t i = 0; i < k.size(); ++i)
            table.set(k[i].data(), uint32_t(k[i].size()), int(i));
        benchmark::DoNotOptimize(table.count());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(k.size()));
}

void bm_unordered_map_insert(benchmark::State& state)
{
    const auto& k = keys();
    for (auto _ : state) {
        // Inserting copies each key into the map, and that copy is part of the measured time.
        std::unordered_map<std::string, int, engine_hash_t> table;
        for (size_t i = 0; i < k.size(); ++i)
            table[k[i]] = int(i);
        benchmark::DoNotOptimize(table.size());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(k.size()));
}

void bm_hash_table_find(benchmark::State& state)
{
    const auto& k = keys();
    // Filled before the loop, so only lookups are timed.
    hash_map_t<int> table;
    for (size_t i = 0; i < k.size(); ++i)
        table.set(k[i].data(), uint32_t(k[i].size()), int(i));
    for (auto _ : state) {
        // The values 0 to 9999 add up to 49995000, which fits an int.
        int sum = 0;
        // The result is dereferenced unchecked, which relies on each key having been set above.
        for (const auto& key : k)
            sum += *table.find_value(key.data(), uint32_t(key.size()));
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(k.size()));
}

void bm_unordered_map_find(benchmark::State& state)
{
    const auto& k = keys();
    std::unordered_map<std::string, int, engine_hash_t> table;
    for (size_t i = 0; i < k.size(); ++i)
        table[k[i]] = int(i);
    for (auto _ : state) {
        int sum = 0;
        // Each key was inserted above, so find does not return end() here.
        for (const auto& key : k)
            sum += table.find(key)->second;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(k.size()));
}

}  // namespace

BENCHMARK(bm_hash_table_insert);
BENCHMARK(bm_unordered_map_insert);
BENCHMARK(bm_hash_table_find);
BENCHMARK(bm_unordered_map_find);
