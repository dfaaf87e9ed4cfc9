// The edited map on disk: open with a save prompt, load with the editor's
// block of camera places after the map data, save under the naming rules of
// manual saves and autosaves, a new map, leaving the editor, and the
// preparation a save writes into the map (road chains, no-traffic nodes).
//
// A save writes the whole file to a temporary file beside the target first;
// only then are the older copies rotated and the temporary file renamed
// over the target, so a failed or interrupted save leaves the old map and
// its copies as they were. The base folder's map folder is writable only
// while a save or build runs.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/editor/base_map_folder.h"
#include "gamesup/management/editor/core_editor.h"
#include "gamesup/management/editor/edit_camera.h"
#include "gamesup/management/editor/editor_map_block.h"
#include "gamesup/management/editor/editor_data.h"
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/management/item/kdop_item.h"
#include "gamesup/management/item/node_item.h"
#include "system/console.h"
#include "system/log.h"
#include "ufs/binary_stream.h"
#include "ufs/buffer_file.h"
#include "ufs/fs.h"

namespace zarel {

namespace {

// The tag is written without its terminating zero: 13 characters, 13 bytes. write_editor_block and
// load_map_from share it, so a change of its text or length makes maps saved earlier load without
// their camera places.
constexpr char editor_block_tag[] = "3d1t0rh34d3r1";
constexpr size_t editor_block_tag_size = 13;
constexpr uint32_t road_no_traffic_flag = 0x400000u;
constexpr uint32_t node_no_traffic_flag = 0x8u;

std::string map_io_file_name(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A camera stands where the map's 1/256 m cells reach: finite, and within
// the int32 range of cells.
constexpr float map_io_camera_reach = 8.0e6f;

// The comparison is negated so that NaN, which fails every comparison, is refused along with
// infinities and large values. The reach keeps the cells in range: 8.0e6 m times 256 is 2.048e9,
// below 2147483647.
bool map_io_finite(const float* values, int count)
{
    for (int i = 0; i < count; ++i)
        if (!(std::fabs(values[i]) < map_io_camera_reach))
            return false;
    return true;
}

core_road_item_u* map_io_road(kdop_item_u* item)
{
    return item && item->is_live() && item->get_type() == KIT_road ? dynamic_cast<core_road_item_u*>(item) : nullptr;
}

}  // namespace

// The block is the tag and seven floats in the order load_map_from reads them: the top camera's x,
// y, z, its zoom, then the free camera's x, y, z. The free camera gets the top camera's x and z;
// only its height is its own.
bool write_editor_block(file_t* file, const vec3_t& top, float zoom, float free_y)
{
    bool written = file->write(editor_block_tag, editor_block_tag_size);
    written = file_write_float3(file, top) && written;
    written = file_write_f32(file, zoom) && written;
    return file_write_float3(file, {top.x, free_y, top.z}) && written;
}

// The cut is at the last dot: "/map/town.v2.mbd" gives "town.v2", and a name without a dot stays
// whole. ".mbd" gives an empty string, on which preview_map gives up.
std::string map_base_name(const std::string& map_name)
{
    std::string base = map_io_file_name(map_name);
    const size_t dot = base.find_last_of('.');
    if (dot != std::string::npos)
        base.erase(dot);
    return base;
}

bool map_preview_name_allowed(const std::string& name)
{
    if (name.empty())
        return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
              c == '.' || c == '/'))
            return false;
    return true;
}

