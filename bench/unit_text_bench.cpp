// Reading a large unit text file into live units, beside RapidJSON's DOM
// parser reading the same content written as JSON. 100,000 units of mixed
// attribute types (strings, tokens, floats, vectors, quaternions, integers,
// Booleans, float arrays, forward links) make about 22 MB of text. Bytes per
// second are text bytes; the ratio of the two rates is the figure to watch.
#include <benchmark/benchmark.h>

#include <rapidjson/document.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_clock.h"
#include "zlcore/units/unit_class.h"
#include "zlcore/units/unit_reader.h"
#include "zlcore/units/unit_system.h"
#include "zlcore/zlutils/ufs/mem_file.h"

namespace zarel {
namespace {

// Measures how fast a text of 100,000 units becomes live units, with RapidJSON parsing the same
// values as JSON for comparison. One shared object builds both texts once, and the benchmarks take
// their input from it. Two benchmarks time one side each; the third times both in alternation and
// reports the ratio of their medians. Where units are read, the item class is registered in the
// bank before the first read, and after each read the load context is released and the deferred
// destruction queue run, so that rounds don't pile up units.
class text_item_u : public unit_t {
    ZL_UNIT_CLASS(text_item_u, unit_t)

    string_dyn_t title;
    token_t kind;
    float mass = 1.0f;
    vec3_t offset{0, 0, 0};
    quat_t orientation;
    int32_t layer = 0;
    uint32_t flags = 0;
    bool visible = true;
    array_dyn_t<float> weights;
    link_ptr_t<text_item_u> next;
};

}  // namespace

// The text built below relies on these names: a unit opens with text_item, and its lines begin
// with the attribute names. Renaming a member means changing the unit text too, and the JSON to
// keep both sides equal.
ZL_UNIT_ATTRIBUTES(text_item_u, "text_item",
    ZL_ATTR(title),
    ZL_ATTR(kind),
    ZL_ATTR(mass),
    ZL_ATTR(offset),
    ZL_ATTR(orientation),
    ZL_ATTR(layer),
    ZL_ATTR(flags),
    ZL_ATTR(visible),
    ZL_ATTR(weights),
    ZL_ATTR(next))

namespace {

constexpr int unit_count = 100000;
constexpr int weight_count = 1;

// Both texts hold the same units, values and names.
struct bench_texts_t {
    std::string kul;
    std::string json;

