// Undo snapshots: before an operation changes the map it writes a small file
// that holds what it is about to change, items and nodes named by their
// serials; one undo step reads the newest file back.
//
// The files live in a folder made for this editor alone (mode 0700), so
// that no other user can plant or link a snapshot and a second editor's
// stack is never touched. Each snapshot is built in memory and written
// whole; each reader checks the whole file before it changes the map, so a
// short or damaged snapshot is dropped with the map as it was.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <vector>

#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/editor/core_editor.h"
#include "gamesup/management/editor/editor_hud_hdl.h"
#include "gamesup/management/item/core_prefab_item.h"
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/management/item/kdop_item.h"
#include "gamesup/management/item/model_item.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/management/item/stamp_item.h"
#include "gamesup/management/map_record_context.h"
#include "platform/private_folder.h"
#include "system/log.h"
#include "ufs/binary_stream.h"
#include "ufs/buffer_file.h"
#include "ufs/mount_profile.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

namespace {

// Tested in a node's flags: the bit has to be set, along with a live forward item, before
// undo_starting_item() counts the item as starting there.
constexpr uint32_t undo_start_flag = 0x1;
// A passing mark in a node's flags. The code here that uses it clears it again, as a mark left
// behind would make a later walk take the node for one of its own.
constexpr uint32_t undo_work_mark = 0x80000000u;
// The same bit as the work mark, but read from an item's item_flags and not from a node's flags,
// so the two do not meet.
constexpr uint32_t undo_spawned_flag = 0x80000000u;
constexpr uint32_t undo_update_mark = 0x1;
// Written wherever a record has no node or item to name. Readers that follow links compare with it
// before they look a serial up.
constexpr uint32_t undo_no_serial = 0xFFFFFFFFu;
constexpr const char* undo_snapshot_stem = "~undo_tmp~";

// Differences and sums are worked out in 64 bits and brought back here, so a result outside the
// 32-bit range stops at its end: 2147483647 plus 10 stays 2147483647 and does not turn negative.
int32_t undo_clamp(int64_t value)
{
    return int32_t(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

bool undo_live(const unit_base_t* unit) { return unit && unit->is_live(); }

bool undo_is_kind(const kdop_item_u* item, uint32_t kind) { return undo_live(item) && uint32_t(item->get_type()) == kind; }

// A position at or past the end gives 0; a plain subtraction of unsigned numbers would wrap to a
// huge count and let every size test pass.
uint64_t undo_bytes_left(file_t& file)
{
    const uint64_t size = file.get_size();
    return size > file.get_position() ? size - file.get_position() : 0;
}

// A count read from a snapshot must fit in the bytes that follow it.
bool undo_count_fits(file_t& file, uint32_t count, uint64_t smallest_record, const char* what)
{
    // The product is taken in 64 bits: 0x10000000 records of 16 bytes would come to 0 in 32 bits
    // and pass. Readers call this before they size a vector by the count, so a damaged count
    // cannot ask for a vast block.
    if (uint64_t(count) * smallest_record <= undo_bytes_left(file))
        return true;
    log_error("[editor] The undo snapshot names %u %s but holds only %llu bytes more.", count, what,
              (unsigned long long)undo_bytes_left(file));
    return false;
}

bool undo_finite3(const vec3_t& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A node's direction as the editor writes it is a unit vector. One far from
// unit length is made one, as the map's reader makes it; one with no length,
// or too long for its square to be a float, refuses the snapshot: the roads
// at the node would get no length at all, and the map would save a file it
// cannot read back.
bool undo_unit_direction(vec3_t& v)
{
    if (!undo_finite3(v) || !std::isfinite(vec3_t::length_squared(v)))
        return false;
    // A direction whose squared length is within 0.001 of 1 is kept bit for bit, so restoring does
    // not alter good values. A length of 2 gives a square of 4 and is normalized; when normalize()
    // reports failure the direction is refused.
    return std::fabs(vec3_t::length_squared(v) - 1.0f) <= 1e-3f || vec3_t::normalize(v);
}

// The item that starts at a selected node, when it is a live one.
kdop_item_u* undo_starting_item(const selection_item_t& record)
{
    const node_item_u* node = record.node.get();
    if (!node || !(node->flags & undo_start_flag))
        return nullptr;
    kdop_item_u* item = node->forward_item.get();
    return undo_live(item) ? item : nullptr;
}

// Records written with no item or node index: the snapshot names them by
// serial instead.
class undo_no_indices_t final : public map_write_indices_t {
public:
    uint32_t node_index(const node_item_u*) const override { return undo_no_serial; }
    uint32_t item_index(const kdop_item_u*) const override { return undo_no_serial; }
};

// Serial lookups for one snapshot, so that a reader of many records walks
// the map once: an open-addressed table in one block, the first entry with a
// serial kept, as the walk would find it.
template <typename T>
class undo_serial_index_t {
public:
    // The table is a power of two, at least 16 and at least twice the array's count, so the mask
    // can stand in for a remainder. An array of 20 gives 64 slots. As half the table or more stays
    // empty, the probing loops here and in find() always reach an empty slot.
    explicit undo_serial_index_t(const owner_array_t<T>& array)
    {
        size_t size = 16;
        while (size < size_t(array.count()) * 2)
            size *= 2;
        slots_.assign(size, nullptr);
        mask_ = size - 1;
        for (uint32_t i = 0; i < array.count(); ++i) {
            T* unit = array.at(i);
            if (!undo_live(unit))
                continue;
            size_t at = slot_of(unit->serial);
            // Probing stops at an empty slot or at the same serial; in the second case the earlier
            // unit keeps its place.
            while (slots_[at] && slots_[at]->serial != unit->serial)
                at = (at + 1) & mask_;
            if (!slots_[at])
                slots_[at] = unit;
        }
    }
    T* find(uint32_t serial) const
    {
        // An empty slot ends the search. The unit found is tested for life again, because it may
        // have gone between the building of the table and this lookup.
        for (size_t at = slot_of(serial); slots_[at]; at = (at + 1) & mask_)
            if (slots_[at]->serial == serial)
                return undo_live(slots_[at]) ? slots_[at] : nullptr;
        return nullptr;
    }

private:
    // The product wraps at 32 bits and its low bits choose the slot. The multiplier is odd, so a
    // run of consecutive serials no longer than the table falls on different slots.
    size_t slot_of(uint32_t serial) const { return size_t(serial * 2654435761u) & mask_; }

    std::vector<T*> slots_;
    size_t mask_ = 0;
};

// The nodes that move with the node through prefabs (the move group), each
// once, their work marks cleared again.
void undo_move_group(core_editor_u& editor, node_item_u* node, std::vector<node_item_u*>& out)
{
    out.clear();
    // A node no prefab holds moves alone.
    if (!undo_is_kind(node->forward_item.get(), KIT_prefab) && !undo_is_kind(node->backward_item.get(), KIT_prefab)) {
        // No marks have been set on this path, so none need clearing.
        out.push_back(node);
        return;
    }
    editor.mark_move_group(node);
    std::vector<node_item_u*> pending{node};
    while (!pending.empty()) {
        node_item_u* current = pending.back();
        pending.pop_back();
        // The work mark also serves as the note that a node is still to be visited. It is cleared
        // on the first visit, so a node reached again through another prefab is dropped here, and
        // the walk ends even where prefabs form a ring.
        if (!current || !(current->flags & undo_work_mark))
            continue;
        current->flags &= ~undo_work_mark;
        out.push_back(current);
        for (kdop_item_u* item : {current->forward_item.get(), current->backward_item.get()})
            if (undo_is_kind(item, KIT_prefab))
                for (uint32_t i = 0; i < item->get_node_count(); ++i)
                    pending.push_back(item->get_node(i));
    }
}

}  // namespace

void core_editor_u::show_status(const std::string& text)
{
    status_text = text;
    if (editor_hud_hdl_u* hud = hud_handler())
        hud->show_status(text.c_str());
    else
        log_info("[editor] %s", text.c_str());
}

// A walk over the whole node array that gives the first live node with the serial. For many
// lookups at once undo_serial_index_t walks the array a single time.
node_item_u* core_editor_u::find_node_by_serial(uint32_t serial) const
{
    const core_ctrl_u* controller = map_ctrl.get();
    if (!controller)
        return nullptr;
    for (uint32_t i = 0; i < controller->nodes.count(); ++i)
        if (node_item_u* node = controller->nodes.at(i); undo_live(node) && node->serial == serial)
            return node;
    return nullptr;
}

// The counterpart for items, used by the readers of kinds 2 and 8, which look up a single item and
// have no need of a table.
kdop_item_u* core_editor_u::find_item_by_serial(uint32_t serial) const
{
    const core_ctrl_u* controller = map_ctrl.get();
    if (!controller)
        return nullptr;
    for (uint32_t i = 0; i < controller->items.count(); ++i)
        if (kdop_item_u* item = controller->items.at(i); undo_live(item) && item->serial == serial)
            return item;
    return nullptr;
}

// Gives the path for a snapshot number, making the private folder on first use; number 3 ends in
// ~undo_tmp~.3. When no folder can be made the path is empty, and as undo_folder stays empty too,
// the next call tries again.
std::string core_editor_u::undo_file_path(uint32_t number)
{
    if (undo_folder.empty()) {
        std::string temp;
        if (get_temp_folder(temp))
            undo_folder = make_private_folder(temp, "trovik-undo-");
        if (undo_folder.empty()) {
            log_error("[editor] No private folder for the undo snapshots could be made in the temporary folder.");
            return {};
        }
    }
    return undo_folder + "/" + undo_snapshot_stem + "." + std::to_string(number);
}

// Writes the kind and then that kind's records; apply_undo_snapshot() reads them in the same
// order. Kinds 2 and 8 share one layout and differ in how they are read back. The writers put the
// write before the && so that it runs even after an earlier failure, and the result gathers them
// all.
bool core_editor_u::write_undo_snapshot(file_t& file, uint32_t kind, kdop_item_u* item)
{
    bool ok = file_write_u32(&file, kind);
    switch (kind) {
    case 1:
        ok = write_undo_nodes(file) && ok;
        break;
    case 2:
    case 8:
        ok = write_undo_last_item(file, item) && ok;
        break;
    case 3:
        ok = write_undo_deleted_items(file) && ok;
        break;
    case 5:
        ok = write_undo_rotations(file) && ok;
        break;
    case 6:
        ok = write_undo_quarter_turn(file) && ok;
        break;
    case 7:
        ok = write_undo_materials(file) && ok;
        break;
    default:
        break;
    }
    return ok;
}

// Has to be called while the map still holds the state to return to, except for kinds 2 and 8,
// which name an item already made. The count goes up only after the file is written, so it equals
// both the number of stored steps and the number of the next file.
void core_editor_u::save_undo(uint32_t kind, kdop_item_u* item)
{
    // An undo being applied runs editing operations of its own; what they
    // would write is not a step the user took.
    if (applying_undo || !map_ctrl.get())
        return;
    buffer_file_t snapshot("undo snapshot");
    const bool ok = write_undo_snapshot(snapshot, kind, item);
    // The path is asked for only when the snapshot was built whole, so a failed one does not cause
    // a folder to be made.
    const std::string path = ok ? undo_file_path(undo_count) : std::string();
    if (path.empty() || !write_private_file(path, snapshot.data(), size_t(snapshot.size()))) {
        log_error("[editor] Undo snapshot %u could not be written; this change cannot be undone.", undo_count);
        show_status("Undo snapshot not saved!");
        return;
    }
    ++undo_count;
}

// Takes the newest step off the stack and applies it. With a count of 3 the files are 0 to 2: the
// count drops to 2, file 2 is read, and the next save uses number 2 again. The count drops before
// the read, so a snapshot that cannot be used is not tried a second time.
void core_editor_u::restore_undo()
{
    core_ctrl_u* controller = map_ctrl.get();
    if (undo_count == 0 || !controller)
        return;
    // The selection and the chain go first, since the step may remove the very nodes they refer
    // to.
    clear_selection();
    chain_node.reset();
    chain_state = 0;
    --undo_count;
    std::vector<uint8_t> bytes;
    // undo_file_path() would make a folder when there is none, so the empty case is sorted out
    // before the call.
    const std::string path = undo_folder.empty() ? std::string() : undo_file_path(undo_count);
    if (!path.empty() && read_private_file(path, bytes)) {
        buffer_file_t file("undo snapshot");
        if (file.resize(bytes.size())) {
            // An empty vector may hand out a null pointer, which memcpy must not be given even for
            // zero bytes.
            if (!bytes.empty())
                std::memcpy(file.data(), bytes.data(), bytes.size());
            file.set_position(0);
            if (!apply_undo_snapshot(file))
                log_error("[editor] Undo snapshot %u is damaged; it was dropped and the map is unchanged.",
                          undo_count);
        }
    } else {
        log_warning("[editor] Undo snapshot %u could not be read.", undo_count);
    }
    // Done once after the step, so the trees match the items that it moved, added or deleted.
    controller->rebuild_kdop_trees();
    modified = true;
}

bool core_editor_u::apply_undo_snapshot(file_t& file)
{
    uint32_t kind = 0;
    // A kind that cannot be read becomes 0, which matches no case below, so nothing is applied.
    if (!file_read_u32(&file, kind))
        kind = 0;
    // While this is set save_undo() returns at once. The readers report failure through their
    // result, so control comes back here and the flag is cleared after a failed step as well.
    applying_undo = true;
    bool ok = true;
    switch (kind) {
    case 1:
        ok = read_undo_nodes(file);
        break;
    case 2:
        ok = read_undo_created(file);
        break;
    case 3:
        ok = read_undo_deleted_items(file);
        break;
    case 5:
        ok = read_undo_rotations(file);
        break;
    case 6:
        ok = read_undo_quarter_turn(file);
        break;
    case 7:
        ok = read_undo_materials(file);
        break;
    case 8:
        ok = read_undo_split(file);
        break;
    default:
        break;
    }
    applying_undo = false;
    return ok;
}

void core_editor_u::clear_undo()
{
    // Only files that carry the snapshot stem are named for removal, and the folder's path is
    // kept, so later snapshots go into the same folder.
    if (!undo_folder.empty())
        remove_private_files(undo_folder, undo_snapshot_stem);
    undo_count = 0;
}

// Kind 1: every selected node's position.
bool core_editor_u::write_undo_nodes(file_t& file)
{
    bool ok = file_write_u32(&file, uint32_t(selection.size()));
    for (const selection_item_t& record : selection) {
        // A selection entry whose node has gone still gets a full record, with zeros and no
        // serial, because the count written above promised one. The record is 16 bytes: three
        // coordinates of 4 and the serial.
        const node_item_u* node = record.node.get();
        const int32_t zero[3] = {0, 0, 0};
        ok = file_write_int3(&file, node ? node->position : zero) && ok;
        ok = file_write_u32(&file, node ? node->serial : undo_no_serial) && ok;
    }
    return ok;
}

// Puts the nodes back by shifting, not by plain assignment, so that nodes tied to them through
// prefabs keep their relative places. Nodes whose serial is no longer found are passed over.
bool core_editor_u::read_undo_nodes(file_t& file)
{
    struct saved_t {
        int32_t position[3];
        uint32_t serial;
    };
    uint32_t count = 0;
    if (!file_read_u32(&file, count) || !undo_count_fits(file, count, 16, "node positions"))
        return false;
    // The records are read in one piece and taken apart in memory.
    std::vector<uint8_t> bytes(size_t(count) * 16);
    if (count && !file.read(bytes.data(), bytes.size()))
        return false;
    std::vector<saved_t> saved(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* record = &bytes[size_t(i) * 16];
        for (int axis = 0; axis < 3; ++axis)
            saved[i].position[axis] = int32_t(decode_u32(record + 4 * axis));
        saved[i].serial = decode_u32(record + 12);
    }
    const undo_serial_index_t<node_item_u> nodes(map_ctrl->nodes);
    std::vector<node_item_u*> group;
    for (const saved_t& s : saved) {
        node_item_u* node = nodes.find(s.serial);
        if (!node)
            continue;
        int32_t offset[3];
        // The offset is measured from where the node is now, so members of one group are not
        // shifted twice. If A and B went from 100 and 300 to 150 and 350, A's record moves both by
        // -50; B then stands at 300 and its own offset is 0.
        for (int axis = 0; axis < 3; ++axis)
            offset[axis] = undo_clamp(int64_t(s.position[axis]) - node->position[axis]);
        // Only the group moves: the map's other nodes are not walked.
        undo_move_group(*this, node, group);
        for (node_item_u* member : group)
            for (int axis = 0; axis < 3; ++axis)
                member->position[axis] = undo_clamp(int64_t(member->position[axis]) + offset[axis]);
        update_around_node(node, 1);
    }
    return true;
}

// Kinds 2 and 8: the item made.
bool core_editor_u::write_undo_last_item(file_t& file, kdop_item_u* item)
{
    // With no item given, the last one in the array is taken, as a new item is appended there. The
    // call therefore has to follow the creation, with no other item added in between.
    const core_ctrl_u* controller = map_ctrl.get();
    if (!item && controller && controller->items.count())
        item = controller->items.at(controller->items.count() - 1);
    return file_write_u32(&file, undo_live(item) ? item->serial : undo_no_serial);
}

bool core_editor_u::read_undo_created(file_t& file)
{
    uint32_t serial = 0;
    if (!file_read_u32(&file, serial))
        return false;
    kdop_item_u* item = find_item_by_serial(serial);
    // An item that is already gone, or has no first node to select, leaves nothing to take back.
    // That is no damage to the snapshot, so the result is still true.
    if (!item || !item->get_node_count() || !item->get_node(0))
        return true;
    clear_selection();
    select_node(item->get_node(0));
    // Deletes what the creation made; no snapshot is written meanwhile.
    delete_selection();
    return true;
}

// Kind 3: the items that begin at selected nodes, whole, then their nodes
// with the serials of the items they link.
bool core_editor_u::write_undo_deleted_items(file_t& file)
{
    // The snapshot has two parts: the count, then each item's serial and saved data; then the
    // count again, and for each item its serial, node count and node records. The repeated count
    // and serials let the reader notice when it has lost its place.
    core_ctrl_u* controller = map_ctrl.get();
    std::vector<kdop_item_u*> items;
    // Spawned items are left out, because the reader has each prefab make its spawn items anew;
    // saving them too would bring them back twice.
    for (const selection_item_t& record : selection)
        if (kdop_item_u* item = undo_starting_item(record); item && !(item->item_flags & undo_spawned_flag))
            items.push_back(item);
    const undo_no_indices_t none;
    const map_write_context_t context(*controller, &none);
    const uint32_t saved_mode = index_mode;
    // The mode is changed for the saves below and put back at the end. Errors are gathered in ok
    // with no early return, so the old mode returns on failure too.
    index_mode = IM_none;
    bool ok = file_write_u32(&file, uint32_t(items.size()));
    for (kdop_item_u* item : items) {
        // The reader takes the word after the serial as the item's kind, so what save() writes has
        // to begin with it.
        ok = file_write_u32(&file, item->serial) && ok;
        ok = item->save(&file, context) && ok;
    }
    ok = file_write_u32(&file, uint32_t(items.size())) && ok;
    for (kdop_item_u* item : items) {
        ok = file_write_u32(&file, item->serial) && ok;
        const uint32_t k = item->get_node_count();
        ok = file_write_u32(&file, k) && ok;
        for (uint32_t j = 0; j < k; ++j) {
            node_item_u* node = item->get_node(j);
            // A missing node fails the snapshot as a whole: the node count is already written, and
            // a shorter list would shift everything after it.
            if (!node) {
                ok = false;
                continue;
            }
            const kdop_item_u* forward = node->forward_item.get();
            const kdop_item_u* backward = node->backward_item.get();
            ok = file_write_u32(&file, node->serial) && ok;
            ok = file_write_u32(&file, undo_live(forward) ? forward->serial : undo_no_serial) && ok;
            ok = file_write_u32(&file, undo_live(backward) ? backward->serial : undo_no_serial) && ok;
            ok = node->save(&file, context) && ok;
        }
    }
    index_mode = saved_mode;
    return ok;
}

// Runs in stages: the items are loaded onto the end of the array, their node records go into
// scratch nodes, the two parts are compared, and after that the map's nodes are looked up or made
// and linked. Failure is possible only before the linking begins.
bool core_editor_u::read_undo_deleted_items(file_t& file)
{
    core_ctrl_u* controller = map_ctrl.get();
    struct node_entry_t {
        uint32_t serial;
        uint32_t forward;
        uint32_t backward;
        owner_ptr_t<node_item_u> scratch;
    };
    struct item_entry_t {
        uint32_t serial;
        std::vector<node_entry_t> nodes;
    };

    uint32_t n = 0;
    if (!file_read_u32(&file, n) || !undo_count_fits(file, n, 8 + kdop_item_u::header_size, "deleted items"))
        return false;
    // Items from this position on belong to the snapshot; give_back() cuts the array to it, and
    // the list of recreated items starts at it.
    const uint32_t item_base = controller->items.count();
    const uint32_t node_base = controller->nodes.count();
    map_read_context_t context(*controller, core_ctrl_u::map_version, node_base, 0, item_base, n,
                               std::max<uint64_t>(1u << 20, undo_bytes_left(file) * 16));
    context.set_detached(true);
    // The items join the array as they are read, as a map load places them;
    // a snapshot that fails cuts the array back, so the map is as it was.
    auto give_back = [&] {
        controller->items.set_count(item_base);
        return false;
    };
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t serial = 0;
        uint32_t kind = 0;
        if (!file_read_u32(&file, serial) || !file_read_u32(&file, kind))
            return give_back();
        // A kind the factory refuses has no reader: nothing after it can be
        // found.
        owner_ptr_ret_t<kdop_item_u> made = controller->new_item(kind);
        if (!made.get())
            return give_back();
        kdop_item_u* item = controller->append_item(made);
        if (!item)
            return give_back();
        // The old serial is put back, so that older snapshots still on the stack and the node
        // links below can find the item by it.
        item->serial = serial;
        if (!item->load(&file, context))
            return give_back();
    }
    uint32_t again = 0;
    if (!file_read_u32(&file, again) || again != n)
        return give_back();
    std::vector<item_entry_t> entries(n);
    for (item_entry_t& entry : entries) {
        uint32_t k = 0;
        // The smallest node record is three serials of 4 bytes, its own and those of its two
        // items, followed by the saved node.
        if (!file_read_u32(&file, entry.serial) || !file_read_u32(&file, k) ||
            !undo_count_fits(file, k, 12 + node_item_u::record_size, "item nodes"))
            return give_back();
        entry.nodes.resize(k);
        for (node_entry_t& node : entry.nodes) {
            if (!file_read_u32(&file, node.serial) || !file_read_u32(&file, node.forward) ||
                !file_read_u32(&file, node.backward))
                return give_back();
            // The node is read into an object outside the map, so a record that turns out damaged
            // has not altered any map node.
            owner_ptr_ret_t<node_item_u> scratch = create_default_unit<node_item_u>();
            node.scratch.adopt(scratch);
            if (!node.scratch || !node.scratch->load(&file, context) ||
                !undo_unit_direction(node.scratch->direction))
                return give_back();
        }
    }

    // Every recreated item gets its nodes from its own entry, in the same
    // order, at least as many as it has slots now (a prefab without its
    // model has none yet): an item left without nodes could not be saved.
    std::vector<kdop_item_u*> recreated;
    for (uint32_t i = item_base; i < controller->items.count(); ++i)
        recreated.push_back(controller->items.at(i));
    for (uint32_t i = 0; i < n; ++i) {
        // The parts are matched by place: entry i must carry the serial of recreated item i. It
        // may hold more nodes than the item has slots at present, but not fewer.
        if (entries[i].serial != recreated[i]->serial ||
            entries[i].nodes.size() < recreated[i]->get_node_count()) {
            log_error("[editor] The undo snapshot's nodes do not match the items it holds.");
            return give_back();
        }
    }

    // The whole snapshot is read: the nodes are found or made and linked.
    const undo_serial_index_t<kdop_item_u> items(controller->items);
    for (uint32_t i = 0; i < n; ++i) {
        item_entry_t& entry = entries[i];
        kdop_item_u* item = recreated[i];
        for (uint32_t j = 0; j < entry.nodes.size(); ++j) {
            node_entry_t& saved = entry.nodes[j];
            // The node is sought by position first. One that outlived the deletion because a
            // neighbour uses it is taken again, and two recreated items that share a node meet at
            // the same one.
            node_item_u* node = controller->find_or_create_node(saved.scratch->position_metres());
            if (!node)
                continue;
            node->copy_from(saved.scratch.get());
            // The links are set after copy_from(), from the serials, since the scratch node was
            // read without item indices. A serial that is no longer found clears the link, so the
            // node does not keep an old one.
            kdop_item_u* forward = saved.forward == undo_no_serial ? nullptr : items.find(saved.forward);
            kdop_item_u* backward = saved.backward == undo_no_serial ? nullptr : items.find(saved.backward);
            if (forward)
                node->forward_item.assign(forward);
            else
                node->forward_item.reset();
            if (backward)
                node->backward_item.assign(backward);
            else
                node->backward_item.reset();
            // Restored for the same reason as the item's serial: earlier snapshots name this node
            // by it.
            node->serial = saved.serial;
            item->set_node(j, node);
        }
    }
    // Waits until every item has its nodes and links, because an item's neighbour may come later
    // in the same snapshot.
    for (kdop_item_u* item : recreated)
        item->init_after_load(context);
    // Comes after the whole round of initialization, so the spawn items are made when all the
    // recreated items are in place.
    for (kdop_item_u* item : recreated)
        if (auto* prefab = dynamic_cast<core_prefab_item_u*>(item))
            prefab->create_spawn_items();
    return true;
}

// Kind 5: the angles of the prefabs and models that begin at selected nodes.
bool core_editor_u::write_undo_rotations(file_t& file)
{
    std::vector<kdop_item_u*> items;
    for (const selection_item_t& record : selection)
        if (kdop_item_u* item = undo_starting_item(record))
            items.push_back(item);
    bool ok = file_write_u32(&file, uint32_t(items.size()));
    for (kdop_item_u* item : items) {
        // The kind comes first because it decides the record's length: 14 bytes in all for a
        // prefab with three 16-bit angles, 20 for a model with three floats. Other kinds write the
        // kind alone, which is why the reader counts on no more than 4 bytes a record.
        ok = file_write_u32(&file, uint32_t(item->get_type())) && ok;
        if (auto* prefab = dynamic_cast<core_prefab_item_u*>(item)) {
            ok = file_write_u32(&file, prefab->serial) && ok;
            ok = file_write_u16(&file, uint16_t(prefab->rotation_1)) && ok;
            ok = file_write_u16(&file, uint16_t(prefab->rotation_2)) && ok;
            ok = file_write_u16(&file, uint16_t(prefab->rotation_3)) && ok;
        } else if (auto* model = dynamic_cast<model_item_u*>(item)) {
            ok = file_write_u32(&file, model->serial) && ok;
            ok = file_write_float3(&file, model->rotation) && ok;
        }
    }
    return ok;
}

bool core_editor_u::read_undo_rotations(file_t& file)
{
    struct saved_t {
        uint32_t kind = 0;
        uint32_t serial = 0;
        uint16_t angles[3] = {0, 0, 0};
        vec3_t rotation{};
    };
    uint32_t count = 0;
    if (!file_read_u32(&file, count) || !undo_count_fits(file, count, 4, "turned items"))
        return false;
    // All records are read and checked before the first angle is set, so a snapshot that ends
    // early changes nothing.
    std::vector<saved_t> saved(count);
    for (saved_t& s : saved) {
        if (!file_read_u32(&file, s.kind))
            return false;
        if (s.kind == KIT_prefab) {
            if (!file_read_u32(&file, s.serial) || !file_read_u16(&file, s.angles[0]) ||
                !file_read_u16(&file, s.angles[1]) || !file_read_u16(&file, s.angles[2]))
                return false;
        } else if (s.kind == KIT_model) {
            if (!file_read_u32(&file, s.serial) || !file_read_float3(&file, s.rotation) || !undo_finite3(s.rotation))
                return false;
        }
    }
    const undo_serial_index_t<kdop_item_u> items(map_ctrl->items);
    for (const saved_t& s : saved) {
        if (s.kind != KIT_prefab && s.kind != KIT_model)
            continue;
        kdop_item_u* item = items.find(s.serial);
        // The class found must agree with the kind recorded. An item that is gone, or is now of
        // another kind under that serial, is left alone.
        if (auto* prefab = dynamic_cast<core_prefab_item_u*>(item); prefab && s.kind == KIT_prefab) {
            prefab->rotation_1 = int16_t(s.angles[0]);
            prefab->rotation_2 = int16_t(s.angles[1]);
            prefab->rotation_3 = int16_t(s.angles[2]);
            // The stored angles are set directly and are final; rotate() is then run about the
            // first node with a turn of zero, so that nothing is added to them.
            prefab->rotate({0.0f, 0.0f, 0.0f}, prefab->get_node(0));
            update_around_node(prefab->get_node(0), 1);
        } else if (auto* model = dynamic_cast<model_item_u*>(item); model && s.kind == KIT_model) {
            model->rotation = s.rotation;
            model->rotate({0.0f, 0.0f, 0.0f}, model->get_node(0));
        }
    }
    return true;
}

// Kind 6: every selected node's place and heading, with the headings of the
// prefabs on either side of it.
bool core_editor_u::write_undo_quarter_turn(file_t& file)
{
    bool ok = file_write_u32(&file, uint32_t(selection.size()));
    for (const selection_item_t& record : selection) {
        const node_item_u* node = record.node.get();
        const int32_t zero[3] = {0, 0, 0};
        ok = file_write_int3(&file, node ? node->position : zero) && ok;
        // A missing node gets a unit vector and not zeros, because the reader refuses the whole
        // snapshot over a direction without length.
        ok = file_write_float3(&file, node ? node->direction : vec3_t{0.0f, 0.0f, -1.0f}) && ok;
        ok = file_write_u32(&file, node ? node->serial : undo_no_serial) && ok;
        // Backward first, then forward; the reader's side 0 and side 1 follow this order. Both
        // sides are written even when there is no prefab, which keeps each record at 40 bytes: 12
        // for the place, 12 for the direction, 4 for the serial and twice 6 for the sides.
        for (kdop_item_u* item : {node ? node->backward_item.get() : nullptr, node ? node->forward_item.get() : nullptr}) {
            auto* prefab = undo_is_kind(item, KIT_prefab) ? static_cast<core_prefab_item_u*>(item) : nullptr;
            ok = file_write_u32(&file, prefab ? prefab->serial : undo_no_serial) && ok;
            ok = file_write_u16(&file, prefab ? uint16_t(prefab->rotation_2) : 0) && ok;
        }
    }
    return ok;
}

bool core_editor_u::read_undo_quarter_turn(file_t& file)
{
    struct saved_t {
        int32_t position[3];
        vec3_t direction;
        uint32_t serial;
        uint32_t prefab[2];
        uint16_t heading[2];
    };
    uint32_t count = 0;
    if (!file_read_u32(&file, count) || !undo_count_fits(file, count, 40, "turned nodes"))
        return false;
    std::vector<saved_t> saved(count);
    for (saved_t& s : saved) {
        if (!file_read_int3(&file, s.position) || !file_read_float3(&file, s.direction) ||
            !undo_unit_direction(s.direction) || !file_read_u32(&file, s.serial))
            return false;
        for (int side = 0; side < 2; ++side)
            if (!file_read_u32(&file, s.prefab[side]) || !file_read_u16(&file, s.heading[side]))
                return false;
    }
    core_ctrl_u* controller = map_ctrl.get();
    const undo_serial_index_t<node_item_u> nodes(controller->nodes);
    const undo_serial_index_t<kdop_item_u> items(controller->items);
    for (const saved_t& s : saved) {
        // Place and direction are assigned as saved, with no shift of a group. The node is only
        // marked here; its surroundings are updated after all nodes and headings are back, so no
        // update sees a half-restored map.
        if (node_item_u* node = nodes.find(s.serial)) {
            std::memcpy(node->position, s.position, sizeof s.position);
            node->direction = s.direction;
            node->flags |= undo_work_mark;
        }
        for (int side = 0; side < 2; ++side) {
            if (s.prefab[side] == undo_no_serial)
                continue;
            kdop_item_u* item = items.find(s.prefab[side]);
            if (auto* prefab = dynamic_cast<core_prefab_item_u*>(item)) {
                prefab->runtime_flags |= undo_update_mark;
                // A prefab beside several selected nodes appears in several records. They were
                // written at one moment with the same heading, so setting it again does no harm.
                prefab->rotation_2 = int16_t(s.heading[side]);
            }
        }
    }
    for (uint32_t i = 0; i < controller->nodes.count(); ++i) {
        node_item_u* node = controller->nodes.at(i);
        if (!undo_live(node) || !(node->flags & undo_work_mark))
            continue;
        // The mark is cleared before the update, and a node named twice in the snapshot is still
        // updated once.
        node->flags &= ~undo_work_mark;
        update_around_node(node, 1);
    }
    return true;
}

// Kind 7: the materials of the roads and prefabs that begin at selected
// nodes. A road side keeps no terrain material of its own yet: its two words
// are written as 0 and passed over.
void core_editor_u::save_material_undo(const std::vector<kdop_item_u*>& items)
{
    // save_undo() has room for one item only, so the list travels through this member to
    // write_undo_materials(). It points at the caller's vector and is therefore reset as soon as
    // the call returns.
    material_undo_items = &items;
    save_undo(7);
    material_undo_items = nullptr;
}

bool core_editor_u::write_undo_materials(file_t& file)
{
    std::vector<kdop_item_u*> items;
    // The list handed over takes precedence, so the snapshot covers the very items about to
    // change. Without one, the items that start at selected nodes are taken.
    if (material_undo_items)
        items = *material_undo_items;
    else
        for (const selection_item_t& record : selection)
            if (kdop_item_u* item = undo_starting_item(record))
                items.push_back(item);
    const uint32_t saved_mode = index_mode;
    index_mode = IM_none;
    bool ok = file_write_u32(&file, uint32_t(items.size()));
    for (kdop_item_u* item : items) {
        ok = file_write_u32(&file, item->serial) && ok;
        if (auto* road = dynamic_cast<core_road_item_u*>(item)) {
            ok = file_write_u32(&file, road->item_flags) && ok;
            ok = file_write_u16(&file, 0) && ok;
            ok = file_write_u16(&file, 0) && ok;
            ok = file_write_u16(&file, road->center_material) && ok;
            ok = file_write_u16(&file, uint16_t(road->road_material)) && ok;
            for (uint32_t s = 0; s < road->stamps.count(); ++s) {
                const stamp_item_u* stamp = road->stamps.at(s);
                // A missing stamp still gets a word, so the words after it stay in step with the
                // stamps' positions.
                ok = file_write_u16(&file, stamp ? uint16_t(stamp->material) : 0) && ok;
            }
        } else if (auto* prefab = dynamic_cast<core_prefab_item_u*>(item)) {
            for (uint32_t j = 0; j < prefab->get_node_count(); ++j)
                ok = file_write_u16(&file, uint16_t(prefab->terrain_material[j])) && ok;
        }
    }
    index_mode = saved_mode;
    return ok;
}

bool core_editor_u::read_undo_materials(file_t& file)
{
    struct saved_t {
        kdop_item_u* item = nullptr;
        uint32_t flags = 0;
        std::vector<uint16_t> words;
    };
    uint32_t n = 0;
    if (!file_read_u32(&file, n) || !undo_count_fits(file, n, 4, "items of materials"))
        return false;
    const undo_serial_index_t<kdop_item_u> items(map_ctrl->items);
    std::vector<saved_t> saved(n);
    // Each record's length follows from the item it names, as it is now.
    for (saved_t& s : saved) {
        uint32_t serial = 0;
        if (!file_read_u32(&file, serial))
            return false;
        s.item = items.find(serial);
        uint32_t words = 0;
        if (auto* road = dynamic_cast<core_road_item_u*>(s.item)) {
            if (!file_read_u32(&file, s.flags))
                return false;
            // Four fixed words and one for each stamp: a road with 3 stamps has 7 words, or 14
            // bytes, after its flags. The number of stamps must therefore be the same as when the
            // snapshot was written, which holds when the steps are undone in order.
            words = 4 + road->stamps.count();
        } else if (auto* prefab = dynamic_cast<core_prefab_item_u*>(s.item)) {
            words = prefab->get_node_count();
        }
        if (!undo_count_fits(file, words, 2, "materials"))
            return false;
        s.words.resize(words);
        for (uint16_t& w : s.words)
            if (!file_read_u16(&file, w))
                return false;
    }
    // Reached only when every record was read whole; up to here the map has not been changed.
    for (saved_t& s : saved) {
        if (auto* road = dynamic_cast<core_road_item_u*>(s.item)) {
            road->item_flags = s.flags;
            // Word 2 is the centre material, word 3 the road material, and the stamps begin at
            // word 4, in the order they were written.
            road->center_material = s.words[2];
            road->road_material = int16_t(s.words[3]);
            for (uint32_t i = 0; i < road->stamps.count() && 4 + i < s.words.size(); ++i)
                if (stamp_item_u* stamp = road->stamps.at(i))
                    stamp->material = int16_t(s.words[4 + i]);
            road->update();
        } else if (auto* prefab = dynamic_cast<core_prefab_item_u*>(s.item)) {
            for (uint32_t j = 0; j < s.words.size() && j < core_prefab_item_u::node_slot_count; ++j)
                prefab->terrain_material[j] = int16_t(s.words[j]);
            prefab->update();
        }
    }
    return true;
}

// Kind 8: the second half of a split joined back onto the first.
bool core_editor_u::read_undo_split(file_t& file)
{
    // The snapshot names the second half. Taking first as A to M and second as M to E, the result
    // is the first item running from A to E, with M and the second item gone. When the pieces are
    // no longer there, nothing is done and the snapshot still counts as read.
    uint32_t serial = 0;
    if (!file_read_u32(&file, serial))
        return false;
    core_ctrl_u* controller = map_ctrl.get();
    kdop_item_u* second = find_item_by_serial(serial);
    if (!undo_is_kind(second, KIT_road) && !undo_is_kind(second, KIT_buildings))
        return true;
    if (second->get_node_count() < 2)
        return true;
    node_item_u* middle = second->get_node(0);
    node_item_u* end = second->get_node(1);
    kdop_item_u* first = middle ? middle->backward_item.get() : nullptr;
    if (!undo_live(first) || !end)
        return true;
    // Held while the links change hands.
    const link_ptr_t<node_item_u> keep_middle(middle);
    // The first item is tied to the far node, and that node back to it, before the middle node and
    // the second item go, so the joined item does not depend on either of them when they are
    // removed.
    first->set_node(1, end);
    end->backward_item.assign(first);
    controller->remove_node(middle);
    delete_item(second);
    // Runs after the removal, from the first item's start, so the update works on the joined item
    // and its new end.
    update_around_node(first->get_node(0), 1);
    controller->rebuild_kdop_trees();
    clear_selection();
    return true;
}

}  // namespace zarel
