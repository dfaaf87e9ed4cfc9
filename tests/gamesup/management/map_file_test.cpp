#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cmath>
#include <filesystem>
#include <string>

#include "map_bytes.h"
#include "map_test_support.h"
#include "gamesup/management/item/cut_plane_bsp.h"
#include "gamesup/management/item/cut_plane_item.h"
#include "support/native_root.h"
#include "support/temp_folder.h"
#include "system/log.h"
#include "ufs/fs.h"
#include "ufs/zip_device.h"
#include "ufs/zip_writer.h"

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

// Refused whole: the arrays and versions stay as they were.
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
    } cases[] = {
        {"608", one_road(608), "Incorrect core map version."},
        {"an unknown version", one_road(1000), "Incorrect core map version."},
        {"an empty file", map_bytes_t(), "Incorrect core map version."},
        {"another game", one_road(609, 8), "Incorrect game id."},
        {"another game map version", foreign_version, "Incorrect game map version."},
        {"a bad end marker", bad_marker, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        controller->clear_map();
        controller->current_map_version = 507;
        log.messages.clear();
        EXPECT_FALSE(load(c.bytes));
        if (c.error) {
            EXPECT_TRUE(log.has(c.error, LOG_ERROR));
        }
        EXPECT_FALSE(log.has("Map successfully loaded.", LOG_INFO));
        EXPECT_EQ(controller->items.count(), 0u);
        EXPECT_EQ(controller->nodes.count(), 0u);
        EXPECT_EQ(controller->current_map_version, 507u);
        EXPECT_EQ(controller->game_map_version, 0u);
    }
}

// A broken record ends the load with false and a line of ours instead of
// ending the program, and the controller is given back what it held.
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
    } cases[] = {
        {"a node index past the map's nodes", node_outside, "[map] Node index 2 outside the map's 2 nodes."},
        {"a kind the factory refuses", refused_kind, "Unsupported item type !"},
        {"counts beyond the file", huge_counts, "[map] 4294967295 nodes and 4294967295 items cannot fit"},
        {"more records than bytes", short_file, "[map] 3 nodes and 1 items cannot fit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        controller->clear_map();
        log.messages.clear();
        EXPECT_FALSE(load(c.bytes));
        EXPECT_TRUE(logged(c.error));
        EXPECT_EQ(controller->items.count(), 0u);
        EXPECT_EQ(controller->nodes.count(), 0u);
    }
    // Only misuse can leave an empty slot now; a map with one is not saved.
    controller->clear_map();
    add_item({0, 0, 0}, {1, 1, 1});
    controller->items.set_count(2);
    mem_file_t out;
    log.messages.clear();
    EXPECT_FALSE(controller->save_map(&out));
    EXPECT_TRUE(log.has("IO error during map save - map is NOT saved.", LOG_ERROR));
    EXPECT_EQ(out.size(), 0u);
}

