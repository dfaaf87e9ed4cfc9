// The map file: the controller's items and nodes, each writing and reading
// its own record, between a header of versions and counts and the start
// placement with the end marker. No magic number; little-endian, no gaps.
//
//   u32 core map version; u64 game id and u32 game map version (606 on);
//   u32 node count N; u32 item count M; M item records (u32 kind, the item);
//   N node records; start position (3 f32); rotation (4 f32, 605 on);
//   u32 end marker (508 on).
//
// Items refer to nodes and nodes to items by their position in the file;
// on load both are moved by what the controller held before (the index
// bases), so that a map can be read into a controller holding one already.
// A load or import that fails part way gives the controller back the map
// it held; a save to a path goes through a temporary file.
#include <algorithm>
#include <string>

#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/fixed_point.h"
#include "gamesup/management/item/cut_plane_bsp.h"
#include "gamesup/management/item/kdop_item.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/management/map_record_context.h"
#include "system/log.h"
#include "ufs/binary_stream.h"
#include "ufs/buffer_file.h"
#include "ufs/file.h"
#include "ufs/fs.h"
#include "ufs/fs_device.h"
#include "ufs/window_file.h"
#include "ufs/path.h"

namespace zarel {

namespace {

constexpr uint32_t progress_period = 10000;
constexpr uint32_t backup_generations = 6;
// The smallest records a file can hold: a kind code with the item header,
// and a node.
constexpr uint64_t min_item_record = 4 + kdop_item_u::header_size;
constexpr uint64_t min_node_record = node_item_u::record_size;

loading_step_t loading_step = nullptr;

bool accepted_core_version(uint32_t version)
{
    return version == 507 || version == 508 || (version >= 600 && version <= 607) || version == 609;
}

void advance_progress(uint32_t record, uint32_t total)
{
    if (record % progress_period == 0 && loading_step)
        loading_step(record, total);
}

// The counts of a hostile header could ask for billions of slots: they must
// fit the bytes left in the file and the 24-bit indices of the map.
bool counts_fit(file_t* file, uint32_t node_base, uint32_t node_count, uint32_t item_base, uint32_t item_count)
{
    const uint64_t size = file->get_size();
    const uint64_t position = file->get_position();
    const uint64_t left = size > position ? size - position : 0;
    const uint64_t needed = uint64_t(node_count) * min_node_record + uint64_t(item_count) * min_item_record;
    if (needed > left) {
        log_error("[map] %u nodes and %u items cannot fit in the %llu bytes left of the map.", node_count, item_count,
                  (unsigned long long)left);
        return false;
    }
    if (uint64_t(node_base) + node_count > core_ctrl_u::max_index_count ||
        uint64_t(item_base) + item_count > core_ctrl_u::max_index_count) {
        log_error("[map] %u nodes and %u items are more than a map can index.", node_base + node_count,
                  item_base + item_count);
        return false;
    }
    return true;
}

template <typename T>
bool slots_filled(const owner_array_t<T>& slots, const char* what)
{
    for (uint32_t i = 0; i < slots.count(); ++i) {
        if (!slots.at(i)) {
            log_error("[map] Slot %u of the map's %s is empty.", i, what);
            return false;
        }
    }
    return true;
}

// The cut-plane partitions of one file may cost this many segment tests per
// byte of it (and always what one plane may cost): near-linear in the file
// however its planes share their chains.
constexpr uint64_t partition_work_per_byte = 16;

// What a load changes of the controller besides its arrays: put back as it
// was when the load fails, together with the arrays' old counts.
class load_rollback_t {
public:
    explicit load_rollback_t(core_ctrl_u& controller)
        : controller_(controller), node_count_(controller.nodes.count()), item_count_(controller.items.count()),
          map_version_(controller.current_map_version), game_map_version_(controller.game_map_version),
          start_placement_(controller.start_placement)
    {
    }
    ~load_rollback_t()
    {
        if (committed_)
            return;
        // The items first: they hold the new nodes, and neither holds the
        // records that were there before.
        controller_.items.set_count(item_count_);
        controller_.nodes.set_count(node_count_);
        controller_.current_map_version = map_version_;
        controller_.game_map_version = game_map_version_;
        controller_.start_placement = start_placement_;
    }
    load_rollback_t(const load_rollback_t&) = delete;
    load_rollback_t& operator=(const load_rollback_t&) = delete;

