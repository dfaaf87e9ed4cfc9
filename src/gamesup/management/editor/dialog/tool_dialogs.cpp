/*
 * Implements the modal map tools: Find, the stamp chooser and material replacement, all started
 * from run_tool_dialog by a number. Find reads its places from a text file and jumps to the first
 * target that is filled in. The stamp chooser writes into a choice that belongs to its caller, and
 * the replacement dialog pairs each material found in the selection with a new one and hands both
 * lists to the editor. Resources come from the server behind the editor's map controller, and
 * without one the lists stay mostly empty.
 */
#include "gamesup/management/editor/dialog/tool_dialogs.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "game/game_process.h"
#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/core_resource_server.h"
#include "gamesup/management/editor/core_editor.h"
#include "gamesup/world/model_defs.h"
#include "gamesup/world/place_defs.h"
#include "gamesup/world/road_defs.h"
#include "system/log.h"
#include "ufs/file.h"
#include "ufs/fs.h"
#include "ui/localizer.h"

namespace zarel {

namespace {

// Any link of the chain may be missing, and the result is then null, which the dialogs accept as
// "no editor".
core_editor_u* running_editor()
{
    core_game_proc_t* game = core_game_process();
    core_ctrl_u* controller = game ? game->active_controller.get() : nullptr;
    return controller ? controller->get_editor() : nullptr;
}

const core_resource_server_u* tool_server_of(const core_editor_u* editor)
{
    const core_ctrl_u* controller = editor ? editor->map_ctrl.get() : nullptr;
    return controller ? controller->resource_server.get() : nullptr;
}

// Returns a view into the same characters, so it lives no longer than the text passed in. Only
// blanks and tabs are cut.
std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// A whole finite number, nothing else around it but blanks.
bool parse_metres(std::string_view text, double& out)
{
    // strtod needs a terminated string, which a view does not promise, so the trimmed part is
    // copied first.
    const std::string copy(trimmed(text));
    if (copy.empty())
        return false;
    char* end = nullptr;
    // strtod sets errno on a range error but never clears it, so an old ERANGE would make a good
    // number fail.
    errno = 0;
    // Why the float is tested as well: 8388607.9 is within the limit as a double, but the nearest
    // float is 8388608, which is past it, so the text is refused.
    const double value = std::strtod(copy.c_str(), &end);
    // The position goes on as a float: its rounding must stay in reach too.
    if (end != copy.c_str() + copy.size() || errno == ERANGE || !std::isfinite(value) ||
        !map_metres_in_range(double(float(value))))
        return false;
    out = value;
    return true;
}

// Decimal digits only (an index has no sign), within 32 bits.
bool parse_index(std::string_view text, uint32_t& out)
{
    text = trimmed(text);
    // 4294967295 has ten digits, so longer text is refused at once, leading zeros included. Ten
    // digits cannot overflow the 64-bit sum below.
    if (text.empty() || text.size() > 10)
        return false;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + uint64_t(c - '0');
    }
    // Catches the ten-digit numbers that are still too large, from 4294967296 on.
    if (value > 0xFFFFFFFFu)
        return false;
    out = uint32_t(value);
    return true;
}

// The file name of a material of a list (after its last "/"), or empty.
std::string material_file_name(const resource_tie_array_t<material_u>& list, uint32_t index)
{
    // An index past the end, an empty slot and a material without an item all give an empty name,
    // which the caller can test for.
    if (index >= list.count())
        return {};
    const resource_unit_u* material = list[index].get();
    if (!material || !material->get_item())
        return {};
    const std::string path = material->get_item()->name().c_str();
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A file that is missing, too large or unreadable gives the same empty text as an empty one, so
// Find then offers just "Start Position".
std::string read_whole_file(const std::string& path)
{
    std::unique_ptr<file_t> file = fs_open_read(path.c_str());
    if (!file)
        return {};
    const uint64_t size = file->get_size();
    // A list of places the map maker keeps by hand; a huge file is no list.
    if (size > (16u << 20)) {
        log_error("[Editor] '%s' is too large to be a list of places (%llu bytes).", path.c_str(),
                  static_cast<unsigned long long>(size));
        return {};
    }
    // An empty file skips the read. A failed read returns empty text instead of this buffer of
    // zeros.
    std::string text(size_t(size), '\0');
    if (size && !file->read(text.data(), size))
        return {};
    return text;
}

}  // namespace

// The limit is about 8388607.996 m on both sides, so 8388607 passes and 8388608 does not. NaN and
// infinity fail the first test.
bool map_metres_in_range(double metres)
{
    // 1/256 m in a signed 32-bit value.
    constexpr double limit = 2147483647.0 / 256.0;
    return std::isfinite(metres) && metres >= -limit && metres <= limit;
}

// Takes one place per line as name, x and z: "Depot;120.5;-40" becomes "Depot" at (120.5, 0, -40).
// A line that does not fit is dropped without a message, and the rest are still read.
std::vector<poi_t> read_pois(std::string_view text)
{
    std::vector<poi_t> pois;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = at;
        // Either line-end character ends a line. A "\r\n" pair thus gives an extra empty line,
        // which has no fields and is dropped.
        while (end < text.size() && text[end] != '\r' && text[end] != '\n')
            ++end;
        const std::string_view line = text.substr(at, end - at);
        at = end + 1;
        std::string_view fields[3];
        size_t count = 0, k = 0;
        // Goes on to a fourth field, though just three are stored, so that a line with too many is
        // told apart from a good one. A run of ";" counts as one separator: "Depot;;10;20" still
        // has three fields.
        while (k < line.size() && count <= 3) {
            while (k < line.size() && line[k] == ';')
                ++k;
            if (k >= line.size())
                break;
            const size_t start = k;
            while (k < line.size() && line[k] != ';')
                ++k;
            if (count < 3)
                fields[count] = line.substr(start, k - start);
            ++count;
        }
        double x = 0.0, z = 0.0;
        if (count != 3 || !parse_metres(fields[1], x) || !parse_metres(fields[2], z))
            continue;
        pois.push_back({std::string(fields[0]), vec3_t{float(x), 0.0f, float(z)}});
    }
    return pois;
}