// The result is a path, a request for the file dialog or, when an autosave's map name ends in a
// slash, neither. A manual save to "town.mbd" goes to "/map/town.mbd", and a name that starts with
// a slash is taken as it is.
save_target_t map_save_target(const std::string& name, const std::string& map_name, bool autosave,
                              const std::string& default_name, const std::string& extension)
{
    save_target_t target;
    if (!autosave) {
        // A manual save writes where the map came from, or where asked.
        if (!name.empty())
            target.path = name[0] == '/' ? name : "/map/" + name;
        else if (!map_name.empty())
            target.path = map_name;
        else
            target.needs_dialog = true;
        return target;
    }
    std::string file = name;
    if (file.empty() && !map_name.empty()) {
        const size_t slash = map_name.find_last_of('/');
        const size_t start = slash == std::string::npos ? 0 : slash + 1;
        // The last dot may belong to a folder or start the file name, so it counts as an extension
        // only past the name's first character. "/map/town.mbd" gives "town", "/map/v1.2/town"
        // also gives "town", and "/map/.mbd" keeps ".mbd".
        const size_t dot = map_name.find_last_of('.');
        file = dot != std::string::npos && dot > start ? map_name.substr(start, dot - start) : map_name.substr(start);
    } else if (file.empty()) {
        if (default_name.empty()) {
            target.needs_dialog = true;
            return target;
        }
        file = default_name;
    }
    if (file.empty())
        return target;
    target.path = "/map/autosave/" + file;
    if (!extension.empty())
        target.path += (extension[0] == '.' ? "" : ".") + extension;
    return target;
}

// True lets the caller go on and drop the current map. A yes answer passes on the save's own
// result, so a failed save or a cancelled file dialog stops the caller just as cancel does.
bool core_editor_u::save_prompt()
{
    if (!modified)
        return true;
    switch (editor_question_cancel_box("Do you want to save current map ?")) {
    case dialog_answer_t::yes:
        return save_map("", false, false);
    case dialog_answer_t::no:
        return true;
    default:
        return false;
    }
}

void core_editor_u::open_map(const char* name)
{
    // The prompt comes before the file dialog and the load, because load_map_from clears the
    // current map before it knows whether the new one can be read.
    if (!save_prompt())
        return;
    if (name && *name) {
        load_map(name);
        build_background();
        return;
    }
    std::string path;
    if (!editor_file_dialog(path, true, "base\\map\\", "mbd", ""))
        return;
    load_map(path.c_str());
    build_background();
}

void core_editor_u::load_map(const char* name)
{
    const std::string path = name ? name : "";
    std::unique_ptr<file_t> file = path.empty() ? nullptr : fs_open_read(path.c_str());
    load_map_from(file.get(), path);
}

bool core_editor_u::load_map_from(file_t* file, const std::string& path)
{
    core_ctrl_u* controller = map_ctrl.get();
    if (!controller)
        return false;
    clear_selection();
    controller->clear_map();
    post_command(command_queue_game, "mm_flush");
    // By now the old map is gone and a failure cannot bring it back. The name is emptied so that a
    // later manual save asks for a file and does not write over the old one, and the second
    // clear_map removes whatever a broken load may have built.
    if (!file || !controller->load_map(file, nullptr)) {
        map_name.clear();
        log_error("Error loading map %s", path.c_str());
        controller->clear_map();
        return false;
    }
    map_name = path;
    char tag[editor_block_tag_size];
    // The tag is expected right after the map data, where the controller's load left the file. A
    // map that ends there or goes on with other bytes is no error: it loads, and the cameras keep
    // their places.
    if (file->read(tag, sizeof tag) && std::memcmp(tag, editor_block_tag, sizeof tag) == 0) {
        float values[7];
        bool read = true;
        // All seven values are read and checked before a camera moves, so a cut or damaged block
        // cannot leave one camera moved and the other not.
        for (float& value : values)
            read = read && file_read_f32(file, value);
        if (!read || !map_io_finite(values, 7)) {
            log_warning("[editor] The map's editor block is damaged; the cameras stay where they are.");
        } else {
            if (top_camera) {
                top_camera->zoom = std::clamp(values[3], 0.0f, 1.0f);
                top_camera->set_position({values[0], values[1], values[2]});
            }
            if (free_camera)
                free_camera->set_position({values[4], values[5], values[6]});
        }
    }
    post_load(0);
    show_status("Map " + map_io_file_name(path) + " loaded.");
    const editor_data_u* data = editor_data.get();
    for (uint32_t i = 0; data && i < controller->items.count(); ++i) {
        const core_road_item_u* road = map_io_road(controller->items.at(i));
        if (!road)
            continue;
        if (road->stamps.count() > data->stamp_count_warning)
            log_warning("Stamp count: %u, (%u)", road->stamps.count(), i);
        if (road->length > data->road_length_warning)
            log_warning("[road item] Road length (%gm) > %gm (%u)", double(road->length),
                        double(data->road_length_warning), i);
    }
    controller->rebuild_kdop_trees();
    return true;
}

