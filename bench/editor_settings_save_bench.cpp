// The price of keeping the editor's two settings files safe: the default
// items file written through a temporary file renamed over the old one, and
// the weather settings (with a state override, its sun and moon) written by
// the unit tree writer the same way, each then read back as the editor reads
// it at its start, beside the same work done by truncating each file in
// place (the same records gathered the same way, and the same units). Both sides run in one
// round, alternating, in a temporary home on the disk; each iteration reports
// both times and their ratio (safe / in place). The goal: within 1.5 times.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_clock.h"
#include "game/management/base_ctrl.h"
#include "game/management/editor_weather_settings.h"
#include "game/weather.h"
#include "game/weather_defs.h"
#include "gamesup/management/editor/core_editor.h"
#include "gamesup/management/item/kdop_item.h"
#include "gamesup/management/item/sign_item.h"
#include "render/resource_unit_tie.h"
#include "system/message_handler.h"
#include "ufs/buffer_file.h"
#include "ufs/fs.h"
#include "ufs/native_device.h"
#include "zlcore/units/unit_reader.h"
#include "zlcore/units/unit_system.h"
#include "zlcore/units/unit_writer.h"

namespace zarel {

class settings_bench_ctrl_u : public base_ctrl_u {
    ZL_UNIT_CLASS(settings_bench_ctrl_u, base_ctrl_u)
};

ZL_UNIT_ATTRIBUTES(settings_bench_ctrl_u, "settings_bench_ctrl")

namespace {

using clock_type = std::chrono::steady_clock;
using bench::seconds_since;

// Drops what the controller's item defaults say about the empty resource
// server.
struct quiet_t : message_handler_t {
    void receive(const std::string&, int) override {}
};

struct editor_home_t {
    quiet_t quiet;
    // The weather state ties its sky texture.
    resource_tie_installer_t ties;
    unit_bank_t bank;
    unit_system_t* system = nullptr;
    std::string folder;
    std::unique_ptr<native_device_t> device;
    owner_ptr_t<settings_bench_ctrl_u> controller;
    owner_ptr_t<core_editor_u> editor;
    owner_ptr_t<editor_weather_settings_u> weather_settings;

    editor_home_t()
    {
        char pattern[] = "/tmp/editor_settings_bench.XXXXXX";
        if (!mkdtemp(pattern))
            std::abort();
        folder = pattern;
        std::filesystem::create_directories(folder + "/home");
        fs_startup();
        device = std::make_unique<native_device_t>(fs_io_system(), folder);
        fs_set_root_device(device.get());
        system = new unit_system_t(bank);
        set_default_unit_system(system);
        register_unit_type(bank, &editor_weather_settings_u::descriptor);
        for (const unit_descriptor_t* d : weather_unit_types())
            register_unit_type(bank, d);
        controller.move_assign(create_default_unit<settings_bench_ctrl_u>());
        editor.move_assign(create_default_unit<core_editor_u>());
        editor->map_ctrl.assign(controller.get());
        owner_ptr_t<kdop_item_u>* slots[] = {&editor->default_buildings, &editor->default_model,
                                             &editor->default_prefab,    &editor->default_road,
                                             &editor->default_map_overlay, &editor->default_sound};
        const uint32_t kinds[] = {KIT_buildings, KIT_model, KIT_prefab, KIT_road, KIT_map_overlay, KIT_sound};
        for (int i = 0; i < 6; ++i) {
            owner_ptr_ret_t<kdop_item_u> made = controller->new_item(kinds[i]);
            slots[i]->adopt(made);
        }
        owner_ptr_ret_t<sign_item_u> sign = controller->create_sign_item();
        editor->default_sign.adopt(sign);

        weather_settings.move_assign(create_default_unit<editor_weather_settings_u>());
        weather_settings->profile_name.assign_cstr("sample.clear");
        weather_settings->state_override.move_assign(create_default_unit<weather_state_u>());
        weather_settings->state_override->sun.move_assign(create_default_unit<sun_state_u>());
        weather_settings->state_override->moon.move_assign(create_default_unit<moon_state_u>());
    }
    ~editor_home_t()
    {
        editor.reset();
        controller.reset();
        weather_settings.reset();
        run_deferred_unit_destruction();
        set_default_unit_system(nullptr);
        delete system;
        fs_set_root_device(nullptr);
        device.reset();
        fs_shutdown();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // What the editor does: both files replaced whole, then read back.
    bool save_and_read_safely()
    {
        editor->save_settings();
        const bool saved = save_unit_tree(editor_weather_settings_u::path, weather_settings.get());
        editor->load_settings();
        owner_ptr_ret_t<editor_weather_settings_u> read =
            load_unit_tree<editor_weather_settings_u>(editor_weather_settings_u::path);
        owner_ptr_t<editor_weather_settings_u> held;
        held.adopt(read);
        return saved && held;
    }

    // The same records of the defaults file and the same units of the
    // weather settings, each file truncated and written in place, then read
    // back.
    bool save_and_read_in_place()
    {
        bool ok = false;
        if (std::unique_ptr<file_t> file = fs_open_create(core_editor_u::settings_path)) {
            buffer_file_t bytes(core_editor_u::settings_path);
            ok = editor->write_settings(bytes) && file->write(bytes.data(), bytes.size());
        }
        if (std::unique_ptr<file_t> file = fs_open_create(editor_weather_settings_u::path)) {
            unit_save_t writer(file.get(), utm_owned_all_systems);
            writer.add(weather_settings.get());
            ok = writer.write() && ok;
            writer.clear();
        } else {
            ok = false;
        }
        editor->load_settings();
        owner_ptr_ret_t<editor_weather_settings_u> read =
            load_unit_tree<editor_weather_settings_u>(editor_weather_settings_u::path);
        owner_ptr_t<editor_weather_settings_u> held;
        held.adopt(read);
        return ok && held;
    }
};

void bm_editor_settings_safe_against_in_place(benchmark::State& state)
{
    editor_home_t home;
    if (!home.save_and_read_safely()) {
        state.SkipWithError("the settings could not be saved");
        return;
    }
    std::vector<uint8_t> defaults;
    if (!load_file_to_memory(core_editor_u::settings_path, defaults)) {
        state.SkipWithError("the settings file could not be read");
        return;
    }
    constexpr int saves_per_round = 50;
    double safe_total = 0.0, in_place_total = 0.0;
    for (auto _ : state) {
        auto start = clock_type::now();
        for (int i = 0; i < saves_per_round; ++i)
            benchmark::DoNotOptimize(home.save_and_read_safely());
        const double safe = seconds_since(start) / saves_per_round;
        start = clock_type::now();
        for (int i = 0; i < saves_per_round; ++i)
            benchmark::DoNotOptimize(home.save_and_read_in_place());
        const double in_place = seconds_since(start) / saves_per_round;
        safe_total += safe;
        in_place_total += in_place;
    }
    const double rounds = double(state.iterations());
    state.counters["safe_ms"] = 1e3 * safe_total / rounds;
    state.counters["in_place_ms"] = 1e3 * in_place_total / rounds;
    state.counters["ratio"] = in_place_total > 0.0 ? safe_total / in_place_total : 0.0;
    state.counters["bytes"] = double(defaults.size());
}
BENCHMARK(bm_editor_settings_safe_against_in_place)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
}  // namespace zarel
