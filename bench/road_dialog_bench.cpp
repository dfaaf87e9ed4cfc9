// The road properties dialog opened again (filled for the selection) over 1
// and 200 selected roads of a chain, through the scripted back end on the
// shipped template, beside the reference: the dialog over one road plus 200
// plain reads of the fields the dialog shows.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gamesup/management/core_resource_server.h"
#include "gamesup/management/editor/core_editor.h"
#include "gamesup/management/editor/dialog/road_item_dialog.h"
#include "gamesup/management/fixed_point.h"
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/world/road_defs.h"
#include "gamesup/world/sign_defs.h"
#include "gamesup/world/vegetation_defs.h"
#include "map_bench_ctrl.h"
#include "platform/dialog_template.h"
#include "platform/scripted_dialog_backend.h"
#include "render/resource_unit_tie.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

// The staged data lies three folders above the program: build/<flavour>/bin/x64.
std::string staged_template()
{
    // Each turn cuts the last path component, the program's own name first: build/f/bin/x64/prog
    // becomes build/f. A path without a slash stays as it is.
    std::string path = TROVIK_EXE;
    for (int i = 0; i < 3; ++i)
        path = path.substr(0, path.find_last_of('/'));
    // A file that cannot be opened gives an empty string here; the caller finds out when it parses
    // the text.
    std::ifstream file(path + "/data/base/def/editor/dialog/100.dlg");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

template <typename T>
T* append_owned(owner_array_t<T>& list)
{
    // The plain pointer is taken before adopt() hands the unit to the list. A list of two grows to
    // three and the unit lands in slot 2. The list owns it; the caller only borrows the result.
    owner_ptr_ret_t<T> made = create_default_unit<T>();
    T* unit = made.get();
    const uint32_t n = list.count();
    list.set_count(n + 1);
    list[n].adopt(made);
    return unit;
}

// A chain of roads with their start nodes selected, and the dialog open.
class road_dialog_scene_t {
public:
    // The unit system has to be the default one before the first create_default_unit, and the back
    // end and template have to be in place before the dialog opens.
    road_dialog_scene_t(benchmark::State& state, uint32_t roads)
    {
        system_ = new unit_system_t(bank_);
        set_default_unit_system(system_);
        install_render_resource_ties();
        // The back end in use before is kept for the destructor to put back.
        previous_ = set_dialog_backend(&backend_);
        dialog_template_t dialog;
        std::string error;
        if (!read_dialog_template(staged_template(), dialog, error)) {
            // Leaving here keeps editor_ empty, so dialog() returns null and the benchmarks skip.
            // The object still counts as constructed, so the destructor undoes the steps above.
            state.SkipWithError(("no staged template 100: " + error).c_str());
            return;
        }
        register_editor_dialog_template(dialog);

        owner_ptr_ret_t<bench_ctrl_u> made_controller = create_default_unit<bench_ctrl_u>();
        controller_.adopt(made_controller);
        owner_ptr_ret_t<core_resource_server_u> server = create_default_unit<core_resource_server_u>();
        controller_->resource_server.adopt(server);
        core_resource_server_u* s = controller_->resource_server.get();
        owner_ptr_ret_t<road_def_u> road = create_default_unit<road_def_u>();
        s->road.adopt(road);
        // Six looks, matching the i % 6 by which the roads choose theirs below.
        for (int i = 0; i < 6; ++i)
            append_owned(s->road.get()->road_look)->name.assign_cstr(("look " + std::to_string(i)).c_str());
        for (int i = 0; i < 4; ++i)
            append_owned(s->vegetation_sets)->name.assign_cstr(("vegetation " + std::to_string(i)).c_str());
        for (int i = 0; i < 3; ++i)
            append_owned(s->terrain_profiles)->name.assign_cstr(("profile " + std::to_string(i)).c_str());

        owner_ptr_ret_t<core_editor_u> made_editor = create_default_unit<core_editor_u>();
        editor_.adopt(made_editor);
        editor_->map_ctrl.assign(controller_.get());
        std::vector<node_item_u*> nodes;
        // A chain of n roads needs n + 1 nodes, hence the <=.
        for (uint32_t i = 0; i <= roads; ++i) {
            // Nodes stand 20 m apart along x, while z climbs in 1.5 m steps from 0 to 9 m and
            // starts over: node 8 is at x = 160, z = 1.5.
            const int32_t at[3] = {metres_to_fixed(float(i) * 20.0f), 0, metres_to_fixed(float(i % 7) * 1.5f)};
            node_item_u* node = controller_->append_node(at);
            node->direction = {1.0f, 0.0f, 0.0f};
            nodes.push_back(node);
        }
        for (uint32_t i = 0; i < roads; ++i) {
            owner_ptr_ret_t<core_road_item_u> item = create_default_unit<core_road_item_u>();
            core_road_item_u* r = controller_->append_item(item);
            r->attach_nodes(nodes[i], nodes[i + 1]);
            // Neighbouring roads differ in look, railing offset (100 to 102) and the cracks flag,
            // so a large selection holds mixed values. Road 0 has look 0, offset 100 and no
            // cracks; road 1 has look 1, offset 101 and cracks.
            r->look.assign(s->road.get()->road_look.at(i % 6));
            r->left.railing_offset = int16_t(100 + i % 3);
            r->item_flags |= (i % 2) ? uint32_t(ROAD_cracks) : 0u;
            // Road i is selected through its start node; the last node of the chain stays
            // unselected.
            editor_->select_node(nodes[i]);
            roads_.push_back(r);
        }
        open_road_dialog(*editor_.get(), false);
    }
    ~road_dialog_scene_t()
    {
        // The editor goes before the controller its map_ctrl refers to. Deferred destruction then
        // runs while the unit system still exists, and the system itself is deleted last. The
        // check covers a constructor that left early.
        if (editor_)
            editor_->close_dialog();
        editor_.reset();
        controller_.reset();
        run_deferred_unit_destruction();
        uninstall_render_resource_ties();
        clear_editor_dialog_templates();
        set_dialog_backend(previous_);
        delete system_;
    }

    editor_dialog_t* dialog() const { return editor_ ? editor_->dialog() : nullptr; }
    // Borrowed pointers, valid as long as the controller that took the roads.
    const std::vector<core_road_item_u*>& roads() const { return roads_; }

private:
    unit_bank_t bank_;
    unit_system_t* system_ = nullptr;
    scripted_dialog_backend_t backend_;
    dialog_backend_t* previous_ = nullptr;
    owner_ptr_t<bench_ctrl_u> controller_;
    owner_ptr_t<core_editor_u> editor_;
    std::vector<core_road_item_u*> roads_;
};

void BM_road_dialog_show(benchmark::State& state)
{
    road_dialog_scene_t scene(state, uint32_t(state.range(0)));
    editor_dialog_t* dialog = scene.dialog();
    if (!dialog) {
        state.SkipWithError("the dialog did not open");
        // After SkipWithError the loop ends at once without running an iteration.
        for (auto _ : state) {
        }
        return;
    }
    // The replaced backups go at the end of the frame, as in the editor.
    for (auto _ : state) {
        dialog->show();
        run_deferred_unit_destruction();
    }
}
// With 1 and 200 roads, the gap between the two times shows what 199 more selected roads cost.
BENCHMARK(BM_road_dialog_show)->Arg(1)->Arg(200)->Unit(benchmark::kMicrosecond);

// The reference: the dialog over one road, then the fields it shows read
// 200 times by the plainest means.
void BM_road_dialog_show_reference(benchmark::State& state)
{
    road_dialog_scene_t scene(state, 1);
    editor_dialog_t* dialog = scene.dialog();
    if (!dialog) {
        state.SkipWithError("the dialog did not open");
        for (auto _ : state) {
        }
        return;
    }
    // An open dialog means the constructor ran to its end, so the one road is there.
    const core_road_item_u* road = scene.roads().front();
    for (auto _ : state) {
        dialog->show();
        run_deferred_unit_destruction();
        int64_t sum = 0;
        for (int i = 0; i < 200; ++i) {
            const core_road_item_u* r = road;
            // Makes the compiler treat the pointer and the memory behind it as changed, so the
            // fields are loaded anew on each of the 200 turns and not just once.
            benchmark::DoNotOptimize(r);
            // Links are added up as plain addresses, so the units they lead to are not touched.
            sum += int64_t(uintptr_t(r->look.get())) + r->road_material + r->center_material + r->item_flags +
                   int64_t(uintptr_t(r->center_vegetation.get())) + r->stored_view_class();
            for (const road_side_t* side : {&r->left, &r->right}) {
                sum += int64_t(uintptr_t(side->railing.get())) + int64_t(uintptr_t(side->model.get())) +
                       int64_t(uintptr_t(side->terrain_profile.get())) + side->railing_offset +
                       side->model_offset + side->model_distance + side->terrain_shader + side->quad_count +
                       int64_t(side->profile_coefficient) + side->sidewalk + side->road_height_offset;
                for (const auto& vegetation : side->vegetation)
                    sum += int64_t(uintptr_t(vegetation.get()));
            }
        }
        // Without a use of the sum the compiler could drop the reads.
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_road_dialog_show_reference)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zarel