// The map maker's map with unsaved work, then an import that fails part way
// (a refused kind as its second item, a node past its nodes, a map cut at
// its end marker, a field that cannot be read): the held map stays whole,
// with its start placement, and saves as it was.
TEST_F(map_file, a_failed_import_leaves_the_held_map_saveable)
{
    map_bytes_t held;
    held.header(609, 3, 2).item(KIT_road, {0, 1}).item(KIT_cut_plane, {1, 2});
    held.node(609, {0, 0, 0}, no_link, 0).node(609, {25600, 0, 0}, 0, 1).node(609, {25600, 0, 25600}, 1, no_link);
    held.tail(609, {7.0f, 8.0f, 9.0f});
    ASSERT_TRUE(load(held));
    // Unsaved work: the node moved since the load.
    controller->nodes.at(0)->position[1] = 512;
    mem_file_t before;
    ASSERT_TRUE(controller->save_map(&before));

    map_bytes_t refused_second;
    refused_second.header(609, 2, 2).item(KIT_road, {0, 1}).item(5, {});
    refused_second.node(609, {0, 0, 0}, no_link, 0).node(609, {9, 9, 9}, 0, no_link).tail(609);
    map_bytes_t node_outside;
    node_outside.header(609, 2, 2).item(KIT_road, {0, 1}).item(KIT_cut_plane, {1, 7});
    node_outside.node(609, {0, 0, 0}, no_link, 0).node(609, {9, 9, 9}, 0, 1).tail(609);
    map_bytes_t cut_at_marker;
    cut_at_marker.header(609, 2, 1).item(KIT_cut_plane, {0, 1});
    cut_at_marker.node(609, {0, 0, 0}, no_link, 0).node(609, {2560, 0, 0}, no_link, 0).tail(609, {1, 2, 3}, 0);
    map_bytes_t short_rotation = one_road(609);
    short_rotation.bytes.resize(short_rotation.bytes.size() - 8);
    const int32_t offset[3] = {256, 0, 0};
    const struct {
        const char* what;
        map_bytes_t bytes;
    } cases[] = {{"a refused kind second", refused_second},
                 {"a node past the file's nodes", node_outside},
                 {"a wrong end marker", cut_at_marker},
                 {"a rotation cut short", short_rotation}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        log.messages.clear();
        EXPECT_FALSE(load(c.bytes, offset));
        EXPECT_FALSE(log.has("Map initialization finished.", LOG_INFO));
        ASSERT_EQ(controller->items.count(), 2u);
        ASSERT_EQ(controller->nodes.count(), 3u);
        EXPECT_EQ(controller->start_placement.position, (vec3_t{7.0f, 8.0f, 9.0f}));
        mem_file_t after;
        ASSERT_TRUE(controller->save_map(&after));
        EXPECT_EQ(test::file_bytes(after), test::file_bytes(before));
    }
    // The cut plane the held map loaded still sees its own nodes.
    const auto* plane = static_cast<const cut_plane_item_u*>(controller->items.at(1));
    EXPECT_EQ(plane->get_node(0), controller->nodes.at(1));
    EXPECT_TRUE(plane->is_built());
}

// A unit counts its references in 16 bits: a file that links one node or one
// item past what a map may give it is refused with a line of ours, not the
// count's fatal report.
TEST_F(map_file, links_past_the_reference_limit_are_a_refused_load)
{
    const uint32_t links = 65535;
    map_bytes_t plane_on_one_node;
    plane_on_one_node.header(609, 1, 1);
    plane_on_one_node.u32(KIT_cut_plane).f32s({0, 0, 0, 0, 0, 1, 1, 1, 1, 1}).u32(0).u8(1).u32(links);
    for (uint32_t i = 0; i < links; ++i)
        plane_on_one_node.u32(0);
    plane_on_one_node.node(609, {0, 0, 0}, no_link, no_link).tail(609);
    map_bytes_t nodes_on_one_item;
    nodes_on_one_item.header(609, links, 1).item(KIT_road, {});
    for (uint32_t i = 0; i < links; ++i)
        nodes_on_one_item.node(609, {int32_t(i), 0, 0}, 0, no_link);
    nodes_on_one_item.tail(609);
    for (const map_bytes_t* map : {&plane_on_one_node, &nodes_on_one_item}) {
        controller->clear_map();
        log.messages.clear();
        EXPECT_FALSE(load(*map));
        EXPECT_TRUE(logged("[map] The map links one of its records more than 64511 times; it is not read."));
        EXPECT_EQ(controller->items.count(), 0u);
        EXPECT_EQ(controller->nodes.count(), 0u);
    }
}

