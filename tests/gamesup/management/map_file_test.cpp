#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "map_bytes.h"
#include "map_test_support.h"
#include "support/native_root.h"
#include "support/temp_folder.h"
#include "system/log.h"
#include "ufs/fs.h"

namespace zarel {
namespace {

using test::map_bytes_t;
using test::no_link;
using test::record_item_u;

class map_file : public test::map_fixture {
protected:
    bool load(const test::record_bytes_t& bytes, const int32_t* offset = nullptr)
    {
        auto file = bytes.file();
        return controller->load_map(file.get(), offset);
    }
    record_item_u* item_at(uint32_t index) { return static_cast<record_item_u*>(controller->items.at(index)); }
    bool logged(const char* text) const { return log.has_prefix(text); }
};

// Two nodes joined by one road: node 0 leads into the road, node 1 out of it.
map_bytes_t one_road(uint32_t version, uint64_t game_id = test::test_ctrl_u::game_id)
{
    map_bytes_t map;
    map.header(version, 2, 1, game_id);
    map.item(KIT_road, {0, 1});
    map.node(version, {256, 512, -768}, no_link, 0);
    map.node(version, {2560, 0, 0}, 0, no_link);
    map.tail(version);
    return map;
}

TEST_F(map_file, every_accepted_version_loads_its_own_layout)
{
    const struct {
        uint32_t version;
        uint64_t game_id;
        bool rotated;
    } cases[] = {{507, 7, false}, {508, 7, false}, {600, 7, false}, {601, 7, false}, {605, 7, true},
                 {606, 7, true},  {606, 0, true},  {607, 7, true},  {609, 7, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        controller->clear_map();
        log.messages.clear();
        ASSERT_TRUE(load(one_road(c.version, c.game_id)));
        EXPECT_EQ(controller->current_map_version, c.version);
        EXPECT_EQ(controller->game_map_version, 0u);
        ASSERT_EQ(controller->items.count(), 1u);
        ASSERT_EQ(controller->nodes.count(), 2u);
        record_item_u* road = item_at(0);
        node_item_u* start = controller->nodes.at(0);
        node_item_u* end = controller->nodes.at(1);
        EXPECT_EQ(road->get_node(0), start);
        EXPECT_EQ(road->get_node(1), end);
        EXPECT_EQ(start->forward_item.get(), road);
        EXPECT_EQ(end->backward_item.get(), road);
        EXPECT_EQ(start->position[1], 512);
        EXPECT_EQ(start->position[2], -768);
        EXPECT_EQ(end->position[0], 2560);
        EXPECT_EQ(road->initialised, 1);
        EXPECT_EQ(road->item_flags, 0x20u);
        EXPECT_EQ(controller->start_placement.position, (vec3_t{1.0f, 2.0f, 3.0f}));
        EXPECT_EQ(controller->start_placement.orientation.y, c.rotated ? 1.0f : 0.0f);
        EXPECT_NE(controller->tree(0).root(), nullptr);
        for (const char* line : {"Map '<mem-addr-file>' loading started ....", "Map successfully loaded.",
                                 "Map initialization started ....", "Map initialization finished."})
            EXPECT_TRUE(log.has(line, LOG_INFO)) << line;
    }
}

// Refused before anything is made: the arrays stay as they were.
TEST_F(map_file, foreign_or_unknown_maps_are_refused_whole)
{
    map_bytes_t foreign_version;
    foreign_version.header(609, 0, 0, 7, 1);
    map_bytes_t bad_marker = one_road(609);
    bad_marker.bytes.back() ^= 1;
    const struct {
        const char* what;
        map_bytes_t bytes;
        const char* error;
        uint32_t items_left;
    } cases[] = {
        {"608", one_road(608), "Incorrect core map version.", 0},
        {"an unknown version", one_road(1000), "Incorrect core map version.", 0},
        {"an empty file", map_bytes_t(), "Incorrect core map version.", 0},
        {"another game", one_road(609, 8), "Incorrect game id.", 0},
        {"another game map version", foreign_version, "Incorrect game map version.", 0},
        {"a bad end marker", bad_marker, nullptr, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        controller->clear_map();
        log.messages.clear();
        EXPECT_FALSE(load(c.bytes));
        if (c.error)
            EXPECT_TRUE(log.has(c.error, LOG_ERROR));
        EXPECT_FALSE(log.has("Map successfully loaded.", LOG_INFO));
        EXPECT_EQ(controller->items.count(), c.items_left);
    }
}

// A broken record ends the load with false and a line of ours instead of
// ending the program; what was read stays, and a map with holes is not
// saved.
TEST_F(map_file, broken_records_fail_the_load)
{
    map_bytes_t node_outside;
    node_outside.header(609, 2, 1).item(KIT_road, {0, 2});
    node_outside.node(609, {0, 0, 0}, no_link, 0).node(609, {0, 0, 0}, 0, no_link).tail(609);
    map_bytes_t refused_kind;
    refused_kind.header(609, 2, 2).item(KIT_road, {0, 1}).item(5, {});
    refused_kind.node(609, {0, 0, 0}, no_link, 0).node(609, {0, 0, 0}, 0, no_link).tail(609);
    map_bytes_t huge_counts;
    huge_counts.header(609, 0xFFFFFFFF, 0xFFFFFFFF).tail(609);
    map_bytes_t short_file;
    short_file.header(609, 3, 1).item(KIT_road, {0, 1});
    const struct {
        const char* what;
        map_bytes_t bytes;
        const char* error;
        uint32_t item_slots;
    } cases[] = {
        {"a node index past the map's nodes", node_outside, "[map] Node index 2 outside the map's 2 nodes.", 1},
        {"a kind the factory refuses", refused_kind, "Unsupported item type !", 2},
        {"counts beyond the file", huge_counts, "[map] 4294967295 nodes and 4294967295 items cannot fit", 0},
        {"more records than bytes", short_file, "[map] 3 nodes and 1 items cannot fit", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        controller->clear_map();
        log.messages.clear();
        EXPECT_FALSE(load(c.bytes));
        EXPECT_TRUE(logged(c.error));
        EXPECT_EQ(controller->items.count(), c.item_slots);
    }
    // The refused kind's slot is still empty.
    controller->clear_map();
    ASSERT_FALSE(load(refused_kind));
    EXPECT_NE(controller->items.at(0), nullptr);
    EXPECT_EQ(controller->items.at(1), nullptr);
    mem_file_t out;
    log.messages.clear();
    EXPECT_FALSE(controller->save_map(&out));
    EXPECT_TRUE(log.has("IO error during map save - map is NOT saved.", LOG_ERROR));
    EXPECT_EQ(out.size(), 0u);
}

TEST_F(map_file, a_node_no_item_names_is_made_and_read)
{
    map_bytes_t map;
    map.header(609, 3, 1).item(KIT_road, {0, 1});
    map.node(609, {0, 0, 0}, no_link, 0).node(609, {256, 0, 0}, 0, no_link).node(609, {9, 8, 7}, no_link, no_link);
    map.tail(609);
    ASSERT_TRUE(load(map));
    EXPECT_TRUE(log.has("Wrong node 2.", LOG_ERROR));
    EXPECT_FALSE(log.has("Wrong node 0.", LOG_ERROR));
    ASSERT_NE(controller->nodes.at(2), nullptr);
    EXPECT_EQ(controller->nodes.at(2)->position[0], 9);
}

// Every 10,000th record of a pass steps the loading screen, the first one
// included.
TEST_F(map_file, progress_steps_every_ten_thousand_records)
{
    static std::vector<std::pair<uint64_t, uint64_t>> steps;
    set_map_loading_step([](uint64_t current, uint64_t total) { steps.emplace_back(current, total); });
    for (const uint32_t count : {10000u, 10001u}) {
        SCOPED_TRACE(count);
        controller->clear_map();
        steps.clear();
        map_bytes_t map;
        map.header(609, 0, count);
        for (uint32_t i = 0; i < count; ++i)
            map.item(KIT_model, {});
        map.tail(609);
        ASSERT_TRUE(load(map));
        // The item pass, then the initialisation pass.
        std::vector<std::pair<uint64_t, uint64_t>> pass = {{0, count}};
        if (count > 10000)
            pass.push_back({10000, count});
        std::vector<std::pair<uint64_t, uint64_t>> expected = pass;
        expected.insert(expected.end(), pass.begin(), pass.end());
        EXPECT_EQ(steps, expected);
    }
    set_map_loading_step(nullptr);
}

// The editor's import: the new records follow those held, every cross
// reference lands on the new ones, and the offset moves nodes and bounds.
TEST_F(map_file, a_map_read_into_a_held_one_lands_after_it)
{
    for (int i = 0; i < 5; ++i)
        add_item({0, 0, 0}, {1, 1, 1});
    for (int i = 0; i < 7; ++i)
        add_node({float(i), 0, 0});
    map_bytes_t map;
    map.header(609, 3, 2).item(KIT_road, {0, 1}, {0, 0, 0}, {2, 2, 2}).item(KIT_road, {1, 2});
    map.node(609, {0, 0, 0}, no_link, 0).node(609, {256, 0, 0}, 0, 1).node(609, {512, 0, 0}, 1, no_link);
    map.tail(609);
    const int32_t offset[3] = {256, 512, -256};
    ASSERT_TRUE(load(map, offset));

    ASSERT_EQ(controller->items.count(), 7u);
    ASSERT_EQ(controller->nodes.count(), 10u);
    record_item_u* first = item_at(5);
    record_item_u* second = item_at(6);
    EXPECT_EQ(first->item_index(), 5u);
    EXPECT_EQ(first->get_node(0), controller->nodes.at(7));
    EXPECT_EQ(first->get_node(1), controller->nodes.at(8));
    EXPECT_EQ(second->get_node(1), controller->nodes.at(9));
    EXPECT_EQ(controller->nodes.at(8)->backward_item.get(), first);
    EXPECT_EQ(controller->nodes.at(8)->forward_item.get(), second);
    EXPECT_EQ(controller->nodes.at(9)->node_index(), 9u);
    const int32_t* moved = controller->nodes.at(9)->position;
    EXPECT_EQ(moved[0], 768);
    EXPECT_EQ(moved[1], 512);
    EXPECT_EQ(moved[2], -256);
    // x by 1, y by 2, z by -1; the diagonals by (x + z) / 2 = 0 and (x - z) / 2 = 1.
    const float minima[5] = {1, 2, -1, 0, 0};
    const float maxima[5] = {3, 4, 1, 2, 2};
    for (int axis = 0; axis < 5; ++axis) {
        EXPECT_EQ(first->bounds.minima[axis], minima[axis]) << axis;
        EXPECT_EQ(first->bounds.maxima[axis], maxima[axis]) << axis;
    }
    EXPECT_EQ(controller->nodes.at(0)->position[0], 0);
}

TEST_F(map_file, a_saved_map_is_the_map_read)
{
    map_bytes_t map;
    map.header(609, 3, 2).item(KIT_road, {0, 1}).item(KIT_prefab, {1, 2}, {-5, 0, -5}, {5, 3, 5});
    map.node(609, {0, 0, 0}, no_link, 0).node(609, {256, -3, 99}, 0, 1).node(609, {512, 0, 0}, 1, no_link);
    map.tail(609, {-4.0f, 0.5f, 1e6f});
    ASSERT_TRUE(load(map));
    mem_file_t out;
    log.messages.clear();
    ASSERT_TRUE(controller->save_map(&out));
    EXPECT_TRUE(log.has("Map successfuly saved ....", LOG_INFO));
    EXPECT_EQ(test::file_bytes(out), map.bytes);
    EXPECT_EQ(controller->current_map_version, 609u);

    // Written where nothing can be written, it says so.
    const uint8_t nothing = 0;
    mem_file_t read_only(&nothing, 0);
    EXPECT_FALSE(controller->save_map(&read_only));
    EXPECT_TRUE(log.has("IO error during map save - map is NOT saved.", LOG_ERROR));
}

class map_file_on_disk : public map_file {
protected:
    std::string put(const std::string& name, const std::string& bytes)
    {
        folder.put(name, bytes);
        return folder / name;
    }
    test::temp_folder_t folder;
    test::native_root_t root;
};

TEST_F(map_file_on_disk, the_check_tells_the_loading_steps_of_an_accepted_map)
{
    log.messages.clear();
    map_bytes_t big;
    big.header(609, 9999, 10000);
    map_bytes_t old_big;
    old_big.header(600, 20000, 10001);
    map_bytes_t foreign;
    foreign.header(609, 20000, 20000, 8);
    map_bytes_t other_version;
    other_version.header(609, 20000, 20000, 7, 3);
    const struct {
        const char* name;
        map_bytes_t bytes;
        uint32_t steps;
    } cases[] = {{"big.mbd", big, 1},         {"old.mbd", old_big, 3}, {"foreign.mbd", foreign, 0},
                 {"other.mbd", other_version, 0}, {"v608.mbd", one_road(608), 0}, {"short.mbd", map_bytes_t(), 0}};
    for (const auto& c : cases) {
        const std::string path = put(c.name, std::string(c.bytes.bytes.begin(), c.bytes.bytes.end()));
        EXPECT_EQ(controller->check_map_file(path.c_str()), c.steps) << c.name;
    }
    EXPECT_EQ(controller->check_map_file((folder / "missing.mbd").c_str()), 0u);
    EXPECT_TRUE(log.messages.empty());
}

// Generation 5 is the oldest; a rotation without older copies makes only
// ".bak_0", each missing copy being logged by the copy.
TEST_F(map_file_on_disk, backups_rotate_six_generations)
{
    const std::string map = put("maps/europe.v2.mbd", "save 0");
    controller->backup_map_file(map.c_str());
    EXPECT_EQ(test::read_text_file(folder / "maps/europe.v2.bak_0"), "save 0");
    EXPECT_FALSE(std::filesystem::exists(folder / "maps/europe.v2.bak_1"));
    int cannot_open = 0;
    for (const auto& message : log.messages)
        cannot_open += message.first.rfind("[ufs_copy] Cannot open ", 0) == 0;
    EXPECT_EQ(cannot_open, 5);

    for (int save = 1; save <= 7; ++save) {
        put("maps/europe.v2.mbd", "save " + std::to_string(save));
        controller->backup_map_file(map.c_str());
    }
    for (int generation = 0; generation < 6; ++generation)
        EXPECT_EQ(test::read_text_file(folder / ("maps/europe.v2.bak_" + std::to_string(generation))),
                  "save " + std::to_string(7 - generation))
            << generation;
    EXPECT_FALSE(std::filesystem::exists(folder / "maps/europe.v2.bak_6"));

    // A name without a dot gets the generation appended.
    const std::string bare = put("maps.d/plain", "bare");
    controller->backup_map_file(bare.c_str());
    EXPECT_EQ(test::read_text_file(folder / "maps.d/plain.bak_0"), "bare");
}

}  // namespace
}  // namespace zarel
