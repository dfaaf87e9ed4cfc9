// The edited map on disk: save targets, road chains, saves and loads with the
// editor block, the safe save with its backups, the prompt before changes
// are dropped, and the names a build and a preview accept.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "editor_files_fixture.h"
#include "gamesup/management/editor/editor_data.h"
#include "ufs/binary_stream.h"

namespace zarel {
namespace {

using map_io = test::editor_files;

std::string text_of(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(map_save_target, names_manual_saves_and_autosaves)
{
    const struct {
        const char* name;
        const char* map_name;
        bool autosave;
        const char* default_name;
        const char* extension;
        const char* path;
        bool dialog;
    } cases[] = {
        {"", "/map/abc.mbd", false, "", "bak", "/map/abc.mbd", false},
        {"", "/map/sub/abc.mbd", false, "", "bak", "/map/sub/abc.mbd", false},
        {"x.mbd", "/map/abc.mbd", false, "", "", "/map/x.mbd", false},
        {"", "/map/abc.mbd", true, "", "bak", "/map/autosave/abc.bak", false},
        {"", "/map/abc.mbd", true, "", "", "/map/autosave/abc", false},
        {"", "/map/abc.mbd", true, "", ".bak", "/map/autosave/abc.bak", false},
        {"", "/map/.mbd", true, "", "bak", "/map/autosave/.mbd.bak", false},
        {"", "", true, "auto", "bak", "/map/autosave/auto.bak", false},
        {"", "", true, "", "bak", "", true},
        {"", "", false, "auto", "bak", "", true},
    };
    for (const auto& c : cases) {
        const save_target_t target = map_save_target(c.name, c.map_name, c.autosave, c.default_name, c.extension);
        EXPECT_EQ(target.path, c.path) << c.map_name << (c.autosave ? " autosave " : " ") << c.extension;
        EXPECT_EQ(target.needs_dialog, c.dialog) << c.map_name;
    }
}

TEST(map_names, builds_and_previews_take_only_plain_names)
{
    const struct {
        const char* name;
        bool build;
        bool preview;
    } cases[] = {
        {"town", true, true},         {"", false, false},         {"..", false, true},
        {"a/b", false, true},         {"a\\b", false, false},     {"a b;quit", true, false},
        {"x\"y", true, false},        {"west-2_b.v1", true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(map_build_name_allowed(c.name), c.build) << c.name;
        EXPECT_EQ(map_preview_name_allowed(c.name), c.preview) << c.name;
    }
    EXPECT_EQ(map_base_name("/map/x/../.mbd"), "");
    EXPECT_EQ(map_base_name("/map/sub\\town.v2.mbd"), "town.v2");
}

// A, C, B in the item array with A joined to B: 100000, 100001, 100000; a
// road joined to another only through a prefab starts a chain of its own.
TEST_F(map_io, road_chains_are_numbered_in_item_order)
{
    node_item_u* a0 = node(0.0f, 0.0f);
    node_item_u* a1 = node(10.0f, 0.0f);
    node_item_u* b1 = node(20.0f, 0.0f);
    node_item_u* c0 = node(0.0f, 50.0f);
    node_item_u* c1 = node(10.0f, 50.0f);
    core_road_item_u* a = road(a0, a1, lanes_2);
    core_road_item_u* c = road(c0, c1, lanes_2);
    core_road_item_u* b = road(a1, b1, lanes_2);
    node_item_u* p1 = node(30.0f, 0.0f);
    node_item_u* d1 = node(40.0f, 0.0f);
    spawning_prefab(b1, p1);
    core_road_item_u* d = road(p1, d1, lanes_2);
    editor->number_road_chains();
    EXPECT_EQ(a->chain_id, 100000u);
    EXPECT_EQ(c->chain_id, 100001u);
    EXPECT_EQ(b->chain_id, 100000u);
    EXPECT_EQ(d->chain_id, 100002u);
}

// Entered in the middle, the walk reaches both ends.
TEST_F(map_io, a_long_chain_takes_one_id)
{
    std::vector<float> xs;
    for (int i = 0; i <= 3000; ++i)
        xs.push_back(float(i) * 10.0f);
    std::vector<node_item_u*> made;
    for (float x : xs)
        made.push_back(node(x, 0.0f));
    for (size_t i = made.size() / 2; i + 1 < made.size(); ++i)
        road(made[i], made[i + 1], lanes_2);
    for (size_t i = 0; i < made.size() / 2; ++i)
        road(made[i], made[i + 1], lanes_2);
    editor->number_road_chains();
    for (uint32_t i = 0; i < controller->items.count(); ++i)
        ASSERT_EQ(static_cast<core_road_item_u*>(controller->items.at(i))->chain_id, 100000u) << i;
}

// A save and a load bring back the items, the nodes, the start placement and
// both cameras; the file saved over becomes the newest copy.
TEST_F(map_io, a_saved_map_loads_back_with_its_cameras)
{
    const std::string maps = enter_program_tree();
    register_unit_type(bank, &free_camera_u::descriptor);
    owner_ptr_ret_t<free_camera_u> free = create_default_unit<free_camera_u>();
    editor->free_camera.adopt(free);
    std::vector<node_item_u*> n = chain({0.0f, 10.0f, 20.0f});
    controller->start_placement.position = {3.0f, 4.0f, 5.0f};
    editor->top_camera->zoom = 0.25f;
    editor->top_camera->set_position({100.0f, 0.0f, -50.0f});
    editor->free_camera->set_position({7.0f, 33.0f, 9.0f});
    {
        std::ofstream old(maps + "/town.mbd");
        old << "older town";
    }
    editor->modified = true;
    ASSERT_TRUE(editor->save_map("/map/town.mbd", false, false));
    EXPECT_FALSE(editor->modified);
    EXPECT_EQ(editor->map_name, "/map/town.mbd");
    EXPECT_EQ(text_of(maps + "/town.bak_0"), "older town");
    EXPECT_FALSE(std::filesystem::exists(maps + "/town.mbd.tmp"));
    EXPECT_EQ(editor->status_text, "Map town.mbd saved.");

    editor->top_camera->zoom = 0.9f;
    editor->top_camera->set_position({0.0f, 0.0f, 0.0f});
    editor->free_camera->set_position({0.0f, 0.0f, 0.0f});
    controller->start_placement.position = {0.0f, 0.0f, 0.0f};
    // The base's map folder is read through the fixture's "/map" no more:
    // the saved file is read where it was written.
    std::filesystem::copy_file(maps + "/town.mbd", home.path() + "/h/town.mbd");
    editor->load_map("/home/town.mbd");
    EXPECT_EQ(editor->map_name, "/home/town.mbd");
    EXPECT_EQ(controller->items.count(), 2u);
    EXPECT_EQ(controller->nodes.count(), 3u);
    EXPECT_EQ(controller->start_placement.position.z, 5.0f);
    EXPECT_FLOAT_EQ(editor->top_camera->zoom, 0.25f);
    EXPECT_FLOAT_EQ(editor->top_camera->world_position.x, 100.0f);
    EXPECT_FLOAT_EQ(editor->free_camera->world_position.x, 100.0f);
    EXPECT_FLOAT_EQ(editor->free_camera->world_position.y, 33.0f);
    EXPECT_EQ(editor->status_text, "Map town.mbd loaded.");
}

// The block is optional: none, another tag, or a value that is not a number
// leave both cameras where they are.
TEST_F(map_io, a_missing_or_damaged_block_keeps_the_cameras)
{
    chain({0.0f, 10.0f});
    ASSERT_TRUE(controller->save_map_file("/home/plain.mbd"));
    const std::string plain = text_of(home.path() + "/h/plain.mbd");
    auto block = [](float x) {
        std::string b = "3d1t0rh34d3r1";
        const float values[7] = {x, 1.0f, 2.0f, 0.5f, 3.0f, 4.0f, 5.0f};
        b.append(reinterpret_cast<const char*>(values), sizeof values);
        return b;
    };
    const struct {
        const char* what;
        std::string tail;
    } cases[] = {
        {"no block", ""},
        {"another tag", "3d1t0rh34d3r2" + block(9.0f).substr(13)},
        {"not a number", block(std::nanf(""))},
        {"beyond the map's reach", block(5.6e31f)},
        {"cut short", block(9.0f).substr(0, 20)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            std::ofstream out(home.path() + "/h/variant.mbd", std::ios::binary);
            out << plain << c.tail;
        }
        editor->top_camera->zoom = 0.125f;
        editor->top_camera->set_position({-8.0f, 0.0f, 8.0f});
        editor->load_map("/home/variant.mbd");
        EXPECT_EQ(controller->nodes.count(), 2u);
        EXPECT_FLOAT_EQ(editor->top_camera->zoom, 0.125f);
        EXPECT_FLOAT_EQ(editor->top_camera->world_position.x, -8.0f);
    }
    editor->load_map("/home/none.mbd");
    EXPECT_EQ(controller->nodes.count(), 0u);
    EXPECT_TRUE(editor->map_name.empty());
    EXPECT_EQ(logged("Error loading map /home/none.mbd"), 1u);
}

// A save that cannot write its temporary file writes nothing: the old map
// and its copies stay, the map stays modified, and the operation that asked
// for the save stops.
TEST_F(map_io, a_failed_save_keeps_the_files_and_stops_what_asked_for_it)
{
    const std::string maps = enter_program_tree();
    chain({0.0f, 10.0f});
    for (const char* name : {"/town.mbd", "/town.bak_0"}) {
        std::ofstream old(maps + name);
        old << name;
    }
    std::filesystem::create_directories(maps + "/town.mbd.tmp/blocked");
    editor->map_name = "/map/town.mbd";
    editor->modified = true;
    EXPECT_FALSE(editor->save_map("", false, false));
    EXPECT_EQ(text_of(maps + "/town.mbd"), "/town.mbd");
    EXPECT_EQ(text_of(maps + "/town.bak_0"), "/town.bak_0");
    EXPECT_FALSE(std::filesystem::exists(maps + "/town.bak_1"));
    EXPECT_TRUE(editor->modified);
    EXPECT_EQ(editor->status_text, "Save Failed !");

    // Yes, then the save fails; then Cancel: the map stays both times.
    boxes.queue_box_answer(dialog_answer_t::yes);
    editor->new_map();
    EXPECT_EQ(controller->nodes.count(), 2u);
    boxes.queue_box_answer(dialog_answer_t::cancel);
    editor->new_map();
    EXPECT_EQ(controller->nodes.count(), 2u);
    ASSERT_FALSE(boxes.boxes.empty());
    EXPECT_EQ(boxes.boxes.back().text, "Do you want to save current map ?");
    EXPECT_EQ(boxes.boxes.back().kind, dialog_box_kind_t::question_yes_no_cancel);

    // No drops the changes.
    boxes.queue_box_answer(dialog_answer_t::no);
    editor->new_map();
    EXPECT_EQ(controller->nodes.count(), 0u);
    EXPECT_TRUE(editor->map_name.empty());
}

// The build clears only the segment files of the map's own folder, and a
// map whose base name is empty or climbs out builds nothing.
TEST_F(map_io, a_build_clears_only_its_own_segment_files)
{
    std::filesystem::create_directories(home.path() + "/m/town/sub");
    for (const char* name : {"/old.sbd", "/notes.txt", "/sub/deep.sbd"}) {
        std::ofstream out(home.path() + "/m/town" + name);
        out << "x";
    }
    editor->build_map(*controller, "town");
    EXPECT_FALSE(std::filesystem::exists(home.path() + "/m/town/old.sbd"));
    EXPECT_TRUE(std::filesystem::exists(home.path() + "/m/town/notes.txt"));
    EXPECT_TRUE(std::filesystem::exists(home.path() + "/m/town/sub/deep.sbd"));

    for (const char* map_name : {"/map/.mbd", "/map/x/../.mbd"}) {
        editor->map_name = map_name;
        const size_t shown = boxes.boxes.size();
        editor->build_map();
        ASSERT_EQ(boxes.boxes.size(), shown + 1) << map_name;
        EXPECT_EQ(boxes.boxes.back().text, "The map needs a name of its own to be built.");
    }
    EXPECT_TRUE(std::filesystem::exists(home.path() + "/m/town/notes.txt"));
}

TEST_F(map_io, a_preview_of_a_name_a_console_line_cannot_carry_is_refused)
{
    editor->map_name = "/map/a b;quit.mbd";
    editor->preview_map();
    ASSERT_FALSE(boxes.boxes.empty());
    EXPECT_NE(boxes.boxes.back().text.find("previewed"), std::string::npos);
}

// The top camera over the origin at zoom 0.05 (262.5 m) through 800 x 600:
// the pointer's corners map onto the ground symmetrically, the centre onto
// the camera's own place, and the plane's height is kept.
TEST_F(map_io, the_top_camera_maps_the_pointer_onto_a_plane)
{
    top_camera_u* top = look_down();
    int32_t centre[3], right[3], left[3], up[3];
    top->screen_to_world(0.0f, 0.0f, 2.0f, centre);
    top->screen_to_world(1.0f, 0.0f, 0.0f, right);
    top->screen_to_world(-1.0f, 0.0f, 0.0f, left);
    top->screen_to_world(0.0f, 1.0f, 0.0f, up);
    EXPECT_EQ((std::array<int32_t, 3>{centre[0], centre[1], centre[2]}), (std::array<int32_t, 3>{0, 512, 0}));
    EXPECT_GT(right[0], 0);
    EXPECT_EQ(right[0], -left[0]);
    EXPECT_NE(up[2], 0);
    EXPECT_EQ(up[0], 0);
    // One grid step to the right projects where the mapping says it does.
    top->grid_step = 4.0f;
    int32_t again[3];
    top->screen_to_world(1.0f, 0.0f, 0.0f, again);
    EXPECT_NEAR(again[0], right[0], 2);
}

TEST_F(map_io, jumps_move_the_current_camera_in_the_plane)
{
    top_camera_u* top = look_down();
    std::vector<node_item_u*> n = chain({30.0f, 40.0f});
    editor->jump_to_item(0);
    EXPECT_FLOAT_EQ(top->world_position.x, 30.0f);
    EXPECT_FLOAT_EQ(top->world_position.y, top_camera_u::height_at_zoom(top->zoom));
    editor->jump_to_item(1);
    editor->jump_to_item(99);
    EXPECT_FLOAT_EQ(top->world_position.x, 30.0f);
    editor->jump_to_node(1);
    EXPECT_FLOAT_EQ(top->world_position.x, 40.0f);
    editor->jump_to_node(2);
    EXPECT_FLOAT_EQ(top->world_position.x, 40.0f);
    controller->start_placement.position = {-5.0f, 1.0f, 6.0f};
    editor->jump_to_start();
    EXPECT_FLOAT_EQ(top->world_position.z, 6.0f);
    editor->jump_to_position({1e30f, 0.0f, 0.0f});
    editor->jump_to_position({std::nanf(""), 0.0f, 0.0f});
    EXPECT_FLOAT_EQ(top->world_position.x, -5.0f);
}

// A held switch key switches at once and then every 0.2 s; a frame with
// the key up lets the next press switch at once.
TEST_F(map_io, a_held_switch_key_switches_every_fifth_of_a_second)
{
    register_unit_type(bank, &free_camera_u::descriptor);
    owner_ptr_ret_t<free_camera_u> free = create_default_unit<free_camera_u>();
    editor->free_camera.adopt(free);
    top_camera_u* top = look_down();
    top->switch_delay = 0.0f;
    std::vector<core_camera_u*> current;
    for (int frame = 0; frame < 10; ++frame) {
        auto* camera = static_cast<edit_camera_u*>(controller->get_active_camera());
        camera->frame_time = 0.05f;
        camera->request_switch(*editor.get(), camera == top ? 2 : 1);
        current.push_back(controller->get_active_camera());
    }
    // Switched in frame 0; the free camera's own 0.2 s is spent over the
    // next four frames (a float's last digit may take a fifth).
    EXPECT_EQ(current[0], editor->free_camera.get());
    EXPECT_EQ(current[4], editor->free_camera.get());
    EXPECT_TRUE(current[5] == top || current[6] == top);
}

}  // namespace
}  // namespace zarel