// Many planes over one long chain share the partition work the file's size
// allows: past it the planes have no partition, and the map says so once.
// Counted in segment tests, not timed.
TEST_F(map_file, cut_planes_sharing_a_chain_partition_within_the_map_budget)
{
    const uint32_t chain = 512;
    const uint32_t planes = 40;
    map_bytes_t map;
    map.header(609, chain, planes);
    std::vector<uint32_t> indices(chain);
    for (uint32_t i = 0; i < chain; ++i)
        indices[i] = i;
    for (uint32_t p = 0; p < planes; ++p) {
        map.u32(KIT_cut_plane).f32s({0, -500, 0, 0, 0, 1, 500, 1, 1, 1}).u32(0).u8(1).u32(chain);
        for (uint32_t index : indices)
            map.u32(index);
    }
    // A convex arc: every splitter leaves the rest of the chain on one side,
    // the partition's worst case of n (n - 1) / 2 tests.
    for (uint32_t i = 0; i < chain; ++i) {
        const double angle = 3.0 * double(i) / chain;
        map.node(609, {int32_t(25600000 * std::cos(angle)), 0, int32_t(25600000 * std::sin(angle))}, no_link, no_link);
    }
    map.tail(609);
    ASSERT_TRUE(load(map));

    uint64_t spent = 0;
    uint32_t built = 0;
    for (uint32_t p = 0; p < planes; ++p) {
        auto* plane = static_cast<cut_plane_item_u*>(controller->items.at(p));
        if (!plane->is_built())
            continue;
        ++built;
        uint64_t work = 0;
        ASSERT_TRUE(plane->rebuild_within(UINT64_MAX, work));
        spent += work;
    }
    const uint64_t budget = std::max<uint64_t>(cut_plane_bsp_work_limit, 16 * map.bytes.size());
    EXPECT_GT(built, 0u);
    EXPECT_LT(built, planes);
    EXPECT_LE(spent, budget);
    EXPECT_EQ(std::count_if(log.messages.begin(), log.messages.end(),
                            [](const auto& m) { return m.first.rfind("[map] The cut planes of the map need", 0) == 0; }),
              1);
    EXPECT_TRUE(log.has("Map initialization finished.", LOG_INFO));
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

// Records are decoded in place from the read window; a direction stored
// longer than a unit still comes back normalised, one of unit length as it
// was stored.
TEST_F(map_file, node_directions_read_in_place_are_normalised)
{
    map_bytes_t map;
    map.header(609, 2, 1).item(KIT_road, {0, 1});
    map.i32(1).i32(2).i32(3).f32s({0.0f, 3.0f, 4.0f}).u32(no_link).u32(0).u32(5);
    map.node(609, {0, 0, 0}, 0, no_link).tail(609);
    ASSERT_TRUE(load(map));
    const node_item_u* node = controller->nodes.at(0);
    EXPECT_EQ(node->position[2], 3);
    EXPECT_NEAR(node->direction.y, 0.6f, 1e-6f);
    EXPECT_NEAR(node->direction.z, 0.8f, 1e-6f);
    EXPECT_EQ(node->forward_item.get(), controller->items.at(0));
    EXPECT_EQ(node->flags, 5u);
    EXPECT_EQ(controller->nodes.at(1)->direction, (vec3_t{0.0f, 0.0f, -1.0f}));
}

// The menu's map and then the game's: a controller that is not the newest,
// or that outlives a newer one, reads and writes its own map, cut planes
// and node links included.
TEST_F(map_file, a_controller_reads_and_writes_its_map_beside_another)
{
    map_bytes_t map;
    map.header(609, 3, 2).item(KIT_road, {0, 1}).item(KIT_cut_plane, {0, 1, 2});
    map.node(609, {0, 0, 0}, no_link, 0).node(609, {2560, 0, 0}, 0, 1).node(609, {2560, 0, 2560}, 1, no_link);
    map.tail(609);
    {
        owner_ptr_t<test::test_ctrl_u> newer(create_default_unit<test::test_ctrl_u>());
        ASSERT_TRUE(load(map));
        EXPECT_EQ(newer->items.count(), 0u);
        EXPECT_EQ(newer->nodes.count(), 0u);
    }
    run_deferred_unit_destruction();
    ASSERT_EQ(core_ctrl_u::current(), nullptr);

    mem_file_t out;
    log.messages.clear();
    ASSERT_TRUE(controller->save_map(&out));
    EXPECT_TRUE(log.has("Map successfuly saved ....", LOG_INFO));
    const std::vector<uint8_t> saved = test::file_bytes(out);
    EXPECT_EQ(saved, map.bytes);
    controller->clear_map();
    mem_file_t again(saved.data(), uint32_t(saved.size()));
    ASSERT_TRUE(controller->load_map(&again, nullptr));
    const auto* plane = static_cast<const cut_plane_item_u*>(controller->items.at(1));
    EXPECT_EQ(plane->get_node(2), controller->nodes.at(2));
    EXPECT_EQ(plane->controller(), controller);
}

// An offset moves every node exactly, up to the very edge of the int32
// range; a node it would move past the edge fails the load with an error
// line, and the controller keeps the map it held.
TEST_F(map_file, an_import_offset_that_leaves_the_range_fails_the_load)
{
    struct case_t {
        const char* name;
        int32_t offset[3];
        bool loads;
    };
    const case_t cases[] = {
        {"to the edges", {10, -10, -7}, true},
        {"past the top of x", {11, 0, 0}, false},
        {"past the bottom of y", {0, -11, 0}, false},
        {"past the top of z", {0, 0, INT32_MAX}, false},
    };
    map_bytes_t held;
    held.header(609, 1, 0).node(609, {256, 0, 0}, no_link, no_link).tail(609);
    map_bytes_t map;
    map.header(609, 2, 1).item(KIT_road, {0, 1});
    map.node(609, {INT32_MAX - 10, INT32_MIN + 10, 5}, no_link, 0).node(609, {0, 0, 0}, 0, no_link).tail(609);
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        controller->clear_map();
        ASSERT_TRUE(load(held));
        log.messages.clear();
        EXPECT_EQ(load(map, c.offset), c.loads);
        if (c.loads) {
            ASSERT_EQ(controller->nodes.count(), 3u);
            const int32_t* moved = controller->nodes.at(1)->position;
            EXPECT_EQ(moved[0], INT32_MAX);
            EXPECT_EQ(moved[1], INT32_MIN);
            EXPECT_EQ(moved[2], -2);
            continue;
        }
        EXPECT_TRUE(log.has_prefix("[map] Node 0 at ("));
        ASSERT_EQ(controller->nodes.count(), 1u);
        EXPECT_EQ(controller->items.count(), 0u);
        EXPECT_EQ(controller->nodes.at(0)->position[0], 256);
    }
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

// The map maker's save: written beside the map, then put in its place; a
// map that cannot be written leaves the file there and nothing beside it.
TEST_F(map_file_on_disk, a_map_saved_to_a_path_replaces_the_file_only_when_whole)
{
    ASSERT_TRUE(load(one_road(609)));
    const std::string path = put("maps/road.mbd", "the old map");
    ASSERT_TRUE(controller->save_map_file(path.c_str()));
    const std::string written = test::read_text_file(path);
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), one_road(609).bytes);
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));

    // Below a file, no folder can be made for it.
    const std::string nowhere = path + "/inside.mbd";
    log.messages.clear();
    EXPECT_FALSE(controller->save_map_file(nowhere.c_str()));
    EXPECT_TRUE(logged("[map] The map was not written to "));
    EXPECT_FALSE(std::filesystem::exists(nowhere));
}