// ---- Find

find_dialog_t::find_dialog_t(core_editor_u* editor) : editor_dialog_t(resource) { set_editor(editor); }

void find_dialog_t::fill()
{
    dialog_backend_t& backend = editor_dialog_backend();
    backend.clear_entries(window(), 1020);
    if (const core_resource_server_u* server = tool_server_of(editor()))
        for (uint32_t i = 0; i < server->cities.count(); ++i)
            if (const city_data_u* city = server->cities.at(i))
                combo_add(1020, localize(city->city_name.c_str()), i);
    combo_add(1020, " Select City", -1);
    combo_select_data(1020, -1);
    // Edit 1003 is the second coordinate. Preset to 0, it lets the user type just the first and
    // third for a jump.
    set_text(1003, "0");
    // Kept in step with the list: the entry with data i stands for position i, so both have to be
    // rebuilt together.
    poi_positions.clear();
    backend.clear_entries(window(), 1021);
    const std::vector<poi_t> pois = read_pois(read_whole_file(pois_path));
    for (size_t i = 0; i < pois.size(); ++i) {
        poi_positions.push_back(pois[i].position);
        combo_add(1021, pois[i].name, int64_t(i));
    }
    // Its data is the number of places, one past the last position. With three places read, data 0
    // to 2 are places and 3 is the start.
    combo_add(1021, "Start Position", int64_t(pois.size()));
}

