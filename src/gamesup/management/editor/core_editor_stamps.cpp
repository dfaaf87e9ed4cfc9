// Road stamps under the brush, and the operations of the Replace dialog on
// the whole selection: materials, view-distance classes and road flags.
#include <algorithm>

#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/core_resource_server.h"
#include "gamesup/management/editor/core_editor.h"
#include "gamesup/management/editor/dialog/tool_dialogs.h"
#include "gamesup/management/editor/stamp_cells.h"
#include "gamesup/management/item/core_prefab_item.h"
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/management/item/stamp_item.h"
#include "gamesup/segment/segment.h"
#include "gamesup/world/model_defs.h"
#include "system/log.h"

namespace zarel {

namespace {

// Null, an item that is no longer live and an item of another kind all give nullptr, so callers
// need a single test. The static_cast rests on get_type() alone, so the live check has to come
// first.
core_road_item_u* stamp_road_of(kdop_item_u* item)
{
    return item && item->is_live() && item->get_type() == KIT_road ? static_cast<core_road_item_u*>(item) : nullptr;
}

core_prefab_item_u* stamp_prefab_of(kdop_item_u* item)
{
    return item && item->is_live() && item->get_type() == KIT_prefab ? static_cast<core_prefab_item_u*>(item)
                                                                      : nullptr;
}

// The road's stamp at a cell; its index, or -1.
int32_t stamp_at(const core_road_item_u& road, int32_t row, int32_t column)
{
    for (uint32_t i = 0; i < road.stamps.count(); ++i)
        if (const stamp_item_u* stamp = road.stamps.at(i); stamp && int32_t(stamp->row) == row &&
                                                          int32_t(stamp->column) == column)
            return int32_t(i);
    return -1;
}

// The position of a definition in the server's stamps; `fallback` when it
// is none of them.
uint32_t stamp_position(const core_resource_server_u* server, const stamp_data_u* stamp, uint32_t fallback)
{
    if (server && stamp)
        for (uint32_t i = 0; i < server->stamps.count(); ++i)
            if (server->stamps.at(i) == stamp)
                return i;
    return fallback;
}

// The Select Stamp dialog on the editor's own stamp templates; with none a
// warning, and nothing is chosen.
int run_select_stamp(const core_editor_u& editor, stamp_choice_t& choice)
{
    const core_ctrl_u* controller = editor.map_ctrl.get();
    const core_resource_server_u* server = controller ? controller->resource_server.get() : nullptr;
    if (!server || server->stamps.count() == 0) {
        editor_warning_box("No stamp template!");
        return 0;
    }
    select_stamp_dialog_t dialog(&choice, server);
    return dialog.run_modal();
}

// A linear search before the append keeps the values distinct and in the order they were first
// met.
void add_once(std::vector<int32_t>& out, int32_t value)
{
    if (std::find(out.begin(), out.end(), value) == out.end())
        out.push_back(value);
}

}  // namespace

// Finds the cell of this segment's road that lies under the cursor and builds the brush outline
// for it. Row and column are zeroed first, so a failed search leaves 0 and 0 in them, not the cell
// of an earlier call. The result counts only when true is returned.
bool core_editor_u::find_stamp_cell_in_segment(segment_t* segment, int32_t& row, int32_t& column)
{
    row = column = 0;
    kdop_item_u* item = segment ? segment->owner.get() : nullptr;
    core_road_item_u* road = stamp_road_of(item);
    // Without a stamp definition at stamp_index the brush has no cell.
    const stamp_data_u* stamp = brush_stamp();
    if (!road || !stamp)
        return false;
    const stamp_grid_t grid = stamp_grid_of_segment(*segment, *road);
    // The cursor is held in whole steps of 1/256, so 640 becomes 2.5. Only x and z are handed to
    // the cell search; height plays no part in it.
    const float x = float(cursor_position[0]) / 256.0f;
    const float z = float(cursor_position[2]) / 256.0f;
    if (!find_stamp_cell_in_grid(grid, x, z, row, column, outline_points))
        return false;
    std::vector<uint32_t> mask(stamp->values.count());
    for (uint32_t i = 0; i < stamp->values.count(); ++i)
        mask[i] = stamp->values[i];
    build_stamp_outline(outline_points, grid, row, column, stamp->size_a, stamp->size_b, mask);
    return true;
}

// Picks the road and cell that place_stamp() and edit_stamp() then work on. The old target is
// dropped before anything else, so every early return leaves the brush inactive with no road, and
// a later placement does nothing. The first road that yields a cell wins.
void core_editor_u::find_stamp_cell()
{
    brush_active = false;
    current_road.assign(nullptr);
    core_ctrl_u* controller = map_ctrl.get();
    if (!controller)
        return;
    if (selection.empty()) {
        const vec3_t at{float(cursor_position[0]) / 256.0f, float(cursor_position[1]) / 256.0f,
                        float(cursor_position[2]) / 256.0f};
        // The search box is a tall column around the cursor, 2 wide and 2000 high. With the cursor
        // at x 10 and height 0 it spans 9 to 11 in x and -1000 to 1000 in height, so a road well
        // above or below the cursor is still considered.
        const kdop_bounds_t search =
            kdop_bounds_t::of_box(at - vec3_t{1.0f, 1000.0f, 1.0f}, at + vec3_t{1.0f, 1000.0f, 1.0f});
        for (segment_t* segment = controller->segment_pool.first(); segment;
             segment = segment_pool_list_t::next_of(segment)) {
            kdop_item_u* item = segment->owner.get();
            // The overlap test throws out roads away from the cursor before a stamp grid is worked
            // out for them.
            if (!stamp_road_of(item) || !kdop_bounds_t::overlap(item->bounds, search))
                continue;
            brush_active = find_stamp_cell_in_segment(segment, stamp_row, stamp_column);
            if (brush_active) {
                current_road.assign(item);
                return;
            }
        }
        return;
    }
    // With a selection the brush works on the selected roads only.
    for (const selection_item_t& record : selection) {
        node_item_u* node = record.node.get();
        kdop_item_u* item = node ? node->forward_item.get() : nullptr;
        // The cell search works on a segment's grid, so a selected road that has no segment at the
        // moment is skipped.
        if (!stamp_road_of(item) || !item->get_segment())
            continue;
        brush_active = find_stamp_cell_in_segment(item->get_segment(), stamp_row, stamp_column);
        if (brush_active) {
            current_road.assign(item);
            return;
        }
    }
}

// The definition at stamp_index, or nullptr when there is no server, the index lies past its
// stamps or the definition is no longer live. Callers take nullptr as a brush with nothing on it.
stamp_data_u* core_editor_u::brush_stamp() const
{
    const core_ctrl_u* controller = map_ctrl.get();
    const core_resource_server_u* server = controller ? controller->resource_server.get() : nullptr;
    if (!server || stamp_index >= server->stamps.count())
        return nullptr;
    stamp_data_u* stamp = server->stamps.at(stamp_index);
    return stamp && stamp->is_live() ? stamp : nullptr;
}

// Works on the road and cell that find_stamp_cell() left behind. An occupied cell is either
// emptied, when remove is set, or kept as it is, so this method does not put a second stamp on a
// cell.
void core_editor_u::place_stamp(bool remove)
{
    core_road_item_u* road = stamp_road_of(current_road.get());
    if (!road)
        return;
    const int32_t found = stamp_at(*road, stamp_row, stamp_column);
    if (found >= 0) {
        if (remove) {
            road->stamps.remove(uint32_t(found));
            road->update_bounds(true);
            modified = true;
        }
        return;
    }
    // Without a stamp definition the brush has nothing to place.
    stamp_data_u* definition = brush_stamp();
    if (!definition) {
        log_warning("[Editor] No stamp template at %u: no stamp is placed.", stamp_index);
        return;
    }
    owner_ptr_ret_t<stamp_item_u> made = create_default_unit<stamp_item_u>();
    stamp_item_u* stamp = made.get();
    if (!stamp)
        return;
    stamp->row = uint16_t(stamp_row);
    stamp->column = int16_t(stamp_column);
    stamp->stamp.assign(definition);
    // The brush keeps its material as an unsigned 32-bit number and the stamp as a signed 16-bit
    // one. A material of -1 chosen in the dialog is held as 0xFFFFFFFF and becomes -1 again here.
    stamp->material = int16_t(stamp_material);
    const uint32_t n = road->stamps.count();
    // The array gets its new slot before the stamp is handed over. If it cannot grow, nothing is
    // adopted and the map is not marked as modified.
    if (!road->stamps.set_count(n + 1))
        return;
    road->stamps[n].adopt(made);
    road->update_bounds(true);
    modified = true;
}

// Changes the stamp under the brush through the dialog and makes the brush take the same choice,
// so the next stamp placed matches the one just edited. It needs a stamp at the current cell and
// ends without a change when the dialog returns anything but 1.
void core_editor_u::edit_stamp()
{
    core_road_item_u* road = stamp_road_of(current_road.get());
    const int32_t found = road ? stamp_at(*road, stamp_row, stamp_column) : -1;
    if (found < 0)
        return;
    stamp_item_u* stamp = road->stamps.at(uint32_t(found));
    stamp_choice_t choice;
    // A definition that is no longer live is not offered as the current choice; the dialog then
    // starts with none.
    if (stamp_data_u* definition = stamp->stamp.get(); definition && definition->is_live())
        choice.stamp.assign(definition);
    choice.material = stamp->material;
    if (run_select_stamp(*this, choice) != 1)
        return;
    // The dialog may have let the road go.
    if (!(road = stamp_road_of(current_road.get())) || uint32_t(found) >= road->stamps.count())
        return;
    // The pointer is fetched again by index, since the one taken before the dialog may have gone
    // with its stamp.
    stamp = road->stamps.at(uint32_t(found));
    stamp->stamp.assign(choice.stamp.get());
    stamp->material = int16_t(uint16_t(uint32_t(choice.material)));
    const core_ctrl_u* controller = map_ctrl.get();
    // The choice is turned back into an index by comparing pointers. A definition the server does
    // not hold leaves stamp_index as it was.
    stamp_index = stamp_position(controller ? controller->resource_server.get() : nullptr, choice.stamp.get(),
                                 stamp_index);
    stamp_material = uint32_t(choice.material);
    road->update_bounds(true);
    modified = true;
}

// Changes the brush alone: no road is touched, so modified stays as it is. A cancelled dialog
// keeps the old brush.
void core_editor_u::choose_stamp()
{
    stamp_choice_t choice;
    choice.stamp.assign(brush_stamp());
    choice.material = int32_t(stamp_material);
    if (run_select_stamp(*this, choice) != 1)
        return;
    const core_ctrl_u* controller = map_ctrl.get();
    stamp_index = stamp_position(controller ? controller->resource_server.get() : nullptr, choice.stamp.get(),
                                 stamp_index);
    stamp_material = uint32_t(choice.material);
}

// Lists the distinct materials of the selected roads and prefabs, in the order met. The values are
// coded as replace_selection_materials() compares them, so any change to the coding here has to be
// made there too.
void core_editor_u::collect_selection_materials(std::vector<int32_t>& out) const
{
    out.clear();
    for (const selection_item_t& record : selection) {
        node_item_u* node = record.node.get();
        kdop_item_u* item = node ? node->forward_item.get() : nullptr;
        if (core_road_item_u* road = stamp_road_of(item)) {
            add_once(out, int16_t(road->right.terrain_shader));
            add_once(out, int16_t(road->left.terrain_shader));
            add_once(out, int16_t(road->center_material));
            // The road material gets 0xFF in its top byte to keep it apart from the other
            // materials. Material 5 becomes 0xFF000005, which is -16777211 and lies outside the
            // 16-bit range of the rest, so a 5 used as terrain stays a separate entry.
            add_once(out, int32_t(uint32_t(uint16_t(road->road_material)) | 0xFF000000u));
            for (uint32_t i = 0; i < road->stamps.count(); ++i)
                if (const stamp_item_u* stamp = road->stamps.at(i))
                    add_once(out, stamp->material);
        } else if (core_prefab_item_u* prefab = stamp_prefab_of(item)) {
            // The count is capped at node_slot_count, so that a prefab with more nodes does not
            // lead past the slots of its materials.
            const uint32_t count = std::min(prefab->get_node_count(), core_prefab_item_u::node_slot_count);
            for (uint32_t i = 0; i < count; ++i)
                add_once(out, prefab->terrain_material[i]);
        }
    }
}

// The live roads and prefabs that lie forward of the selected nodes, each once even when several
// of its nodes are selected, in selection order.
std::vector<kdop_item_u*> core_editor_u::material_items() const
{
    std::vector<kdop_item_u*> items;
    for (const selection_item_t& record : selection) {
        node_item_u* node = record.node.get();
        kdop_item_u* item = node ? node->forward_item.get() : nullptr;
        const bool kind = stamp_road_of(item) || stamp_prefab_of(item);
        if (kind && std::find(items.begin(), items.end(), item) == items.end())
            items.push_back(item);
    }
    return items;
}

void core_editor_u::replace_selection_materials(const std::vector<int32_t>& found,
                                                const std::vector<int32_t>& replacements)
{
    const std::vector<kdop_item_u*> items = material_items();
    // The snapshot holds exactly what the replacement changes, so that an
    // undo brings every changed item back.
    save_material_undo(items);
    // The two lists are read as pairs, found[c] turning into replacements[c]; entries of the
    // longer list without a partner are ignored.
    const size_t n = std::min(found.size(), replacements.size());
    for (kdop_item_u* item : items) {
        if (core_road_item_u* road = stamp_road_of(item)) {
            for (size_t c = 0; c < n; ++c) {
                const int32_t from = found[c];
                const uint16_t to = uint16_t(uint32_t(replacements[c]) & 0xFFFFu);
                if (int16_t(road->right.terrain_shader) == from)
                    road->right.terrain_shader = to;
                if (int16_t(road->left.terrain_shader) == from)
                    road->left.terrain_shader = to;
                if (int16_t(road->center_material) == from)
                    road->center_material = to;
                // Undoes the tag: 0xFF000005 passes the first test and leaves 5 to compare. A
                // plain negative material passes it too but cannot match: -1 leaves 0xFFFFFF,
                // which is above anything a 16-bit road material can hold.
                if (uint32_t(from) > 0xFFFFFFu && uint16_t(road->road_material) == (uint32_t(from) & 0xFFFFFFu))
                    road->road_material = int16_t(to);
                for (uint32_t i = 0; i < road->stamps.count(); ++i)
                    if (stamp_item_u* stamp = road->stamps.at(i); stamp && stamp->material == from)
                        stamp->material = int16_t(to);
            }
        } else if (core_prefab_item_u* prefab = stamp_prefab_of(item)) {
            const uint32_t count = std::min(prefab->get_node_count(), core_prefab_item_u::node_slot_count);
            for (uint32_t i = 0; i < count; ++i)
                for (size_t c = 0; c < n; ++c)
                    if (prefab->terrain_material[i] == found[c])
                        prefab->terrain_material[i] = int16_t(uint16_t(uint32_t(replacements[c]) & 0xFFFFu));
        }
        item->update_bounds(true);
    }
    if (!items.empty())
        modified = true;
}

void core_editor_u::set_selection_view_class(uint32_t view_class)
{
    bool changed = false;
    for (const selection_item_t& record : selection)
        if (node_item_u* node = record.node.get())
            if (kdop_item_u* item = node->forward_item.get()) {
                // Classes above the highest one are brought down to it. An item reached through
                // two selected nodes gets the same value twice, which changes nothing.
                item->set_stored_view_class(std::min(view_class, kdop_item_u::max_view_class));
                changed = true;
            }
    // Nothing is built anew, but the map must be saved.
    if (changed)
        modified = true;
}

void core_editor_u::set_selection_road_flags(uint32_t mask, bool set)
{
    // Walks by index and asks for the size again every round, so no iterator is held while the
    // update and the tree rebuild run.
    for (size_t i = 0; i < selection.size(); ++i) {
        node_item_u* node = selection[i].node.get();
        core_road_item_u* road = node ? stamp_road_of(node->forward_item.get()) : nullptr;
        if (!road)
            continue;
        // Bits outside the mask keep their value. With flags 0101 and mask 0010, setting gives
        // 0111; with mask 0001, clearing gives 0100.
        road->item_flags = set ? road->item_flags | mask : road->item_flags & ~mask;
        update_around_node(node, 1);
        if (core_ctrl_u* controller = map_ctrl.get())
            controller->rebuild_kdop_trees();
        modified = true;
    }
}

void core_editor_u::open_replace_dialog() { run_tool_dialog(this, 4); }

}  // namespace zarel
