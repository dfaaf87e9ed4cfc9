/*
 * Runs the editor's two road dialogs: one edits every selected road at once and live, the other
 * edits the default road. Filling collects the selected roads with a backup each, loads the combos
 * from the resource server's lists and shows a value only where all roads agree. User input then
 * goes the other way: a handler turns the control's data into a stored value, writes it to each
 * road and, for some values, relinks the surroundings. The flag edited_ records that roads differ
 * from their backups, so code that changes them without change_roads must set it itself. Combo
 * data are positions in the server's lists, with -1 for none, so filling and reading back have to
 * count alike.
 */
#include "gamesup/management/editor/dialog/road_item_dialog.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/core_resource_server.h"
#include "gamesup/management/editor/core_editor.h"
#include "gamesup/management/editor/dialog/sign_dialog.h"
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/world/road_defs.h"
#include "gamesup/world/sign_defs.h"
#include "gamesup/world/vegetation_defs.h"
#include "zlcore/units/unit_base.h"

namespace zarel {

namespace {

// One table drives both directions: show_common_values reads the flags through it, and on_check
// and on_radio write them. Rows of a radio group share a mask and differ in value; a check box row
// leaves its value 0, which is not used. The road type buttons 1102 to 1104 are not here because
// one choice covers two flags.
constexpr road_flag_control_t flag_controls[] = {
    // Three-state boxes.
    {1130, ROAD_left_invert_railing, 0, false, false, true},
    {1131, ROAD_right_invert_railing, 0, false, false, true},
    {1132, ROAD_left_models_shifted, 0, false, false, false},
    {1133, ROAD_right_models_shifted, 0, false, false, false},
    {1134, ROAD_no_traffic, 0, false, false, false},
    {1135, ROAD_half_step, 0, false, false, false},
    {1136, ROAD_hidden_on_map, 0, false, true, false},
    {1137, ROAD_no_collision, 0, false, false, false},
    {1138, ROAD_no_boundary, 0, false, false, false},
    {1139, ROAD_no_shadows, 0, false, false, false},
    {1140, ROAD_cracks, 0, false, false, false},
    {1141, ROAD_left_hand_traffic, 0, false, false, false},
    {1142, ROAD_left_no_detail_vegetation, 0, false, false, false},
    {1143, ROAD_right_no_detail_vegetation, 0, false, false, false},
    {1144, ROAD_left_vegetation_collision, 0, false, false, false},
    {1145, ROAD_right_vegetation_collision, 0, false, false, false},
    // Noise power: 0 %, 50 %, 100 %.
    {1090, ROAD_left_noise, 0x2, true, false, true},
    {1091, ROAD_left_noise, 0x1, true, false, true},
    {1092, ROAD_left_noise, 0x0, true, false, true},
    {1093, ROAD_right_noise, 0x8, true, false, true},
    {1094, ROAD_right_noise, 0x4, true, false, true},
    {1095, ROAD_right_noise, 0x0, true, false, true},
    // Transition: 4, 8, 16.
    {1096, ROAD_left_transition, 0x20, true, false, true},
    {1097, ROAD_left_transition, 0x10, true, false, true},
    {1098, ROAD_left_transition, 0x00, true, false, true},
    {1099, ROAD_right_transition, 0x80, true, false, true},
    {1100, ROAD_right_transition, 0x40, true, false, true},
    {1101, ROAD_right_transition, 0x00, true, false, true},
    // Sidewalk size (the right one a terrain road's quad size): 2 m, 4 m,
    // 8 m, 0 m.
    {1105, ROAD_left_sidewalk_size, 0x200, true, false, false},
    {1107, ROAD_left_sidewalk_size, 0x100, true, false, false},
    {1106, ROAD_left_sidewalk_size, 0x000, true, false, false},
    {1112, ROAD_left_sidewalk_size, 0x300, true, false, false},
    {1108, ROAD_right_sidewalk_size, 0x800, true, false, false},
    {1110, ROAD_right_sidewalk_size, 0x400, true, false, false},
    {1109, ROAD_right_sidewalk_size, 0x000, true, false, false},
    {1111, ROAD_right_sidewalk_size, 0xC00, true, false, false},
};

// Enabled for a road, disabled for a terrain road.
constexpr int road_set[] = {1000, 1001, 1004, 1005, 1006, 1008, 1009, 1010, 1011, 1020, 1021, 1022, 1023,
                            1024, 1027, 1028, 1030, 1032, 1033, 1034, 1036, 1038, 1090, 1091, 1092, 1096,
                            1097, 1098, 1105, 1106, 1107, 1111, 1112, 1050, 1130, 1133, 1132, 1134, 1135,
                            1136, 1139, 1140, 1141, 1142};
// The sidewalk controls: a city road's; of them a terrain road keeps its
// quad size.
constexpr int sidewalk_set[] = {1105, 1106, 1107, 1112, 1108, 1109, 1110, 1111, 1033, 1034};

// Indexed by vegetation row, 0 to 2, the same index as the side's vegetation array. Control
// numbers are not consecutive, so they can't be computed from the row.
constexpr int left_vegetation[3] = {1030, 1036, 1039};
constexpr int right_vegetation[3] = {1031, 1037, 1040};

// Null for a control without a row, which the handlers take as nothing to do.
const road_flag_control_t* flag_control(int control)
{
    for (const road_flag_control_t& c : flag_controls)
        if (c.control == control)
            return &c;
    return nullptr;
}

const core_resource_server_u* server_of(const core_editor_u* editor)
{
    // Null when any link of the chain editor, map controller, server is missing; callers then show
    // empty lists or assign null links.
    return editor && editor->map_ctrl.get() ? editor->map_ctrl.get()->resource_server.get() : nullptr;
}

// Null entries are kept, so a unit's position in the result equals its index in the server's list
// and thus the data of its combo entry.
template <typename T>
std::vector<unit_base_t*> units_of(const owner_array_t<T>& list)
{
    std::vector<unit_base_t*> out;
    out.reserve(list.count());
    for (uint32_t i = 0; i < list.count(); ++i)
        out.push_back(list.at(i));
    return out;
}

// A list entry's unit of the server's list: null for -1 and for data that
// is no entry.
template <typename T>
T* entry_unit(const owner_array_t<T>& list, int64_t data)
{
    // The range is checked on 64 bits before narrowing; otherwise data of 4294967296 would be cut
    // to 0 and pick the first entry.
    return data >= 0 && uint64_t(data) < list.count() ? list.at(uint32_t(data)) : nullptr;
}

// For example "/a/b.mat" gives "b.mat"; a path without a slash comes back whole.
std::string after_last_slash(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A material list's entries 1 on with data index - 1, optionally without
// the fallback.
void fill_material_combo(editor_dialog_t& dialog, int control, const resource_tie_array_t<material_u>* list,
                         bool skip_notfound)
{
    if (!list)
        return;
    // Entry 0 is never offered. The material at array index 3 gets data 2, and that 2 is what the
    // road stores.
    for (uint32_t i = 1; i < list->count(); ++i) {
        const resource_unit_u* material = (*list)[i].get();
        if (!material || !material->get_item())
            continue;
        const std::string text = after_last_slash(material->get_item()->name().c_str());
        // Skipped entries leave a gap in the data rather than moving the later ones up, so the
        // numbers still match the array.
        if (skip_notfound && text == "notfound.mat")
            continue;
        dialog.combo_add(control, text, int64_t(i) - 1);
    }
}

void fill_look_combo(editor_dialog_t& dialog, const road_def_u* road)
{
    if (!road)
        return;
    // An empty slot adds no row, but the rows after it keep their own index, which entry_unit
    // later uses to find the look.
    for (uint32_t i = 0; i < road->road_look.count(); ++i)
        if (const road_look_u* look = road->road_look.at(i))
            dialog.combo_add(1020, look->name.c_str(), int64_t(i));
}

void fill_sidewalk_combos(editor_dialog_t& dialog, const road_def_u* road)
{
    // The -1 row is added even without a road definition. Picking it stores the no_sidewalk mark.
    for (int control : {1033, 1034}) {
        fill_material_combo(dialog, control, road ? &road->sidewalk_material : nullptr, false);
        dialog.combo_add(control, " Select material", -1);
    }
}

void clear_combos(editor_dialog_t& dialog, std::initializer_list<int> controls)
{
    for (int control : controls)
        editor_dialog_backend().clear_entries(dialog.window(), control);
}

// These two are inverses for the mark: no_sidewalk shows as -1, the data of the " Select material"
// row, and any negative data is stored as no_sidewalk again.
int16_t sidewalk_data(uint16_t stored) { return stored == road_side_t::no_sidewalk ? -1 : int16_t(stored); }
uint16_t sidewalk_stored(int64_t data) { return data < 0 ? road_side_t::no_sidewalk : uint16_t(data); }

// The sidewalk size labels, or a terrain road's quad sizes.
void label_sizes(editor_dialog_t& dialog, bool terrain)
{
    // The same buttons and flag values serve both meanings, so only the texts change: 1108 stands
    // for 2 m on a road and 12 m on a terrain road. Button 1111 keeps its text, as a terrain road
    // has it disabled.
    dialog.set_text(900, terrain ? "Quad size" : "Sidewalk size");
    dialog.set_text(1108, terrain ? "12 m" : "2 m");
    dialog.set_text(1109, terrain ? "4 m" : "8 m");
    dialog.set_text(1110, terrain ? "16 m" : "4 m");
}

void enable_set(editor_dialog_t& dialog, std::span<const int> set, bool enabled)
{
    for (int control : set)
        dialog.enable_control(control, enabled);
}

// 0 road, 1 city road, 2 terrain.
void enable_for_type(editor_dialog_t& dialog, int type)
{
    // The two sets overlap in 1033, 1034, 1105, 1106, 1107, 1111 and 1112, so the later call
    // decides for those controls and the order inside a case matters.
    switch (type) {
    case 0:
        // Sidewalks go last here, which leaves the shared controls off for a plain road.
        enable_set(dialog, road_set, true);
        enable_set(dialog, sidewalk_set, false);
        break;
    case 1:
        enable_set(dialog, sidewalk_set, true);
        enable_set(dialog, road_set, true);
        break;
    default:
        // Turning road_set off last leaves only 1108, 1109 and 1110 of the sidewalk controls on,
        // the quad sizes that label_sizes names.
        enable_set(dialog, sidewalk_set, true);
        enable_set(dialog, road_set, false);
        break;
    }
}

void print_metres(editor_dialog_t& dialog, int control, int32_t centimetres)
{
    char text[64];
    // 150 centimetres are shown as 1.50000.
    std::snprintf(text, sizeof text, "%#.5f", double(float(centimetres) * 0.01f));
    dialog.set_text(control, text);
}

// Typed metres as centimetres, truncated and kept inside [low, high]; false
// for text that is no finite number.
bool read_centimetres(const editor_dialog_t& dialog, int control, double low, double high, int32_t& out)
{
    double metres = 0.0;
    if (!read_finite_number(dialog, control, metres))
        return false;
    // Truncation goes toward zero: 1.239 becomes 123 and -1.239 becomes -123.
    const double cm = std::trunc(double(float(metres)) * 100.0);
    // The limits are applied while the value is still a double, since converting one outside the
    // range of int32_t is undefined. With a high limit of 32767, typed 400 gives 40000 and is kept
    // at 32767.
    out = int32_t(cm < low ? low : cm > high ? high : cm);
    return true;
}

}  // namespace

// The span views a static table, so it stays valid for the whole run.
std::span<const road_flag_control_t> road_flag_controls() { return flag_controls; }

// ---- the selected roads

road_item_dialog_t::~road_item_dialog_t()
{
    // Changes that were not committed are undone first, then the surroundings are updated from the
    // restored values. Both steps walk edited_items, so the list is cleared last.
    restore_items();
    relink();
    clear_edited_items();
}

// Used for the edits that write a field directly. The cast to a road is valid because collect
// admits no other kind of item, and links whose road has gone are skipped.
template <typename F>
void road_item_dialog_t::change_roads(F&& apply)
{
    // Set before the first write, so that restore_items will not skip the roads changed below.
    edited_ = true;
    for (const link_ptr_t<kdop_item_u>& link : edited_items)
        if (kdop_item_u* item = link.get()) {
            apply(*static_cast<core_road_item_u*>(item));
            item->update_bounds(true);
        }
    // In the first pass a road is updated while those after it still hold their old value. This
    // pass runs once all of them hold the new one.
    for (const link_ptr_t<kdop_item_u>& link : edited_items)
        if (kdop_item_u* item = link.get())
            item->update_bounds(true);
}

void road_item_dialog_t::restore_items()
{
    // Without an edit since the last commit or restore the roads are left untouched, which makes
    // repeated calls harmless, such as the one at the start of every fill.
    if (!edited_)
        return;
    editor_dialog_t::restore_items();
    edited_ = false;
}

void road_item_dialog_t::commit_items()
{
    editor_dialog_t::commit_items();
    // With the flag cleared, a later restore_items, the destructor's included, keeps the committed
    // values.
    edited_ = false;
}

// Updates what lies around each road's first node, while change_roads updates only the roads
// themselves. Handlers call it after the new values are written, so the update works from them.
// Without an editor it does nothing.
void road_item_dialog_t::relink()
{
    core_editor_u* owner = editor();
    if (!owner)
        return;
    for (const link_ptr_t<kdop_item_u>& link : edited_items)
        if (kdop_item_u* item = link.get())
            owner->update_around_node(item->get_node(0), 1);
}

void road_item_dialog_t::collect()
{
    // A road of the previous fill in the same place keeps its backup object,
    // taken anew: opening the dialog again over a large selection makes and
    // frees no units.
    std::vector<link_ptr_t<kdop_item_u>> old_items = std::move(edited_items);
    // Both lists are moved out before clear_edited_items, so the clearing can't release the old
    // backups that are reused below.
    std::vector<owner_ptr_t<kdop_item_u>> old_backups = std::move(item_backups);
    clear_edited_items();
    core_editor_u* owner = editor();
    if (!owner)
        return;
    // A road is the forward item of its start node only, and a node is
    // selected once: no road comes twice.
    for (const selection_item_t& record : owner->selection) {
        const node_item_u* node = record.node.get();
        kdop_item_u* item = node ? node->forward_item.get() : nullptr;
        // Nodes without a forward item, dead items and other kinds of item are passed over. The
        // casts to core_road_item_u in the other methods rely on this test.
        if (!item || !item->is_live() || !unit_is_kind_of(item, &core_road_item_u::descriptor))
            continue;
        // The next free place is also the index into the old lists; roads and backups must stay
        // paired by index. If A, B, C were edited before and A, C are now, A reuses its backup,
        // but C at place 1 meets B and gets a new one.
        const size_t at = edited_items.size();
        if (at < old_items.size() && at < old_backups.size() && old_items[at].get() == item && old_backups[at]) {
            // The kept backup still holds the values of the earlier fill, so it is refreshed from
            // the road before it counts as the state to go back to.
            old_backups[at]->copy_properties(item);
            edited_items.emplace_back(item);
            item_backups.push_back(std::move(old_backups[at]));
        } else {
            add_edited_item(item);
        }
    }
}

void road_item_dialog_t::fill()
{
    // Must come before collect: the new backups copy the roads as they are, and uncommitted edits
    // would otherwise become the state that a cancel returns to.
    restore_items();
    collect();
    // Enabled for exactly one road, not for none or several.
    enable_control(890, edited_items.size() == 1);
    fill_controls();
}

void road_item_dialog_t::fill_controls()
{
    // The previous state is put back at the end instead of false, so a call made during another
    // fill does not end the outer one's protection.
    const bool was_filling = filling;
    filling = true;
    const core_resource_server_u* server = server_of(editor());
    const road_def_u* road = server ? server->road.get() : nullptr;
    clear_combos(*this, {1020, 1021, 1022, 1023, 1026, 1027, 1033, 1034});
    fill_look_combo(*this, road);
    fill_material_combo(*this, 1021, road ? &road->road_material : nullptr, true);
    fill_sidewalk_combos(*this, road);
    if (server) {
        const int terrain[] = {1024, 1025, 1032};
        fill_terrain_material_combos(*server, terrain, 3);
        const int profiles[] = {1028, 1029};
        fill_terrain_profile_combos(*server, profiles, 2);
        const int vegetation[] = {1030, 1031, 1036, 1037, 1038, 1039, 1040};
        fill_vegetation_combos(*server, vegetation, 7);
        for (uint32_t i = 0; i < server->railings.count(); ++i) {
            const railing_model_u* railing = server->railings.at(i);
            // Railings without a named model get no row, while the others keep their list index as
            // data.
            if (!railing || !railing->model_desc.get() || !railing->model_desc.get()->get_item())
                continue;
            std::string text = railing->model_desc.get()->get_item()->name().c_str();
            // A model "/model/railing/a" with the look "b" is listed as "a - b"; a name outside
            // this folder is shown in full.
            static constexpr std::string_view prefix = "/model/railing/";
            if (text.starts_with(prefix))
                text.erase(0, prefix.size());
            if (railing->look_name.length() > 0)
                text += std::string(" - ") + railing->look_name.c_str();
            combo_add(1022, text, int64_t(i));
            combo_add(1026, text, int64_t(i));
        }
        for (uint32_t i = 0; i < server->sign_models.count(); ++i) {
            const sign_model_u* model = server->sign_models.at(i);
            if (!model || !model->model_desc.get())
                continue;
            combo_add(1023, model->sign_name.c_str(), int64_t(i));
            combo_add(1027, model->sign_name.c_str(), int64_t(i));
        }
    } else {
        // Without a server the helpers above don't run, so these lists are emptied here and offer
        // no entries of an earlier fill.
        clear_combos(*this, {1024, 1025, 1032, 1028, 1029, 1030, 1031, 1036, 1037, 1038, 1039, 1040});
    }
    // The data -1 makes entry_unit return null, so picking this row takes the railing or model off
    // the road. It is added with or without a server.
    for (int control : {1022, 1023, 1026, 1027})
        combo_add(control, " None", -1);
    fill_distance_combo(1035);
    // The order matters: show_common_values unchecks 1090 to 1112, which includes the road type
    // buttons that show_road_type checks afterwards.
    show_common_values();
    show_road_type();
    filling = was_filling;
}

void road_item_dialog_t::show_common_values()
{
    // Only roads that still live take part in the comparison.
    std::vector<core_road_item_u*> roads;
    for (const link_ptr_t<kdop_item_u>& link : edited_items)
        if (kdop_item_u* item = link.get())
            roads.push_back(static_cast<core_road_item_u*>(item));
    // The value when every road holds the same one.
    auto common = [&roads](auto get, auto& out) {
        // With no road there is no common value and out stays as it was; the edits are then
        // emptied and the check boxes turn indeterminate.
        if (roads.empty())
            return false;
        const auto first = get(*roads.front());
        for (const core_road_item_u* road : roads)
            if (!(get(*road) == first))
                return false;
        out = first;
        return true;
    };
    const core_resource_server_u* server = server_of(editor());
    // Every link is compared as a plain unit pointer, so one helper serves looks, railings,
    // models, profiles and vegetation. When the roads differ, no entry is selected.
    auto link_combo = [&](int control, const std::vector<unit_base_t*>& list, auto get) {
        const unit_base_t* link = nullptr;
        if (common([&](const core_road_item_u& r) -> const unit_base_t* { return get(r); }, link))
            select_link_in_combo(control, list, link);
    };
    // The values are widened to 64 bits, the type of the combo data. The sidewalk getters map
    // no_sidewalk to -1 first, or its row would not be found.
    auto data_combo = [&](int control, auto get) {
        int64_t data = 0;
        if (common([&](const core_road_item_u& r) { return int64_t(get(r)); }, data))
            combo_select_data(control, data);
    };
    // An edit shows a value only when all roads agree; otherwise it is
    // emptied rather than left with another selection's text.
    auto centimetre_edit = [&](int control, auto get) {
        int32_t value = 0;
        if (common([&](const core_road_item_u& r) { return int32_t(get(r)); }, value))
            print_metres(*this, control, value);
        else
            set_text(control, "");
    };

    if (server) {
        if (const road_def_u* road = server->road.get())
            link_combo(1020, units_of(road->road_look), [](const core_road_item_u& r) { return r.look.get(); });
        // Each list is gathered once and shared by the combos of both sides.
        const std::vector<unit_base_t*> railings = units_of(server->railings);
        const std::vector<unit_base_t*> models = units_of(server->sign_models);
        const std::vector<unit_base_t*> profiles = units_of(server->terrain_profiles);
        const std::vector<unit_base_t*> vegetation = units_of(server->vegetation_sets);
        link_combo(1022, railings, [](const core_road_item_u& r) { return r.left.railing.get(); });
        link_combo(1026, railings, [](const core_road_item_u& r) { return r.right.railing.get(); });
        link_combo(1023, models, [](const core_road_item_u& r) { return r.left.model.get(); });
        link_combo(1027, models, [](const core_road_item_u& r) { return r.right.model.get(); });
        link_combo(1028, profiles, [](const core_road_item_u& r) { return r.left.terrain_profile.get(); });
        link_combo(1029, profiles, [](const core_road_item_u& r) { return r.right.terrain_profile.get(); });
        for (uint32_t row = 0; row < 3; ++row) {
            link_combo(left_vegetation[row], vegetation,
                       [row](const core_road_item_u& r) { return r.left.vegetation[row].get(); });
            link_combo(right_vegetation[row], vegetation,
                       [row](const core_road_item_u& r) { return r.right.vegetation[row].get(); });
        }
        link_combo(1038, vegetation, [](const core_road_item_u& r) { return r.center_vegetation.get(); });
    }
    data_combo(1021, [](const core_road_item_u& r) { return r.road_material; });
    data_combo(1024, [](const core_road_item_u& r) { return r.left.terrain_shader; });
    data_combo(1025, [](const core_road_item_u& r) { return r.right.terrain_shader; });
    data_combo(1032, [](const core_road_item_u& r) { return r.center_material; });
    data_combo(1033, [](const core_road_item_u& r) { return sidewalk_data(r.left.sidewalk); });
    data_combo(1034, [](const core_road_item_u& r) { return sidewalk_data(r.right.sidewalk); });
    data_combo(1035, [](const core_road_item_u& r) { return r.stored_view_class(); });

    // One pass per side; the right-hand control number is the other half of each pair.
    for (bool left : {true, false}) {
        auto side = [left](const core_road_item_u& r) -> const road_side_t& { return left ? r.left : r.right; };
        int32_t quads = 0;
        if (common([&](const core_road_item_u& r) { return int32_t(side(r).quad_count); }, quads))
            set_text(left ? 1000 : 1002, std::to_string(quads));
        else
            set_text(left ? 1000 : 1002, "");
        float coefficient = 0.0f;
        if (common([&](const core_road_item_u& r) { return side(r).profile_coefficient; }, coefficient)) {
            char text[64];
            std::snprintf(text, sizeof text, "%#.5f", double(coefficient));
            set_text(left ? 1001 : 1003, text);
        } else {
            set_text(left ? 1001 : 1003, "");
        }
        centimetre_edit(left ? 1004 : 1005, [&](const core_road_item_u& r) { return side(r).road_height_offset; });
        centimetre_edit(left ? 1006 : 1007, [&](const core_road_item_u& r) { return side(r).railing_offset; });
        centimetre_edit(left ? 1008 : 1009, [&](const core_road_item_u& r) { return side(r).model_offset; });
        // This pair is the other way round: the left side has the higher number, 1011. The handler
        // in on_edit_change counts 1011 as left too.
        centimetre_edit(left ? 1011 : 1010, [&](const core_road_item_u& r) { return side(r).model_distance; });
    }

    dialog_backend_t& backend = editor_dialog_backend();
    // The loop below only ever checks a radio button, so all of them start unchecked. A group on
    // which the roads disagree stays without a choice.
    for (int control = 1090; control <= 1112; ++control)
        backend.set_check(window(), control, dialog_check_t::unchecked);
    for (const road_flag_control_t& c : flag_controls) {
        uint32_t bits = 0;
        // Only the bits of this row's mask have to agree; roads that differ in other flags still
        // show a common state here.
        if (!common([&](const core_road_item_u& r) { return r.item_flags & c.mask; }, bits)) {
            if (!c.radio)
                backend.set_check(window(), c.control, dialog_check_t::indeterminate);
            continue;
        }
        if (!c.radio) {
            // For an inverted box a set flag shows as unchecked and a cleared one as checked. The
            // same comparison in on_check turns this back.
            const bool on = (bits != 0) != c.inverted;
            backend.set_check(window(), c.control, on ? dialog_check_t::checked : dialog_check_t::unchecked);
            continue;
        }
        // Both bits of a noise or transition group read as their low bit.
        const uint32_t low_bit = c.mask & (~c.mask + 1);
        // Looks for a button of the group with just this value. Left sidewalk bits 0x300 have one,
        // 1112. Left noise bits 0x3 have none, so they are reduced to 0x1 and button 1091 is
        // checked.
        bool exact = false;
        for (const road_flag_control_t& other : flag_controls)
            exact = exact || (other.radio && other.mask == c.mask && other.value == bits);
        const uint32_t shown = exact ? bits : (bits & low_bit);
        if (c.value == shown)
            backend.set_check(window(), c.control, dialog_check_t::checked);
    }
}

void road_item_dialog_t::show_road_type()
{
    // Starts from the sidewalk texts, so those of an earlier terrain selection don't remain when
    // the types differ.
    label_sizes(*this, false);
    bool terrain = false, city = false;
    const bool terrain_agrees = common_flags(ROAD_terrain_only, terrain);
    const bool city_agrees = common_flags(ROAD_city, city);
    dialog_backend_t& backend = editor_dialog_backend();
    for (int control : {1102, 1103, 1104})
        backend.set_check(window(), control, dialog_check_t::unchecked);
    // Once all roads are terrain the city flag no longer matters, even if they disagree on it.
    if (terrain_agrees && terrain) {
        label_sizes(*this, true);
        enable_for_type(*this, 2);
        backend.set_check(window(), 1104, dialog_check_t::checked);
    } else if (terrain_agrees && city_agrees) {
        // Here no road is terrain and all agree on the city flag. For mixed types neither branch
        // runs: no type button is checked and the controls keep the enabled state they had.
        backend.set_check(window(), city ? 1103 : 1102, dialog_check_t::checked);
        enable_for_type(*this, city ? 1 : 0);
    }
}

void road_item_dialog_t::on_ok()
{
    // Runs before on_ok_live, so the roads are accepted in their cleaned state.
    for (const link_ptr_t<kdop_item_u>& link : edited_items) {
        auto* road = static_cast<core_road_item_u*>(link.get());
        if (!road)
            continue;
        bool changed = false;
        // A second vegetation equal to the first on the same side is dropped. The third row is not
        // compared, and two empty rows don't count as equal.
        for (road_side_t* side : {&road->left, &road->right})
            if (side->vegetation[1].get() && side->vegetation[1].get() == side->vegetation[0].get()) {
                side->vegetation[1].reset();
                changed = true;
            }
        // Roads without such a duplicate need no update.
        if (changed)
            road->update_bounds(true);
    }
    on_ok_live();
}

void road_item_dialog_t::on_set_as_defaults()
{
    core_editor_u* owner = editor();
    kdop_item_u* first = edited_items.empty() ? nullptr : edited_items.front().get();
    // Only the first edited road is copied, however many are selected. If it no longer lives, the
    // default road stays as it is.
    if (owner && first && owner->default_road)
        owner->default_road.get()->copy_properties(first);
}

void road_item_dialog_t::on_use_defaults()
{
    core_editor_u* owner = editor();
    kdop_item_u* defaults = owner ? owner->default_road.get() : nullptr;
    if (!defaults || !defaults->is_live())
        return;
    // The copy does not go through change_roads, so the flag is set here; otherwise restore_items
    // would leave the copied defaults in place.
    edited_ = true;
    copy_from_default(defaults);
    // Calls fill_controls and not fill, which would first restore the backups and so undo the copy
    // just made.
    fill_controls();
}

void road_item_dialog_t::on_select_end_ok(int control)
{
    // Without a selected entry nothing is written to the roads.
    int64_t data = 0;
    if (!combo_selected_data(control, data))
        return;
    const core_resource_server_u* server = server_of(editor());
    // Set by the look and railing cases, for a single relink after the switch. The profile case
    // relinks by itself, ahead of its preview.
    bool relinks = false;
    switch (control) {
    case 1020: {
        const road_def_u* road = server ? server->road.get() : nullptr;
        // Null for a missing server or an index outside the list, and the roads then lose their
        // look.
        road_look_u* look = road ? entry_unit(road->road_look, data) : nullptr;
        change_roads([look](core_road_item_u& r) { r.look.assign(look); });
        relinks = true;
        break;
    }
    case 1021: change_roads([data](core_road_item_u& r) { r.road_material = int16_t(data); }); break;
    case 1024: change_roads([data](core_road_item_u& r) { r.left.terrain_shader = uint16_t(data); }); break;
    case 1025: change_roads([data](core_road_item_u& r) { r.right.terrain_shader = uint16_t(data); }); break;
    case 1032: change_roads([data](core_road_item_u& r) { r.center_material = uint16_t(data); }); break;
    case 1033: change_roads([data](core_road_item_u& r) { r.left.sidewalk = sidewalk_stored(data); }); break;
    case 1034: change_roads([data](core_road_item_u& r) { r.right.sidewalk = sidewalk_stored(data); }); break;
    case 1035:
        // set_view_class takes the place of change_roads here, so the edit is recorded by hand.
        edited_ = true;
        set_view_class(uint32_t(data));
        break;
    case 1022:
    case 1026: {
        // One case serves both sides, and the control number picks the side. The " None" row
        // arrives as -1 and clears the link.
        railing_model_u* railing = server ? entry_unit(server->railings, data) : nullptr;
        const bool left = control == 1022;
        change_roads([&](core_road_item_u& r) { (left ? r.left : r.right).railing.assign(railing); });
        relinks = true;
        break;
    }
    case 1023:
    case 1027: {
        sign_model_u* model = server ? entry_unit(server->sign_models, data) : nullptr;
        const bool left = control == 1023;
        change_roads([&](core_road_item_u& r) { (left ? r.left : r.right).model.assign(model); });
        break;
    }
    case 1028:
    case 1029: {
        terrain_profile_u* profile = server ? entry_unit(server->terrain_profiles, data) : nullptr;
        const bool left = control == 1028;
        change_roads([&](core_road_item_u& r) { (left ? r.left : r.right).terrain_profile.assign(profile); });
        relink();
        if (server) {
            preview_terrain_profile(*server, int32_t(data));
            // Beside the combo: right of the left one, left of the right one.
            if (const dialog_template_t* layout = editor_dialog_template(resource))
                if (const dialog_control_t* combo = layout->find(control))
                    show_preview_at(left ? combo->x + combo->width : combo->x - 300, combo->y);
        }
        break;
    }
    case 1038: {
        vegetation_data_u* vegetation = server ? entry_unit(server->vegetation_sets, data) : nullptr;
        change_roads([&](core_road_item_u& r) { r.center_vegetation.assign(vegetation); });
        break;
    }
    default: {
        vegetation_data_u* vegetation = server ? entry_unit(server->vegetation_sets, data) : nullptr;
        // Finds the side and row from the control number: 1037 is the right side's row 1. A
        // control in neither table matches nothing and changes no road.
        for (uint32_t row = 0; row < 3; ++row)
            for (bool left : {true, false})
                if (control == (left ? left_vegetation : right_vegetation)[row])
                    change_roads([&](core_road_item_u& r) {
                        (left ? r.left : r.right).vegetation[row].assign(vegetation);
                    });
        break;
    }
    }
    if (relinks)
        relink();
    // Comes last, so the segments are built from roads that are already changed and relinked.
    build_segments_now();
}

void road_item_dialog_t::on_kill_focus(int control)
{
    // The preview of a profile shows while its combo has the focus.
    if ((control == 1028 || control == 1029) && !preview_points.empty())
        set_preview_points({});
}

void road_item_dialog_t::on_edit_change(int control)
{
    // Everything not listed counts as right, including 1010, the right side's model distance.
    const bool left = control == 1000 || control == 1001 || control == 1004 || control == 1006 ||
                      control == 1008 || control == 1011;
    auto side = [left](core_road_item_u& r) -> road_side_t& { return left ? r.left : r.right; };
    switch (control) {
    case 1000:
    case 1002: {
        int16_t typed = 0;
        // Text that is no valid number, as can occur halfway through typing, leaves the roads
        // unchanged.
        if (!get_int16(control, typed))
            return;
        // Kept within 0 to 64: typed 100 becomes 64 and -3 becomes 0. The text is rewritten only
        // in that case; a value in range stays as typed.
        const int16_t quads = typed < 0 ? int16_t(0) : typed > 64 ? int16_t(64) : typed;
        if (quads != typed)
            set_text(control, std::to_string(quads));
        change_roads([&](core_road_item_u& r) { side(r).quad_count = uint16_t(quads); });
        relink();
        return;
    }
    case 1001:
    case 1003: {
        double value = 0.0;
        if (!read_finite_number(*this, control, value))
            return;
        change_roads([&](core_road_item_u& r) { side(r).profile_coefficient = float(value); });
        relink();
        return;
    }
    case 1004:
    case 1005: {
        int32_t cm = 0;
        // This offset is kept as 32 bits, so its limits are those of int32_t, unlike the 16-bit
        // fields below.
        if (!read_centimetres(*this, control, -2147483648.0, 2147483647.0, cm))
            return;
        change_roads([&](core_road_item_u& r) { side(r).road_height_offset = cm; });
        relink();
        return;
    }
    case 1006:
    case 1007:
    case 1008:
    case 1009:
    case 1010:
    case 1011: {
        int32_t cm = 0;
        // The limits are those of int16_t, so the casts below can't wrap: 400 m ends at 32767 and
        // not at -25536.
        if (!read_centimetres(*this, control, -32768.0, 32767.0, cm))
            return;
        // Only the railing offset relinks; model offset and distance stop at the update made by
        // change_roads.
        if (control == 1006 || control == 1007) {
            change_roads([&](core_road_item_u& r) { side(r).railing_offset = int16_t(cm); });
            relink();
        } else if (control == 1008 || control == 1009) {
            change_roads([&](core_road_item_u& r) { side(r).model_offset = int16_t(cm); });
        } else {
            // A distance below 10 cm, zero and negative ones included, is replaced by 100 cm: 0.05
            // is read as 5 and stored as 100, while 0.1 is read as 10 and kept. The text is not
            // changed.
            const int16_t distance = cm < 10 ? int16_t(100) : int16_t(cm);
            change_roads([&](core_road_item_u& r) { side(r).model_distance = distance; });
        }
        return;
    }
    default: return;
    }
}

void road_item_dialog_t::on_button(int control)
{
    if (control == 1050) {
        // The sign dialog takes this one's place and deletes it: hold the
        // road by a link of our own, and touch nothing of the dialog after.
        link_ptr_t<kdop_item_u> first(edited_items.empty() ? nullptr : edited_items.front().get());
        auto* road = static_cast<core_road_item_u*>(first.get());
        core_editor_u* owner = editor();
        // A road without signs opens no dialog, so this one stays in place.
        if (!road || !owner || road->signs.count() == 0)
            return;
        open_sign_dialog(*owner, *road, 0);
        // Asked again through the link, since the road may have gone while the sign dialog was
        // being opened.
        if (kdop_item_u* item = first.get())
            item->update_bounds(true);
        return;
    }
    if (control == 1051) {
        const dialog_answer_t answer = editor_dialog_backend().message_box(
            "Warning", "Do you really want to delete all stamps?", dialog_box_kind_t::question_yes_no);
        if (answer != dialog_answer_t::yes)
            return;
        // Reached only on a clear yes. The stamps are removed without change_roads, so the edit is
        // noted here.
        edited_ = true;
        for (const link_ptr_t<kdop_item_u>& link : edited_items)
            if (auto* road = static_cast<core_road_item_u*>(link.get())) {
                road->stamps.clear();
                road->update_bounds(true);
            }
    }
}

void road_item_dialog_t::on_radio(int control)
{
    if (control >= 1102 && control <= 1104) {
        const bool terrain = control == 1104;
        // Road is neither flag, city and terrain are one each.
        const uint32_t value = control == 1103 ? ROAD_city : terrain ? ROAD_terrain_only : 0;
        edited_ = true;
        // Both flags are replaced in one step, so a road switched from city to terrain does not
        // keep the city flag.
        replace_flags(ROAD_terrain_only | ROAD_city, value);
        label_sizes(*this, terrain);
        // The buttons follow the order of the types, so 1102, 1103 and 1104 give 0, 1 and 2.
        enable_for_type(*this, control - 1102);
        build_segments_now();
        return;
    }
    const road_flag_control_t* c = flag_control(control);
    if (!c || !c->radio)
        return;
    edited_ = true;
    // The whole mask is replaced, not just the new bits added: going from 2 m (0x200) to 4 m
    // (0x100) must give 0x100, as 0x300 would mean 0 m.
    replace_flags(c->mask, c->value);
    if (c->relink)
        relink();
    build_segments_now();
}

void road_item_dialog_t::on_check(int control)
{
    const road_flag_control_t* c = flag_control(control);
    if (!c || c->radio)
        return;
    // Any state other than checked, indeterminate included, counts as off.
    const bool checked = editor_dialog_backend().check_state(window(), control) == dialog_check_t::checked;
    edited_ = true;
    set_flags(c->mask, checked != c->inverted);
    if (c->relink)
        relink();
    build_segments_now();
}

// ---- the default road

void road_default_dialog_t::fill()
{
    core_editor_u* owner = editor();
    // The link is taken anew at every fill, and the handlers below write through it straight into
    // the editor's default road.
    default_road.assign(owner ? owner->default_road.get() : nullptr);
    const core_resource_server_u* server = server_of(owner);
    const road_def_u* road = server ? server->road.get() : nullptr;
    clear_combos(*this, {1020, 1021, 1033, 1034});
    fill_look_combo(*this, road);
    fill_material_combo(*this, 1021, road ? &road->road_material : nullptr, true);
    fill_sidewalk_combos(*this, road);
    if (server) {
        const int terrain[] = {1024, 1025, 1032};
        fill_terrain_material_combos(*server, terrain, 3);
    }
    auto* r = static_cast<core_road_item_u*>(default_road.get());
    // Without a default road the lists are filled but nothing is selected, and the handlers ignore
    // input.
    if (!r)
        return;
    if (road)
        select_link_in_combo(1020, units_of(road->road_look), r->look.get());
    combo_select_data(1021, r->road_material);
    combo_select_data(1024, r->left.terrain_shader);
    combo_select_data(1025, r->right.terrain_shader);
    combo_select_data(1032, r->center_material);
    combo_select_data(1033, sidewalk_data(r->left.sidewalk));
    combo_select_data(1034, sidewalk_data(r->right.sidewalk));
    // Terrain is tested first and wins if both flags are set, as it does in show_road_type.
    const int type = (r->item_flags & ROAD_terrain_only) ? 1104 : (r->item_flags & ROAD_city) ? 1103 : 1102;
    editor_dialog_backend().set_check(window(), type, dialog_check_t::checked);
}

void road_default_dialog_t::on_select_end_ok(int control)
{
    auto* r = static_cast<core_road_item_u*>(default_road.get());
    int64_t data = 0;
    // A pick changes just the stored field; no bounds are updated and no segments built, unlike
    // for the selected roads.
    if (!r || !combo_selected_data(control, data))
        return;
    switch (control) {
    case 1020: {
        const core_resource_server_u* server = server_of(editor());
        const road_def_u* road = server ? server->road.get() : nullptr;
        r->look.assign(road ? entry_unit(road->road_look, data) : nullptr);
        break;
    }
    case 1021: r->road_material = int16_t(data); break;
    case 1024: r->left.terrain_shader = uint16_t(data); break;
    case 1025: r->right.terrain_shader = uint16_t(data); break;
    case 1032: r->center_material = uint16_t(data); break;
    case 1033: r->left.sidewalk = sidewalk_stored(data); break;
    case 1034: r->right.sidewalk = sidewalk_stored(data); break;
    default: break;
    }
}

void road_default_dialog_t::on_radio(int control)
{
    kdop_item_u* r = default_road.get();
    if (!r || control < 1102 || control > 1104)
        return;
    // Both flags are cleared first, so at most one is set afterwards; for 1102 neither is.
    r->item_flags &= ~uint32_t(ROAD_terrain_only | ROAD_city);
    if (control == 1103)
        r->item_flags |= ROAD_city;
    else if (control == 1104)
        r->item_flags |= ROAD_terrain_only;
}

// ---- opening

void open_road_dialog(core_editor_u& editor, bool defaults)
{
    editor_dialog_t* open = editor.dialog();
    // Only the dialog of the selected roads is used again. The defaults dialog is made new on each
    // call, even if it is already open.
    if (!defaults && open && open->resource_id() == road_item_dialog_t::resource) {
        open->show();  // filled again for the current selection
        return;
    }
    // The old dialog goes before the new one is made.
    editor.close_dialog();
    if (defaults)
        editor.open_dialog(std::make_unique<road_default_dialog_t>());
    else
        editor.open_dialog(std::make_unique<road_item_dialog_t>());
}

}  // namespace zarel
