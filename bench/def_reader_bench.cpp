// The definition reader against RapidJSON on the same tree of objects: 2000
// bindings of three keys each, as .def text and as JSON.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <cstdio>
#include <string>

#include "zlcore/zlutils/def_document.h"

namespace {

// Shared by both text builders, so the two readers meet the same number of objects.
const int binding_count = 2000;

// Built on the first call and kept for the program's life, so the benchmarks can fetch it ahead of
// their timed loops and hold the reference.
const std::string& def_text()
{
    static const std::string text = [] {
        std::string out = "def impulses {\n";
        char line[160];
        for (int i = 0; i < binding_count; ++i) {
            // An entry with a four-digit index takes 75 characters, well inside the buffer. Keep
            // that margin when adding keys, as snprintf cuts a longer entry short without
            // stopping.
            std::snprintf(line, sizeof line,
                          "\tdef key_%d {\n\t\timpulse:\"steer_%d\"\n\t\tid:\"%d\"\n\t\tprivileged:\"false\"\n\t}\n",
                          i, i, i);
            out += line;
        }
        return out + "}\n";
    }();
    return text;
}

const std::string& json_text()
{
    static const std::string text = [] {
        std::string out = "{\"impulses\":{";
        char line[160];
        for (int i = 0; i < binding_count; ++i) {
            // The comma goes before every entry but the first, since JSON allows none after the
            // last.
            std::snprintf(line, sizeof line,
                          "%s\"key_%d\":{\"impulse\":\"steer_%d\",\"id\":\"%d\",\"privileged\":\"false\"}",
                          i ? "," : "", i, i, i);
            out += line;
        }
        return out + "}}";
    }();
    return text;
}

// One document serves all iterations, so from the second on each parse starts with a document that
// already holds the previous result.
void def_parse(benchmark::State& state)
{
    const std::string& text = def_text();
    zarel::def_document_t document;
    for (auto _ : state) {
        bool parsed = document.parse_buffer(text.size(), text.data(), "", "bench.def");
        benchmark::DoNotOptimize(parsed);
    }
    // Throughput is the fairer comparison, because the same bindings take fewer characters as
    // JSON.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(def_parse);

void rapidjson_parse(benchmark::State& state)
{
    const std::string& text = json_text();
    for (auto _ : state) {
        // Made anew inside the loop, so its construction and the freeing of its tree count towards
        // the time.
        rapidjson::Document document;
        document.Parse(text.c_str(), text.size());
        benchmark::DoNotOptimize(document.HasParseError());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(rapidjson_parse);

// The parse happens once before the loop; only turning the tree back into text is timed.
void def_write(benchmark::State& state)
{
    const std::string& text = def_text();
    zarel::def_document_t document;
    document.parse_buffer(text.size(), text.data(), "", "bench.def");
    for (auto _ : state) {
        std::string out = document.to_text();
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(def_write);

}  // namespace
