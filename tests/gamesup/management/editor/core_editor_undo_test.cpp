// Undo snapshots, the selection writer with the clipboard and export, and the
// import with its post-load pass, on small road maps whose files live in the
// test's own folders mounted at "/home" and "/map".
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "editor_files_fixture.h"
#include "gamesup/management/item/mover_item.h"
#include "platform/private_folder.h"
#include "ufs/buffer_file.h"

namespace zarel {
namespace test {
ZL_UNIT_ATTRIBUTES(spawning_prefab_u, "spawning_prefab")
}  // namespace test
namespace {

using cells_t = std::array<int32_t, 3>;
using test::editor_files;
using test::spawning_prefab_u;

using undo = editor_files;
using writer = editor_files;
using import = editor_files;

TEST_F(undo, an_empty_stack_changes_nothing)
{
    node(0.0f, 0.0f);
    editor->restore_undo();
    EXPECT_FALSE(editor->modified);
    EXPECT_EQ(editor->undo_count, 0u);
    EXPECT_TRUE(editor->undo_folder.empty());
}

// Nodes are found by serial: the moved nodes come back though the selection
// changed after the move.
TEST_F(undo, a_node_move_is_undone_after_the_selection_changed)
{
    std::vector<node_item_u*> n = chain({0.0f, 10.0f, 20.0f});
    editor->select_node(n[0]);
    editor->select_node(n[1]);
    editor->save_undo(1);
    const int32_t offset[3] = {512, 256, -768};
    editor->mark_move_group(n[0]);
    editor->mark_move_group(n[1]);
    editor->move_marked_nodes(offset);
    editor->clear_selection();
    editor->select_node(n[2]);

    editor->restore_undo();
    EXPECT_EQ(cells(n[0]), (cells_t{0, 0, 0}));
    EXPECT_EQ(cells(n[1]), (cells_t{2560, 0, 0}));
    EXPECT_EQ(cells(n[2]), (cells_t{5120, 0, 0}));
    EXPECT_TRUE(editor->selection.empty());
    EXPECT_TRUE(editor->modified);
    EXPECT_EQ(editor->undo_count, 0u);
}

// Two deleted roads sharing a node come back sharing one node again, with
// the serials they had.
TEST_F(undo, deleted_roads_come_back_sharing_their_node)
{
    std::vector<node_item_u*> n = chain({0.0f, 10.0f, 20.0f});
    const uint32_t road_serials[2] = {controller->items.at(0)->serial, controller->items.at(1)->serial};
    const uint32_t shared_serial = n[1]->serial;
    editor->select_node(n[0]);
    editor->select_node(n[1]);
    editor->delete_selection();
    ASSERT_EQ(live_items(), 0u);
    ASSERT_EQ(controller->nodes.count(), 0u);
    ASSERT_EQ(editor->undo_count, 1u);

    editor->restore_undo();
    ASSERT_EQ(live_items(), 2u);
    EXPECT_EQ(controller->nodes.count(), 3u);
    auto* first = dynamic_cast<core_road_item_u*>(editor->find_item_by_serial(road_serials[0]));
    auto* second = dynamic_cast<core_road_item_u*>(editor->find_item_by_serial(road_serials[1]));
    ASSERT_TRUE(first && second);
    ASSERT_EQ(first->end_node(), second->start_node());
    node_item_u* shared = first->end_node();
    EXPECT_EQ(shared->serial, shared_serial);
    EXPECT_EQ(shared->backward_item.get(), first);
    EXPECT_EQ(shared->forward_item.get(), second);
    EXPECT_EQ(cells(shared), (cells_t{2560, 0, 0}));
    EXPECT_EQ(first->start_node()->forward_item.get(), first);
    EXPECT_EQ(first->start_node()->flags & 1u, 1u);
}

TEST_F(undo, a_deleted_prefab_gets_its_spawned_items_back)
{
    node_item_u* a = node(0.0f, 0.0f);
    node_item_u* b = node(20.0f, 0.0f);
    spawning_prefab_u* prefab = spawning_prefab(a, b);
    prefab->create_spawn_items();
    const uint32_t serial = prefab->serial;
    editor->select_node(a);
    editor->delete_selection();
    ASSERT_EQ(controller->items.count(), 0u);

    editor->restore_undo();
    auto* back = dynamic_cast<spawning_prefab_u*>(editor->find_item_by_serial(serial));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->get_node(0)->forward_item.get(), back);
    EXPECT_EQ(back->spawned_items.size(), 1u);
    EXPECT_EQ(spawned(), 1u);
}

// A node between two prefabs turned a quarter: the undo puts back its place
// and direction and both prefabs' headings.
TEST_F(undo, a_quarter_turn_restores_both_prefabs_headings)
{
    node_item_u* a = node(0.0f, 0.0f);
    node_item_u* middle = node(20.0f, 0.0f);
    node_item_u* c = node(40.0f, 0.0f);
    spawning_prefab_u* before = spawning_prefab(a, middle);
    middle->backward_item.assign(before);
    middle->forward_item.reset();
    spawning_prefab_u* after = spawning_prefab(middle, c);
    before->rotation_2 = 90;
    after->rotation_2 = 180;
    editor->select_node(middle);
    editor->select_node(c);
    editor->save_undo(6);
    middle->position[0] = 9999;
    middle->direction = {0.0f, 0.0f, 1.0f};
    before->rotation_2 = 7;
    after->rotation_2 = 8;

    editor->restore_undo();
    EXPECT_EQ(cells(middle), (cells_t{5120, 0, 0}));
    EXPECT_EQ(middle->direction.z, -1.0f);
    EXPECT_EQ(before->rotation_2, 90);
    EXPECT_EQ(after->rotation_2, 180);
    EXPECT_EQ(middle->flags & 0x80000000u, 0u);
}

// Undoing a creation deletes the item; the deletion it runs writes no
// snapshot of its own, so the stack is empty afterwards.
TEST_F(undo, a_creation_is_undone_without_a_new_snapshot)
{
    node_item_u* a = node(0.0f, 0.0f);
    node_item_u* b = node(0.0f, 20.0f);
    editor->default_road.reset();
    ASSERT_GE(editor->create_item(a, b, KIT_road), 0);
    ASSERT_EQ(editor->undo_count, 1u);
    editor->restore_undo();
    EXPECT_EQ(live_items(), 0u);
    EXPECT_EQ(editor->undo_count, 0u);
    EXPECT_FALSE(std::filesystem::exists(editor->undo_file_path(1)));
}

TEST_F(undo, a_split_road_is_joined_again)
{
    std::vector<node_item_u*> n = chain({0.0f, 40.0f});
    kdop_item_u* whole = controller->items.at(0);
    editor->split_road_item(whole);
    ASSERT_EQ(live_items(), 2u);
    ASSERT_EQ(controller->nodes.count(), 3u);
    ASSERT_EQ(editor->undo_count, 1u);

    editor->restore_undo();
    ASSERT_EQ(live_items(), 1u);
    EXPECT_EQ(controller->nodes.count(), 2u);
    auto* road = dynamic_cast<core_road_item_u*>(controller->items.at(0));
    ASSERT_TRUE(road);
    EXPECT_EQ(road->start_node(), n[0]);
    EXPECT_EQ(road->end_node(), n[1]);
    EXPECT_EQ(n[1]->backward_item.get(), road);
}

// Each undo consumes its number: after three snapshots and two undo steps
// the next snapshot is number 1, and clear_undo leaves no file behind.
TEST_F(undo, the_stack_reuses_consumed_numbers)
{
    std::vector<node_item_u*> n = chain({0.0f, 10.0f});
    editor->select_node(n[0]);
    for (int i = 0; i < 3; ++i)
        editor->save_undo(4);
    editor->restore_undo();
    editor->restore_undo();
    EXPECT_EQ(editor->undo_count, 1u);
    editor->save_undo(1);
    EXPECT_EQ(editor->undo_count, 2u);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(read_private_file(editor->undo_file_path(1), bytes));
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(bytes[0], 1u);

    editor->clear_undo();
    EXPECT_EQ(editor->undo_count, 0u);
    EXPECT_TRUE(std::filesystem::is_empty(editor->undo_folder));
}

// A snapshot cut short, or one whose count or kind cannot be right, is
// dropped with the map as it was; the step is still used up.
TEST_F(undo, a_damaged_snapshot_leaves_the_map_unchanged)
{
    struct damage_t {
        const char* what;
        uint32_t kind;
        size_t keep;  // bytes kept of the written snapshot; 0 all
        std::vector<uint8_t> replace;  // written instead when not empty
    };
    const damage_t cases[] = {
        {"node positions cut short", 1, 10, {}},
        {"deleted items cut short", 3, 60, {}},
        {"a huge count", 1, 0, {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F}},
        {"an item kind with no class", 3, 0, {3, 0, 0, 0, 1, 0, 0, 0, 9, 0, 0, 0, 5, 0, 0, 0}},
        {"quarter turn with a NaN direction", 0, 0,
         {6, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0x7F, 0, 0, 0, 0, 0, 0, 0, 0,
          0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}},
        // 6.4e29: finite, but its square is not, and the roads at the node
        // would have no length.
        {"quarter turn with a direction too long to measure", 0, 0,
         {6, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x08, 0x69, 0x01, 0x71, 0, 0, 0, 0, 0, 0, 0, 0,
          0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}},
        {"quarter turn with no direction", 0, 0,
         {6, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
          0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}},
    };
    for (const damage_t& c : cases) {
        SCOPED_TRACE(c.what);
        controller->items.set_count(0);
        controller->nodes.set_count(0);
        editor->clear_undo();
        std::vector<node_item_u*> n = chain({0.0f, 10.0f, 20.0f});
        editor->select_node(n[0]);
        editor->select_node(n[1]);
        editor->save_undo(c.kind ? c.kind : 4);
        const std::string path = editor->undo_file_path(0);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(read_private_file(path, bytes));
        if (!c.replace.empty())
            bytes = c.replace;
        else if (c.keep)
            bytes.resize(std::min(bytes.size(), c.keep));
        ASSERT_TRUE(write_private_file(path, bytes.data(), bytes.size()));
        const int32_t offset[3] = {256, 0, 0};
        editor->mark_move_group(n[1]);
        editor->move_marked_nodes(offset);
        editor->clear_selection();

        log.messages.clear();
        editor->restore_undo();
        EXPECT_EQ(cells(n[1]), (cells_t{2816, 0, 0}));
        EXPECT_EQ(controller->items.count(), 2u);
        EXPECT_EQ(controller->nodes.count(), 3u);
        EXPECT_EQ(editor->undo_count, 0u);
        EXPECT_EQ(logged("[editor] Undo snapshot 0 is damaged; it was dropped and the map is unchanged."), 1u);
    }
}

// Each editor keeps its snapshots in a folder of its own that only the user
// can enter; clearing one stack leaves the other's files.
TEST_F(undo, two_editors_keep_separate_private_stacks)
{
    owner_ptr_ret_t<core_editor_u> made = create_default_unit<core_editor_u>();
    owner_ptr_t<core_editor_u> other;
    other.adopt(made);
    other->map_ctrl.assign(controller);
    editor->save_undo(4);
    other->save_undo(4);
    ASSERT_FALSE(editor->undo_folder.empty());
    EXPECT_NE(editor->undo_folder, other->undo_folder);
    struct stat info {};
    ASSERT_EQ(stat(editor->undo_folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    editor->clear_undo();
    EXPECT_TRUE(std::filesystem::exists(other->undo_file_path(0)));
    const std::string gone = other->undo_folder;
    other.reset();
    EXPECT_FALSE(std::filesystem::exists(gone));
}

TEST_F(undo, a_snapshot_that_cannot_be_written_is_told)
{
    chain({0.0f, 10.0f});
    editor->undo_folder = home.path() + "/not-there";
    editor->save_undo(1);
    EXPECT_EQ(editor->undo_count, 0u);
    EXPECT_EQ(editor->status_text, "Undo snapshot not saved!");
    EXPECT_EQ(logged("[editor] Undo snapshot 0 could not be written; this change cannot be undone."), 1u);
}

// The stream written for a selection, read back into a map of its own.
struct stream_counts_t {
    uint32_t version = 0;
    uint64_t game_id = 0;
    uint32_t nodes = 0;
    uint32_t items = 0;
};
stream_counts_t counts_of(buffer_file_t& stream)
{
    stream_counts_t c;
    stream.set_position(0);
    uint32_t game_map_version = 0;
    file_read_u32(&stream, c.version);
    file_read_u64(&stream, c.game_id);
    file_read_u32(&stream, game_map_version);
    file_read_u32(&stream, c.nodes);
    file_read_u32(&stream, c.items);
    stream.set_position(0);
    return c;
}

TEST_F(writer, writes_each_started_item_once_with_shared_nodes_once)
{
    std::vector<node_item_u*> n = chain({0.0f, 10.0f, 20.0f, 30.0f});
    struct case_t {
        const char* what;
        std::vector<int> selected;
        uint32_t nodes, items;
    } cases[] = {
        {"only the last node, which starts nothing", {3}, 0, 0},
        {"two roads sharing a node", {0, 1}, 3, 2},
        {"a road whose start ends an unselected road", {1}, 2, 1},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        editor->clear_selection();
        for (int i : c.selected)
            editor->select_node(n[i]);
        buffer_file_t stream("stream");
        ASSERT_TRUE(editor->write_selection(stream, false, false));
        const stream_counts_t counts = counts_of(stream);
        EXPECT_EQ(counts.version, 609u);
        EXPECT_EQ(counts.game_id, test::test_ctrl_u::game_id);
        EXPECT_EQ(counts.nodes, c.nodes);
        EXPECT_EQ(counts.items, c.items);
        EXPECT_TRUE(editor->copied_items.empty() && editor->copied_nodes.empty() && editor->copied_sources.empty());
        EXPECT_EQ(editor->index_mode, 3u);
    }
    // The map itself is untouched by the writer.
    EXPECT_EQ(n[1]->backward_item.get(), controller->items.at(0));
    EXPECT_EQ(n[1]->flags & 1u, 1u);
}

// A copy and a paste under the pointer: the copy is centred on the ground,
// the items land around the pointer keeping their heights and links, and two
// pastes make two independent sets; the map's start stays where it was.
TEST_F(writer, copy_and_paste_twice_make_independent_copies)
{
    node_item_u* a = node(100.0f, 0.0f, 10.0f);
    node_item_u* b = node(120.0f, 0.0f, 20.0f);
    road(a, b, lanes_2);
    a->flags |= 1;
    controller->start_placement.position = {5.0f, 6.0f, 7.0f};
    editor->select_node(a);
    editor->copy_selection();
    ASSERT_TRUE(std::filesystem::exists(home_file("~clpbrd.mbd")));

    for (int32_t x : {0, 25600}) {
        editor->cursor_position[0] = x;
        editor->cursor_position[2] = 512;
        editor->paste();
    }
    ASSERT_EQ(live_items(), 3u);
    ASSERT_EQ(controller->nodes.count(), 6u);
    // The centre is that of the selected start nodes, here a's place.
    const cells_t expected[4] = {{0, 2560, 512}, {5120, 5120, 512}, {25600, 2560, 512}, {30720, 5120, 512}};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(cells(controller->nodes.at(2 + i)), expected[i]) << i;
    auto* first = dynamic_cast<core_road_item_u*>(controller->items.at(1));
    auto* second = dynamic_cast<core_road_item_u*>(controller->items.at(2));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->start_node(), controller->nodes.at(2));
    EXPECT_EQ(second->start_node(), controller->nodes.at(4));
    EXPECT_NE(first->end_node(), second->start_node());
    EXPECT_EQ(controller->start_placement.position.x, 5.0f);
    EXPECT_EQ(controller->start_placement.position.z, 7.0f);
    EXPECT_TRUE(editor->modified);
    EXPECT_FALSE(editor->paste_pending);
}

TEST_F(writer, an_unreadable_clipboard_rolls_the_paste_back)
{
    chain({0.0f, 10.0f});
    {
        std::ofstream corrupt(home_file("~clpbrd.mbd"), std::ios::binary);
        const uint8_t bytes[] = {0x61, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 2, 0};
        corrupt.write(reinterpret_cast<const char*>(bytes), sizeof bytes);
    }
    editor->paste();
    EXPECT_EQ(controller->items.count(), 1u);
    EXPECT_EQ(controller->nodes.count(), 2u);
    EXPECT_EQ(logged("[editor] Paste operation failed!"), 1u);
}

// The prefab of a copied node it holds backward, whose forward item stays
// behind, is written forward with the node turned round.
TEST_F(writer, a_prefab_held_backward_is_written_forward)
{
    node_item_u* a = node(0.0f, 0.0f);
    node_item_u* b = node(10.0f, 0.0f);
    node_item_u* c = node(30.0f, 0.0f);
    road(b, c, lanes_2);
    b->flags |= 1;
    b->direction = {1.0f, 0.0f, 0.0f};
    core_prefab_item_u* p = prefab_on({a, b});
    ASSERT_EQ(b->backward_item.get(), p);
    editor->select_node(a);
    buffer_file_t stream("stream");
    ASSERT_TRUE(editor->write_selection(stream, false, false));
    // The map read back: the node copy holds the prefab forward.
    controller->items.set_count(0);
    controller->nodes.set_count(0);
    stream.set_position(0);
    ASSERT_TRUE(controller->load_map(&stream, nullptr));
    ASSERT_EQ(controller->nodes.count(), 2u);
    node_item_u* b_copy = controller->nodes.at(1);
    EXPECT_EQ(b_copy->forward_item.get(), controller->items.at(0));
    EXPECT_EQ(b_copy->backward_item.get(), nullptr);
    EXPECT_EQ(b_copy->flags & 1u, 0u);
    EXPECT_EQ(b_copy->direction.x, -1.0f);
}

// A mover's segment lengths are written with it, though they are no
// property the copy takes.
TEST_F(writer, a_mover_is_written_with_its_segment_lengths)
{
    register_unit_type(bank, &mover_item_u::descriptor);
    controller->makes_movers = true;
    node_item_u* a = node(0.0f, 0.0f);
    node_item_u* b = node(10.0f, 0.0f);
    owner_ptr_ret_t<kdop_item_u> made = controller->new_item(KIT_mover);
    auto* mover = static_cast<mover_item_u*>(controller->append_item(made));
    ASSERT_NE(mover, nullptr);
    mover->attach_nodes(a, nullptr);
    mover->nodes.append_copy(mover->nodes.count() - 1, link_ptr_t<node_item_u>(b));
    mover->lengths.clear();
    mover->lengths.append_copy(mover->lengths.count() - 1, 10.0f);
    a->flags |= 1;
    editor->select_node(a);
    buffer_file_t stream("stream");
    ASSERT_TRUE(editor->write_selection(stream, false, false));
    controller->items.set_count(0);
    controller->nodes.set_count(0);
    stream.set_position(0);
    ASSERT_TRUE(controller->load_map(&stream, nullptr));
    ASSERT_EQ(controller->items.count(), 1u);
    auto* copy = dynamic_cast<mover_item_u*>(controller->items.at(0));
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->lengths.count(), 1u);
    EXPECT_EQ(copy->lengths[0], 10.0f);
}

TEST_F(writer, a_core_only_export_leaves_game_kinds_out)
{
    node_item_u* road_start = chain({0.0f, 10.0f})[0];
    editor->select_node(road_start);
    for (kdop_item_type_t kind : {KIT_services, KIT_parking, KIT_animated_model, KIT_mission_point}) {
        test::test_item_u* item = add_item({0, 0, 0}, {1, 1, 1}, kind, 1);
        node_item_u* at = node(50.0f + float(kind), 0.0f);
        at->forward_item.assign(item);
        at->flags |= 1;
        item->item_nodes.append_copy(item->item_nodes.count() - 1, link_ptr_t<node_item_u>(at));
        editor->select_node(at);
    }
    const std::string base_maps = enter_program_tree();
    boxes.queue_file_answer("/map/part.mbd");
    editor->export_selection(true);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(read_private_file(base_maps + "/part.mbd", bytes));
    buffer_file_t stream("stream");
    stream.write(bytes.data(), bytes.size());
    const stream_counts_t counts = counts_of(stream);
    EXPECT_EQ(counts.game_id, 0u);
    EXPECT_EQ(counts.items, 1u);
    EXPECT_EQ(counts.nodes, 2u);
    EXPECT_FALSE(std::filesystem::exists(base_maps + "/part.mbd.tmp"));
    // The base is writable only while the export writes.
    EXPECT_FALSE(fs_file_exists("/map/part.mbd"));
}

// An export whose file cannot be written leaves a map already at the
// chosen path whole (the temporary file it would be written to is blocked).
TEST_F(writer, a_failed_export_leaves_the_target_as_it_was)
{
    const std::string base_maps = enter_program_tree();
    {
        std::ofstream old(base_maps + "/keep.mbd");
        old << "old map";
    }
    std::filesystem::create_directories(base_maps + "/keep.mbd.tmp/x");
    editor->select_node(chain({0.0f, 10.0f})[0]);
    boxes.queue_file_answer("/map/keep.mbd");
    editor->export_selection(false);
    std::ifstream kept(base_maps + "/keep.mbd");
    std::string text;
    std::getline(kept, text);
    EXPECT_EQ(text, "old map");
    EXPECT_EQ(logged("Copy failed!"), 1u);
    ASSERT_FALSE(boxes.boxes.empty());
    EXPECT_EQ(boxes.boxes.back().text, "IO error during map save - map is NOT saved.");
}

// An import moves the file's nodes by the offset, reports exact twins (old
// node first) and keeps the map's start.
TEST_F(import, reports_nodes_that_land_on_nodes_of_the_map)
{
    chain({0.0f, 10.0f, 20.0f});
    ASSERT_TRUE(controller->save_map_file("/map/self.mbd"));
    controller->start_placement.position = {1.0f, 2.0f, 3.0f};
    struct case_t {
        const char* what;
        int32_t offset[3];
        size_t pairs;
    } cases[] = {
        {"the map onto itself", {0, 0, 0}, 3},
        {"1/256 m aside", {1, 0, 0}, 0},
        {"10 m aside: two of three nodes meet", {2560, 0, 0}, 2},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        controller->items.set_count(2);
        controller->nodes.set_count(3);
        log.messages.clear();
        EXPECT_TRUE(editor->import_map_file("/map/self.mbd", c.offset));
        EXPECT_EQ(controller->nodes.count(), 6u);
        size_t reported = 0;
        for (const auto& [message, level] : log.messages)
            reported += message.rfind("[import] Node ", 0) == 0;
        EXPECT_EQ(reported, c.pairs);
        EXPECT_EQ(controller->start_placement.position.x, 1.0f);
    }
    controller->items.set_count(2);
    controller->nodes.set_count(3);
    log.messages.clear();
    const int32_t zero[3] = {0, 0, 0};
    editor->import_map_file("/map/self.mbd", zero);
    EXPECT_EQ(logged("[import] Node 0 overlaps node 3"), 1u);
    EXPECT_EQ(logged("[import] Node 2 overlaps node 5"), 1u);
    EXPECT_EQ(logged("[import] Map /map/self.mbd was imported with <0 0 0> offset"), 1u);
}

TEST_F(import, an_empty_map_has_no_overlaps_and_a_missing_file_adds_nothing)
{
    chain({0.0f, 10.0f});
    ASSERT_TRUE(controller->save_map_file("/map/two.mbd"));
    controller->items.set_count(0);
    controller->nodes.set_count(0);
    const int32_t offset[3] = {256, 0, 512};
    EXPECT_TRUE(editor->import_map_file("/map/two.mbd", offset));
    EXPECT_EQ(controller->nodes.count(), 2u);
    EXPECT_EQ(logged("[import] Node 0 overlaps node 0"), 0u);

    EXPECT_FALSE(editor->import_map_file("/map/none.mbd", offset));
    EXPECT_EQ(controller->nodes.count(), 2u);
    EXPECT_EQ(logged("[import] Map /map/none.mbd was imported with <1 0 2> offset"), 1u);
}

// The pass after a load drops every spawned item from the first index on and
// lets the prefabs spawn afresh; a first index past the array only numbers.
TEST_F(import, post_load_makes_spawned_items_afresh)
{
    spawning_prefab_u* prefab = spawning_prefab(node(0.0f, 0.0f), node(20.0f, 0.0f));
    prefab->create_spawn_items();
    const uint32_t stale = controller->items.at(1)->serial;
    editor->post_load(0);
    EXPECT_EQ(spawned(), 1u);
    EXPECT_EQ(controller->items.count(), 2u);
    EXPECT_NE(controller->items.at(1)->serial, stale);
    EXPECT_EQ(controller->nodes.count(), 3u);
    for (uint32_t i = 0; i < controller->nodes.count(); ++i)
        EXPECT_EQ(controller->nodes.at(i)->node_index(), i);

    const uint32_t fresh = controller->items.at(1)->serial;
    editor->post_load(2);
    EXPECT_EQ(controller->items.at(1)->serial, fresh);
    EXPECT_EQ(logged("Map post load initialization finished."), 2u);
}

TEST_F(import, a_half_read_map_is_rolled_back)
{
    chain({0.0f, 10.0f});
    ASSERT_TRUE(controller->save_map_file("/map/cut.mbd"));
    std::filesystem::resize_file(home.path() + "/m/cut.mbd", 40);
    const int32_t zero[3] = {0, 0, 0};
    EXPECT_FALSE(editor->import_map_file("/map/cut.mbd", zero));
    EXPECT_EQ(controller->items.count(), 1u);
    EXPECT_EQ(controller->nodes.count(), 2u);
}

TEST_F(import, past_a_thousand_pairs_one_line_tells_the_total)
{
    for (int copy = 0; copy < 2; ++copy)
        for (int i = 0; i < 1100; ++i)
            node(float(i), 0.0f);
    log.messages.clear();
    EXPECT_EQ(report_node_overlaps(*controller, 1100), 1100u);
    size_t reported = 0;
    for (const auto& [message, level] : log.messages)
        reported += message.rfind("[import] Node ", 0) == 0;
    EXPECT_EQ(reported, 1000u);
    EXPECT_EQ(logged("[import] Node 999 overlaps node 2099"), 1u);
    EXPECT_EQ(logged("[import] 1100 nodes overlap in all; the first 1000 are listed above."), 1u);
}

}  // namespace
}  // namespace zarel