bool core_editor_u::save_map(const char* name, bool autosave, bool build)
{
    core_ctrl_u* controller = map_ctrl.get();
    if (!controller)
        return false;
    if (controller->nodes.count() == 0) {
        log_info("Saving empty map is not allowed!");
        return false;
    }
    check_road_lanes();
    if (hud_window)
        show_status("Saving ....");
    const editor_data_u* data = editor_data.get();
    save_target_t target = map_save_target(name ? name : "", map_name, autosave,
                                           data ? data->autosave_default_name.c_str() : "",
                                           data ? data->autosave_ext.c_str() : "");
    if (target.needs_dialog) {
        std::string chosen;
        if (!editor_file_dialog(chosen, false, "base\\map\\", "mbd", ""))
            return false;
        // An autosave keeps its own folder: only the file name is taken.
        target = autosave ? map_save_target(map_io_file_name(chosen), "", true, "",
                                            data ? data->autosave_ext.c_str() : "")
                          : save_target_t{chosen, false};
    }
    if (target.path.empty()) {
        show_status("Map  saved.");
        return true;
    }
    // These steps change roads and nodes, so they must come before controller->save_map; run
    // later, their results would miss the file.
    number_road_chains();
    check_linkage();
    mark_no_traffic_nodes();

    // The mount lives to the end of the function, so the base stays writable through the write,
    // the rotation of the copies and build_map, and every return destroys it. A target outside
    // "/map/" gets no mount.
    std::unique_ptr<saved_maps_write_mount_t> mount;
    if (target.path.rfind("/map/", 0) == 0) {
        mount = std::make_unique<saved_maps_write_mount_t>();
        if (!mount->mounted()) {
            editor_warning_box("Failed to mount the base in read-write mode - the map IS NOT saved.");
            return false;
        }
    }
    buffer_file_t memory(target.path);
    // The mode is set for this one call and put back before the result is tested, so the early
    // return on failure does not leave IM_stored behind.
    index_mode = IM_stored;
    bool written = controller->save_map(&memory);
    index_mode = IM_controller;
    if (!written) {
        show_status("Save Failed !");
        return false;
    }
    // The editor block: where both cameras stand.
    const vec3_t top = top_camera ? top_camera->world_position : vec3_t{0.0f, 0.0f, 0.0f};
    const float zoom = top_camera ? top_camera->zoom : 0.0f;
    const float free_y = free_camera ? free_camera->world_position.y : 0.0f;
    written = write_editor_block(&memory, top, zoom, free_y);
    // The whole file first; the copies rotate only once it is there, and
    // the target is replaced last.
    const std::string path = target.path;
    const bool saved =
        written && ufs_write_replacing(
                       path.c_str(), [&](file_t& file) { return file.write(memory.data(), memory.size()); },
                       [&] { return controller->backup_map_file(path.c_str()); });
    if (!saved) {
        log_error("Save failed!");
        show_status("Save Failed !");
        return false;
    }
    // An autosave leaves map_name alone; otherwise the next manual save would write into the
    // autosave folder.
    if (!autosave)
        map_name = path;
    modified = false;
    show_status("Map " + map_io_file_name(path) + " saved.");
    if (build)
        build_map();
    return true;
}

