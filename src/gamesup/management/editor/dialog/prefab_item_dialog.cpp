/*
 * Two dialogs for prefab items: one edits the selected prefabs while it is open, the other the
 * editor's default prefab. The live one collects the prefabs around the selected nodes, shows what
 * they share, and sends most edits through its change method, which updates the prefabs and, on
 * request, their surroundings and segments. Per-node controls work only for nodes that all the
 * prefabs have. While controls are being filled, `filling` is set so that the writes are not taken
 * for edits. The default dialog writes straight into its linked prefab and keeps origin and look
 * within what the model offers.
 */
#include "gamesup/management/editor/dialog/prefab_item_dialog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/core_resource_server.h"
#include "gamesup/management/editor/core_editor.h"
#include "gamesup/management/editor/dialog/sign_dialog.h"
#include "gamesup/management/editor/dialog/hinge_node_dialogs.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/world/prefab_desc_file.h"
#include "model/model_desc.h"
#include "model/model_file_layout.h"
#include "model/model_geom.h"
#include "model/model_template.h"
#include "system/log.h"

namespace zarel {

namespace {

// Parts whose name starts with this can be given vegetation by name; prefab_vegetation_parts lists
// them.
constexpr char part_prefix[] = "veg_";

// Gives an empty string for a token that cannot be turned into text.
std::string token_text(token_t token)
{
    char text[token_t::text_capacity];
    return token_t::to_string(token, text) ? std::string(text) : std::string();
}

// Accepts text only if strtol uses all of it: "12" gives 12, "12a" and a lone "-" are refused.
// Empty text needs its own test, because strtol would stop at the terminator at once and it would
// pass as 0.
bool parse_int(const std::string& text, long& out)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (!end || *end != '\0')
        return false;
    out = value;
    return true;
}

// The value every prefab shares, or false when they differ (or none lives).
template <typename T, typename F>
bool common(const std::vector<core_prefab_item_u*>& items, F&& value_of, T& out)
{
    bool found = false;
    T value{};
    for (const core_prefab_item_u* item : items) {
        const T here = value_of(*item);
        // Compared with the value before, which equals the first one as long as nothing differed,
        // so one mismatch settles it and out is left untouched.
        if (found && !(here == value))
            return false;
        value = here;
        found = true;
    }
    if (found)
        out = value;
    return found;
}

// Turns a combo's item data into a vegetation set. Data of -1, an index past the end or a missing
// server gives null, which callers store as no vegetation.
vegetation_data_u* vegetation_at(const core_resource_server_u* server, int64_t data)
{
    return server && data >= 0 && uint64_t(data) < server->vegetation_sets.count()
               ? server->vegetation_sets.at(uint32_t(data))
               : nullptr;
}

// A dead unit counts as none and gives -1, even if its slot in the list still holds it.
int64_t index_in(const owner_array_t<vegetation_data_u>& list, const unit_base_t* unit)
{
    if (!unit || !unit->is_live())
        return -1;
    for (uint32_t i = 0; i < list.count(); ++i)
        if (list.at(i) == unit)
            return i;
    return -1;
}

}  // namespace

// Every link on the way must hold: a live model, a live descriptor and one that is ready. Callers
// need to test only this one pointer before they read nodes.
const uint8_t* prefab_model_descriptor(const prefab_model_u* model)
{
    prefab_desc_u* desc = model && model->is_live() ? model->prefab_desc.get() : nullptr;
    return desc && desc->is_live() && desc->is_ready() ? desc->get_data() : nullptr;
}

// Two models are interchangeable if they have the same number of nodes and each node lies within
// 0.01 of the node with the same index. Order matters, so the same positions in another order do
// not match; a missing descriptor on either side never matches.
bool prefab_models_compatible(const prefab_model_u* a, const prefab_model_u* b)
{
    const uint8_t* first = prefab_model_descriptor(a);
    const uint8_t* second = prefab_model_descriptor(b);
    if (!first || !second)
        return false;
    const uint32_t count = prefab_file::node_count(first);
    if (count != prefab_file::node_count(second))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        const prefab_file::node_t x = prefab_file::node(first, i);
        const prefab_file::node_t y = prefab_file::node(second, i);
        const float dx = x.position[0] - y.position[0];
        const float dy = x.position[1] - y.position[1];
        const float dz = x.position[2] - y.position[2];
        // The limit is on the distance, not on each axis: offsets of 0.006 on all three give about
        // 0.0104 and are refused. The negated form also refuses a NaN, which a plain "greater
        // than" would let through.
        if (!(std::sqrt(dx * dx + dy * dy + dz * dz) <= 0.01f))
            return false;
    }
    return true;
}

