/*
 * Shows a hinge or a map node in edit boxes and writes the boxes back on OK. Positions are int32
 * counts of 1/256 m shown in metres with five decimals, so both apply methods go through
 * read_coordinate, which recognises untouched text and values out of range. In the hinge dialog
 * the model list drives the look list: model_changed has to run after a model is selected, and
 * apply assigns the model before it reads the look. In the node dialog the direction and angle
 * boxes rewrite one another under sync_enabled, and apply reads the direction boxes, not the
 * angles.
 */
#include "gamesup/management/editor/dialog/hinge_node_dialogs.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/core_resource_server.h"
#include "model/model_desc.h"
#include "system/log.h"
#include "zlcore/math/quat.h"

namespace zarel {

namespace {

// Both the fill and the untouched-text test in read_coordinate use this format; a difference
// between them would make unedited boxes count as edited.
std::string fixed5(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%#.5f", value);
    return text;
}

const core_resource_server_u* hinge_server_of(const kdop_item_u* item)
{
    const core_ctrl_u* owner = item ? item->controller() : nullptr;
    return owner ? owner->resource_server.get() : nullptr;
}

// A position box in metres: false for empty text, text that is no whole
// number, "inf" and "nan", so the coordinate keeps its value.
bool read_metres(const editor_dialog_t& dialog, int control, double& out)
{
    std::string text;
    if (!dialog.get_text(control, text) || text.empty())
        return false;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    while (end && (*end == ' ' || *end == '\t'))
        ++end;
    // The number has to reach the end of the text: "12.5 " passes, since trailing blanks were
    // skipped, while "12.5m" is refused.
    if (!end || end == text.c_str() || *end != '\0' || !std::isfinite(value))
        return false;
    out = value;
    return true;
}

// The coordinate a position box gives: false keeps the old one. Text left
// as the fill wrote it keeps the exact coordinate.
bool read_coordinate(const editor_dialog_t& dialog, int control, int32_t current, int32_t& out)
{
    double metres = 0.0;
    if (!read_metres(dialog, control, metres))
        return false;
    // Five decimals can't hold every 1/256 step. Coordinate 5 is 0.01953125 m and shows as
    // 0.01953, which times 256 is 4.99968 and truncates to 4, so without this test pressing OK
    // would move a node nobody edited.
    std::string text;
    dialog.get_text(control, text);
    if (text == fixed5(double(current) / 256.0))
        return false;
    if (metres_to_node_coordinate(metres, out))
        return true;
    log_warning("[Editor] A position of %g m is beyond the map's range; the coordinate is kept.", metres);
    return false;
}

// Empty for a token that can't be turned into text; model_changed therefore tests for an empty
// look before it compares names.
std::string look_text(token_t look)
{
    char text[token_t::text_capacity];
    return token_t::to_string(look, text) ? std::string(text) : std::string();
}

}  // namespace

std::string descriptor_list_text(const std::string& path, const char* prefix)
{
    const std::string_view folder(prefix ? prefix : "");
    // The path must be longer than the prefix, so a path equal to it stays whole instead of giving
    // an empty text. With the prefix "/model/", "/model/gate/a" gives "gate/a".
    if (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0)
        return path.substr(folder.size());
    return path;
}

bool metres_to_node_coordinate(double metres, int32_t& out)
{
    // Truncation goes toward zero: 0.01 m is 2.56 units and gives 2, and -0.01 m gives -2.
    const double units = std::trunc(metres * 256.0);
    // The range is tested on the double, since converting an out-of-range double to int32_t is
    // undefined. The limits lie near 8388608 m either way.
    if (!std::isfinite(units) || units < double(std::numeric_limits<int32_t>::min()) ||
        units > double(std::numeric_limits<int32_t>::max()))
        return false;
    out = int32_t(units);
    return true;
}

// ---- hinge

hinge_dialog_t::hinge_dialog_t(core_hinge_item_u* item) : editor_dialog_t(resource), hinge(item) {}

hinge_dialog_t::~hinge_dialog_t() = default;

void hinge_dialog_t::fill()
{
    filling = true;
    core_hinge_item_u* item = hinge.get();
    if (!item) {
        filling = false;
        return;
    }
    if (const node_item_u* at = item->node.get())
        for (int axis = 0; axis < 3; ++axis)
            set_text(1000 + axis, fixed5(double(at->position[axis]) / 256.0));
    set_text(1006, fixed5(item->angle_a));
    set_text(1007, fixed5(item->angle_b));

    dialog_backend_t& backend = editor_dialog_backend();
    backend.clear_entries(window(), 1020);
    if (const core_resource_server_u* server = hinge_server_of(item)) {
        for (uint32_t i = 0; i < server->hinge_models.count(); ++i) {
            const hinge_model_u* model = server->hinge_models.at(i);
            const model_desc_u* desc = model ? model->model_desc.get() : nullptr;
            // A model without a descriptor item has no path to show and gets no entry; the others
            // keep their server index as data, so gaps in the numbering are normal.
            if (!desc || !desc->get_item())
                continue;
            combo_add(1020, descriptor_list_text(desc->get_item()->name().c_str(), model_folder), i);
        }
        for (uint32_t i = 0; i < server->hinge_models.count(); ++i)
            if (item->definition.get() && server->hinge_models.at(i) == item->definition.get())
                combo_select_data(1020, i);
    }
    // Reads the choice in 1020, so it has to follow the selection above; with nothing selected
    // there the look list stays empty.
    model_changed();
    fill_distance_combo(1022);
    combo_select_data(1022, item->stored_view_class());
    filling = false;
}

void hinge_dialog_t::model_changed()
{
    dialog_backend_t& backend = editor_dialog_backend();
    backend.clear_entries(window(), 1021);
    core_hinge_item_u* item = hinge.get();
    const core_resource_server_u* server = hinge_server_of(item);
    int64_t chosen = -1;
    // A non-null server also means a non-null item, as hinge_server_of gives null for a null
    // hinge; the use of item->look below depends on it.
    if (!server || !combo_selected_data(1020, chosen) || chosen < 0 ||
        uint64_t(chosen) >= server->hinge_models.count())
        return;
    const hinge_model_u* model = server->hinge_models.at(uint32_t(chosen));
    model_desc_u* desc = model ? model->model_desc.get() : nullptr;
    if (!desc) {
        combo_select_data(1021, 0);
        return;
    }
    // Looks are matched by name, so the hinge's look stays selected on another model that has one
    // of the same name. Without a match, index 0 is selected.
    const std::string current = look_text(item->look);
    int64_t keep = 0;
    for (uint32_t look = 0; look < desc->get_look_count(); ++look) {
        const std::string name = look_text(desc->get_look_name(look));
        combo_add(1021, name, look);
        if (!current.empty() && name == current)
            keep = look;
    }
    combo_select_data(1021, keep);
}

void hinge_dialog_t::on_select_end_ok(int control)
{
    if (control == 1020)
        model_changed();
}

void hinge_dialog_t::apply()
{
    core_hinge_item_u* item = hinge.get();
    if (!item)
        return;
    // The coordinate is passed both by value and by reference. read_coordinate leaves the
    // reference alone when it returns false, so one refused axis doesn't stop the others from
    // changing.
    if (node_item_u* at = item->node.get())
        for (int axis = 0; axis < 3; ++axis)
            read_coordinate(*this, 1000 + axis, at->position[axis], at->position[axis]);
    get_float(1006, item->angle_a);
    get_float(1007, item->angle_b);

    const core_resource_server_u* server = hinge_server_of(item);
    int64_t chosen = -1;
    if (server && combo_selected_data(1020, chosen) && chosen >= 0 &&
        uint64_t(chosen) < server->hinge_models.count())
        item->definition.assign(server->hinge_models.at(uint32_t(chosen)));
    int64_t look = -1;
    // The look index belongs to the model chosen in 1020, whose looks model_changed listed, so the
    // descriptor is taken from the definition after the assignment above. Taken earlier, the index
    // would pick a name from the old model.
    model_desc_u* desc = item->definition.get() ? item->definition->model_desc.get() : nullptr;
    if (desc && combo_selected_data(1021, look) && look >= 0 && uint64_t(look) < desc->get_look_count())
        item->look = desc->get_look_name(uint32_t(look));
    int64_t view_class = 0;
    if (combo_selected_data(1022, view_class) && view_class >= 0 && view_class <= 3)
        item->set_stored_view_class(uint32_t(view_class));
    // The live gate is made again from what OK stored when it is next near.
    item->release_live_parts();
}

// ---- node

node_dialog_t::node_dialog_t(node_item_u* item, const core_ctrl_u* controller)
    : editor_dialog_t(resource), node(item), controller_(controller)
{
}

node_dialog_t::~node_dialog_t() = default;

void node_dialog_t::show_direction(const vec3_t& direction)
{
    // The old value is put back rather than true, so a call made while the sync is already off
    // leaves it off.
    const bool was = sync_enabled;
    sync_enabled = false;
    set_text(1003, fixed5(direction.x));
    set_text(1004, fixed5(direction.y));
    set_text(1005, fixed5(direction.z));
    sync_enabled = was;
}

void node_dialog_t::show_angles(const vec3_t& direction)
{
    const vec3_t angles = direction_to_euler_degrees(direction);
    const bool was = sync_enabled;
    sync_enabled = false;
    // Rounding leaves a straight direction a heading of -0, which reads as
    // below the 0-360 range.
    auto shown = [](float angle) { return fixed5(std::fabs(angle) < 5e-6f ? 0.0 : double(angle)); };
    // The limit of 5e-6 is half of the last shown digit, so an angle below it prints as zero
    // anyway, but with a minus sign when negative: -0.000004 would show as -0.00000.
    set_text(1010, shown(angles.x));
    set_text(1011, shown(angles.y));
    set_text(1012, shown(angles.z));
    sync_enabled = was;
}

void node_dialog_t::fill()
{
    node_item_u* item = node.get();
    if (!item)
        return;
    for (int axis = 0; axis < 3; ++axis)
        set_text(1000 + axis, fixed5(double(item->position[axis]) / 256.0));
    // Both groups are computed from the stored direction, so neither starts from the other's
    // rounded text.
    show_direction(item->direction);
    show_angles(item->direction);

    auto show_item = [&](const kdop_item_u* side, int type_box, int index_box) {
        set_text(type_box, side ? side->get_type_name() : "None");
        // Without a controller the box shows 0xFFFFFF as the decimal 16777215.
        const uint32_t index = controller_ ? controller_->get_item_index(side) : 0xFFFFFFu;
        set_text(index_box, std::to_string(int32_t(index)));
    };
    show_item(item->forward_item.get(), 1006, 1007);
    show_item(item->backward_item.get(), 1008, 1009);

    const uint32_t index = controller_ ? controller_->get_node_index(item) : item->node_index();
    char text[96];
    std::snprintf(text, sizeof text, "Node index : %d, node flags 0x%X", int32_t(index), item->flags);
    set_text(900, text);
}

void node_dialog_t::on_edit_change(int control)
{
    if (!sync_enabled)
        return;
    if (control >= 1003 && control <= 1005) {
        vec3_t d{};
        // The three boxes of a group must all read as numbers before the other group is rewritten;
        // while one is half typed, the other group keeps its text.
        if (get_float(1003, d.x) && get_float(1004, d.y) && get_float(1005, d.z))
            show_angles(d);
    } else if (control >= 1010 && control <= 1012) {
        vec3_t angles{};
        if (get_float(1010, angles.x) && get_float(1011, angles.y) && get_float(1012, angles.z))
            show_direction(euler_degrees_to_direction(angles));
    }
}

void node_dialog_t::apply()
{
    node_item_u* item = node.get();
    if (!item)
        return;
    // Starts from the stored direction, so a box that can't be read keeps its component. Typed
    // angles arrive here through the direction boxes, which on_edit_change rewrote.
    vec3_t d = item->direction;
    get_float(1003, d.x);
    get_float(1004, d.y);
    get_float(1005, d.z);
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // The direction is stored with length 1: 3, 0, 4 has length 5 and becomes 0.6, 0, 0.8. A
    // length near zero or one that overflows gives no usable quotient and leads to the warning;
    // the position below is still applied.
    if (std::isfinite(length) && length > 1e-6f) {
        item->direction = vec3_t{d.x / length, d.y / length, d.z / length};
    } else {
        log_warning("[Editor] A node direction of no length was typed; the node keeps its direction.");
        editor_warning_box("The direction has no length: the node keeps its direction.");
    }
    for (int axis = 0; axis < 3; ++axis)
        read_coordinate(*this, 1000 + axis, item->position[axis], item->position[axis]);
}

int32_t run_node_dialog(node_item_u& node, const core_ctrl_u* controller)
{
    // The dialog holds the controller as a plain pointer, so the controller has to live until
    // run_modal returns.
    node_dialog_t dialog(&node, controller);
    return dialog.run_modal();
}

}  // namespace zarel
