// The editor's dialogs and its neighbourhood update.
//
// A road-sized dialog fill: 30 sorted combos of 200 entries each, through
// the scripted back end and (with a display) GTK's, beside the reference,
// which inserts the same entries with their item data into plain vectors in
// the same case-insensitive order. The neighbourhood update around the
// middle node of a chain of 1,000 and 2,000 two-node items of the road kind.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gamesup/management/editor/core_editor.h"
#include "gamesup/management/editor/dialog/editor_dialog.h"
#include "gamesup/management/fixed_point.h"
#include "gamesup/management/item/kdop_item.h"
#include "gamesup/management/item/node_item.h"
#include "map_bench_ctrl.h"
#include "platform/gtk_dialog_backend.h"
#include "platform/scripted_dialog_backend.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

// A road-kind item that holds just its two ends and a count of its updates, so that the
// neighbourhood benchmark times the editor's work and not the building of a road.
class bench_chain_item_u : public kdop_item_u {
    ZL_UNIT_CLASS(bench_chain_item_u, kdop_item_u)

    kdop_item_type_t get_type() const override { return KIT_road; }
    const char* get_type_name() const override { return "Road"; }
    uint32_t get_tree_index() const override { return 0; }
    uint32_t get_node_count() const override { return 2; }
    // An index past 1 gives null here and is ignored by set_node().
    node_item_u* get_node(uint32_t index) const override { return index < 2 ? nodes[index] : nullptr; }
    void set_node(uint32_t index, node_item_u* node) override
    {
        if (index < 2)
            nodes[index] = node;
    }
    // Links both ways, the item to its nodes and each node back to the item, so neither node may
    // be null. An inner node of a chain ends one item and starts the next, and gets its two links
    // from two calls.
    void attach_nodes(node_item_u* start, node_item_u* end) override
    {
        nodes[0] = start;
        nodes[1] = end;
        start->forward_item.assign(this);
        start->flags |= 1;
        end->backward_item.assign(this);
    }
    void update() override { ++updates; }
    // Plain pointers: the nodes outlive the items in the controller.
    node_item_u* nodes[2] = {nullptr, nullptr};
    uint32_t updates = 0;
};

}  // namespace

ZL_UNIT_ATTRIBUTES(bench_chain_item_u, "bench_chain_item")

namespace {

constexpr int combo_count = 30;
constexpr int entry_count = 200;

dialog_template_t road_sized_template()
{
    dialog_template_t dialog;
    // Must equal the id that filling_dialog_t hands to its base.
    dialog.id = 100;
    dialog.caption = "Road";
    dialog.width = 600;
    dialog.height = 400;
    // A grid of three columns and ten rows with ids 1020 to 1049. The last combo, i = 29, lands at
    // x = 10 + 2 * 190 = 390 and y = 10 + 9 * 30 = 280. fill() counts on the same run of ids.
    for (int i = 0; i < combo_count; ++i) {
        dialog_control_t combo;
        combo.kind = dialog_control_kind_t::combo;
        combo.id = 1020 + i;
        combo.flags = dialog_flag_sorted;
        combo.x = 10 + (i % 3) * 190;
        combo.y = 10 + (i / 3) * 30;
        combo.width = 180;
        combo.height = 100;
        dialog.controls.push_back(combo);
    }
    return dialog;
}

// Entry names in no order, as a definition list gives them.
const std::vector<std::string>& entry_names()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        uint32_t seed = 12345;
        for (int i = 0; i < entry_count; ++i) {
            // The fixed seed and the wrapping 32-bit arithmetic give the same names on every run.
            // Multiplier and increment are both odd, so the low bit flips at each step and the
            // prefixes alternate, "Terrain_" first. The mixed case makes the order depend on the
            // comparison: ignoring case, "road_" sorts before "Terrain_"; by plain character codes
            // it would come after.
            seed = seed * 1664525u + 1013904223u;
            out.push_back((seed & 1 ? "road_" : "Terrain_") + std::to_string(seed % 100000) + ".mat");
        }
        return out;
    }();
    return names;
}

class filling_dialog_t : public editor_dialog_t {
public:
    filling_dialog_t() : editor_dialog_t(100) {}
    void fill() override
    {
        const std::vector<std::string>& names = entry_names();
        for (int c = 0; c < combo_count; ++c) {
            // Emptied first, so that a repeated fill ends at 200 entries a combo again instead of
            // adding to the last one's.
            editor_dialog_backend().clear_entries(window(), 1020 + c);
            for (int i = 0; i < entry_count; ++i)
                combo_add(1020 + c, names[size_t(i)], i);
        }
    }
};