// Depth first as the chains were always numbered, with a stack of its own:
// a chain may be as long as the map.
void core_editor_u::number_road_chains()
{
    core_ctrl_u* controller = map_ctrl.get();
    if (!controller)
        return;
    // no_chain doubles as the "not visited" mark of the walk below, so the numbers of the last
    // save are wiped first.
    for (uint32_t i = 0; i < controller->items.count(); ++i)
        if (core_road_item_u* road = map_io_road(controller->items.at(i)))
            road->chain_id = core_road_item_u::no_chain;
    uint32_t id = 100000;
    std::vector<core_road_item_u*> pending;
    for (uint32_t i = 0; i < controller->items.count(); ++i) {
        core_road_item_u* first = map_io_road(controller->items.at(i));
        if (!first || first->chain_id != core_road_item_u::no_chain)
            continue;
        pending.push_back(first);
        while (!pending.empty()) {
            core_road_item_u* road = pending.back();
            pending.pop_back();
            // A road can wait twice. In a ring of A, B and C, A queues B and C; C is taken first
            // and queues B again, so the second B must be skipped.
            if (road->chain_id != core_road_item_u::no_chain)
                continue;
            road->chain_id = id;
            // Pushed in reverse, so the backward neighbour is taken first.
            node_item_u* end = road->end_node();
            node_item_u* start = road->start_node();
            // The neighbours are the items on the far sides of the two end nodes. Anything but a
            // live road gives null there, so a chain ends at prefabs and at open ends.
            core_road_item_u* next = end ? map_io_road(end->forward_item.get()) : nullptr;
            core_road_item_u* previous = start ? map_io_road(start->backward_item.get()) : nullptr;
            if (next && next->chain_id == core_road_item_u::no_chain)
                pending.push_back(next);
            if (previous && previous->chain_id == core_road_item_u::no_chain)
                pending.push_back(previous);
        }
        ++id;
    }
}

void core_editor_u::mark_no_traffic_nodes()
{
    core_ctrl_u* controller = map_ctrl.get();
    if (!controller)
        return;
    // Clearing all nodes first takes the mark from nodes whose roads carry traffic again. After
    // that, one no-traffic road is enough to mark a node it shares with an ordinary road.
    for (uint32_t i = 0; i < controller->nodes.count(); ++i)
        if (node_item_u* node = controller->nodes.at(i))
            node->flags &= ~node_no_traffic_flag;
    for (uint32_t i = 0; i < controller->items.count(); ++i) {
        const core_road_item_u* road = map_io_road(controller->items.at(i));
        if (!road || !(road->item_flags & road_no_traffic_flag))
            continue;
        for (node_item_u* node : {road->start_node(), road->end_node()})
            if (node)
                node->flags |= node_no_traffic_flag;
    }
}

void core_editor_u::new_map()
{
    core_ctrl_u* controller = map_ctrl.get();
    if (!controller || !save_prompt())
        return;
    clear_selection();
    controller->clear_map();
    clear_undo();
    chain_state = 0;
    // The old map's pins must not show over the new one.
    if (pins_buffer)
        pins_buffer->clear();
    if (labels_buffer)
        labels_buffer->clear();
    itemless_segments.clear();
    map_name.clear();
    if (edit_camera_u* camera = dynamic_cast<edit_camera_u*>(controller->get_active_camera()))
        camera->set_position({0.0f, 0.0f, 0.0f});
    controller->start_placement.position = {0.0f, 0.0f, 0.0f};
    controller->start_placement.orientation = quat_t{1.0f, 0.0f, 0.0f, 0.0f};
}

void core_editor_u::quit_editor()
{
    if (!save_prompt())
        return;
    post_command(command_queue_game, "quit");
}

void core_editor_u::preview_map()
{
    // A map that has no name yet cannot be previewed, since the command passes a name and not the
    // map itself. The prompt comes first so that current changes can reach the file.
    if (map_name.empty() || !save_prompt())
        return;
    const std::string base = map_base_name(map_name);
    if (base.empty())
        return;
    // The name becomes part of a console line: nothing may end or split it.
    if (!map_preview_name_allowed(base)) {
        editor_warning_box("The map's name may hold only letters, digits, \"_\", \"-\", \".\" and \"/\" to be "
                           "previewed.");
        return;
    }
    post_command(command_queue_game, ("preview " + base).c_str());
}

}  // namespace zarel