// Tries the targets in a fixed order: item, node, city, place, coordinates. The first one given
// wins, and an index box with unreadable text counts as not given.
void find_dialog_t::apply()
{
    core_editor_u* owner = editor();
    if (!owner)
        return;
    // Each jump is logged, so a map maker can see where Find went.
    std::string text;
    uint32_t index = 0;
    if (get_text(1000, text) && parse_index(text, index)) {
        log_info("[Editor] Find: item %u.", index);
        owner->jump_to_item(index);
        return;
    }
    if (get_text(1001, text) && parse_index(text, index)) {
        log_info("[Editor] Find: node %u.", index);
        owner->jump_to_node(index);
        return;
    }
    int64_t data = -1;
    // " Select City" carries -1 and lets the search go on to the places. A chosen city ends the
    // search here.
    if (combo_selected_data(1020, data) && data != -1) {
        if (data >= 0 && data <= 0xFFFFFFFF) {
            log_info("[Editor] Find: city %u.", uint32_t(data));
            owner->jump_to_city(uint32_t(data));
        }
        return;
    }
    // fill selects nothing in this list, so the coordinates below are reached as long as no place
    // has been picked.
    if (combo_selected_data(1021, data)) {
        if (data == int64_t(poi_positions.size())) {
            log_info("[Editor] Find: the start position.");
            owner->jump_to_start();
        } else if (data >= 0 && size_t(data) < poi_positions.size()) {
            const vec3_t& at = poi_positions[size_t(data)];
            log_info("[Editor] Find: position %.2f %.2f %.2f.", double(at.x), double(at.y), double(at.z));
            owner->jump_to_position(at);
        }
        return;
    }
    // All three coordinates must be readable, or there is no jump. parse_metres has already
    // checked each one as a float, so the narrowing below stays in range.
    double p[3];
    for (int k = 0; k < 3; ++k)
        if (!get_text(1002 + k, text) || !parse_metres(text, p[k]))
            return;
    const vec3_t at{float(p[0]), float(p[1]), float(p[2])};
    log_info("[Editor] Find: position %.2f %.2f %.2f.", double(at.x), double(at.y), double(at.z));
    owner->jump_to_position(at);
}

// ---- Select Stamp

select_stamp_dialog_t::select_stamp_dialog_t(stamp_choice_t* choice, const core_resource_server_u* server)
    : editor_dialog_t(resource), choice(choice), server_(server ? server : tool_server_of(running_editor()))
{
}

// Works directly on the caller's choice, which has to outlive the dialog. Without a choice or a
// server both lists stay empty.
void select_stamp_dialog_t::fill()
{
    dialog_backend_t& backend = editor_dialog_backend();
    backend.clear_entries(window(), 1070);
    backend.clear_entries(window(), 1071);
    if (!server_ || !choice)
        return;
    // A choice with no live stamp takes the server's first, so the loop below has one to find and
    // the preview one to draw.
    if (server_->stamps.count() > 0 && (!choice->stamp.get() || !choice->stamp->is_live()))
        choice->stamp.assign(server_->stamps.at(0));
    int64_t noted = -1;
    for (uint32_t i = 0; i < server_->stamps.count(); ++i)
        if (const stamp_data_u* stamp = server_->stamps.at(i)) {
            combo_add(1070, stamp->stamp_name.c_str(), i);
            if (stamp == choice->stamp.get())
                noted = i;
        }
    // Slot 0 is left out and the data is one less than the slot: the material in slot 1 is number
    // 0. choice->material uses these same numbers.
    if (const terrain_materials_u* list = server_->terrain_materials.get())
        for (uint32_t i = 1; i < list->material.count(); ++i)
            if (const resource_unit_u* material = list->material[i].get(); material && material->get_item())
                combo_add(1071, material->get_item()->name().c_str(), int64_t(i) - 1);
    // The handler is called by hand once the list accepts the entry, which also redraws the
    // preview.
    if (list_select_data(1070, noted))
        on_selection_change(1070);
    if (list_select_data(1071, choice->material))
        on_selection_change(1071);
}

void select_stamp_dialog_t::on_selection_change(int control)
{
    int64_t data = 0;
    if (!choice || !server_ || !list_selected_data(control, data))
        return;
    if (control == 1070) {
        if (data >= 0 && data < int64_t(server_->stamps.count()))
            choice->stamp.assign(server_->stamps.at(uint32_t(data)));
        if (window())
            editor_dialog_backend().redraw(window(), 900);
    } else if (control == 1071) {
        choice->material = int32_t(data);
    }
}

