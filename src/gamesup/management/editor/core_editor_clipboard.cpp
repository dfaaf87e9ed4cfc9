// The selection writer: the items that begin at selected start nodes, with
// their nodes, as a core map stream that the map reader appends to any map.
// Copy and paste go through a clipboard file in the home folder (kept across
// runs); export writes a map file of the map folder. The writer works on
// copies only: the map is never changed by it.
#include <algorithm>
#include <limits>
#include <unordered_map>

#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/editor/base_map_folder.h"
#include "gamesup/management/editor/core_editor.h"
#include "gamesup/management/item/kdop_item.h"
#include "gamesup/management/item/mover_item.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/management/map_record_context.h"
#include "system/log.h"
#include "ufs/binary_stream.h"
#include "ufs/buffer_file.h"
#include "ufs/fs.h"
#include "ui/window_manager.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

namespace {

// This bit in a node's flags marks a node that starts an item. Selected nodes without it are
// passed over, and copies left with no forward item lose it before they are saved.
constexpr uint32_t writer_start_flag = 0x1;
// Stored for a link that is null or leads to a unit that was not copied, so it cannot be mistaken
// for a position in the stream.
constexpr uint32_t writer_no_index = 0xFFFFFFFFu;

// Positions are shifted in 64 bits and brought back here, so a far one stops at the limit instead
// of wrapping: -2147483648 less a centre of 256 stays -2147483648.
int32_t writer_clamp(int64_t value)
{
    return int32_t(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

bool writer_live(const unit_base_t* unit) { return unit && unit->is_live(); }

// The copies' positions in the stream: what the records store for the links
// between them.
class copy_indices_t final : public map_write_indices_t {
public:
    // The keys are the addresses of the copies, not of the map's own units, so a link must already
    // point at a copy to get a position.
    uint32_t node_index(const node_item_u* node) const override { return find(nodes, node); }
    uint32_t item_index(const kdop_item_u* item) const override { return find(items, item); }

    std::unordered_map<const void*, uint32_t> nodes;
    std::unordered_map<const void*, uint32_t> items;

private:
    static uint32_t find(const std::unordered_map<const void*, uint32_t>& map, const void* unit)
    {
        // A null unit takes the same way out as an unknown one.
        auto found = unit ? map.find(unit) : map.end();
        return found == map.end() ? writer_no_index : found->second;
    }
};

}  // namespace

// Gives the one copy of a source node, made at the first request. Two selected items that meet at
// a node therefore get the same copy and stay joined in the stream. Null means no copy could be
// made, and the caller passes over that node.
node_item_u* core_editor_u::copy_node_for_writing(node_item_u* node)
{
    auto found = copied_source_index.find(node);
    if (found != copied_source_index.end())
        return copied_nodes[found->second].get();
    owner_ptr_ret_t<node_item_u> made = create_default_unit<node_item_u>();
    node_item_u* copy = made.get();
    if (!copy)
        return nullptr;
    // The owner array keeps the copy alive until write_selection empties it; the other lists
    // merely refer to it.
    const uint32_t n = copied_node_owners.count();
    copied_node_owners.set_count(n + 1);
    copied_node_owners[n].adopt(made);
    copy->copy_from(node);
    // The index is taken before the push below, so it is the position this node is about to get.
    // Sources and copies must grow in step, as the lookup above uses the index on the copies.
    copied_source_index.emplace(node, uint32_t(copied_sources.size()));
    copied_sources.emplace_back(node);
    copied_nodes.emplace_back(copy);
    return copy;
}

// Works in three passes: copy the items with their nodes, number the copies, then write the
// records. A selection that yields no item still gives a complete stream with both counts zero.
// False means there is no map or some write failed.
bool core_editor_u::write_selection(file_t& stream, bool recentre, bool core_only)
{
    core_ctrl_u* controller = map_ctrl.get();
    if (!controller)
        return false;
    // The box begins inside out, so the first start node sets both ends. With no item found it
    // stays that way, which is why the centre is taken only when there are copies.
    int32_t low[3], high[3];
    for (int axis = 0; axis < 3; ++axis) {
        low[axis] = std::numeric_limits<int32_t>::max();
        high[axis] = std::numeric_limits<int32_t>::min();
    }
    for (const selection_item_t& record : selection) {
        node_item_u* start = record.node.get();
        if (!start || !(start->flags & writer_start_flag))
            continue;
        kdop_item_u* source = start->forward_item.get();
        if (!writer_live(source))
            continue;
        if (core_only && !controller->is_core_item_type(uint32_t(source->get_type())))
            continue;
        // Start nodes alone shape the box; an item's other nodes do not move the centre.
        for (int axis = 0; axis < 3; ++axis) {
            low[axis] = std::min(low[axis], start->position[axis]);
            high[axis] = std::max(high[axis], start->position[axis]);
        }
        owner_ptr_ret_t<kdop_item_u> made = controller->new_item(uint32_t(source->get_type()));
        kdop_item_u* copy = made.get();
        if (!copy)
            continue;
        const uint32_t n = copied_item_owners.count();
        copied_item_owners.set_count(n + 1);
        copied_item_owners[n].adopt(made);
        copy->copy_properties(source);
        // A mover's path is as long as its source's, and its segment lengths,
        // which are no property, go into its record too.
        if (auto* mover = dynamic_cast<mover_item_u*>(copy)) {
            const auto* from = static_cast<const mover_item_u*>(source);
            // The path first gets empty links, one for each source node; the node loop below puts
            // the copies in.
            mover->nodes.clear();
            for (uint32_t j = 0; j < from->nodes.count(); ++j)
                mover->nodes.append_copy(mover->nodes.count() - 1, link_ptr_t<node_item_u>());
            mover->lengths.clear();
            for (float length : from->lengths)
                mover->lengths.append_copy(mover->lengths.count() - 1, length);
        }
        copy->bounds = source->bounds;
        copy->item_flags = source->item_flags;
        for (uint32_t j = 0; j < source->get_node_count(); ++j) {
            node_item_u* node = source->get_node(j);
            node_item_u* node_copy = node ? copy_node_for_writing(node) : nullptr;
            if (!node_copy)
                continue;
            copy->set_node(j, node_copy);
            // A side is linked only where the source node points at this very item. Where two
            // selected items meet, each one's turn fills its own side of the shared copy.
            if (node->forward_item.get() == source)
                node_copy->forward_item.assign(copy);
            if (node->backward_item.get() == source)
                node_copy->backward_item.assign(copy);
        }
        copied_items.emplace_back(copy);
    }

    int32_t centre[3] = {0, 0, 0};
    if (recentre && !copied_items.empty()) {
        lerp_position(low, high, 128, centre);
        // The height is left out of the centre, so recentring moves the copies in x and z and
        // keeps their elevation.
        centre[1] = 0;
    }
    // Numbering waits until all copies exist, because a record may refer to a unit that is written
    // later. The numbers follow the order in which the loops below write.
    copy_indices_t indices;
    for (uint32_t i = 0; i < copied_items.size(); ++i)
        indices.items.emplace(copied_items[i].get(), i);
    for (uint32_t i = 0; i < copied_nodes.size(); ++i)
        indices.nodes.emplace(copied_nodes[i].get(), i);
    // Must go back to IM_controller before this method ends, so nothing from here to the clean-up
    // may return early.
    index_mode = IM_copied;
    const map_write_context_t context(*controller, &indices);
    bool ok = file_write_u32(&stream, core_ctrl_u::map_version);
    // The write stands before "&& ok" so that it is still tried after an earlier failure, while
    // the failure is remembered.
    ok = file_write_u64(&stream, core_only ? 0 : controller->get_game_id()) && ok;
    ok = file_write_u32(&stream, core_only ? 0 : controller->get_game_map_version()) && ok;
    ok = file_write_u32(&stream, uint32_t(copied_nodes.size())) && ok;
    ok = file_write_u32(&stream, uint32_t(copied_items.size())) && ok;
    // Node positions count 256 steps to a unit of the bounds: a centre x of 5120 moves the bounds
    // by -20.0 and the nodes by -5120, the same distance.
    const vec3_t shift{-float(centre[0]) / 256.0f, 0.0f, -float(centre[2]) / 256.0f};
    for (const link_ptr_t<kdop_item_u>& held : copied_items) {
        kdop_item_u* copy = held.get();
        kdop_bounds_t::translate(copy->bounds, shift);
        ok = copy->save(&stream, context) && ok;
    }
    for (const link_ptr_t<node_item_u>& held : copied_nodes) {
        node_item_u* copy = held.get();
        for (int axis = 0; axis < 3; ++axis)
            copy->position[axis] = writer_clamp(int64_t(copy->position[axis]) - centre[axis]);
        // Happens when the node was copied as part of another item while the one starting at it
        // was not selected.
        if ((copy->flags & writer_start_flag) && !copy->forward_item) {
            copy->flags &= ~writer_start_flag;
            // A prefab keeps its nodes forward: one held backward at a node
            // whose forward item stays behind moves over, the node turned.
            kdop_item_u* backward = copy->backward_item.get();
            if (backward && backward->get_type() == KIT_prefab) {
                copy->forward_item.assign(backward);
                copy->backward_item.reset();
                copy->direction = {-copy->direction.x, -copy->direction.y, -copy->direction.z};
            }
        }
        ok = copy->save(&stream, context) && ok;
    }
    if (file_write_float3(&stream, controller->start_placement.position))
        ok = file_write_quat(&stream, controller->start_placement.orientation) && ok;
    else
        ok = false;
    ok = file_write_u32(&stream, core_ctrl_u::map_end_marker) && ok;
    if (ok)
        log_info("Map successfuly exported ....");
    else
        editor_warning_box("IO error during map save - map is NOT saved.");

    // Runs after a failed write as well, so the next call starts with empty lists.
    index_mode = IM_controller;
    copied_items.clear();
    copied_sources.clear();
    copied_nodes.clear();
    copied_source_index.clear();
    // The items go first: they hold links to the node copies.
    copied_item_owners.set_count(0);
    copied_node_owners.set_count(0);
    return ok;
}

// The stream is recentred so that a paste can put its middle at the cursor. It is built whole
// before the clipboard file is touched.
void core_editor_u::copy_selection()
{
    if (selection.empty())
        return;
    buffer_file_t stream(clipboard_path);
    if (!write_selection(stream, true, false))
        return;
    // A clipboard that cannot be written keeps what it held.
    if (!ufs_write_replacing(clipboard_path,
                             [&](file_t& file) { return file.write(stream.data(), stream.size()); }))
        log_error("Copy failed!");
}

void core_editor_u::paste()
{
    paste_pending = false;
    ui::select_pointer(0);
    core_ctrl_u* controller = map_ctrl.get();
    if (!controller)
        return;
    // Copied positions lie around zero in x and z, so the cursor alone is the offset; zero height
    // keeps the copied elevation.
    const int32_t offset[3] = {cursor_position[0], 0, cursor_position[2]};
    std::unique_ptr<file_t> file = fs_open_read(clipboard_path);
    if (!file)
        return;
    // The reader appends, so the old counts are both the index of the first new unit and the size
    // to cut back to when loading fails.
    const uint32_t first_item = controller->items.count();
    const uint32_t first_node = controller->nodes.count();
    // The edited map keeps its own start.
    const placement_t start = controller->start_placement;
    if (!controller->load_map(file.get(), offset)) {
        controller->items.set_count(first_item);
        controller->nodes.set_count(first_node);
        log_error("[editor] Paste operation failed!");
    }
    // The stream carries a start placement too, which has to be undone after loading.
    controller->start_placement = start;
    modified = true;
    clear_selection();
    post_load(first_item);
}

// Positions are written unshifted, unlike in a copy, so the exported items keep their place in the
// map.
void core_editor_u::export_selection(bool core_only)
{
    if (selection.empty())
        return;
    std::string path;
    if (!editor_file_dialog(path, false, "base\\map\\", "mbd", ""))
        return;
    buffer_file_t stream(path);
    if (!write_selection(stream, false, core_only))
        return;
    // The base's map folder is writable only while the export writes.
    std::unique_ptr<saved_maps_write_mount_t> mount;
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test. The mount is held until the method returns and so covers the replacing below.
    if (path.rfind("/map/", 0) == 0) {
        mount = std::make_unique<saved_maps_write_mount_t>();
        if (!mount->mounted()) {
            editor_warning_box("Failed to mount the base in read-write mode - the map IS NOT saved.");
            return;
        }
    }
    // The target is replaced only by a whole file.
    if (!ufs_write_replacing(path.c_str(),
                             [&](file_t& file) { return file.write(stream.data(), stream.size()); })) {
        log_error("Copy failed!");
        editor_warning_box("IO error during map save - map is NOT saved.");
    }
}

}  // namespace zarel
