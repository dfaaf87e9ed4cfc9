// Exact-size growth against std::string's geometric growth, for the two ways
// callers build texts: many small appends, and one format call.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "zlcore/strings/mstring.h"

namespace {

void append_words_string_dyn(benchmark::State& state)
{
    for (auto _ : state) {
        // Declared inside the loop, so each iteration grows from empty and pays for the release as
        // well.
        zarel::string_dyn_t s;
        for (int i = 0; i < state.range(0); ++i)
            s.append("word ");
        benchmark::DoNotOptimize(s.c_str());
    }
}
// Each append adds 5 characters, so the two sizes end at 80 and 1,280 characters.
BENCHMARK(append_words_string_dyn)->Arg(16)->Arg(256);

void append_words_std_string(benchmark::State& state)
{
    for (auto _ : state) {
        // No reserve here: it would remove the regrowth this side is meant to show.
        std::string s;
        for (int i = 0; i < state.range(0); ++i)
            s.append("word ");
        benchmark::DoNotOptimize(s.c_str());
    }
}
BENCHMARK(append_words_std_string)->Arg(16)->Arg(256);

void format_string_dyn(benchmark::State& state)
{
    for (auto _ : state) {
        zarel::string_dyn_t s;
        s.format("%s/%s.%d", "/system/notfound", "notfound", 42);
        benchmark::DoNotOptimize(s.c_str());
    }
}
BENCHMARK(format_string_dyn);

void format_std_string(benchmark::State& state)
{
    for (auto _ : state) {
        // The text comes to 28 characters, 29 with its terminator, so 64 bytes hold it without
        // truncation. The copy into the string is part of the timed cost.
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%s/%s.%d", "/system/notfound", "notfound", 42);
        std::string s(buffer);
        benchmark::DoNotOptimize(s.c_str());
    }
}
BENCHMARK(format_std_string);

}  // namespace