// Runs the body in a child process under a file-size limit, the stand-in for
// a full disk, so that the test program itself is not limited. SIGXFSZ is
// ignored there: a write past the limit fails (EFBIG) after a short write
// instead of ending the child. Answers the child's exit code.
template <typename body_t>
int run_with_file_size_limit(rlim_t limit, body_t body)
{
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit bytes{limit, limit};
        if (setrlimit(RLIMIT_FSIZE, &bytes) != 0)
            _exit(100);
        _exit(body());
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A map with six good backups, saved the way the editor saves (the backups
// rotated first, the map written only when they all went through), on a disk
// that fills part way: every file is its old bytes or its new ones, nothing
// is left half written and no temporary file stays.
TEST_F(map_file, a_save_on_a_full_disk_destroys_nothing)
{
    // The map held: big enough (about 110 KB) that no copy of it fits the
    // limits below.
    const uint32_t node_count = 3000;
    map_bytes_t held;
    held.header(609, node_count, 0);
    for (uint32_t i = 0; i < node_count; ++i)
        held.node(609, {int32_t(i), 1, 2}, no_link, no_link);
    held.tail(609);
    ASSERT_TRUE(load(held));
    const std::string new_map(held.bytes.begin(), held.bytes.end());

    test::temp_folder_t folder;
    const std::string map = folder / "europe.mbd";
    const auto generation = [&](int k) { return folder / ("europe.bak_" + std::to_string(k)); };
    const std::string old_map(100000, 'm');
    const auto old_backup = [](int k) { return std::string(30000, char('0' + k)); };
    const auto lay_out = [&] {
        folder.put("europe.mbd", old_map);
        for (int k = 0; k < 6; ++k)
            folder.put("europe.bak_" + std::to_string(k), old_backup(k));
    };
    const auto no_temporary_left = [&] {
        for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
            if (entry.path().extension() == ".tmp")
                return false;
        return true;
    };
    // The editor's save: no map written over a rotation that failed.
    const auto editor_save = [&] {
        test::native_root_t root;
        if (!controller->backup_map_file(map.c_str()))
            return 1;
        return controller->save_map_file(map.c_str()) ? 0 : 2;
    };

    // 60 KB: the backups rotate, the map does not fit its copy ".bak_0".
    lay_out();
    EXPECT_EQ(run_with_file_size_limit(60000, editor_save), 1);
    EXPECT_EQ(test::read_text_file(map), old_map);
    EXPECT_EQ(test::read_text_file(generation(0)), old_backup(0));
    for (int k = 1; k < 6; ++k)
        EXPECT_EQ(test::read_text_file(generation(k)), old_backup(k - 1)) << k;
    EXPECT_TRUE(no_temporary_left());

    // 20 KB: the first rotation fails; nothing moves.
    lay_out();
    EXPECT_EQ(run_with_file_size_limit(20000, editor_save), 1);
    EXPECT_EQ(test::read_text_file(map), old_map);
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(test::read_text_file(generation(k)), old_backup(k)) << k;
    EXPECT_TRUE(no_temporary_left());

    // The map written without its backups: its write ends short, and the
    // old map stays.
    lay_out();
    EXPECT_EQ(run_with_file_size_limit(60000,
                                       [&] {
                                           test::native_root_t root;
                                           return controller->save_map_file(map.c_str()) ? 0 : 2;
                                       }),
              2);
    EXPECT_EQ(test::read_text_file(map), old_map);
    EXPECT_TRUE(no_temporary_left());

    // Without a limit the same save goes through: the map is new, ".bak_0"
    // the old map, the oldest generation gone.
    lay_out();
    EXPECT_EQ(editor_save(), 0);
    EXPECT_EQ(test::read_text_file(map), new_map);
    EXPECT_EQ(test::read_text_file(generation(0)), old_map);
    for (int k = 1; k < 6; ++k)
        EXPECT_EQ(test::read_text_file(generation(k)), old_backup(k - 1)) << k;
    EXPECT_TRUE(no_temporary_left());
}

// A map packed deflated in an archive is read in windows ahead of the
// records; what follows the map (the editor's block) still reads after
// the load, though the member cannot seek back to it.
TEST_F(map_file_on_disk, bytes_after_a_map_in_a_deflated_member_read_after_the_load)
{
    const std::string block = "3d1t0rh34d3r1 and 28 bytes of two cameras";
    // Larger than a file's own read buffer, as the sample map is.
    map_bytes_t map;
    map.header(609, 0, 1000);
    for (uint32_t i = 0; i < 1000; ++i)
        map.item(KIT_model, {});
    map.tail(609);
    ASSERT_GT(map.bytes.size(), size_t(file_t::read_buffer_size));
    std::string bytes(map.bytes.begin(), map.bytes.end());
    bytes += block;
    zip_writer_t writer;
    writer.add_file("map/one.mbd", bytes, true);
    const std::string archive = put("maps.vkp", writer.finish(""));
    std::unique_ptr<zip_device_t> device = create_zipfs_device(archive.c_str());
    ASSERT_TRUE(device && device->valid);
    std::unique_ptr<file_t> file = device->open_read("/map/one.mbd");
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(controller->load_map(file.get(), nullptr));
    std::string after(block.size(), '\0');
    ASSERT_TRUE(file->read(after.data(), after.size()));
    EXPECT_EQ(after, block);
    EXPECT_FALSE(log.has_prefix("[zipfs] Sorry, seeking"));
}

}  // namespace
}  // namespace zarel
