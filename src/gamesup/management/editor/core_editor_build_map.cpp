// The editor's map build: each item's segment built to the end outside the
// pool, then its data file written under "/map/<base name>/", with the
// progress box telling how far it came. Only the ".sbd" files of that one
// folder are cleared first, and a base name that is empty or reaches into
// another folder is refused: the build never deletes anything else.
#include <cstdio>
#include <memory>
#include <string>

#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/editor/base_map_folder.h"
#include "gamesup/management/editor/core_editor.h"
#include "gamesup/management/editor/dialog/editor_dialog.h"
#include "gamesup/management/item/kdop_item.h"
#include "gamesup/segment/segment.h"
#include "system/log.h"
#include "ufs/fs.h"
#include "ufs/fs_device.h"

namespace zarel {

namespace {

// A step that cannot go on leaves the segment as far as it came.
void build_to_completion(segment_t& segment, kdop_item_u* item)
{
    while (!(segment.flags & SEGF_visual_done)) {
        segment.wait_for_job();
        if (!segment.build_visual(item))
            return;
    }
    while (!(segment.flags & SEGF_second_pass_done)) {
        segment.wait_for_job();
        if (!segment.build_second_pass(item))
            return;
    }
    segment.wait_for_job();
}

void build_progress(const std::string& text)
{
    log_info("%s", text.c_str());
    if (progress_dialog())
        progress_text(text);
}

std::string build_progress_line(const char* step, size_t i, size_t n)
{
    char line[96];
    std::snprintf(line, sizeof line, "%s item %zu of %zu (%zu%%)", step, i, n, n ? i * 100 / n : 0);
    return line;
}

// The segment files of the folder alone; its subfolders and other files stay.
void build_clear_segment_files(const std::string& folder)
{
    fs_device_t* root = fs_root_device();
    if (!root)
        return;
    root->make_directory(folder.c_str());
    std::unique_ptr<fs_dir_list_t> listing = root->list(folder.c_str(), true);
    if (!listing)
        return;
    for (const fs_dir_entry_t& entry : *listing) {
        const std::string& name = entry.name;
        if (entry.type == FS_ENTRY_FILE && name.size() >= 4 && name.compare(name.size() - 4, 4, ".sbd") == 0)
            root->remove(name.c_str());
    }
}

}  // namespace

bool map_build_name_allowed(const std::string& base)
{
    return !base.empty() && base.find("..") == std::string::npos && base.find('/') == std::string::npos &&
           base.find('\\') == std::string::npos;
}

void core_editor_u::build_map(core_ctrl_u& controller, const char* map_name)
{
    const std::string base = map_name ? map_name : "";
    if (!map_build_name_allowed(base)) {
        editor_warning_box("The map needs a name of its own to be built.");
        return;
    }
    const std::string folder = "/map/" + base;
    build_progress("Clearing target directory ...");
    build_clear_segment_files(folder);
    const size_t count = controller.items.count();
    for (size_t i = 0; i < count; ++i) {
        kdop_item_u* item = controller.items.at(uint32_t(i));
        if (!item)
            continue;
        build_progress(build_progress_line("Building", i, count));
        segment_t segment;
        segment.flags = SEGF_private;
        segment.owner.assign(item);
        build_to_completion(segment, item);
        build_progress(build_progress_line("Saving", i, count));
        segment.write_data_file(base.c_str(), uint32_t(i));
    }
    build_progress("Cleaning temporary structures ...");
}

void core_editor_u::build_map()
{
    core_ctrl_u* controller = map_ctrl.get();
    if (!controller)
        return;
    const std::string base = map_base_name(map_name);
    if (!map_build_name_allowed(base)) {
        editor_warning_box("The map needs a name of its own to be built.");
        return;
    }
    std::unique_ptr<progress_dialog_t> progress = std::make_unique<progress_dialog_t>("Build progress");
    if (!progress->create_modeless(true))
        progress.reset();
    // The base's map folder is writable for the time of the build only.
    const saved_maps_write_mount_t mount;
    if (!mount.mounted())
        return;
    controller->free_all_segments();
    build_map(*controller, base.c_str());
}

}  // namespace zarel