// Lists the parts of the prefab's model, in its current look, that can take vegetation, each with
// its index in the geometry. Any missing link, from model to geometry, gives an empty list.
prefab_part_names_t prefab_vegetation_parts(const core_prefab_item_u& prefab)
{
    prefab_part_names_t names;
    prefab_model_u* model = prefab.model.get();
    model_desc_u* desc = model ? model->model_desc.get() : nullptr;
    const core_ctrl_u* controller = prefab.controller();
    core_resource_server_u* server = controller ? controller->resource_server.get() : nullptr;
    // A look the model does not have has no model of its own to list.
    if (!desc || !server || desc->find_look(prefab.look, name_report_t::quiet) < 0)
        return names;
    model_template_u* shown = server->get_prefab_model_template(prefab.look, model);
    const model_geom_u* geometry = shown ? shown->get_geom() : nullptr;
    if (!geometry)
        return names;
    for (uint32_t p = 0; p < geometry->get_part_count(); ++p) {
        const zmg_part_t* part = geometry->get_part(p);
        if (!part)
            continue;
        const std::string name = token_text(token_t{model_token_bits(part->name)});
        // sizeof counts the terminator too, so the first 4 characters are compared; a shorter name
        // such as "veg" does not match.
        if (name.compare(0, sizeof part_prefix - 1, part_prefix) == 0)
            names.emplace_back(name, p);
    }
    return names;
}

// ---- shared

const core_resource_server_u* prefab_dialog_base_t::server() const
{
    // The editor's map comes first, then the first edited item that has a controller, and the
    // current controller last. This lets a dialog without an editor still find its lists.
    const core_ctrl_u* controller = editor() ? editor()->map_ctrl.get() : nullptr;
    for (size_t i = 0; !controller && i < edited_items.size(); ++i)
        if (const kdop_item_u* item = edited_items[i].get())
            controller = item->controller();
    if (!controller)
        controller = core_ctrl_u::current();
    return controller ? controller->resource_server.get() : nullptr;
}

// The item data is the index in prefab_models, since models without a live descriptor are left out
// and rows do not match indices. The list is emptied even when there is no server.
void prefab_dialog_base_t::fill_model_list()
{
    editor_dialog_backend().clear_entries(window(), 1020);
    const core_resource_server_u* resources = server();
    if (!resources)
        return;
    for (uint32_t i = 0; i < resources->prefab_models.count(); ++i) {
        const prefab_model_u* model = resources->prefab_models.at(i);
        const prefab_desc_u* desc = model ? model->prefab_desc.get() : nullptr;
        if (!desc || !desc->is_live())
            continue;
        combo_add(1020, descriptor_list_text(desc->file_name(), prefab_descriptor_folder), i);
    }
}

// Shows the look names with the look index as item data; without a model or its description the
// list stays empty.
void prefab_dialog_base_t::fill_looks(int control, const prefab_model_u* model)
{
    editor_dialog_backend().clear_entries(window(), control);
    model_desc_u* desc = model ? model->model_desc.get() : nullptr;
    if (!desc)
        return;
    for (uint32_t look = 0; look < desc->get_look_count(); ++look)
        combo_add(control, token_text(desc->get_look_name(look)), look);
}

// ---- the properties of the selected prefabs

// The base restores the items of a live dialog that goes without OK.
prefab_item_dialog_t::~prefab_item_dialog_t() = default;

// Resolves the links anew at each call, so prefabs that died since are left out. The cast relies
// on edited items being prefabs only, which collect checks before it adds one.
std::vector<core_prefab_item_u*> prefab_item_dialog_t::prefabs() const
{
    std::vector<core_prefab_item_u*> out;
    for (const link_ptr_t<kdop_item_u>& link : edited_items)
        if (kdop_item_u* item = link.get())
            out.push_back(static_cast<core_prefab_item_u*>(item));
    return out;
}

// The smallest node count among the prefabs, so that an index below it is valid in each: prefabs
// with 3 and 2 nodes give 2. Without a prefab it is 0, which switches off all node controls.
uint32_t prefab_item_dialog_t::shared_nodes() const
{
    uint32_t shared = core_prefab_item_u::node_slot_count;
    bool any = false;
    for (const core_prefab_item_u* item : prefabs()) {
        shared = std::min(shared, item->get_node_count());
        any = true;
    }
    return any ? shared : 0;
}

void prefab_item_dialog_t::collect()
{
    // A dialog of no editor edits the prefabs it was given.
    core_editor_u* owner = editor();
    if (!owner)
        return;
    // Restoring must come before clearing, because it works on the edited items that the clearing
    // drops.
    restore_items();
    clear_edited_items();
    std::vector<kdop_item_u*> seen;
    for (const selection_item_t& record : owner->selection) {
        const node_item_u* node = record.node.get();
        if (!node)
            continue;
        // A prefab between two selected nodes is met twice, as the forward item of one and the
        // backward item of the other; `seen` keeps it from being added again.
        for (kdop_item_u* item : {node->forward_item.get(), node->backward_item.get()}) {
            if (!item || !item->is_live() || !unit_class_is_kind_of(item, &core_prefab_item_u::descriptor) ||
                std::find(seen.begin(), seen.end(), item) != seen.end())
                continue;
            seen.push_back(item);
            add_edited_item(item);
        }
    }
}

