// The editor's selection of nodes, the selections the console commands make,
// picking under the pointer, the jump to the noted bug positions and the
// rebuild of the whole map.
//
// Membership goes through an index from node to record kept beside the
// array, so a rectangle over the whole map or the moves of a large selection
// stay near-linear; deselecting many nodes at once compacts the array in one
// pass.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gamesup/camera/core_camera.h"
#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/core_resource_server.h"
#include "gamesup/management/editor/core_editor.h"
#include "gamesup/management/editor/dialog/editor_dialog.h"
#include "gamesup/management/editor/edit_camera.h"
#include "gamesup/management/item/buildings_item.h"
#include "gamesup/management/item/core_prefab_item.h"
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/management/item/model_item.h"
#include "gamesup/management/item/mover_item.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/management/item/sign_item.h"
#include "model/model_object.h"
#include "system/log.h"
#include "ufs/fs.h"
#include "zlcore/math/mat4_ops.h"
#include "zlcore/math/math_kernels.h"

namespace zarel {

namespace {

// The top bit of an item's flags. Nodes whose forward item carries it can be neither selected nor
// picked.
constexpr uint32_t spawned_item_flag = 0x80000000u;

// A null item counts as not spawned, so a node with no forward item stays selectable and pickable.
bool is_spawned(const kdop_item_u* item) { return item && (item->item_flags & spawned_item_flag); }

// The camera's view and projection as the view draws them: the editor
// cameras keep theirs from their last update.
mat4_t camera_view_projection(const core_camera_u& camera)
{
    // An edit camera hands over its stored product. For other kinds the view is worked out here as
    // the inverse of the camera's placement and then combined with its projection.
    if (unit_class_is_kind_of(&camera, &edit_camera_u::descriptor))
        return static_cast<const edit_camera_u&>(camera).view_projection();
    const mat4_t view = placement_to_inverse_matrix(camera.get_placement());
    mat4_t product;
    math_kernels.mat4_multiply(&product, &view, &camera.projection);
    return product;
}

// Whether a world point's projection is under the pointer. A point behind
// the camera has a negative w and is never under it, wherever its mirrored
// projection falls; in front, depth runs 0 at the near plane to 1 at the far
// one.
bool projects_under_pointer(const mat4_t& view_projection, const vec3_t& point, float x, float y)
{
    const float in[4] = {point.x, point.y, point.z, 1.0f};
    float clip[4];
    math_kernels.mat4_transform_vec4(clip, in, &view_projection, 1, sizeof(clip), sizeof(in));
    // The test is written as a negated comparison so that a NaN w fails it too. It also keeps the
    // divisions below away from zero.
    if (!(clip[3] > 0.0f))
        return false;
    const float px = clip[0] / clip[3];
    const float py = clip[1] / clip[3];
    const float depth = clip[2] / clip[3] * 0.5f + 0.5f;
    // Points nearer than depth 0.1, that is z/w below -0.8, are refused, as are points outside the
    // -1 to 1 square of the view. The negated forms refuse NaN as well.
    if (!(depth >= 0.1f) || !(std::fabs(px) <= 1.0f) || !(std::fabs(py) <= 1.0f))
        return false;
    // x and y are in the same -1 to 1 units as the projection. The limit is on the squared
    // distance, so the radius is about 0.032: with the pointer at 0.50, a point at 0.52 on the
    // same height gives 0.0004 and hits, one at 0.54 gives 0.0016 and misses.
    return (x - px) * (x - px) + (y - py) * (y - py) < 0.001f;
}

// Accepts a null camera, so callers can pass the active camera straight in without testing it.
void move_camera_to(core_camera_u* camera, const vec3_t& position)
{
    if (!camera)
        return;
    if (unit_class_is_kind_of(camera, &edit_camera_u::descriptor)) {
        static_cast<edit_camera_u*>(camera)->set_position(position);
        return;
    }
    // These cameras are moved by an offset, so the position is cleared first; otherwise the target
    // would be added to where the camera already stands.
    camera->clear_position();
    camera->move_by(position);
}

// A whole decimal number with blanks around it allowed, finite: what a note
// line's position field must be.
bool parse_finite(const std::string& field, float& out)
{
    const char* text = field.c_str();
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so a value left by an
    // earlier call would refuse a good number.
    errno = 0;
    const double value = std::strtod(text, &end);
    // An empty or non-numeric field leaves end at the start of the text.
    if (end == text || errno == ERANGE)
        return false;
    while (*end == ' ' || *end == '\t')
        ++end;
    // Trailing text such as the "m" in "12.5 m" refuses the field, and so do "inf" and "nan",
    // which strtod itself accepts. The 3.0e38 limit lies just under the largest float, so the
    // narrowing below cannot overflow. On every refusal out keeps its old value.
    if (*end != '\0' || !std::isfinite(value) || std::fabs(value) > 3.0e38)
        return false;
    out = float(value);
    return true;
}

std::string trimmed(const std::string& text)
{
    // Only blanks and tabs are cut, and only at the ends: "  a b " gives first 2 and last 4, so
    // three characters, "a b". A text of blanks alone gives an empty string.
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// One definition list counted over the items of a kind, a line each.
template <typename definition_t, typename item_t>
void count_definitions(const core_ctrl_u& controller, const owner_array_t<definition_t>& definitions,
                       kdop_item_type_t kind, const char* kind_name, link_ptr_t<definition_t> item_t::*field)
{
    // One counter per definition slot, so a definition that no item uses still gets its line, with
    // 0.
    std::vector<uint32_t> counts(definitions.count(), 0);
    for (uint32_t i = 0; i < controller.items.count(); ++i) {
        const kdop_item_u* item = controller.items.at(i);
        // The class is tested as well as the kind because the cast below relies on it.
        if (!item || item->get_type() != kind || !unit_class_is_kind_of(item, &item_t::descriptor))
            continue;
        const definition_t* definition = (static_cast<const item_t*>(item)->*field).get();
        // The definition's slot is found by comparing pointers along the list, so the work grows
        // with items times definitions. An item with no definition, or with one outside the list,
        // is counted nowhere.
        for (uint32_t d = 0; d < definitions.count(); ++d)
            if (definition && definitions.at(d) == definition) {
                ++counts[d];
                break;
            }
    }
    for (uint32_t d = 0; d < definitions.count(); ++d)
        log_info("%u of %ss (%u)", counts[d], kind_name, d);
}

}  // namespace

// Brings the index up to date before a lookup. Only the sizes are compared, so code outside that
// adds or removes records is noticed here, while code that exchanges records and keeps their
// number must clear the index itself.
void core_editor_u::sync_selection_index() const
{
    if (selection_index_.size() == selection.size())
        return;
    selection_index_.clear();
    for (uint32_t i = 0; i < selection.size(); ++i)
        selection_index_.emplace(selection[i].node.stored(), i);
}

// Only the node's forward item is told. A null node is accepted, since a record's link may give
// none.
void core_editor_u::tell_item_selected(node_item_u* node, bool selected)
{
    if (node)
        if (kdop_item_u* item = node->forward_item.get())
            item->set_near(selected, node);
}

void core_editor_u::select_node(node_item_u* node)
{
    // The is_selected call does more than refuse duplicates: it also syncs the index, which the
    // emplace at the end needs in order to stay in step with the array.
    if (!node || is_selected(node))
        return;
    if (kdop_item_u* item = node->forward_item.get()) {
        if (is_spawned(item))
            return;
        item->set_near(true, node);
    }
    selection.push_back({link_ptr_t<node_item_u>(node), true});
    // Recording the new last position at once keeps both sizes equal, so the next lookup needs no
    // rebuild.
    selection_index_.emplace(node, uint32_t(selection.size() - 1));
}

void core_editor_u::deselect_node(node_item_u* node)
{
    if (!node)
        return;
    sync_selection_index();
    const auto found = selection_index_.find(node);
    if (found == selection_index_.end())
        return;
    // The position is copied out because erasing the index entry ends the iterator's life.
    const uint32_t position = found->second;
    tell_item_selected(node, false);
    selection_index_.erase(found);
    selection.erase(selection.begin() + position);
    // Records behind the gap have moved down by one and need new positions. Removing B from A, B,
    // C, D takes C from 2 to 1 and D from 3 to 2.
    for (uint32_t i = position; i < selection.size(); ++i)
        selection_index_[selection[i].node.stored()] = i;
}

void core_editor_u::clear_selection()
{
    for (selection_item_t& record : selection)
        tell_item_selected(record.node.get(), false);
    while (!selection.empty())
        selection.pop_back();
    selection_index_.clear();
    // Runs even when nothing was selected, so each command that starts by clearing the selection
    // also closes the dialog.
    close_dialog();
}

bool core_editor_u::is_selected(const node_item_u* node) const
{
    if (!node)
        return false;
    sync_selection_index();
    return selection_index_.count(node) != 0;
}

// The pointer leads into the selection array, so it must not be kept across a later select or
// deselect, which may move the records.
selection_item_t* core_editor_u::selection_record(const node_item_u* node)
{
    if (!node)
        return nullptr;
    sync_selection_index();
    const auto found = selection_index_.find(node);
    return found == selection_index_.end() ? nullptr : &selection[found->second];
}

void core_editor_u::select_in_rectangle()
{
    const core_ctrl_u* controller = map_ctrl.get();
    if (!controller)
        return;
    // The drag may run in either direction: a start x of 40 and a cursor x of 10 give 10 to 40.
    // Both edges are included, and the height, element 1, is not looked at.
    const int32_t min_x = std::min(rect_start[0], cursor_position[0]);
    const int32_t max_x = std::max(rect_start[0], cursor_position[0]);
    const int32_t min_z = std::min(rect_start[2], cursor_position[2]);
    const int32_t max_z = std::max(rect_start[2], cursor_position[2]);
    auto inside = [&](const node_item_u* node) {
        return node && node->position[0] >= min_x && node->position[0] <= max_x && node->position[2] >= min_z &&
               node->position[2] <= max_z;
    };
    if (!rect_deselect) {
        for (uint32_t i = 0; i < controller->nodes.count(); ++i)
            if (node_item_u* node = controller->nodes.at(i); inside(node))
                select_node(node);
        return;
    }
    // Each node leaves in node-array order, then the array closes up once.
    sync_selection_index();
    // Records are only marked in this pass. Nothing moves yet, so the positions in the index hold
    // until the loop ends.
    std::vector<bool> leaving(selection.size(), false);
    bool any = false;
    for (uint32_t i = 0; i < controller->nodes.count(); ++i) {
        node_item_u* node = controller->nodes.at(i);
        if (!inside(node))
            continue;
        const auto found = selection_index_.find(node);
        if (found == selection_index_.end() || leaving[found->second])
            continue;
        tell_item_selected(node, false);
        leaving[found->second] = true;
        any = true;
    }
    if (!any)
        return;
    // Records that stay slide down over those that leave, in their old order. With five records
    // and 1 and 3 leaving, 0 stays, 2 goes to 1 and 4 to 2; kept ends at 3 and the last two are
    // popped.
    uint32_t kept = 0;
    for (uint32_t i = 0; i < selection.size(); ++i)
        if (!leaving[i]) {
            if (kept != i)
                selection[kept] = std::move(selection[i]);
            ++kept;
        }
    while (selection.size() > kept)
        selection.pop_back();
    // The old positions are void after the slide. Emptying the index makes the sizes differ, so
    // the sync rebuilds it, unless no record is left and the empty index is already right.
    selection_index_.clear();
    sync_selection_index();
}

void core_editor_u::select_whole_items()
{
    // The items are gathered before any node is selected, because select_node appends to the array
    // being walked. It also means one call reaches only the items touching the nodes selected at
    // the start, not the neighbours of the nodes it adds. An item gathered twice does no harm, as
    // select_node passes over selected nodes.
    std::vector<kdop_item_u*> items;
    for (const selection_item_t& record : selection) {
        const node_item_u* node = record.node.get();
        if (!node)
            continue;
        if (kdop_item_u* item = node->forward_item.get())
            items.push_back(item);
        if (kdop_item_u* item = node->backward_item.get())
            items.push_back(item);
    }
    for (kdop_item_u* item : items)
        for (uint32_t i = 0; i < item->get_node_count(); ++i)
            select_node(item->get_node(i));
}

// The commands' selections tell the console what they took.
void core_editor_u::select_items_by_view_class(int32_t view_class)
{
    clear_selection();
    uint32_t taken = 0;
    if (const core_ctrl_u* controller = map_ctrl.get())
        for (uint32_t i = 0; i < controller->items.count(); ++i) {
            kdop_item_u* item = controller->items.at(i);
            // The comparison is made in 64 bits so that a negative argument is not turned into a
            // large unsigned number. An item without nodes is passed over, as its first node
            // stands for it in the selection.
            if (item && int64_t(item->get_view_class()) == view_class && (item->runtime_flags & IRF_active) &&
                item->get_node_count() > 0) {
                select_node(item->get_node(0));
                ++taken;
            }
        }
    log_info("[editor] %u items of view class %d selected.", taken, view_class);
}

// Works like the selection by view class, but takes items whether or not IRF_active is set.
void core_editor_u::select_items_by_type(uint32_t kind)
{
    clear_selection();
    uint32_t taken = 0;
    if (const core_ctrl_u* controller = map_ctrl.get())
        for (uint32_t i = 0; i < controller->items.count(); ++i) {
            kdop_item_u* item = controller->items.at(i);
            if (item && item->get_type() == kind && item->get_node_count() > 0) {
                select_node(item->get_node(0));
                ++taken;
            }
        }
    log_info("[editor] %u items of type %u selected.", taken, kind);
}

void core_editor_u::select_item_by_index(uint32_t index)
{
    core_ctrl_u* controller = map_ctrl.get();
    // Without a map the count is 0, so any index is refused below and the controller is not used
    // while null. The refusal comes before the clearing, so a wrong index leaves the selection as
    // it was.
    const uint32_t count = controller ? controller->items.count() : 0;
    if (index >= count) {
        log_info("[editor] No item %u: the map has %u.", index, count);
        return;
    }
    clear_selection();
    kdop_item_u* item = controller->items.at(index);
    node_item_u* node = item && item->get_node_count() > 0 ? item->get_node(0) : nullptr;
    select_node(node);
    if (node)
        move_camera_to(controller->get_active_camera(), node->position_metres());
    log_info("[editor] Item %u selected.", index);
}

void core_editor_u::count_items_by_definition(const char* kind_name)
{
    const core_ctrl_u* controller = map_ctrl.get();
    if (!kind_name)
        return;
    if (!std::strcmp(kind_name, "anim")) {
        uint32_t count = 0;
        // Animated models are counted by kind alone, under a single slot 0, so this needs no
        // resource server and prints 0 when there is no map.
        for (uint32_t i = 0; controller && i < controller->items.count(); ++i)
            if (const kdop_item_u* item = controller->items.at(i); item && item->get_type() == KIT_animated_model)
                ++count;
        log_info("%u of %ss (%u)", count, kind_name, 0u);
        return;
    }
    const core_resource_server_u* server = controller ? controller->resource_server.get() : nullptr;
    if (!server)
        return;
    // A name matching none of these prints nothing. The member pointer tells the shared counter
    // which link of the item to follow.
    if (!std::strcmp(kind_name, "model"))
        count_definitions(*controller, server->model_defs, KIT_model, kind_name, &model_item_u::definition);
    else if (!std::strcmp(kind_name, "prefab"))
        count_definitions(*controller, server->prefab_models, KIT_prefab, kind_name, &core_prefab_item_u::model);
    else if (!std::strcmp(kind_name, "building"))
        count_definitions(*controller, server->building_schemes, KIT_buildings, kind_name, &buildings_item_u::scheme);
    else if (!std::strcmp(kind_name, "mover"))
        count_definitions(*controller, server->mover_models, KIT_mover, kind_name, &mover_item_u::definition);
}

node_item_u* core_editor_u::pick_node(float x, float y, const node_item_u* skip) const
{
    const core_ctrl_u* controller = map_ctrl.get();
    const core_camera_u* camera = controller ? controller->get_active_camera() : nullptr;
    if (!camera)
        return nullptr;
    const mat4_t view_projection = camera_view_projection(*camera);
    // The first match in array order wins, not the one nearest the camera. Passing the previous
    // pick as skip gets past it: where A and B overlap, skipping A gives B.
    for (uint32_t i = 0; i < controller->nodes.count(); ++i) {
        node_item_u* node = controller->nodes.at(i);
        if (!node || node == skip || is_spawned(node->forward_item.get()))
            continue;
        if (projects_under_pointer(view_projection, node->position_metres(), x, y))
            return node;
    }
    return nullptr;
}

sign_item_u* core_editor_u::pick_sign(float x, float y, const sign_item_u* skip,
                                      link_ptr_t<kdop_item_u>& owner) const
{
    // Cleared before any return, so a null result comes with no owner.
    owner.reset();
    const core_ctrl_u* controller = map_ctrl.get();
    const core_camera_u* camera = controller ? controller->get_active_camera() : nullptr;
    if (!camera)
        return nullptr;
    const mat4_t view_projection = camera_view_projection(*camera);
    // Signs are reached through the segments' owners, and only roads and prefabs are searched. An
    // item owning several segments is searched once for each until a sign matches.
    for (segment_t* segment = controller->segment_pool.first(); segment;
         segment = segment_pool_list_t::next_of(segment)) {
        kdop_item_u* item = static_cast<kdop_item_u*>(segment->owner.get());
        const owner_array_t<sign_item_u>* signs = nullptr;
        if (item && unit_class_is_kind_of(item, &core_road_item_u::descriptor))
            signs = &static_cast<core_road_item_u*>(item)->signs;
        else if (item && unit_class_is_kind_of(item, &core_prefab_item_u::descriptor))
            signs = &static_cast<core_prefab_item_u*>(item)->signs;
        if (!signs)
            continue;
        for (uint32_t i = 0; i < signs->count(); ++i) {
            sign_item_u* sign = signs->at(i);
            if (!sign || sign == skip || !sign->model)
                continue;
            placement_node_t* placed = sign->model->get_placement_node();
            // A validity below 1 means the world placement has to be brought up to date before its
            // position is read below.
            if (placed->validity < 1)
                placed->update_world();
            if (projects_under_pointer(view_projection, placed->world_placement.position, x, y)) {
                owner.assign(item);
                return sign;
            }
        }
    }
    return nullptr;
}

void core_editor_u::show_bug_note(const char* text, const vec3_t& position)
{
    log_info("[editor] Bug note at (%g, %g, %g): %s", position.x, position.y, position.z, text);
}

// A line is used only at the cursor and only when it is a note: five fields
// with a finite position. Anything else starts the notes over.
void core_editor_u::goto_next_bug_note()
{
    std::unique_ptr<file_t> file = fs_open_read(bug_notes_path.c_str());
    if (!file)
        return;
    // The file is read afresh on each call, so notes added in the meantime are found; only the
    // cursor lasts between calls.
    std::unique_ptr<std::vector<std::string>> lines = read_text_lines(file.get());
    file.reset();
    // An empty file also ends here, which keeps the modulo below from dividing by zero.
    if (!lines || bug_note_cursor >= lines->size()) {
        bug_note_cursor = 0;
        return;
    }
    const std::string& line = (*lines)[bug_note_cursor];
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t end = line.find(';', start);
        fields.push_back(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
        // Stopping at a sixth field is enough to refuse the line, however many more separators it
        // has. A line without any gives one field and is refused too.
        if (end == std::string::npos || fields.size() > 5)
            break;
        start = end + 1;
    }
    vec3_t position;
    if (fields.size() != 5 || !parse_finite(fields[2], position.x) || !parse_finite(fields[3], position.y) ||
        !parse_finite(fields[4], position.z)) {
        bug_note_cursor = 0;
        return;
    }
    // Wraps after the last line: with three lines the cursor runs 0, 1, 2, 0.
    bug_note_cursor = uint32_t((bug_note_cursor + 1) % lines->size());
    if (core_ctrl_u* controller = map_ctrl.get())
        move_camera_to(controller->get_active_camera(), position);
    show_bug_note(trimmed(fields[0]).c_str(), position);
}

void core_editor_u::rebuild_map()
{
    log_info("Rebuilding whole map. Please wait....");
    check_linkage();
    core_ctrl_u* controller = map_ctrl.get();
    if (!controller)
        return;
    {
        // The box closes before the rebuild is reported done.
        progress_dialog_t progress("Rebuild progress");
        // The starting count is kept for the progress text, while the loop also tests the current
        // count so that it does not run past the array should it shrink.
        const size_t count = controller->items.count();
        for (size_t i = 0; i < count && i < controller->items.count(); ++i) {
            if (kdop_item_u* item = controller->items.at(uint32_t(i)))
                item->update_bounds(true);
            char text[128];
            // The percentage is of items before this one: with 200 items it starts at 0 and ends
            // at 99. The division is never by zero, as the loop does not run for a count of 0.
            std::snprintf(text, sizeof(text), "Rebuilding item %zu of %zu (%zu%%)", i, count, i * 100 / count);
            progress_text(text);
        }
        // Done once, after the loop has brought the items' bounds up to date.
        controller->rebuild_kdop_trees();
    }
    log_info("Rebuild done.");
    modified = true;
}

}  // namespace zarel