    bench_texts_t()
    {
        // 24 MiB is 25,165,824 bytes, more than the finished text needs, so the string doesn't
        // reallocate while it grows.
        kul.reserve(24u << 20);
        json.reserve(24u << 20);
        kul += "KulNunit\n{\n";
        json += "[\n";
        char line[512];
        for (int i = 0; i < unit_count; ++i) {
            // Multiples of a quarter up to 249.75 are exact in a float and fit the six digits of
            // %g, so no value is rounded in the text. For i = 1003 the mass is 0.75.
            const float mass = 0.25f * float(i % 1000);
            // Runs from -8 to 8, so negative integers are read as well: i = 20 gives 3 - 8 = -5.
            const int layer = (i % 17) - 8;
            // Unsigned multiplication wraps modulo 2^32 and spreads the flags over the 32-bit
            // range: i = 1 gives 2654435761, i = 2 gives 1013904226.
            const unsigned flags = unsigned(i) * 2654435761u;
            // The minus sign of the second offset component stands in the format, so a remainder
            // of 0 still gives -0.5. The weights line carries the element count, and the elements
            // follow on lines of their own.
            std::snprintf(line, sizeof line,
                          "text_item : item%d {\n"
                          " title: \"Item %d \\\"q\\\"\"\n"
                          " kind: kind_%d\n"
                          " mass: %g\n"
                          " offset: (%d, -%d.5, 0.125)\n"
                          " orientation: (1; 0, 0, 0)\n"
                          " layer: %d\n"
                          " flags: %u\n"
                          " visible: %s\n"
                          " weights: %d\n",
                          i, i, i % 100, double(mass), i % 500, i % 300, layer, flags,
                          i % 3 ? "true" : "false", weight_count);
            kul += line;
            for (int k = 0; k < weight_count; ++k) {
                std::snprintf(line, sizeof line, " weights[%d]: %g\n", k, 0.5 * k + i % 7);
                kul += line;
            }
            // Each unit links to the one after it, which the reader hasn't reached yet; item99999
            // writes null. The temporary string lives until the full expression ends, so its
            // c_str() stays valid during the call.
            std::snprintf(line, sizeof line, " next: %s\n}\n\n",
                          i + 1 < unit_count ? ("item" + std::to_string(i + 1)).c_str() : "null");
            kul += line;

            std::snprintf(line, sizeof line,
                          "{\"type\": \"text_item\", \"name\": \"item%d\",\n"
                          " \"title\": \"Item %d \\\"q\\\"\",\n"
                          " \"kind\": \"kind_%d\",\n"
                          " \"mass\": %g,\n"
                          " \"offset\": [%d, -%d.5, 0.125],\n"
                          " \"orientation\": [1, 0, 0, 0],\n"
                          " \"layer\": %d,\n"
                          " \"flags\": %u,\n"
                          " \"visible\": %s,\n"
                          " \"weights\": [",
                          i, i, i % 100, double(mass), i % 500, i % 300, layer, flags,
                          i % 3 ? "true" : "false");
            json += line;
            for (int k = 0; k < weight_count; ++k) {
                std::snprintf(line, sizeof line, "%s%g", k ? ", " : "", 0.5 * k + i % 7);
                json += line;
            }
            // JSON allows no comma after the last element, so the last unit ends without one.
            std::snprintf(line, sizeof line, "],\n \"next\": %s}%s\n",
                          i + 1 < unit_count ? ("\"item" + std::to_string(i + 1) + "\"").c_str() : "null",
                          i + 1 < unit_count ? "," : "");
            json += line;
        }
        kul += "}\n";
        json += "]\n";
    }
};

const bench_texts_t& texts()
{
    // Built on the first call and kept until the program ends. The benchmarks call this before
    // their loops, which keeps the building out of the measured time.
    static const bench_texts_t made;
    return made;
}

void bm_unit_text_read(benchmark::State& state)
{
    const std::string& text = texts().kul;
    unit_bank_t bank;
    auto* system = new unit_system_t(bank);
    register_unit_type(bank, &text_item_u::descriptor);
    for (auto _ : state) {
        mem_file_t file(text.data(), uint32_t(text.size()));
        auto context = std::make_unique<unit_load_context_t>(&file, system, "/bench/items.kul");
        if (!read_unit_file(*context) || context->roots.count() != unit_count)
            state.SkipWithError("the read failed");
        benchmark::DoNotOptimize(context->roots.count());
        // Only the reading is to be measured, so the clock stands still while the context is
        // released and the queued units are destroyed.
        state.PauseTiming();
        context.reset();
        run_deferred_unit_destruction();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.SetItemsProcessed(int64_t(state.iterations()) * unit_count);
    state.counters["megabytes"] = double(text.size()) / 1e6;
    // Units still queued go first, then the system; the bank it was made with outlives both, until
    // the function returns.
    run_deferred_unit_destruction();
    delete system;
}
BENCHMARK(bm_unit_text_read)->Unit(benchmark::kMillisecond);

void bm_unit_text_rapidjson_dom(benchmark::State& state)
{
    const std::string& text = texts().json;
    for (auto _ : state) {
        // A new document each round, so no parse reuses the memory of the one before. Its
        // destruction at the end of the body falls within the measured time.
        rapidjson::Document document;
        document.Parse(text.c_str(), text.size());
        // Size() is valid only on an array, so the parse error has to be checked first.
        if (document.HasParseError() || document.Size() != unit_count)
            state.SkipWithError("the parse failed");
        benchmark::DoNotOptimize(document.Size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.SetItemsProcessed(int64_t(state.iterations()) * unit_count);
    state.counters["megabytes"] = double(text.size()) / 1e6;
}
BENCHMARK(bm_unit_text_rapidjson_dom)->Unit(benchmark::kMillisecond);

// The two sides alternating, one of each per round, so that a host whose
// speed changes from minute to minute (a shared virtual machine) slows both
// alike; the ratio is that of the medians of the rounds.
void bm_unit_text_read_against_rapidjson(benchmark::State& state)
{
    const std::string& kul = texts().kul;
    const std::string& json = texts().json;
    unit_bank_t bank;
    auto* system = new unit_system_t(bank);
    register_unit_type(bank, &text_item_u::descriptor);
    std::vector<double> read_ms;
    std::vector<double> dom_ms;
    for (auto _ : state) {
        mem_file_t file(kul.data(), uint32_t(kul.size()));
        auto context = std::make_unique<unit_load_context_t>(&file, system, "/bench/items.kul");
        // The clock starts once the file and the context exist, so their construction isn't
        // counted here.
        auto start = std::chrono::steady_clock::now();
        if (!read_unit_file(*context) || context->roots.count() != unit_count)
            state.SkipWithError("the read failed");
        read_ms.push_back(bench::seconds_since(start) * 1e3);
        // The units are gone before RapidJSON starts, so the two results aren't in memory
        // together.
        context.reset();
        run_deferred_unit_destruction();

        // Each side's teardown (the units', the document's) is left out.
        {
            rapidjson::Document document;
            start = std::chrono::steady_clock::now();
            document.Parse(json.c_str(), json.size());
            if (document.HasParseError() || document.Size() != unit_count)
                state.SkipWithError("the parse failed");
            benchmark::DoNotOptimize(document.Size());
            // The time is taken before the closing brace destroys the document.
            dom_ms.push_back(bench::seconds_since(start) * 1e3);
        }
    }
    // Takes its vector by value because nth_element reorders it. With 15 rounds, index 7 is the
    // true middle; an even count would give the upper of the two middle values.
    auto median = [](std::vector<double> v) {
        if (v.empty())
            return 0.0;
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        return v[v.size() / 2];
    };
    const double read = median(read_ms);
    const double dom = median(dom_ms);
    state.counters["read_ms"] = read;
    state.counters["rapidjson_ms"] = dom;
    // Below 1 the unit reader is the faster: 80 ms against 100 ms gives 0.8. The benchmark's own
    // time covers both sides and their teardown, so the counters are the figures to read.
    state.counters["ratio"] = dom > 0.0 ? read / dom : 0.0;
    run_deferred_unit_destruction();
    delete system;
}
BENCHMARK(bm_unit_text_read_against_rapidjson)->Unit(benchmark::kMillisecond)->Iterations(15);

}  // namespace
}  // namespace zarel