// Collecting is kept apart from filling the controls so that on_use_defaults can refresh the
// display alone.
void prefab_item_dialog_t::fill()
{
    collect();
    fill_controls();
}

// Shows the collected prefabs without collecting them again. The lists are filled first and the
// selections made after, since an entry must exist before it can be selected.
void prefab_item_dialog_t::fill_controls()
{
    // These controls act on a single prefab: the model choice changes only the first one, and the
    // part list comes from that prefab's own model.
    const bool one = prefabs().size() == 1;
    for (int control : {890, 1020, 1040, 1041, 1070})
        enable_control(control, one);

    // Set here as well as for a regular fill, because on_use_defaults calls this method directly.
    filling = true;
    dialog_backend_t& backend = editor_dialog_backend();
    backend.clear_entries(window(), 1028);
    fill_model_list();
    if (const core_resource_server_u* resources = server()) {
        const int materials[] = {1022, 1032, 1035, 1038};
        fill_terrain_material_combos(*resources, materials, 4);
        const int profiles[] = {1021, 1031, 1034, 1037};
        fill_terrain_profile_combos(*resources, profiles, 4);
        // The last combo of each of the two vegetation arrays, 1040 and 1041, belongs to the
        // selected named parts and not to a node.
        const int first[] = {1023, 1033, 1036, 1039, 1040};
        fill_vegetation_combos(*resources, first, 5);
        const int second[] = {1030, 1042, 1043, 1044, 1041};
        fill_vegetation_combos(*resources, second, 5);
        for (int i = 0; i < 4; ++i) {
            // The item data is the index in tr_lights_models, the number that traffic_light_types
            // keeps in four bits per node.
            backend.clear_entries(window(), first_light_combo + i);
            for (uint32_t t = 0; t < resources->tr_lights_models.count(); ++t)
                if (const tr_lights_model_u* light = resources->tr_lights_models.at(t))
                    combo_add(first_light_combo + i, light->name.c_str(), t);
        }
    }
    fill_distance_combo(1029);

    const std::vector<core_prefab_item_u*> items = prefabs();
    backend.clear_entries(window(), 1070);
    // Part names depend on the model and look of one prefab, so the list stays empty for several.
    if (items.size() == 1)
        for (const auto& [name, part] : part_names(*items[0]))
            combo_add(1070, name, part);
    list_select_data(1070, -1);
    combo_select_data(1040, -1);
    combo_select_data(1041, -1);

    prefab_model_u* model = nullptr;
    // The model must be shared and present before a look is shown, because the look list is that
    // model's.
    if (common(items, [](const core_prefab_item_u& p) { return p.model.get(); }, model) && model) {
        const core_resource_server_u* resources = server();
        for (uint32_t i = 0; resources && i < resources->prefab_models.count(); ++i)
            if (resources->prefab_models.at(i) == model)
                combo_select_data(1020, i);
        fill_looks(1028, model);
        token_t look;
        if (common(items, [](const core_prefab_item_u& p) { return p.look; }, look))
            combo_select_token(1028, look);
    }

    uint32_t view_class = 0;
    if (common_view_class(view_class))
        combo_select_data(1029, view_class);
    int16_t value = 0;
    // Used only for values that common has found; common leaves its output alone when the prefabs
    // differ, so a leftover number must not be shown.
    auto show_int = [&](int control, int32_t number) { set_text(control, std::to_string(number)); };
    if (common(items, [](const core_prefab_item_u& p) { return p.rotation_2; }, value))
        show_int(1005, value);
    if (common(items, [](const core_prefab_item_u& p) { return p.rotation_1; }, value))
        show_int(1002, value);
    if (common(items, [](const core_prefab_item_u& p) { return p.rotation_3; }, value))
        show_int(1003, value);
    uint16_t origin = 0;
    if (common(items, [](const core_prefab_item_u& p) { return p.origin; }, origin))
        show_int(1004, origin);

    const struct {
        int control;
        uint32_t bit;
        // For such a box a set flag shows as unchecked. PREFAB_hidden_on_ui_map is the one case:
        // with the flag on, on and inverted are both true, so 1132 is unchecked. on_check turns it
        // round again when storing.
        bool inverted;
    } boxes[] = {{1131, PREFAB_no_boundary, false},      {1132, PREFAB_hidden_on_ui_map, true},
                 {1133, PREFAB_state_border, false},     {1130, PREFAB_traffic_lights, false},
                 {1134, PREFAB_no_activation, false},    {1135, PREFAB_left_hand_traffic, false},
                 {1140, PREFAB_no_detail_vegetation, false}, {1141, PREFAB_no_shadows, false}};
    for (const auto& box : boxes) {
        bool on = false;
        // Differing prefabs are sorted out first, since `on` has a meaning only when all of them
        // agree.
        const dialog_check_t state = !common_flags(box.bit, on)  ? dialog_check_t::indeterminate
                                     : (on != box.inverted)      ? dialog_check_t::checked
                                                                 : dialog_check_t::unchecked;
        backend.set_check(window(), box.control, state);
    }

    // Nodes from this count on are missing in at least one prefab; their controls are disabled and
    // not filled.
    const uint32_t shared = shared_nodes();
    for (uint32_t node = 0; node < core_prefab_item_u::node_slot_count; ++node) {
        const bool present = node < shared;
        for (int control : node_controls[node])
            enable_control(control, present);
        enable_control(first_light_combo + int(node), present);
        if (present)
            fill_node(node);
    }
    filling = false;
}

