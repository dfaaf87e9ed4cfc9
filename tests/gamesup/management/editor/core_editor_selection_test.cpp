// The selection, the commands' selections, picking, the bug-note jump and
// the rebuild.
#include <gtest/gtest.h>

#include <string>

#include "editor_graph_fixture.h"
#include "gamesup/management/editor/dialog/editor_dialog.h"
#include "support/temp_folder.h"
#include "ufs/fs.h"
#include "ufs/native_device.h"

namespace zarel {
namespace test {

// An item that notes, at its full update, what the progress box shows.
class progress_reader_u : public test_item_u {
    ZL_UNIT_CLASS(progress_reader_u, test_item_u)

    void update_bounds(bool full) override
    {
        const progress_dialog_t* box = progress_dialog();
        const auto* line = box && backend ? backend->control(box->window(), 900) : nullptr;
        seen.push_back(full && line ? line->text : "?");
    }

    static inline scripted_dialog_backend_t* backend = nullptr;
    static inline std::vector<std::string> seen;
};
ZL_UNIT_ATTRIBUTES(progress_reader_u, "progress_reader")

}  // namespace test

namespace {

using selection = test::editor_graph;

// The rectangle takes its bounds, in node-array order; with rect_deselect
// it takes them out again and the others keep their order. A spawned
// item's start node is never taken.
TEST_F(selection, a_rectangle_selects_its_nodes_bounds_included_and_deselects_them)
{
    node_item_u* inside_0 = node(0.0f, 0.0f);
    node_item_u* corner = node(10.0f, 10.0f);
    node_item_u* outside = node(10.01f, 0.0f);
    node_item_u* spawned = node(5.0f, 5.0f);
    node_item_u* far_up = node(5.0f, 5.0f, 900.0f);
    test::test_item_u* made = add_item({0, 0, 0}, {1, 1, 1}, KIT_model);
    made->item_flags = 0x80000000u;
    spawned->forward_item.assign(made);
    node_item_u* kept = node(50.0f, 50.0f);
    editor->select_node(kept);

    for (int axis : {0, 1, 2}) {
        editor->rect_start[axis] = corner->position[axis];
        editor->cursor_position[axis] = 0;
    }
    editor->select_in_rectangle();
    ASSERT_EQ(editor->selection.size(), 4u);
    EXPECT_EQ(editor->selection[1].node.get(), inside_0);
    EXPECT_EQ(editor->selection[2].node.get(), corner);
    EXPECT_EQ(editor->selection[3].node.get(), far_up);
    EXPECT_FALSE(editor->is_selected(outside));
    EXPECT_FALSE(editor->is_selected(spawned));

    editor->select_node(outside);
    editor->rect_deselect = 1;
    editor->select_in_rectangle();
    ASSERT_EQ(editor->selection.size(), 2u);
    EXPECT_EQ(editor->selection[0].node.get(), kept);
    EXPECT_EQ(editor->selection[1].node.get(), outside);
    EXPECT_TRUE(editor->is_selected(outside));
    EXPECT_FALSE(editor->is_selected(corner));
    editor->deselect_node(corner);
    editor->deselect_node(kept);
    ASSERT_EQ(editor->selection.size(), 1u);
    EXPECT_EQ(editor->selection_record(outside), &editor->selection[0]);
}

// Whole items: every node of the items a selected node belongs to.
TEST_F(selection, whole_items_take_every_node_of_the_selected_nodes_items)
{
    node_item_u* a = node(0.0f, 0.0f);
    node_item_u* b = node(10.0f, 0.0f);
    node_item_u* c = node(20.0f, 0.0f);
    node_item_u* d = node(30.0f, 0.0f);
    road_of(a, b, 10.0f);
    road_of(b, c, 10.0f);
    road_of(c, d, 10.0f);
    editor->select_node(b);
    editor->select_whole_items();
    ASSERT_EQ(editor->selection.size(), 3u);
    EXPECT_EQ(editor->selection[1].node.get(), c);
    EXPECT_EQ(editor->selection[2].node.get(), a);
    EXPECT_FALSE(editor->is_selected(d));
}

// The commands' selections: by kind, by index (an index at the count
// leaves the selection as it was; a good one jumps the camera), and the
// definition count, whose "anim" form is one line and whose unknown names
// print nothing.
TEST_F(selection, the_commands_select_by_kind_and_index_and_count_animated_models)
{
    top_camera_u* top = look_down();
    node_item_u* a = node(0.0f, 0.0f);
    node_item_u* b = node(10.0f, 0.0f);
    node_item_u* c = node(100.0f, -40.0f);
    road_of(a, b, 10.0f);
    model_on(c);
    for (int i = 0; i < 3; ++i)
        add_item({0, 0, 0}, {1, 1, 1}, KIT_animated_model);

    editor->select_items_by_type(KIT_model);
    ASSERT_EQ(editor->selection.size(), 1u);
    EXPECT_EQ(editor->selection[0].node.get(), c);

    editor->select_item_by_index(controller->items.count());
    ASSERT_EQ(editor->selection.size(), 1u);
    editor->select_item_by_index(0);
    ASSERT_EQ(editor->selection.size(), 1u);
    EXPECT_EQ(editor->selection[0].node.get(), a);
    editor->select_item_by_index(1);
    EXPECT_FLOAT_EQ(top->world_position.x, 100.0f);
    EXPECT_FLOAT_EQ(top->world_position.z, -40.0f);

    log.messages.clear();
    editor->count_items_by_definition("anim");
    editor->count_items_by_definition("road");
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0].first, "3 of anims (0)");
}