void select_stamp_dialog_t::on_draw_item(const dialog_draw_t& draw)
{
    if (draw.control != 900 || !draw.canvas || !choice)
        return;
    const stamp_data_u* stamp = choice->stamp.get();
    if (!stamp || !stamp->is_live())
        return;
    // The cap bounds the number of cells the loops below go through.
    const int columns = int(std::min<uint32_t>(stamp->size_a, 1024));
    const int rows = int(std::min<uint32_t>(stamp->size_b, 1024));
    if (columns == 0 || rows == 0)
        return;
    dialog_canvas_t& canvas = *draw.canvas;
    const int rw = canvas.width() - 2, rh = canvas.height() - 2;
    canvas.fill(1, 1, rw, rh, 0xFFFFFF);
    const int w = rw - 4, h = rh - 4;
    // The largest whole cell that fits both ways. A 106 by 106 canvas leaves w = h = 100, so 8
    // columns and 10 rows give min(12, 10) = 10, and the grid starts at x0 = 12, y0 = 2. The max
    // keeps a canvas smaller than its margins from giving a negative size.
    const int e = std::max(0, std::min(w / columns, h / rows));
    const int x0 = (w - e * columns) / 2 + 2, y0 = (h - e * rows) / 2 + 2;
    // With an odd cell size the second half takes the spare pixel: for e = 11 the halves are 5 and
    // 6, which leaves no gap.
    const int g = e / 2;
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < columns; ++i) {
            const size_t at = size_t(j) * size_t(columns) + size_t(i);
            // Each of the low four bits fills one quarter of the cell: 1 high x and high y, 2 low
            // x and high y, 4 high x and low y, 8 low x and low y. A value of 3 fills the high-y
            // half. Cells past the end of the values are drawn empty.
            const uint32_t bits = at < stamp->values.count() ? stamp->values[uint32_t(at)] & 0xF : 0;
            // A cell with all four quarters set is drawn darker than a partly filled one.
            const uint32_t grey = bits == 0xF ? 0x969696 : 0xC8C8C8;
            const int x = x0 + i * e, y = y0 + j * e;
            if (bits & 1)
                canvas.fill(x + g, y + g, e - g, e - g, grey);
            if (bits & 2)
                canvas.fill(x, y + g, g, e - g, grey);
            if (bits & 4)
                canvas.fill(x + g, y, e - g, g, grey);
            if (bits & 8)
                canvas.fill(x, y, g, g, grey);
        }
    // Drawn after the quarters so they cannot cover the lines. The loop includes the last index
    // because n cells have n + 1 edges.
    for (int k = 0; k <= columns; ++k)
        canvas.polyline({{x0 + k * e, y0}, {x0 + k * e, y0 + rows * e}}, 0x000000);
    for (int k = 0; k <= rows; ++k)
        canvas.polyline({{x0, y0 + k * e}, {x0 + columns * e, y0 + k * e}}, 0x000000);
}

// ---- Material / Distance replacement

replace_dialog_t::replace_dialog_t(core_editor_u* editor) : editor_dialog_t(resource) { set_editor(editor); }

void replace_dialog_t::fill()
{
    found_materials.clear();
    if (editor())
        editor()->collect_selection_materials(found_materials);
    // Starting as a copy means that a row the user leaves alone replaces its material with itself.
    // It also keeps the lists equally long, as the replacement pairs them by index.
    replacement_materials = found_materials;
    const core_resource_server_u* server = tool_server_of(editor());
    const terrain_materials_u* terrain = server ? server->terrain_materials.get() : nullptr;
    const road_def_u* roads = server ? server->road.get() : nullptr;
    // Materials beyond the rows of the dialog are not shown, and they keep themselves as
    // replacement.
    const size_t shown = std::min<size_t>(found_materials.size(), rows);
    for (size_t i = 0; i < shown; ++i) {
        const int control = 1020 + int(i);
        editor_dialog_backend().clear_entries(window(), control);
        const uint32_t value = uint32_t(found_materials[i]);
        // A value above 0xFFFFFF means a road material, with the index in its low 24 bits:
        // 0xFF000005 is road material 5, while a plain 5 is terrain material 5.
        const bool road = value > 0xFFFFFFu;
        const int32_t index = road ? int32_t(value & 0xFFFFFFu) : found_materials[i];
        const resource_tie_array_t<material_u>* list =
            road ? (roads ? &roads->road_material : nullptr) : (terrain ? &terrain->material : nullptr);
        if (list) {
            // Material numbers start at slot 1 of the list, so number 4 is read from slot 5. The
            // combo box entries below subtract the same 1.
            if (index >= -1 && index + 1 < int64_t(list->count()))
                set_text(900 + int(i), material_file_name(*list, uint32_t(index + 1)));
            for (uint32_t k = 1; k < list->count(); ++k) {
                const std::string name = material_file_name(*list, k);
                if (!name.empty() && name != "notfound.mat")
                    combo_add(control, name, int64_t(k) - 1);
            }
        }
        combo_select_data(control, index);
    }
}