// Shows one node's values where all prefabs agree. The node must lie below shared_nodes, and
// fill_controls calls this with `filling` set, so nothing is stored back.
void prefab_item_dialog_t::fill_node(uint32_t node)
{
    const std::vector<core_prefab_item_u*> items = prefabs();
    const int* controls = node_controls[node];
    // Each node has four bits in traffic_light_types: with 0x0321, node 1 shifts by 4 and gets 2.
    const uint32_t shift = node * 4;
    uint32_t light = 0;
    if (common(items, [&](const core_prefab_item_u& p) { return (uint32_t(p.traffic_light_types) >> shift) & 0xFu; },
               light))
        combo_select_data(first_light_combo + int(node), light);
    float coefficient = 0.0f;
    if (common(items, [&](const core_prefab_item_u& p) { return p.profile_coefficient[node]; }, coefficient)) {
        // The largest float has 39 digits before the point; with sign, point and five decimals
        // that is 46 characters, so the text always fits.
        char text[64];
        std::snprintf(text, sizeof text, "%#.5f", double(coefficient));
        set_text(controls[2], text);
    }
    const core_resource_server_u* resources = server();
    unit_base_t* vegetation = nullptr;
    if (resources) {
        // Sets are compared by pointer, so prefabs that all have none count as agreeing; the combo
        // is then asked for item data -1.
        if (common(items, [&](const core_prefab_item_u& p) -> unit_base_t* { return p.vegetation_a[node].get(); },
                   vegetation))
            combo_select_data(controls[5], index_in(resources->vegetation_sets, vegetation));
        if (common(items, [&](const core_prefab_item_u& p) -> unit_base_t* { return p.vegetation_b[node].get(); },
                   vegetation))
            combo_select_data(controls[6], index_in(resources->vegetation_sets, vegetation));
        unit_base_t* profile = nullptr;
        if (common(items, [&](const core_prefab_item_u& p) -> unit_base_t* { return p.terrain_profile[node].get(); },
                   profile)) {
            // The fallback below affects the display only: the prefabs keep their empty profile
            // until the user chooses one.
            int64_t shown = -1;
            for (uint32_t i = 0; profile && profile->is_live() && i < resources->terrain_profiles.count(); ++i)
                if (resources->terrain_profiles.at(i) == profile)
                    shown = i;
            // An empty or dead profile shows as the server's first one.
            for (uint32_t i = 0; shown < 0 && i < resources->terrain_profiles.count(); ++i)
                if (const terrain_profile_u* first = resources->terrain_profiles.at(i))
                    if (first->name.length() > 0)
                        shown = i;
            if (shown >= 0)
                combo_select_data(controls[4], shown);
        }
    }
    int16_t material = 0;
    if (common(items, [&](const core_prefab_item_u& p) { return p.terrain_material[node]; }, material))
        combo_select_data(controls[0], material);
    uint32_t quads = 0;
    // Only the low byte of terrain_flags is this number; the bits above it are masked out before
    // comparing, so a difference there does not blank the edit.
    if (common(items, [&](const core_prefab_item_u& p) { return p.terrain_flags[node] & 0xFFu; }, quads))
        set_text(controls[1], std::to_string(quads));
    bool detail = false;
    const bool same = common(
        items,
        [&](const core_prefab_item_u& p) {
            // The box reads the other way round from the bit: checked means that
            // no_detail_vegetation_bit is clear.
            return (p.terrain_flags[node] & core_prefab_item_u::no_detail_vegetation_bit) == 0;
        },
        detail);
    editor_dialog_backend().set_check(window(), controls[3],
                      !same ? dialog_check_t::indeterminate
                            : (detail ? dialog_check_t::checked : dialog_check_t::unchecked));
}