// Looking down from above: a node above the camera (behind it) whose
// mirrored projection falls on the pointer is never picked, nor a spawned
// item's start node, nor the node to skip; the node on the ground is.
TEST_F(selection, picking_takes_the_first_node_in_front_under_the_pointer)
{
    look_down();
    node_item_u* behind = node(0.0f, 0.0f, 400.0f);
    node_item_u* spawned = node(0.0f, 0.0f);
    test::test_item_u* made = add_item({0, 0, 0}, {1, 1, 1}, KIT_model);
    made->item_flags = 0x80000000u;
    spawned->forward_item.assign(made);
    node_item_u* ground = node(0.0f, 0.0f);
    node_item_u* beside = node(0.5f, 0.0f);
    (void)behind;

    EXPECT_EQ(editor->pick_node(0.0f, 0.0f, nullptr), ground);
    EXPECT_EQ(editor->pick_node(0.0f, 0.0f, ground), beside);
    EXPECT_EQ(editor->pick_node(0.9f, 0.9f, nullptr), nullptr);
    editor->select_node(spawned);
    EXPECT_TRUE(editor->selection.empty());
}

class bug_notes : public test::editor_graph {
protected:
    void SetUp() override
    {
        editor_graph::SetUp();
        fs_startup();
        device = std::make_unique<native_device_t>(fs_io_system(), folder.path());
        fs_set_root_device(device.get());
    }
    void TearDown() override
    {
        fs_set_root_device(nullptr);
        device.reset();
        fs_shutdown();
        editor_graph::TearDown();
    }
    // The note the jump showed, "" for none.
    std::string next_note()
    {
        log.messages.clear();
        editor->goto_next_bug_note();
        for (const auto& [text, level] : log.messages)
            if (text.rfind("[editor] Bug note at ", 0) == 0)
                return text.substr(text.find("): ") + 3);
        return "";
    }

    test::temp_folder_t folder;
    std::unique_ptr<native_device_t> device;
};

// Three notes are visited 1, 2, 3 and 1 again, the camera going to each;
// a line that is not a note (too few fields, a position that is no finite
// number) shows nothing and starts over at the first line.
TEST_F(bug_notes, the_notes_are_visited_in_turn_and_a_malformed_line_starts_over)
{
    top_camera_u* top = look_down();
    folder.put("home/bugs.txt", " one ; [03/03/2024  14:05] (dir:0:0:-1);10;2;-35\r\n"
                                " two ; [03/03/2024  14:06] (dir:0:0:-1);20;2;-35\r\n"
                                " three ; [03/03/2024  14:07] (dir:0:0:-1);30;2;-35\r\n");
    for (const char* expected : {"one", "two", "three", "one"})
        EXPECT_EQ(next_note(), expected);
    EXPECT_FLOAT_EQ(top->world_position.x, 10.0f);
    EXPECT_FLOAT_EQ(top->world_position.z, -35.0f);
    EXPECT_EQ(editor->bug_note_cursor, 1u);

    const char* malformed[] = {" bad ; [x] (dir:0:0:-1);10;2\r\n", " bad ; [x] (dir:0:0:-1);nan;2;3\r\n",
                               " bad ; [x] (dir:0:0:-1);1;inf;3\r\n", " bad ; [x] ;1;2;3;4\r\n",
                               " bad ; [x] (dir:0:0:-1);1;2;3x\r\n"};
    for (const char* line : malformed) {
        folder.put("home/bugs.txt", std::string(" one ; [x] (dir:0:0:-1);10;2;-35\r\n") + line);
        editor->bug_note_cursor = 0;
        EXPECT_EQ(next_note(), "one");
        EXPECT_EQ(next_note(), "") << line;
        EXPECT_EQ(editor->bug_note_cursor, 0u);
        EXPECT_EQ(next_note(), "one");
    }

    folder.put("home/bugs.txt", "");
    editor->bug_note_cursor = 1;
    EXPECT_EQ(next_note(), "");
    EXPECT_EQ(editor->bug_note_cursor, 0u);
}

// The rebuild updates every item in full under the progress box, which
// reads item 0 of 5 at 0 % first and never reaches 100 %; the box is gone
// at the end and the map is modified.
TEST_F(selection, the_rebuild_reports_its_progress_from_item_0)
{
    register_unit_type(bank, &test::progress_reader_u::descriptor);
    dialog_template_t box;
    box.id = progress_dialog_t::resource;
    dialog_control_t line;
    line.kind = dialog_control_kind_t::label;
    line.id = 900;
    box.controls.push_back(line);
    register_editor_dialog_template(box);
    test::progress_reader_u::backend = &boxes;
    for (int i = 0; i < 5; ++i) {
        owner_ptr_ret_t<test::progress_reader_u> made = create_default_unit<test::progress_reader_u>();
        controller->append_item(made)->kind = KIT_model;
    }
    log.messages.clear();
    editor->rebuild_map();
    clear_editor_dialog_templates();
    EXPECT_EQ(logged("Rebuilding whole map. Please wait...."), 1u);
    EXPECT_EQ(logged("Rebuild done."), 1u);
    // Each item sees the text of the one before it.
    const std::vector<std::string> expected = {"", "Rebuilding item 0 of 5 (0%)", "Rebuilding item 1 of 5 (20%)",
                                               "Rebuilding item 2 of 5 (40%)", "Rebuilding item 3 of 5 (60%)"};
    EXPECT_EQ(test::progress_reader_u::seen, expected);
    EXPECT_EQ(boxes.repaint_pumps, 5);
    EXPECT_EQ(boxes.window_count(), 0u);
    EXPECT_EQ(progress_dialog(), nullptr);
    EXPECT_TRUE(editor->modified);
}

}  // namespace
}  // namespace zarel
