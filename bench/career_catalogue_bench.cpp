// Reading the sample's career catalogue ("/def/location_storage.kul": two
// locations with their levels and route factors) and its cargo storage
// (three cargos with their truck and trailer items) through the unit
// reader into live units, post-load checks and all, beside RapidJSON's DOM
// parser reading the same records written as JSON. The JSON is made from
// the same files, one object a unit with every key the file gives (arrays
// as JSON arrays, vectors as arrays of numbers, names and tokens as texts).
// The ratio of the two times is the figure to watch.
#include <benchmark/benchmark.h>

#include <rapidjson/document.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "game/world/career_types.h"
#include "gamesup/vehicle/cargo_item.h"
#include "gamesup/vehicle/vehicle_data.h"
#include "render/resource_unit_tie.h"
#include "system/message_handler.h"
#include "zlcore/units/unit_reader.h"
#include "zlcore/units/unit_system.h"
#include "zlcore/zlutils/ufs/mem_file.h"

namespace zarel {
namespace {

const char* const sample_files[] = {"location_storage.kul", "cargo/cargo_storage.kul"};

std::string read_sample(const char* name)
{
    const std::filesystem::path path =
        std::filesystem::path(__FILE__).parent_path().parent_path() / "data/base/def" / name;
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r");
    const size_t last = text.find_last_not_of(" \t\r");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// A unit text value as JSON: quoted texts stay, vectors become arrays,
// numbers and Booleans stand, anything else (names, tokens) is quoted.
std::string json_value(const std::string& value)
{
    if (value.empty())
        return "null";
    if (value[0] == '"' || value == "true" || value == "false")
        return value;
    if (value[0] == '(') {
        std::string out = "[";
        for (char c : value.substr(1, value.size() - 2))
            out += c == ';' ? ',' : c;
        return out + "]";
    }
    char* end = nullptr;
    std::strtod(value.c_str(), &end);
    return end && *end == '\0' ? value : "\"" + value + "\"";
}

// The units of a unit text file as a JSON array of objects.
std::string as_json(const std::string& kul)
{
    std::istringstream lines(kul);
    std::string line, json = "[";
    std::map<std::string, std::vector<std::string>> keys;
    std::vector<std::string> order;
    bool first_unit = true;
    auto close_unit = [&]() {
        std::string object;
        for (const std::string& key : order) {
            const std::vector<std::string>& values = keys[key];
            const bool array = key.size() > 2 && key.compare(key.size() - 2, 2, "[]") == 0;
            object += (object.empty() ? "\"" : ", \"") + (array ? key.substr(0, key.size() - 2) : key) + "\": ";
            if (!array && values.size() == 1) {
                object += values[0];
                continue;
            }
            std::string list;
            for (const std::string& v : values)
                list += (list.empty() ? "" : ", ") + v;
            object += "[" + list + "]";
        }
        json += object + "}";
        keys.clear();
        order.clear();
    };
    bool in_unit = false;
    while (std::getline(lines, line)) {
        line = trim(line);
        if (line.empty() || line.rfind("//", 0) == 0 || line == "KulNunit" || (!in_unit && line == "{"))
            continue;
        if (line.back() == '{') {
            const size_t colon = line.find(" : ");
            json += std::string(first_unit ? "\n" : ",\n") + "{\"type\": \"" + line.substr(0, colon) +
                    "\", \"unit\": \"" + trim(line.substr(colon + 3, line.size() - colon - 4)) + "\"";
            first_unit = false;
            in_unit = true;
            continue;
        }
        if (line == "}") {
            if (in_unit) {
                if (!order.empty())
                    json += ", ";
                close_unit();
            }
            in_unit = false;
            continue;
        }
        const size_t colon = line.find(':');
        std::string key = trim(line.substr(0, colon));
        const std::string value = json_value(trim(line.substr(colon + 1)));
        if (!keys.count(key))
            order.push_back(key);
        keys[key].push_back(value);
    }
    return json + "\n]\n";
}

struct bench_texts_t {
    std::vector<std::string> kul;
    std::vector<std::string> json;
    bench_texts_t()
    {
        for (const char* name : sample_files) {
            kul.push_back(read_sample(name));
            json.push_back(as_json(kul.back()));
        }
    }
};

const bench_texts_t& texts()
{
    static const bench_texts_t made;
    return made;
}

// The first line the reads log: a read that fails says why.
struct first_line_t : message_handler_t {
    std::string text;
    void receive(const std::string& line, int) override
    {
        if (text.empty())
            text = line;
    }
};

int64_t total_bytes(const std::vector<std::string>& list)
{
    int64_t bytes = 0;
    for (const std::string& text : list)
        bytes += int64_t(text.size());
    return bytes;
}

void bm_career_catalogue_unit_reader(benchmark::State& state)
{
    const bench_texts_t& t = texts();
    unit_bank_t bank;
    auto* system = new unit_system_t(bank);
    unit_system_t* previous = get_default_unit_system();
    set_default_unit_system(system);
    for (const unit_descriptor_t* descriptor : career_unit_types())
        register_unit_type(bank, descriptor);
    for (const unit_descriptor_t* descriptor : {&cargo_item_u::descriptor, &cargo_trailer_item_u::descriptor,
                                                &driveable_vehicle_data_u::descriptor,
                                                &trailer_vehicle_data_u::descriptor})
        register_unit_type(bank, descriptor);
    install_render_resource_ties();
    first_line_t logged;
    // The vehicles the cargo names, as the controller holds them when the
    // cargo loads.
    const std::string vehicles = "KulNunit {\ndriveable_vehicle_data : truck.sample {\n}\n"
                                 "trailer_vehicle_data : trailer.box {\n}\n"
                                 "trailer_vehicle_data : trailer.flatbed {\n}\n}\n";
    owner_array_t<unit_t> held;
    {
        mem_file_t file(vehicles.data(), uint32_t(vehicles.size()));
        unit_load_context_t context(&file, system, "vehicles.kul");
        if (!read_unit_file(context) || !append_filtered_units(context.roots, &unit_t::descriptor, held))
            state.SkipWithError(("the vehicles' read failed: " + logged.text).c_str());
    }
    uint32_t units = 0;
    for (auto _ : state) {
        units = 0;
        for (size_t i = 0; i < t.kul.size(); ++i) {
            mem_file_t file(t.kul[i].data(), uint32_t(t.kul[i].size()));
            auto context = std::make_unique<unit_load_context_t>(&file, system, sample_files[i]);
            if (!read_unit_file(*context))
                state.SkipWithError(("the read failed: " + logged.text).c_str());
            units += context->roots.count();
            // The units go as the document does on the other side.
            context.reset();
            run_deferred_unit_destruction();
        }
        benchmark::DoNotOptimize(units);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * total_bytes(t.kul));
    state.counters["units"] = double(units);
    held.clear();
    run_deferred_unit_destruction();
    uninstall_render_resource_ties();
    set_default_unit_system(previous);
    delete system;
}
BENCHMARK(bm_career_catalogue_unit_reader)->Unit(benchmark::kMicrosecond);

void bm_career_catalogue_rapidjson_dom(benchmark::State& state)
{
    const bench_texts_t& t = texts();
    uint32_t units = 0;
    for (auto _ : state) {
        units = 0;
        for (const std::string& text : t.json) {
            rapidjson::Document document;
            document.Parse(text.c_str(), text.size());
            if (document.HasParseError())
                state.SkipWithError("the parse failed");
            else
                units += document.Size();
        }
        benchmark::DoNotOptimize(units);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * total_bytes(t.json));
    state.counters["units"] = double(units);
}
BENCHMARK(bm_career_catalogue_rapidjson_dom)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zarel