// Applies an edit to all prefabs and brings them up to date. `relink` also updates the
// surroundings of each prefab's first node, and `build` builds the segments at once. The passes
// share one list of plain pointers, so `what` must not delete a prefab.
void prefab_item_dialog_t::change(const std::function<void(core_prefab_item_u&)>& what, bool relink, bool build)
{
    const std::vector<core_prefab_item_u*> items = prefabs();
    for (core_prefab_item_u* item : items) {
        what(*item);
        item->update_bounds(true);
    }
    // The second pass runs after all edits, so a prefab updated early in the first one is computed
    // again with the others in their new state.
    for (core_prefab_item_u* item : items)
        item->update_bounds(true);
    // Needs an editor; a dialog without one still gets the edit and the updates above. A prefab
    // without a first node is passed over.
    if (relink && editor())
        for (core_prefab_item_u* item : items)
            if (node_item_u* first = item->get_node(0))
                editor()->update_around_node(first, 1);
    if (build)
        build_segments_now();
}

// Finds what the combo stands for and stores its item data. The single controls are tried first
// and each returns; what is left is compared with the controls of the shared nodes.
void prefab_item_dialog_t::on_select_end_ok(int control)
{
    const std::vector<core_prefab_item_u*> items = prefabs();
    const core_resource_server_u* resources = server();
    if (items.empty())
        return;
    // data stays -1 when nothing is selected, and `chosen` tells that apart from an entry.
    int64_t data = -1;
    const bool chosen = combo_selected_data(control, data);

    if (control == 1020) {
        core_prefab_item_u* first = items[0];
        prefab_model_u* model = chosen && resources && data >= 0 && uint64_t(data) < resources->prefab_models.count()
                                    ? resources->prefab_models.at(uint32_t(data))
                                    : nullptr;
        // Choosing the present model again does nothing, so it causes no update and no segment
        // build.
        if (!model || model == first->model.get())
            return;
        // The prefab's nodes stay where they are, so only a model with matching nodes may replace
        // the old one. After the warning the combo is set back to the model in use, as the prefab
        // was not touched.
        if (!prefab_models_compatible(first->model.get(), model)) {
            editor_warning_box("The new prefab is not compatible with the original one !");
            for (uint32_t i = 0; i < resources->prefab_models.count(); ++i)
                if (resources->prefab_models.at(i) == first->model.get())
                    combo_select_data(1020, i);
            bring_to_front();
            return;
        }
        first->model.assign(model);
        first->update_bounds(true);
        first->update_bounds(true);
        build_segments_now();
        fill_looks(1028, model);
        // The prefab's look is not changed with the model; the refilled list is only asked to
        // select it.
        combo_select_token(1028, first->look);
        return;
    }
    // Stands before the test of `chosen` because it reads the entry as a token, not as item data.
    if (control == 1028) {
        token_t look;
        if (combo_selected_token(1028, look))
            change([&](core_prefab_item_u& p) { p.look = look; }, false);
        return;
    }
    if (!chosen)
        return;
    if (control == 1029) {
        // Only the two low bits are passed on, so the stored view class is 0 to 3.
        change([&](core_prefab_item_u& p) { p.set_stored_view_class(uint32_t(data) & 3u); }, false);
        return;
    }
    if (control >= first_light_combo && control < first_light_combo + 4) {
        const uint32_t shift = uint32_t(control - first_light_combo) * 4;
        change(
            [&](core_prefab_item_u& p) {
                // Replaces one node's four bits and keeps the rest: choosing 5 in the third combo
                // shifts by 8 and turns 0x0321 into 0x0521.
                p.traffic_light_types = uint16_t((p.traffic_light_types & ~(0xFu << shift)) |
                                                 ((uint32_t(data) & 0xFu) << shift));
            },
            false);
        return;
    }
    if (control == 1040 || control == 1041) {
        set_named_vegetation(control);
        return;
    }
    // A control of a node that some prefab lacks matches nothing here, so the node index is valid
    // in every prefab that change visits.
    const uint32_t shared = shared_nodes();
    for (uint32_t node = 0; node < shared; ++node) {
        const int* controls = node_controls[node];
        if (control == controls[5] || control == controls[6]) {
            // An entry whose data is no valid index, such as -1, gives null, and the assignment
            // then clears the node's vegetation.
            vegetation_data_u* vegetation = vegetation_at(resources, data);
            const bool first_row = control == controls[5];
            change(
                [&](core_prefab_item_u& p) {
                    (first_row ? p.vegetation_a : p.vegetation_b)[node].assign(vegetation);
                },
                false);
        } else if (control == controls[0]) {
            change([&](core_prefab_item_u& p) { p.terrain_material[node] = int16_t(data); }, false);
        } else if (control == controls[4]) {
            terrain_profile_u* profile = resources && data >= 0 && uint64_t(data) < resources->terrain_profiles.count()
                                             ? resources->terrain_profiles.at(uint32_t(data))
                                             : nullptr;
            // A terrain profile asks for the relink, so the surroundings of the first node are
            // updated too; vegetation and material above do not.
            change([&](core_prefab_item_u& p) { p.terrain_profile[node].assign(profile); }, true);
        }
    }
}

