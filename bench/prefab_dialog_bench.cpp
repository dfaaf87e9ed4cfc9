// Opening the prefab properties dialog (its fill, on the scripted back end,
// with the shipped template) on a four-node prefab, the most a prefab has,
// and on a one-node prefab, each among 50 prefab models, 30 vegetation sets,
// 20 terrain profiles and 8 traffic light models. The counters give the
// microseconds of each fill and their ratio (the goal is at most 2).
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>

#include "gamesup/management/core_resource_server.h"
#include "gamesup/management/editor/dialog/prefab_item_dialog.h"
#include "gamesup/management/item/node_item.h"
#include "map_bench_ctrl.h"
#include "platform/dialog_template.h"
#include "platform/scripted_dialog_backend.h"
#include "render/resource_unit_tie.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

constexpr uint32_t model_count = 50;

bool register_shipped_template()
{
    const std::string path = std::string(TROVIK_SOURCE_DIR) + "/data/editor/dialog/101.dlg";
    std::ifstream file(path, std::ios::binary);
    // The extra parentheses round the first iterator keep this from being parsed as a function
    // declaration. A file that did not open yields an empty text, which goes to the template
    // reader like any other.
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    dialog_template_t dialog;
    std::string error;
    if (!read_dialog_template(text, dialog, error))
        return false;
    register_editor_dialog_template(dialog);
    return true;
}

// Appends a new default unit to an owning list and returns a plain pointer to it for filling in.
// The pointer is read before adopt hands the unit over to the list's new last slot; from then on
// the list owns it and the caller must not free it.
template <typename T>
T* add(owner_array_t<T>& list)
{
    owner_ptr_ret_t<T> made = create_default_unit<T>();
    T* unit = made.get();
    const uint32_t n = list.count();
    list.set_count(n + 1);
    list[n].adopt(made);
    return unit;
}

// Microseconds of one fill of the dialog on a prefab of that many nodes.
double fill_microseconds(uint32_t nodes, benchmark::State* state)
{
    // Each call builds its own controller and resource lists and tears them down at the end, so
    // the four-node and one-node measurements do not share a map.
    owner_ptr_ret_t<bench_ctrl_u> made_controller = create_default_unit<bench_ctrl_u>();
    owner_ptr_t<bench_ctrl_u> controller(std::move(made_controller));
    controller->resource_server.move_assign(create_default_unit<core_resource_server_u>());
    core_resource_server_u& server = *controller->resource_server.get();
    for (uint32_t i = 0; i < model_count; ++i) {
        prefab_model_u* model = add(server.prefab_models);
        model->prefab_desc.move_assign(create_default_unit<prefab_desc_u>());
    }
    for (uint32_t i = 0; i < 30; ++i)
        add(server.vegetation_sets)->name.assign_cstr(("vegetation_" + std::to_string(i)).c_str());
    for (uint32_t i = 0; i < 20; ++i)
        add(server.terrain_profiles)->name.assign_cstr(("profile_" + std::to_string(i)).c_str());
    for (uint32_t i = 0; i < 8; ++i)
        add(server.tr_lights_models)->name.assign_cstr(("lights_" + std::to_string(i)).c_str());

    owner_ptr_ret_t<core_prefab_item_u> made = create_default_unit<core_prefab_item_u>();
    core_prefab_item_u* prefab = controller->append_item(made);
    prefab->model.assign(server.prefab_models.at(0));
    for (uint32_t i = 0; i < nodes; ++i) {
        // The nodes stand in a row along the first axis, 2560 units apart: four nodes lie at 0,
        // 2560, 5120 and 7680.
        const int32_t at[3] = {int32_t(i) * 2560, 0, 0};
        prefab->nodes[i].assign(controller->append_node(at));
    }
    double micros = 0.0;
    {
        // The dialog lives in its own block so that it is gone before the controller, whose prefab
        // it edits, is reset.
        prefab_item_dialog_t dialog;
        dialog.add_edited_item(prefab);
        dialog.create_modeless(true);
        // There are two ways to measure: with a benchmark state its own loop does the timing and
        // the function returns 0; without one, 200 fills are timed here and their mean is
        // returned. In both, creating the dialog stays outside the timed part.
        const int rounds = state ? 0 : 200;
        if (state) {
            for (auto _ : *state)
                dialog.show();
        } else {
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < rounds; ++i)
                dialog.show();
            micros = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() /
                     rounds;
        }
        dialog.destroy_modeless();
    }
    controller.reset();
    // Units may be queued for destruction rather than destroyed at once, so the queue is emptied
    // here, while the unit system that run() deletes later still exists.
    run_deferred_unit_destruction();
    return micros;
}

void run(benchmark::State& state, uint32_t nodes)
{
    scripted_dialog_backend_t backend;
    // The back end is a local object, so the previous one is kept and put back before this
    // function returns.
    dialog_backend_t* previous = set_dialog_backend(&backend);
    unit_bank_t bank;
    // The system is built on the bank, which is declared first and therefore outlives the delete
    // below.
    auto* system = new unit_system_t(bank);
    set_default_unit_system(system);
    install_render_resource_ties();
    if (!register_shipped_template()) {
        state.SkipWithError("the shipped template 101 cannot be read");
    } else {
        fill_microseconds(nodes, &state);
        // Only the four-node benchmark takes the pair of extra measurements for the counters. They
        // run after its iterations have ended, so they do not add to the reported time, and the
        // ratio compares two values obtained in the same way.
        if (nodes == 4) {
            const double four = fill_microseconds(4, nullptr);
            const double one = fill_microseconds(1, nullptr);
            state.counters["four_node_us"] = four;
            state.counters["one_node_us"] = one;
            state.counters["ratio"] = one > 0.0 ? four / one : 0.0;
        }
    }
    // The teardown also runs when the template could not be read. It undoes the setup in reverse:
    // templates, resource ties, the default system and its memory, then the dialog back end.
    clear_editor_dialog_templates();
    uninstall_render_resource_ties();
    set_default_unit_system(nullptr);
    delete system;
    set_dialog_backend(previous);
}

void BM_prefab_dialog_open_four_nodes(benchmark::State& state) { run(state, 4); }
BENCHMARK(BM_prefab_dialog_open_four_nodes)->Unit(benchmark::kMicrosecond);

void BM_prefab_dialog_open_one_node(benchmark::State& state) { run(state, 1); }
BENCHMARK(BM_prefab_dialog_open_one_node)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zarel
