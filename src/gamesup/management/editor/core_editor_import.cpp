// Map import and the pass that follows every editor load, paste and import:
// spawned items are made afresh by their prefabs, the trees rebuilt and the
// items and nodes numbered.
#include <algorithm>
#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/editor/core_editor.h"
#include "gamesup/management/item/core_prefab_item.h"
#include "gamesup/management/item/kdop_item.h"
#include "gamesup/management/item/node_item.h"
#include "system/log.h"
#include "ufs/fs.h"

namespace zarel {

namespace {

// This bit in an item's item_flags marks it as made by a prefab. post_load deletes items that
// carry it and lets the prefabs make new ones.
constexpr uint32_t import_spawned_flag = 0x80000000u;
// Past this many overlapping pairs only their number is told.
constexpr uint64_t import_overlap_lines = 1000;

// Equal positions must give equal hashes; unequal ones may collide, because the map still compares
// the whole key. The last shift folds the high bits into the low ones, so a bucket choice that
// uses only low bits still depends on all three coordinates.
struct import_position_hash_t {
    size_t operator()(const std::array<int32_t, 3>& p) const
    {
        // The cast to 32 bits stops a negative coordinate from being sign-extended over the upper
        // half: -1 enters as 0xFFFFFFFF.
        uint64_t h = uint32_t(p[0]);
        h = h * 0x9E3779B97F4A7C15ull ^ uint32_t(p[1]);
        h = h * 0x9E3779B97F4A7C15ull ^ uint32_t(p[2]);
        return size_t(h ^ (h >> 29));
    }
};

}  // namespace

// The new nodes are hashed by position; each old node then looks up its
// twins, so the pairs come out old node first, as a scan of every pair
// would give them, in near-linear time.
uint64_t report_node_overlaps(const core_ctrl_u& controller, uint32_t first_new)
{
    using key_t = std::array<int32_t, 3>;
    // A multimap, since several new nodes may share one position and each of them makes a pair of
    // its own.
    std::unordered_multimap<key_t, uint32_t, import_position_hash_t> fresh;
    const uint32_t count = controller.nodes.count();
    // The comparison keeps the unsigned subtraction from wrapping to a huge reservation when
    // first_new lies past the end.
    fresh.reserve(count > first_new ? count - first_new : 0);
    for (uint32_t j = first_new; j < count; ++j)
        if (const node_item_u* node = controller.nodes.at(j))
            fresh.emplace(key_t{node->position[0], node->position[1], node->position[2]}, j);
    uint64_t pairs = 0;
    std::vector<uint32_t> twins;
    for (uint32_t i = 0; i < first_new && i < count && !fresh.empty(); ++i) {
        const node_item_u* node = controller.nodes.at(i);
        if (!node)
            continue;
        auto [begin, end] = fresh.equal_range(key_t{node->position[0], node->position[1], node->position[2]});
        if (begin == end)
            continue;
        twins.clear();
        for (auto it = begin; it != end; ++it)
            twins.push_back(it->second);
        // equal_range promises no order by index, so the twins are sorted: old node 4 with twins
        // 90 and 87 is reported as 4/87, then 4/90.
        std::sort(twins.begin(), twins.end());
        for (uint32_t j : twins) {
            if (pairs < import_overlap_lines)
                log_error("[import] Node %u overlaps node %u", i, j);
            // Counted past the line limit too, so 1000 pairs give 1000 lines and no summary, while
            // 1001 give the same number of lines plus the total.
            ++pairs;
        }
    }
    if (pairs > import_overlap_lines)
        log_error("[import] %llu nodes overlap in all; the first %llu are listed above.", (unsigned long long)pairs,
                  (unsigned long long)import_overlap_lines);
    return pairs;
}

bool core_editor_u::import_map_file(const std::string& path, const int32_t offset[3])
{
    core_ctrl_u* controller = map_ctrl.get();
    if (!controller)
        return false;
    bool loaded = false;
    if (std::unique_ptr<file_t> file = fs_open_read(path.c_str())) {
        // Both counts must be taken before the load: they are the lengths to cut back to on
        // failure, and first_node also divides old nodes from new in the overlap report.
        const uint32_t first_item = controller->items.count();
        const uint32_t first_node = controller->nodes.count();
        // The edited map keeps its own start.
        const placement_t start = controller->start_placement;
        loaded = controller->load_map(file.get(), offset);
        controller->start_placement = start;
        if (!loaded) {
            // Nothing of a half-read map stays.
            controller->items.set_count(first_item);
            controller->nodes.set_count(first_node);
            log_error("[import] Map %s could not be read; nothing of it was added.", path.c_str());
        } else {
            log_info("[import] Map duplicity check started it can take some time!");
            report_node_overlaps(*controller, first_node);
            // Starts at item 0, not at first_item, so the spawned items of the whole map are made
            // again and not just those of the imported part.
            post_load(0);
        }
    }
    log_info("[import] Map %s was imported with <%g %g %g> offset", path.c_str(), double(offset[0]) / 256.0,
             double(offset[1]) / 256.0, double(offset[2]) / 256.0);
    return loaded;
}

void core_editor_u::import_map(const int32_t offset[3])
{
    std::string path;
    if (!editor_file_dialog(path, true, "base\\map\\", "mbd", ""))
        return;
    import_map_file(path, offset);
}

// Items below index first keep their spawned items, but the trees and the numbering are redone for
// the whole map.
void core_editor_u::post_load(uint32_t first)
{
    core_ctrl_u* controller = map_ctrl.get();
    if (!controller)
        return;
    log_info("Map post load initialization started ....");
    // Links are gathered before anything is deleted, because each deletion changes the array the
    // first loop walks by index.
    std::vector<link_ptr_t<kdop_item_u>> spawned;
    for (uint32_t i = first; i < controller->items.count(); ++i)
        if (kdop_item_u* item = controller->items.at(i); item && (item->item_flags & import_spawned_flag))
            spawned.emplace_back(item);
    // The test reads k before lowering it, so three entries are visited as 2, 1, 0 and the
    // unsigned index ends the loop without wrapping into it.
    for (size_t k = spawned.size(); k-- > 0;)
        if (kdop_item_u* item = spawned[k].get())
            delete_item_and_free_nodes(item);
    spawned.clear();
    // The count is fixed before the prefabs run, so whatever they append lies beyond it and is not
    // visited by this loop.
    const uint32_t count = controller->items.count();
    for (uint32_t i = first; i < count; ++i)
        if (auto* prefab = dynamic_cast<core_prefab_item_u*>(controller->items.at(i)))
            prefab->create_spawn_items();
    // Trees and numbers depend on the final set of items, so both wait until deletion and
    // respawning are done.
    controller->rebuild_kdop_trees();
    controller->number_items_and_nodes();
    log_info("Map post load initialization finished.");
}

}  // namespace zarel