void run_fill(benchmark::State& state, dialog_backend_t& backend)
{
    // The back end is installed before the dialog is created and put back after it is destroyed,
    // so the dialog lives wholly on one back end. Creation stays outside the timed loop.
    dialog_backend_t* previous = set_dialog_backend(&backend);
    register_editor_dialog_template(road_sized_template());
    filling_dialog_t dialog;
    dialog.create_modeless(true);
    for (auto _ : state)
        dialog.show();
    dialog.destroy_modeless();
    clear_editor_dialog_templates();
    set_dialog_backend(previous);
}

void BM_dialog_fill_scripted(benchmark::State& state)
{
    scripted_dialog_backend_t backend;
    run_fill(state, backend);
}
BENCHMARK(BM_dialog_fill_scripted)->Unit(benchmark::kMillisecond);

void BM_dialog_fill_gtk(benchmark::State& state)
{
    std::unique_ptr<dialog_backend_t> backend = make_gtk_dialog_backend();
    if (!backend) {
        state.SkipWithError("no display for GTK (run under xvfb-run -a)");
        // The skip above makes this loop run zero times.
        for (auto _ : state) {
        }
        return;
    }
    run_fill(state, *backend);
}
BENCHMARK(BM_dialog_fill_gtk)->Unit(benchmark::kMillisecond);

// The reference: the same entries, sorted the same way, into vectors.
void BM_dialog_fill_vectors(benchmark::State& state)
{
    struct entry_t {
        std::string text;
        int64_t data;
    };
    // upper_bound passes the new name first and the stored entry second, and places a name after
    // its equals, so duplicates stay in the order they were added.
    auto less = [](const std::string& a, const entry_t& e) {
        return std::lexicographical_compare(a.begin(), a.end(), e.text.begin(), e.text.end(), [](char x, char y) {
            // tolower is undefined for negative values, which a plain char can hold, hence the
            // casts.
            return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
        });
    };
    std::vector<std::vector<entry_t>> combos(combo_count);
    const std::vector<std::string>& names = entry_names();
    for (auto _ : state) {
        for (std::vector<entry_t>& combo : combos) {
            // clear() keeps the capacity, so after the first iteration the vectors no longer grow,
            // and copying the names, searching and shifting entries remain.
            combo.clear();
            for (int i = 0; i < entry_count; ++i) {
                const std::string& name = names[size_t(i)];
                combo.insert(std::upper_bound(combo.begin(), combo.end(), name, less), entry_t{name, i});
            }
        }
        benchmark::DoNotOptimize(combos.data());
    }
}
BENCHMARK(BM_dialog_fill_vectors)->Unit(benchmark::kMillisecond);

void BM_update_around_node(benchmark::State& state)
{
    const uint32_t roads = uint32_t(state.range(0));
    unit_bank_t bank;
    auto* system = new unit_system_t(bank);
    set_default_unit_system(system);
    {
        // The inner scope ends every owner of a unit before the deferred destruction and the
        // deletion of the system below.
        owner_ptr_ret_t<bench_ctrl_u> made_controller = create_default_unit<bench_ctrl_u>();
        owner_ptr_t<bench_ctrl_u> controller(std::move(made_controller));
        owner_ptr_ret_t<core_editor_u> made_editor = create_default_unit<core_editor_u>();
        owner_ptr_t<core_editor_u> editor(std::move(made_editor));
        editor->map_ctrl.assign(controller.get());
        std::vector<node_item_u*> nodes;
        // One node more than roads: 1000 roads take 1001 nodes. z climbs from 0 to 9 m over seven
        // nodes and then drops back to 0, so node 8 stands at x = 160 m, z = 1.5 m.
        for (uint32_t i = 0; i <= roads; ++i) {
            // A gentle curve, so that the directions have something to do.
            const int32_t at[3] = {metres_to_fixed(float(i) * 20.0f), 0,
                                   metres_to_fixed(float(i % 7) * 1.5f)};
            nodes.push_back(controller->append_node(at));
        }
        for (uint32_t i = 0; i < roads; ++i) {
            owner_ptr_ret_t<bench_chain_item_u> item = create_default_unit<bench_chain_item_u>();
            item.get()->attach_nodes(nodes[i], nodes[i + 1]);
            controller->append_item(item);
        }
        // With 1000 roads this is node 500, the end of item 499 and the start of item 500, far
        // from both ends of the chain.
        node_item_u* middle = nodes[roads / 2];
        for (auto _ : state)
            editor->update_around_node(middle, 1);
        // The editor goes first, as its map_ctrl refers to the controller.
        editor.reset();
        controller.reset();
    }
    // Units whose destruction was put off are destroyed here, while their system still exists.
    run_deferred_unit_destruction();
    delete system;
}
// Two lengths show whether the cost of a local update grows with the size of the map.
BENCHMARK(BM_update_around_node)->Arg(1000)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zarel