// Gives the chosen vegetation to every part selected in the list, as first choice for 1040 and
// second for 1041. The assignments are kept by part name, not by index.
void prefab_item_dialog_t::set_named_vegetation(int control)
{
    const std::vector<core_prefab_item_u*> items = prefabs();
    std::vector<std::string> names;
    if (items.empty() || !list_selected_texts(names))
        return;
    int64_t data = -1;
    // The result is not needed: without a selection data stays -1, which leads to null and so
    // clears the choice.
    combo_selected_data(control, data);
    vegetation_data_u* vegetation = vegetation_at(server(), data);
    const bool first_choice = control == 1040;
    change(
        [&](core_prefab_item_u& p) {
            for (const std::string& text : names) {
                token_t name;
                if (!token_t::from_string(text.c_str(), name))
                    continue;
                auto found = std::find_if(p.vegetation.begin(), p.vegetation.end(),
                                          [&](const auto& entry) { return entry.name == name; });
                if (found == p.vegetation.end()) {
                    // Clearing a part that has no entry would only add an empty one. A part that
                    // has an entry keeps it, with the link emptied.
                    if (!vegetation)
                        continue;
                    // insert returns the place of the new entry, so `found` is valid for the
                    // assignment below even if the storage moved.
                    found = p.vegetation.insert(p.vegetation.end(), core_prefab_item_u::vegetation_assignment_t{});
                    found->name = name;
                }
                (first_choice ? found->first : found->second).assign(vegetation);
            }
        },
        false);
}

// Shows in 1040 and 1041 what the selected parts of the first prefab have in common; it writes
// nothing to the prefab.
void prefab_item_dialog_t::show_named_vegetation()
{
    const std::vector<core_prefab_item_u*> items = prefabs();
    std::vector<std::string> names;
    if (items.empty() || !list_selected_texts(names))
        return;
    const core_prefab_item_u& p = *items[0];
    const core_resource_server_u* resources = server();
    dialog_backend_t& backend = editor_dialog_backend();
    for (const bool first_choice : {true, false}) {
        const int control = first_choice ? 1040 : 1041;
        bool found = false, differ = false;
        const unit_base_t* value = nullptr;
        for (const std::string& text : names) {
            token_t name;
            token_t::from_string(text.c_str(), name);
            const unit_base_t* here = nullptr;
            for (const auto& entry : p.vegetation)
                if (entry.name == name)
                    here = (first_choice ? entry.first : entry.second).get();
            // A dead set is treated like none, so a part with a dead set and a part without an
            // entry agree.
            if (here && !here->is_live())
                here = nullptr;
            // Parts without an assignment take part in the comparison: one part with a set and one
            // without differ, and the combo then shows no selection.
            if (found && here != value)
                differ = true;
            value = here;
            found = true;
        }
        if (differ || !resources)
            backend.select(window(), control, -1);
        else
            combo_select_data(control, index_in(resources->vegetation_sets, value));
    }
}

void prefab_item_dialog_t::on_selection_change(int control)
{
    if (control == 1070)
        show_named_vegetation();
}

// Stores an edit only when its text is complete, since this runs while the user types. The
// rotation edits are handled first; the others belong to the shared nodes.
void prefab_item_dialog_t::on_edit_change(int control)
{
    std::string text;
    if (!get_text(control, text))
        return;
    long number = 0;
    // The pairing is not in numeric order: 1002 is rotation_1, 1003 is rotation_3 and 1005 is
    // rotation_2, as in fill_controls.
    if (control == 1002 || control == 1003 || control == 1005) {
        if (!parse_int(text, number))
            return;
        // Keeps the low 16 bits as a signed number: -90 stays -90, while 70000 becomes 4464.
        const int16_t value = int16_t(uint16_t(uint32_t(number) & 0xFFFFu));
        change(
            [&](core_prefab_item_u& p) {
                (control == 1002 ? p.rotation_1 : control == 1003 ? p.rotation_3 : p.rotation_2) = value;
            },
            false);
        return;
    }
    const uint32_t shared = shared_nodes();
    for (uint32_t node = 0; node < shared; ++node) {
        const int* controls = node_controls[node];
        if (control == controls[2]) {
            // strtod would take empty text as a complete 0, so it is refused before parsing.
            if (text.empty())
                return;
            char* end = nullptr;
            const double value = std::strtod(text.c_str(), &end);
            // Half-typed or non-finite text waits for more.
            if (!end || *end != '\0' || !std::isfinite(value))
                return;
            change([&](core_prefab_item_u& p) { p.profile_coefficient[node] = float(value); }, true);
            return;
        }
        if (control == controls[1]) {
            if (!parse_int(text, number))
                return;
            // The stored count is 0 to 64: typing 100 stores 64, and -5 stores 0.
            const long clamped = std::clamp(number, 0L, 64L);
            // The box shows what is stored.
            if (clamped != number)
                set_text(control, std::to_string(clamped));
            change(
                [&](core_prefab_item_u& p) {
                    // Only the low byte is replaced, where 64 fits easily; the flag bits above it
                    // stay as they were.
                    p.terrain_flags[node] = (p.terrain_flags[node] & ~0xFFu) | uint32_t(clamped);
                },
                true);
            return;
        }
    }
}

