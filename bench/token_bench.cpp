// Token encoding and decoding beside the obvious alternative of keeping names
// as hashed strings.
#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <string_view>

#include "zlcore/units/token.h"

namespace {

const char* const names[] = {"road_01", "wheel_fl", "chassis", "Look_Default", "a", "trailer_hook", "cab", "v8"};
constexpr size_t name_count = sizeof names / sizeof names[0];

void bm_token_encode(benchmark::State& state)
{
    size_t i = 0;
    for (auto _ : state) {
        zarel::token_t token;
        // Both the result and the token are kept observable; otherwise the compiler could drop an
        // encode whose output nobody reads.
        benchmark::DoNotOptimize(zarel::token_t::from_string(names[i++ % name_count], token));
        benchmark::DoNotOptimize(token);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(bm_token_encode);

void bm_reference_string_hash(benchmark::State& state)
{
    size_t i = 0;
    std::hash<std::string_view> hash;
    // The view is made from a bare pointer in each iteration, so finding the name's length is
    // timed along with the hash.
    for (auto _ : state)
        benchmark::DoNotOptimize(hash(std::string_view(names[i++ % name_count])));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(bm_reference_string_hash);

void bm_token_decode(benchmark::State& state)
{
    zarel::token_t tokens[name_count];
    // Encoded before the timed loop, so that only decoding is measured.
    for (size_t i = 0; i < name_count; ++i)
        zarel::token_t::from_string(names[i], tokens[i]);
    char text[zarel::token_t::text_capacity];
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(zarel::token_t::to_string(tokens[i++ % name_count], text));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(bm_token_decode);

void bm_reference_string_copy(benchmark::State& state)
{
    // Must hold name_count entries, since the loop indexes it modulo that count: a name added to
    // the table needs one here too.
    const std::string strings[] = {names[0], names[1], names[2], names[3], names[4], names[5], names[6], names[7]};
    std::string text;
    // The longest names have 12 characters, so 32 is room enough for every assign to reuse this
    // storage, and the loop times copying without allocation.
    text.reserve(32);
    size_t i = 0;
    for (auto _ : state) {
        text.assign(strings[i++ % name_count]);
        benchmark::DoNotOptimize(text.data());
        // Makes the copied characters count as read, so the writes behind the pointer cannot be
        // removed.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(bm_reference_string_copy);

}  // namespace