void replace_dialog_t::on_select_end_ok(int control)
{
    const int i = control - 1020;
    int64_t data = 0;
    if (i < 0 || i >= rows || size_t(i) >= replacement_materials.size() || !combo_selected_data(control, data))
        return;
    const bool road = uint32_t(found_materials[size_t(i)]) > 0xFFFFFFu;
    // The new value keeps the kind of the old one: entry 7 becomes 0xFF000007 in a road row and
    // stays 7 in a terrain row. Without the tag a road choice would be read as a terrain material.
    replacement_materials[size_t(i)] = road ? int32_t(uint32_t(data) | 0xFF000000u) : int32_t(data);
}

void replace_dialog_t::on_button(int control)
{
    core_editor_u* owner = editor();
    // Stays -1 for a button not handled here, which leaves the dialog open.
    int code = -1;
    if (control == 1050) {
        if (owner) {
            owner->replace_selection_materials(found_materials, replacement_materials);
            // Each pair: its "0" radio, its "1" radio, the flag, and whether
            // "0" sets it.
            static const struct {
                int zero, one;
                uint32_t mask;
                bool zero_sets;
            } pairs[] = {{1090, 1091, 0x2000000, true},
                         {1092, 1093, 0x400000, false},
                         {1094, 1095, 0x1000000, false},
                         {1096, 1097, 0x8000000, false},
                         {1098, 1099, 0x8000, false}};
            dialog_backend_t& backend = editor_dialog_backend();
            // A pair with neither radio checked leaves its flag alone on the selected roads. In
            // the first pair the meaning is turned round: 1090 sets the flag and 1091 clears it,
            // while in the others the "1" radio sets it.
            for (const auto& pair : pairs) {
                if (backend.check_state(window(), pair.zero) == dialog_check_t::checked)
                    owner->set_selection_road_flags(pair.mask, pair.zero_sets);
                else if (backend.check_state(window(), pair.one) == dialog_check_t::checked)
                    owner->set_selection_road_flags(pair.mask, !pair.zero_sets);
            }
        }
        code = 1;
    } else if (control >= 1051 && control <= 1054) {
        if (owner)
            owner->set_selection_view_class(uint32_t(control - 1051));
        code = 1;
    }
    if (code >= 0 && is_modal && window())
        editor_dialog_backend().end_modal(window(), code);
}

// ---- the runner

int run_tool_dialog(void* argument, int kind)
{
    // The kind decides what `argument` is: an editor for 1 and 4, a stamp choice for 2. The casts
    // cannot check this, so the caller must pass the matching type. An unknown kind returns -1.
    std::unique_ptr<editor_dialog_t> dialog;
    switch (kind) {
    case 1:
    case 4: {
        // The editor given, else the running one.
        auto* editor = argument ? static_cast<core_editor_u*>(argument) : running_editor();
        if (kind == 1)
            dialog = std::make_unique<find_dialog_t>(editor);
        else
            dialog = std::make_unique<replace_dialog_t>(editor);
        break;
    }
    case 2: {
        // The argument is the choice here, not an editor, so the server has to come from the
        // running editor.
        const core_resource_server_u* server = tool_server_of(running_editor());
        // With no stamp template there is nothing to choose.
        if (!server || server->stamps.count() == 0) {
            editor_warning_box("No stamp template!");
            return 0;
        }
        dialog = std::make_unique<select_stamp_dialog_t>(static_cast<stamp_choice_t*>(argument), server);
        break;
    }
    default: return -1;
    }
    // The dialog lives only for this call, so results must already be in the editor or in the
    // caller's choice when it returns.
    return dialog->run_modal();
}

}  // namespace zarel