// Looks for the box among the shared nodes first and then among the prefab flags; a control in
// neither group changes nothing.
void prefab_item_dialog_t::on_check(int control)
{
    dialog_backend_t& backend = editor_dialog_backend();
    // An indeterminate box counts as unchecked here.
    const bool checked = backend.check_state(window(), control) == dialog_check_t::checked;
    const uint32_t shared = shared_nodes();
    for (uint32_t node = 0; node < shared; ++node)
        if (control == node_controls[node][3]) {
            // The bit means "no detail vegetation", so a checked box clears it and an unchecked
            // one sets it, the reverse of what fill_node reads.
            change(
                [&](core_prefab_item_u& p) {
                    if (checked)
                        p.terrain_flags[node] &= ~core_prefab_item_u::no_detail_vegetation_bit;
                    else
                        p.terrain_flags[node] |= core_prefab_item_u::no_detail_vegetation_bit;
                },
                false);
            return;
        }
    uint32_t bit = 0;
    bool on = checked;
    // These pairs must match the `boxes` table in fill_controls, including the inverted 1132;
    // otherwise a box would show one flag and change another.
    switch (control) {
    case 1131: bit = PREFAB_no_boundary; break;
    case 1132: bit = PREFAB_hidden_on_ui_map; on = !checked; break;
    case 1133: bit = PREFAB_state_border; break;
    case 1130: bit = PREFAB_traffic_lights; break;
    case 1134: bit = PREFAB_no_activation; break;
    case 1135: bit = PREFAB_left_hand_traffic; break;
    case 1140: bit = PREFAB_no_detail_vegetation; break;
    case 1141: bit = PREFAB_no_shadows; break;
    default: return;
    }
    // Touches just this bit, so the prefabs may go on differing in their other flags.
    change([&](core_prefab_item_u& p) { p.item_flags = on ? (p.item_flags | bit) : (p.item_flags & ~bit); }, false);
}

void prefab_item_dialog_t::on_button(int control)
{
    const std::vector<core_prefab_item_u*> items = prefabs();
    if (control == 1050 || control == 1051) {
        for (core_prefab_item_u* item : items) {
            // 1050 and 1051 run the same step and differ only in the argument, true for 1050 and
            // false for 1051.
            item->sync_descriptor_signs(control == 1050);
            item->update_bounds(true);
        }
        return;
    }
    if (control == 1052 && !items.empty() && items[0]->signs.count() > 0 && items[0]->signs.at(0)) {
        // The sign dialog takes this one's place and deletes it: hold the
        // prefab by a link of our own, and touch nothing of the dialog after.
        link_ptr_t<kdop_item_u> first(items[0]);
        // Read before the sign dialog opens, because this dialog's own members cannot be used
        // afterwards.
        core_editor_u* owner = editor();
        if (!owner)
            return;
        open_sign_dialog(*owner, *items[0], 0);
        if (kdop_item_u* item = first.get())
            item->update_bounds(true);
    }
}

// Copies the first prefab's properties into the editor's default, without closing the dialog or
// changing the selection.
void prefab_item_dialog_t::on_set_as_defaults()
{
    const std::vector<core_prefab_item_u*> items = prefabs();
    core_editor_u* owner = editor();
    if (items.empty() || !owner)
        return;
    // The default is made at the first use, with the prefab's own class, and the editor owns it
    // from then on. If it cannot be made, nothing is copied.
    if (!owner->default_prefab) {
        unit_base_t* made = create_unit_in_default_system(items[0]->get_descriptor());
        if (!made)
            return;
        owner->default_prefab = owner_ptr_t<kdop_item_u>(static_cast<kdop_item_u*>(made));
    }
    owner->default_prefab->copy_properties(items[0]);
}

