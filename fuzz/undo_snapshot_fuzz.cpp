// Applies arbitrary bytes as an editor undo snapshot to a small fixed map (a
// chain of three roads over four nodes and a model item on a node of its
// own, every serial fixed): never a crash, and a snapshot the editor refuses
// leaves the map saving the same bytes as before. The work one input may
// cause is bounded by its size: the readers refuse counts its bytes cannot
// hold.
//
// With TROVIK_WRITE_UNDO_SEEDS=<corpus folder> set, the target writes its
// seeds and ends: one snapshot of each kind, written by the editor's own
// writers on the fixed map, into <folder>/undo_snapshot, and a written
// selection and a core-only export of it into <folder>/map_file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "map_fuzz_setup.h"
#include "game/management/base_ctrl.h"
#include "gamesup/management/editor/core_editor.h"
#include "gamesup/management/item/kdop_item.h"
#include "gamesup/management/item/node_item.h"
#include "ufs/buffer_file.h"
#include "zlcore/zlutils/ufs/mem_file.h"

namespace zarel {
namespace {

constexpr size_t max_input = 1u << 20;

struct fixed_map_t {
    owner_ptr_t<base_ctrl_u> controller;
    owner_ptr_t<core_editor_u> editor;
    std::vector<node_item_u*> nodes;
    std::vector<kdop_item_u*> items;
};

void build_fixed_map(fixed_map_t& map)
{
    owner_ptr_ret_t<base_ctrl_u> made_controller = create_default_unit<base_ctrl_u>();
    map.controller.adopt(made_controller);
    owner_ptr_ret_t<core_editor_u> made_editor = create_default_unit<core_editor_u>();
    map.editor.adopt(made_editor);
    if (!map.controller || !map.editor)
        std::abort();
    base_ctrl_u& controller = *map.controller.get();
    map.editor->map_ctrl.assign(&controller);
    for (int32_t i = 0; i < 5; ++i) {
        const int32_t position[3] = {i * 2560, (i % 2) * 512, i == 4 ? 12800 : 0};
        node_item_u* node = controller.append_node(position);
        if (!node)
            std::abort();
        node->serial = 5000 + uint32_t(i);
        map.nodes.push_back(node);
    }
    for (int32_t i = 0; i < 4; ++i) {
        const uint32_t kind = i < 3 ? KIT_road : KIT_model;
        owner_ptr_ret_t<kdop_item_u> made = controller.new_item(kind);
        kdop_item_u* item = controller.append_item(made);
        if (!item)
            std::abort();
        item->serial = 7000 + uint32_t(i);
        if (i < 3)
            item->attach_nodes(map.nodes[i], map.nodes[i + 1]);
        else
            item->attach_nodes(map.nodes[4], nullptr);
        map.items.push_back(item);
    }
    for (int32_t i : {0, 1, 2, 4})
        map.nodes[i]->flags |= 1;
    controller.rebuild_kdop_trees();
}

std::vector<uint8_t> saved_bytes(core_ctrl_u& controller)
{
    return fuzz::written_by([&](mem_file_t* out) { return controller.save_map(out); });
}

void tear_down(fixed_map_t& map)
{
    map.editor.reset();
    map.controller.reset();
    run_deferred_unit_destruction();
}

bool write_seed(const std::string& path, const buffer_file_t& bytes)
{
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, size_t(bytes.size()), out) == bytes.size();
    return std::fclose(out) == 0 && ok;
}

// Each seed on a fresh map with the selection its operation would have.
void write_seeds(const std::string& corpus)
{
    struct seed_t {
        const char* name;
        uint32_t kind;
        std::vector<int> selected;
        int item;  // kinds 2 and 8: the item; -1 none
    };
    const seed_t seeds[] = {
        {"kind1_node_positions", 1, {0, 1, 2, 3}, -1}, {"kind2_created", 2, {}, 2},
        {"kind3_deleted_roads", 3, {0, 1}, -1},         {"kind4_none", 4, {}, -1},
        {"kind5_rotations", 5, {2, 4}, -1},             {"kind6_quarter_turn", 6, {1, 2, 4}, -1},
        {"kind7_materials", 7, {0, 4}, -1},             {"kind8_split", 8, {}, 1},
    };
    bool ok = true;
    for (const seed_t& seed : seeds) {
        fixed_map_t map;
        build_fixed_map(map);
        for (int i : seed.selected)
            map.editor->select_node(map.nodes[i]);
        buffer_file_t bytes("seed");
        ok = map.editor->write_undo_snapshot(bytes, seed.kind, seed.item >= 0 ? map.items[seed.item] : nullptr) && ok;
        ok = write_seed(corpus + "/undo_snapshot/" + seed.name + ".bin", bytes) && ok;
        tear_down(map);
    }
    for (bool core_only : {false, true}) {
        fixed_map_t map;
        build_fixed_map(map);
        for (int i : {0, 1, 4})
            map.editor->select_node(map.nodes[i]);
        buffer_file_t bytes("seed");
        ok = map.editor->write_selection(bytes, !core_only, core_only) && ok;
        ok = write_seed(corpus + (core_only ? "/map_file/core_only_export.mbd" : "/map_file/written_selection.mbd"),
                        bytes) && ok;
        tear_down(map);
    }
    std::exit(ok ? 0 : 1);
}

}  // namespace
}  // namespace zarel

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    zarel::fuzz::map_fuzz_setup_once();
    if (const char* corpus = std::getenv("TROVIK_WRITE_UNDO_SEEDS"))
        zarel::write_seeds(corpus);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace zarel;
    if (size > max_input)
        return 0;
    fuzz::map_fuzz_setup_once();
    fixed_map_t map;
    build_fixed_map(map);
    const std::vector<uint8_t> before = saved_bytes(*map.controller.get());
    buffer_file_t snapshot("snapshot");
    if (size && !snapshot.write(data, size))
        std::abort();
    snapshot.set_position(0);
    if (!map.editor->apply_undo_snapshot(snapshot) && saved_bytes(*map.controller.get()) != before)
        std::abort();
    // What was put back stays a map that saves and loads.
    map.controller->rebuild_kdop_trees();
    mem_file_t copy;
    if (map.controller->save_map(&copy)) {
        copy.set_position(0);
        owner_ptr_t<base_ctrl_u> fresh;
        owner_ptr_ret_t<base_ctrl_u> made = create_default_unit<base_ctrl_u>();
        fresh.adopt(made);
        if (!fresh->load_map(&copy, nullptr))
            std::abort();
    }
    tear_down(map);
    return 0;
}
