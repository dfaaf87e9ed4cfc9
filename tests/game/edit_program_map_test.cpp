// A map maker's round with the whole program as `trovik -edit` starts it:
// the editor-saved sample map opened through the file dialog, a node moved,
// the map saved (the old file kept as its first copy) and built, and its
// preview driving on what was saved. The program runs from a tree of the
// test's own, so its saves and builds land in a base folder the test made,
// never in the build's.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "game/game_proc.h"
#include "game/management/edit_ctrl.h"
#include "game/management/game_ctrl.h"
#include "game/management/game_editor.h"
#include "gamesup/management/editor/core_editor.h"
#include "gamesup/management/editor/edit_camera.h"
#include "gamesup/management/item/node_item.h"
#include "platform/scripted_dialog_backend.h"
#include "support/game_loop_steps.h"
#include "support/game_program.h"
#include "support/temp_folder.h"
#include "system/frame_clock.h"
#include "system/log.h"
#include "ufs/mount_profile.h"

namespace zarel {
namespace {

using test::drive;
using test::step_until;

std::string bytes_of(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The first node between two roads: moving it changes the map and nothing
// a prefab holds.
node_item_u* road_node(core_ctrl_u& controller)
{
    for (uint32_t i = 0; i < controller.nodes.count(); ++i) {
        node_item_u* node = controller.nodes.at(i);
        const kdop_item_u* ahead = node ? node->forward_item.get() : nullptr;
        const kdop_item_u* behind = node ? node->backward_item.get() : nullptr;
        if (ahead && behind && ahead->get_type() == KIT_road && behind->get_type() == KIT_road)
            return node;
    }
    return nullptr;
}

bool has_node_at(const core_ctrl_u& controller, const std::array<int32_t, 3>& cells)
{
    for (uint32_t i = 0; i < controller.nodes.count(); ++i)
        if (const node_item_u* node = controller.nodes.at(i);
            node && node->position[0] == cells[0] && node->position[1] == cells[1] && node->position[2] == cells[2])
            return true;
    return false;
}

void open_move_save_build_preview()
{
    // The program's tree: the data archive of the build, and a base folder
    // of the test's own holding the editor-saved sample map.
    test::temp_folder_t tree;
    const std::filesystem::path root = tree.path();
    const std::filesystem::path maps = root / "base" / "map";
    std::filesystem::create_directories(root / "bin" / "x64");
    std::filesystem::create_directories(maps);
    const std::filesystem::path build = std::filesystem::path(TROVIK_EXE).parent_path().parent_path().parent_path();
    std::filesystem::create_symlink(build / "base.vkp", root / "base.vkp");
    for (const char* name : {"sample.mbd", "sample_plain.mbd", "sample_wrong_tag.mbd", "sample_cut.mbd"})
        std::filesystem::copy_file(std::string(EDITOR_SAMPLE_MAPS_DIR) + "/" + name, maps / name);
    const std::string original = bytes_of(maps / "sample.mbd");

    // Set before the start, so that the editor keeps it rather than
    // installing the desktop's; put back however the test ends.
    scripted_dialog_backend_t dialogs;
    struct backend_restore_t {
        dialog_backend_t* previous;
        ~backend_restore_t() { set_dialog_backend(previous); }
    } restore{set_dialog_backend(&dialogs)};
    frame_clock_set_fixed_step(0.05);
    test::game_program_t program;
    program.set_program_path((root / "bin" / "x64" / "trovik").string());
    game_proc_t* game = program.start({"-edit", "-env", "g_detail_veg=0"});
    ASSERT_NE(game, nullptr);
    ASSERT_TRUE(step_until([&] { return dynamic_cast<edit_ctrl_u*>(game->active_controller.get()); }, 10));
    edit_ctrl_u& controller = *dynamic_cast<edit_ctrl_u*>(game->active_controller.get());
    core_editor_u& editor = *controller.editor.get();
    // The program reads the saved maps from the base folder by itself.

    // The damaged copies: without the block or under another tag the map
    // loads and the cameras stay; cut in its data nothing of it is kept.
    test::recording_handler_t log;
    editor.top_camera->zoom = 0.5f;
    uint32_t whole_items = 0;
    for (const char* name : {"/map/sample_plain.mbd", "/map/sample_wrong_tag.mbd"}) {
        editor.load_map(name);
        EXPECT_EQ(editor.map_name, name);
        EXPECT_FLOAT_EQ(editor.top_camera->zoom, 0.5f) << name;
        whole_items = controller.items.count();
        EXPECT_GT(whole_items, 10u) << name;
    }
    editor.load_map("/map/sample_cut.mbd");
    EXPECT_TRUE(editor.map_name.empty());
    EXPECT_EQ(controller.items.count(), 0u);
    EXPECT_TRUE(log.has("Error loading map /map/sample_cut.mbd", LOG_ERROR));

    dialogs.queue_file_answer("/map/sample.mbd");
    editor.open_map(nullptr);
    ASSERT_EQ(editor.map_name, "/map/sample.mbd");
    ASSERT_EQ(controller.items.count(), whole_items);
    // The editor block put the top camera over the start, at zoom 0.2.
    EXPECT_FLOAT_EQ(editor.top_camera->zoom, 0.2f);
    EXPECT_NEAR(editor.top_camera->world_position.x, controller.start_placement.position.x, 0.01f);

    node_item_u* moved = road_node(controller);
    ASSERT_NE(moved, nullptr);
    const std::array<int32_t, 3> moved_from{moved->position[0], moved->position[1], moved->position[2]};
    const int32_t before_x = moved->position[0];
    editor.top_camera->grid_step = 1.0f;
    editor.select_node(moved);
    editor.nudge_selection(3, 0);
    editor.clear_selection();
    ASSERT_EQ(moved->position[0], before_x + 3 * 256);
    const std::array<int32_t, 3> moved_to{moved->position[0], moved->position[1], moved->position[2]};
    editor.modified = true;

    ASSERT_TRUE(editor.save_map("", false, false));
    EXPECT_EQ(bytes_of(maps / "sample.bak_0"), original);
    const std::string saved = bytes_of(maps / "sample.mbd");
    ASSERT_GT(saved.size(), 41u);
    EXPECT_NE(saved, original);
    EXPECT_EQ(saved.substr(saved.size() - 41, 13), "3d1t0rh34d3r1");
    EXPECT_FALSE(std::filesystem::exists(maps / "sample.mbd.tmp"));

    editor.build_map();
    size_t built = 0;
    for (const auto& entry : std::filesystem::directory_iterator(maps / "sample"))
        built += entry.path().extension() == ".sbd";
    EXPECT_GT(built, 0u);
    EXPECT_TRUE(std::filesystem::exists(maps / "sample" / "0.sbd"));

    // The preview drives the saved map, the moved node where it was left.
    const uint32_t node_count = controller.nodes.count();
    editor.preview_map();
    ASSERT_TRUE(step_until([&] { return drive(game) != nullptr; }, 100));
    game_ctrl_u& driven = *drive(game);
    EXPECT_EQ(game->current_map_path, "/map/sample.mbd");
    EXPECT_EQ(driven.nodes.count(), node_count);
    EXPECT_TRUE(has_node_at(driven, moved_to));
    EXPECT_FALSE(has_node_at(driven, moved_from));
    for (int frame = 0; frame < 20; ++frame)
        ASSERT_NE(scheduler_tick(), 0u) << frame;
    EXPECT_EQ(drive(game), &driven);
}

// In a child of its own, as the whole-program drives run.
TEST(edit_program_map, a_map_opened_moved_saved_built_and_previewed)
{
    test::expect_drive_in_child(open_move_save_build_preview);
}

}  // namespace
}  // namespace zarel