void prefab_item_dialog_t::on_use_defaults()
{
    core_editor_u* owner = editor();
    kdop_item_u* source = owner ? owner->default_prefab.get() : nullptr;
    // The class is checked here because the default is held as a plain kdop_item_u and is cast
    // without a test below.
    if (!source || !source->is_live() || !unit_class_is_kind_of(source, &core_prefab_item_u::descriptor))
        return;
    const auto* defaults = static_cast<const core_prefab_item_u*>(source);
    // A prefab whose nodes do not match the default's keeps what it has.
    for (core_prefab_item_u* item : prefabs())
        if (prefab_models_compatible(item->model.get(), defaults->model.get()))
            item->copy_properties(defaults);
    // The updates start only after all copies are done, so that none runs while part of the
    // prefabs still has its old properties.
    for (core_prefab_item_u* item : prefabs())
        item->update_bounds(true);
    // Not fill: that would collect again, and the restoring in it would undo the copies just made.
    fill_controls();
}

// ---- the defaults

prefab_default_dialog_t::~prefab_default_dialog_t() = default;

// Links the editor's default prefab and shows it. With no default, or one of another class, the
// link is empty; the handlers then change nothing.
void prefab_default_dialog_t::fill()
{
    core_editor_u* owner = editor();
    kdop_item_u* source = owner ? owner->default_prefab.get() : nullptr;
    default_prefab.assign(source && unit_class_is_kind_of(source, &core_prefab_item_u::descriptor)
                              ? static_cast<core_prefab_item_u*>(source)
                              : nullptr);
    core_prefab_item_u* prefab = default_prefab.get();
    filling = true;
    fill_model_list();
    if (prefab) {
        const core_resource_server_u* resources = server();
        for (uint32_t i = 0; resources && i < resources->prefab_models.count(); ++i)
            if (resources->prefab_models.at(i) == prefab->model.get())
                combo_select_data(1020, i);
        // Reads the model selected just above and fills the origin and look lists from it. It can
        // change the default even here: an origin or look the model does not have is replaced.
        model_changed();
        set_text(1000, std::to_string(prefab->rotation_1));
    }
    filling = false;
}

// Lists the node indices of the default's model as possible origins. The list is emptied before
// the test for a prefab, so nothing old remains in it.
void prefab_default_dialog_t::fill_origins()
{
    core_prefab_item_u* prefab = default_prefab.get();
    editor_dialog_backend().clear_entries(window(), 1022);
    const uint8_t* data = prefab ? prefab_model_descriptor(prefab->model.get()) : nullptr;
    const uint32_t count = data ? prefab_file::node_count(data) : 0;
    if (!prefab)
        return;
    // Valid origins are 0 to count - 1: with 3 nodes an origin of 3 falls back to 0. Without a
    // ready descriptor the count is 0, so the origin becomes 0 and the list stays empty.
    if (prefab->origin >= count)
        prefab->origin = 0;
    for (uint32_t i = 0; i < count; ++i)
        combo_add(1022, std::to_string(i), i);
    combo_select_data(1022, prefab->origin);
}

// Takes the model from the combo, so the entry must be selected before the call. It then brings
// origin and look in line with that model; without a valid selection the default keeps what it
// has.
void prefab_default_dialog_t::model_changed()
{
    core_prefab_item_u* prefab = default_prefab.get();
    const core_resource_server_u* resources = server();
    int64_t data = -1;
    if (!prefab || !resources || !combo_selected_data(1020, data) || data < 0 ||
        uint64_t(data) >= resources->prefab_models.count())
        return;
    prefab_model_u* model = resources->prefab_models.at(uint32_t(data));
    prefab->model.assign(model);
    fill_origins();
    fill_looks(1021, model);
    model_desc_u* desc = model ? model->model_desc.get() : nullptr;
    if (!desc || desc->get_look_count() == 0)
        return;
    // A look the model does not know is replaced by its first one, which is row 0 of the list just
    // filled. A known look is kept and selected by its token.
    if (desc->find_look(prefab->look, name_report_t::quiet) < 0) {
        prefab->look = desc->get_look_name(0);
        editor_dialog_backend().select(window(), 1021, 0);
    } else {
        combo_select_token(1021, prefab->look);
    }
}

void prefab_default_dialog_t::on_select_end_ok(int control)
{
    core_prefab_item_u* prefab = default_prefab.get();
    if (!prefab)
        return;
    int64_t data = -1;
    if (control == 1020) {
        model_changed();
    } else if (control == 1021) {
        token_t look;
        if (combo_selected_token(1021, look))
            prefab->look = look;
    } else if (control == 1022 && combo_selected_data(1022, data) && data >= 0 && data <= 0xFFFF) {
        prefab->origin = uint16_t(data);
    }
}

void prefab_default_dialog_t::on_edit_change(int control)
{
    core_prefab_item_u* prefab = default_prefab.get();
    std::string text;
    long number = 0;
    // The number is stored only when the whole text parses, and it wraps to 16 signed bits as in
    // the live dialog: 65535 becomes -1.
    if (control == 1000 && prefab && get_text(1000, text) && parse_int(text, number))
        prefab->rotation_1 = int16_t(uint16_t(uint32_t(number) & 0xFFFFu));
}

}  // namespace zarel