    void commit() { committed_ = true; }

private:
    core_ctrl_u& controller_;
    uint32_t node_count_;
    uint32_t item_count_;
    uint32_t map_version_;
    uint32_t game_map_version_;
    placement_t start_placement_;
    bool committed_ = false;
};

std::string backup_name(const char* path, uint32_t generation)
{
    std::string name = path;
    replace_extension(name, (".bak_" + std::to_string(generation)).c_str());
    return name;
}

}  // namespace

void set_map_loading_step(loading_step_t step) { loading_step = step; }

void map_loading_advance(uint64_t current, uint64_t total)
{
    if (loading_step)
        loading_step(current, total);
}

bool core_ctrl_u::save_map(file_t* file)
{
    // Only misuse leaves empty slots (a failed load gives its slots back);
    // a map with holes cannot be written as one whose indices hold.
    if (!slots_filled(items, "items") || !slots_filled(nodes, "nodes")) {
        log_error("IO error during map save - map is NOT saved.");
        return false;
    }
    number_items_and_nodes();

    // The records are gathered in memory and written in one piece: a field
    // costs a copy rather than a request of the file's device.
    buffer_file_t records(file->path());
    records.reserve(64 + uint64_t(nodes.count()) * min_node_record + uint64_t(items.count()) * 2 * min_item_record);
    const map_write_context_t context(*this);
    bool ok = write_map_records(&records, context);
    ok = file->write(records.data(), records.size()) && ok;
    if (ok)
        log_info("Map successfuly saved ....");
    else
        log_error("IO error during map save - map is NOT saved.");
    return ok;
}

void core_ctrl_u::number_items_and_nodes()
{
    for (uint32_t i = 0; i < items.count(); ++i)
        if (kdop_item_u* item = items.at(i))
            item->set_item_index(i);
    for (uint32_t i = 0; i < nodes.count(); ++i)
        if (node_item_u* node = nodes.at(i))
            node->set_node_index(i);
}

bool core_ctrl_u::save_map_file(const char* path)
{
    const bool saved = ufs_write_replacing(path, [this](file_t& file) { return save_map(&file); });
    if (!saved)
        log_error("[map] The map was not written to '%s'; the file there is kept.", path);
    return saved;
}

bool core_ctrl_u::write_map_records(file_t* file, const map_write_context_t& context)
{
    bool ok = file_write_u32(file, map_version);
    ok = file_write_u64(file, get_game_id()) && ok;
    ok = file_write_u32(file, get_game_map_version()) && ok;
    ok = file_write_u32(file, nodes.count()) && ok;
    ok = file_write_u32(file, items.count()) && ok;
    for (uint32_t i = 0; i < items.count(); ++i)
        ok = items.at(i)->save(file, context) && ok;
    for (uint32_t i = 0; i < nodes.count(); ++i)
        ok = nodes.at(i)->save(file, context) && ok;
    if (file_write_float3(file, start_placement.position))
        ok = file_write_quat(file, start_placement.orientation) && ok;
    else
        ok = false;
    return file_write_u32(file, map_end_marker) && ok;
}

// The rest of the file is read a window at a time and parsed from memory;
// the file is left after what the map took, where the editor's block begins.
bool core_ctrl_u::load_map(file_t* file, const int32_t* offset)
{
    const uint64_t start = file->get_position();
    const uint64_t size = file->get_size();
    if (size > start) {
        window_file_t records(*file, start, size - start);
        const bool ok = read_map_records(&records, &records, offset, size - start);
        // What follows the map (the editor's block) is the caller's to read.
        records.hand_back_unread();
        return ok;
    }
    return read_map_records(file, nullptr, offset, 0);
}

bool core_ctrl_u::read_map_records(file_t* file, window_file_t* window, const int32_t* offset, uint64_t file_size)
{
    log_info("Map '%s' loading started ....", file->path().c_str());
    const uint32_t node_base = nodes.count();
    const uint32_t item_base = items.count();
    load_rollback_t rollback(*this);

    uint32_t version = 0;
    bool ok = file_read_u32(file, version);
    current_map_version = version;
    if (!accepted_core_version(version)) {
        log_error("Incorrect core map version.");
        return false;
    }
    uint32_t file_game_map_version = 0;
    if (version >= 606) {
        uint64_t game_id = 0;
        ok = file_read_u64(file, game_id) && ok;
        if (game_id != 0 && game_id != get_game_id()) {
            log_error("Incorrect game id.");
            return false;
        }
        ok = file_read_u32(file, file_game_map_version) && ok;
    }
    game_map_version = file_game_map_version;
    if (!accept_game_map_version(file_game_map_version)) {
        log_error("Incorrect game map version.");
        return false;
    }

    uint32_t node_count = 0;
    uint32_t item_count = 0;
    ok = file_read_u32(file, node_count) && ok;
    ok = file_read_u32(file, item_count) && ok;
    if (!counts_fit(file, node_base, node_count, item_base, item_count))
        return false;
    if (!nodes.set_count(node_base + node_count) || !items.set_count(item_base + item_count)) {
        log_error("[map] Not enough memory for %u nodes and %u items.", node_count, item_count);
        return false;
    }
    const uint64_t partition_budget = std::max(cut_plane_bsp_work_limit, partition_work_per_byte * file_size);
    map_read_context_t context(*this, version, node_base, node_count, item_base, item_count, partition_budget);
    context.set_window(window);

    const vec3_t item_move = offset ? fixed_to_metres(offset) : vec3_t{0.0f, 0.0f, 0.0f};
    for (uint32_t i = 0; i < item_count; ++i) {
        uint32_t kind = 0;
        ok = context.read_u32(file, kind) && ok;
        // A kind the factory refuses has no class to read its record, and
        // the record has no length to skip it by: the load ends here.
        owner_ptr_ret_t<kdop_item_u> made = new_item(kind);
        if (!made.get())
            return false;
        kdop_item_u* item = place_item(item_base + i, made);
        if (!item->load(file, context))
            return false;
        if (offset)
            kdop_bounds_t::translate(item->bounds, item_move);
        advance_progress(i, item_count);
    }

    for (uint32_t j = 0; j < node_count; ++j) {
        const uint32_t index = node_base + j;
        node_item_u* node = nodes.at(index);
        if (!node || !node->is_live()) {
            log_error("Wrong node %zu.", size_t(j));
            node = create_node_at_index(index);
            if (!node)
                return false;
        }
        node->set_node_index(index);
        if (!node->load(file, context))
            return false;
        // A node the offset would move past the int32 range would sit
        // somewhere else than the data says: the load is refused.
        if (offset && !fixed_move_exact(node->position, offset)) {
            log_error("[map] Node %u at (%d, %d, %d) moved by (%d, %d, %d) leaves the map's range.", j,
                      node->position[0], node->position[1], node->position[2], offset[0], offset[1], offset[2]);
            return false;
        }
        advance_progress(j, node_count);
    }

    if (file_read_float3(file, start_placement.position)) {
        if (version >= 605)
            ok = file_read_quat(file, start_placement.orientation) && ok;
    } else {
        ok = false;
    }
    if (version >= 508) {
        uint32_t marker = 0;
        if (!file_read_u32(file, marker) || marker != map_end_marker)
            return false;
    }
    // A field that could not be read leaves a map that is not the file's:
    // it is given back like any other failed load.
    if (!ok)
        return false;
    log_info("Map successfully loaded.");
    log_info("Map initialization started ....");
    for (uint32_t i = 0; i < item_count; ++i) {
        if (kdop_item_u* item = items.at(item_base + i))
            item->init_after_load(context);
        advance_progress(i, item_count);
    }
    if (context.partitions_refused())
        log_error("[map] The cut planes of the map need more partition work than its %llu bytes allow: %u of them "
                  "have no partition and hide only items without nodes.",
                  (unsigned long long)file_size, context.partitions_refused());
    rebuild_kdop_trees();
    rollback.commit();
    log_info("Map initialization finished.");
    return true;
}

uint32_t core_ctrl_u::check_map_file(const char* path)
{
    // Reads the root device itself: a missing map is an answer here, not an
    // error to log.
    fs_device_t* root = fs_root_device();
    std::unique_ptr<file_t> file = root && path ? root->open_read(path) : nullptr;
    if (!file)
        return 0;
    uint32_t version = 0;
    if (!file_read_u32(file.get(), version))
        version = 0;
    if (!accepted_core_version(version))
        return 0;
    uint32_t file_game_map_version = 0;
    if (version >= 606) {
        uint64_t game_id = 0;
        file_read_u64(file.get(), game_id);
        if (game_id != 0 && game_id != get_game_id())
            return 0;
        file_read_u32(file.get(), file_game_map_version);
    }
    if (!accept_game_map_version(file_game_map_version))
        return 0;
    uint32_t node_count = 0;
    uint32_t item_count = 0;
    file_read_u32(file.get(), node_count);
    file_read_u32(file.get(), item_count);
    return node_count / progress_period + item_count / progress_period;
}

// Each generation is copied through a temporary file that replaces it only
// when whole. The first copy that fails ends the rotation with false, so
// that the caller does not go on to write the map over its last good copy;
// a generation that does not exist yet is passed over.
bool core_ctrl_u::backup_map_file(const char* path)
{
    for (uint32_t generation = backup_generations - 1; generation-- > 0;)
        if (ufs_copy_file(backup_name(path, generation).c_str(), backup_name(path, generation + 1).c_str()) ==
            ufs_copy_result_t::failed)
            return false;
    return ufs_copy_file(path, backup_name(path, 0).c_str()) != ufs_copy_result_t::failed;
}

bool accepted_core_map_version(uint32_t version) { return accepted_core_version(version); }

}  // namespace zarel
