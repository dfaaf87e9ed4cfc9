/*
 * Checks what map items have in common: the state of a new item, its packed view class and index,
 * the record header read and written back, and the helpers that look up units by token or join
 * nodes to items. The tests run on map_fixture, whose controller holds the items made by add_item
 * and whose log collects the messages some tests look for. The header tests feed hand-built bytes
 * to an item, compare its fields, and in one case compare the bytes it writes. The last test
 * covers the calls that end the program.
 */
#include "gamesup/management/item/kdop_item.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "../map_test_support.h"
#include "gamesup/management/item/kdop_link.h"
#include "support/record_bytes.h"
#include "ufs/binary_stream.h"
#include "zlcore/units/unit_naming.h"

namespace zarel::test {
namespace {

using kdop_item = map_fixture;

TEST_F(kdop_item, a_new_item_is_empty_and_counts_its_serial)
{
    test_item_u* first = add_item({0, 0, 0}, {0, 0, 0});
    test_item_u* second = add_item({0, 0, 0}, {0, 0, 0});
    // Serials are compared with each other, not with a fixed number, so items made earlier in the
    // program do not matter.
    EXPECT_EQ(second->serial, first->serial + 1);
    // Made without add_item, which takes a box, so the bounds seen here are those of construction.
    const owner_ptr_t<test_item_u> fresh(create_default_unit<test_item_u>());
    ASSERT_NE(fresh.get(), nullptr);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(fresh->bounds.minima[i], kdop_bounds_t::empty_extent);
        EXPECT_EQ(fresh->bounds.maxima[i], -kdop_bounds_t::empty_extent);
    }
    EXPECT_EQ(fresh->item_flags, 0u);
    EXPECT_EQ(fresh->stored_view_class(), 0u);
    EXPECT_EQ(fresh->item_index(), 0u);
    EXPECT_EQ(fresh->runtime_flags, 0u);
}

TEST_F(kdop_item, view_class_and_index_share_one_word)
{
    test_item_u* item = add_item({0, 0, 0}, {1, 1, 1});
    // The index used here is 24 bits wide. The class is set after it and the index is then set
    // again, so a setter that overwrote its neighbour's bits would show: with index 5 stored, the
    // class must still read 3.
    item->set_item_index(0xABCDEF);
    item->set_stored_view_class(3);
    EXPECT_EQ(item->item_index(), 0xABCDEFu);
    EXPECT_EQ(item->stored_view_class(), 3u);
    item->set_item_index(5);
    EXPECT_EQ(item->stored_view_class(), 3u);
    EXPECT_EQ(controller->get_item_index(item), 5u);
    // A null item answers with all bits set, because 0 is an index that a fresh item really has.
    EXPECT_EQ(controller->get_item_index(nullptr), 0xFFFFFFFFu);
}

TEST_F(kdop_item, kinds_have_their_names_and_unused_codes_none)
{
    const struct {
        uint32_t kind;
        const char* name;
    } cases[] = {{1, "Buildings"}, {2, "Road"},     {3, "Prefab"},          {4, "Model"},  {6, "Services"},
                 {7, "Cut plane"}, {8, "Mover"},    {9, "Shadow area"},     {10, "No weather area"},
                 {11, "City"},     {12, "Hinge"},   {13, "Parking"},        {14, "Animated Model"},
                 {17, "Map Overlay"}, {19, "Mission Point"}, {20, "Sound"}, {0, nullptr},
                 {5, nullptr},     {15, nullptr},   {16, nullptr},          {18, nullptr}, {21, nullptr}};
    // Unused codes, among them 0 and 21, give a null pointer and not an empty string, so a caller
    // must test the name before printing it.
    for (const auto& c : cases) {
        if (c.name)
            EXPECT_STREQ(kdop_item_type_name(c.kind), c.name) << c.kind;
        else
            EXPECT_EQ(kdop_item_type_name(c.kind), nullptr) << c.kind;
    }
}

// The stored view class byte: a larger value reads as 3; stored 0 and 1 are
// both class 0.
TEST_F(kdop_item, header_is_45_bytes_and_the_view_class_is_clamped)
{
    const struct {
        uint8_t stored;
        uint32_t kept;
        uint32_t view_class;
    } cases[] = {{0, 0, 0}, {1, 1, 0}, {2, 2, 1}, {3, 3, 2}, {7, 3, 2}, {255, 3, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.stored));
        record_bytes_t record;
        // Five minima, five maxima, the flags and the class byte: 40 + 4 + 1 = 45 bytes. A changed
        // field size or order must be matched here.
        record.f32s({-1, -2, -3, -4, -5, 1, 2, 3, 4, 5}).u32(0x10000).u8(c.stored);
        ASSERT_EQ(record.bytes.size(), kdop_item_u::header_size);
        test_item_u* item = add_item({0, 0, 0}, {0, 0, 0});
        auto file = record.file();
        map_read_context_t context = read_context();
        ASSERT_TRUE(item->load(file.get(), context));
        EXPECT_EQ(item->bounds.minima[2], -3.0f);
        EXPECT_EQ(item->bounds.maxima[4], 5.0f);
        EXPECT_EQ(item->item_flags, 0x10000u);
        EXPECT_EQ(item->stored_view_class(), c.kept);
        EXPECT_EQ(item->get_view_class(), c.view_class);

        // Written back, the record is the one read, but for the clamp.
        mem_file_t out;
        ASSERT_TRUE(item->save(&out, map_write_context_t(*controller)));
        // The class is the last byte of the header, so only that one is patched: 255 was read, 3
        // is written.
        record.bytes.back() = uint8_t(c.kept);
        EXPECT_EQ(file_bytes(out), record.bytes);
    }
}

// A field that cannot be read keeps its value (a failed read does not move
// the position, so the lengths are those where nothing after it is read).
TEST_F(kdop_item, a_short_header_fails_and_keeps_what_it_could_not_read)
{
    record_bytes_t record;
    record.f32s({-1, -2, -3, -4, -5, 1, 2, 3, 4, 5}).u32(0x1234).u8(1);
    const struct {
        uint32_t length;
        bool floats_read;
        bool flags_read;
    } cases[] = {{0, false, false}, {40, true, false}, {44, true, true}};
    // Length 40 ends just after the floats and 44 just before the class byte. A false result
    // therefore does not mean an untouched item: at 44 the bounds and flags are already replaced.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        test_item_u* item = add_item({0, 0, 0}, {0, 0, 0});
        // The values set beforehand (7, 9 and class 2) differ from those in the record, so a field
        // that was kept can be told from one that was read.
        for (int i = 0; i < 5; ++i)
            item->bounds.minima[i] = item->bounds.maxima[i] = 7.0f;
        item->item_flags = 9;
        item->set_stored_view_class(2);
        mem_file_t file(record.bytes.data(), c.length);
        EXPECT_FALSE(item->load_header(&file));
        EXPECT_EQ(item->bounds.minima[0], c.floats_read ? -1.0f : 7.0f);
        EXPECT_EQ(item->bounds.maxima[4], c.floats_read ? 5.0f : 7.0f);
        EXPECT_EQ(item->item_flags, c.flags_read ? 0x1234u : 9u);
        EXPECT_EQ(item->stored_view_class(), 2u);
    }
}

TEST_F(kdop_item, prefixed_tokens_find_their_units)
{
    owner_ptr_ret_t<kdop_link_u> made = create_default_unit<kdop_link_u>();
    owner_ptr_t<kdop_link_u> paris(std::move(made));
    // The unit is registered under its full name, while the lookup gets "paris" and "city" apart
    // and has to join them.
    ASSERT_TRUE(register_unit_name(true, "city.paris", paris->name_node));

    const auto token = [](const char* text) {
        token_t t;
        EXPECT_TRUE(token_t::from_string(text, t));
        return t;
    };
    EXPECT_EQ(find_unit_by_prefixed_token(token("paris"), "city"), paris.get());
    EXPECT_TRUE(log.messages.empty());
    // The top bit marks cached tokens; an empty name with it is still empty.
    for (const token_t empty : {token_t{0}, token_t{token_t::flag_bit}}) {
        EXPECT_EQ(find_unit_by_prefixed_token(empty, "city"), nullptr);
        EXPECT_TRUE(log.messages.empty());
    }
    // Unlike an empty token, a name that matches no unit is logged, with the prefix joined on.
    EXPECT_EQ(find_unit_by_prefixed_token(token("berlin"), "city"), nullptr);
    EXPECT_TRUE(log.has("Unable to find unit: city.berlin", LOG_ERROR));
}

TEST_F(kdop_item, curve_length_of_a_missing_node_and_of_a_straight_pair)
{
    node_item_u* a = add_node({0, 0, 0});
    node_item_u* b = add_node({10, 0, 0});
    // A missing node at either end gives a length of 3, not 0, besides the logged error.
    EXPECT_EQ(curve_length(a, nullptr), 3.0f);
    EXPECT_EQ(curve_length(nullptr, b), 3.0f);
    EXPECT_TRUE(log.has("One of the node pointers is NULL !", LOG_ERROR));

    a->direction = {1, 0, 0};
    EXPECT_NEAR(curve_length(a, b), 10.0f, 1e-3f);
    // Only a's direction shapes the curve: a turned start makes it longer.
    a->direction = {0, 0, -1};
    EXPECT_GT(curve_length(a, b), 10.5f);
}

TEST_F(kdop_item, connect_nodes_links_both_ends_and_keeps_higher_kinds)
{
    node_item_u* start = add_node({0, 0, 0});
    node_item_u* end = add_node({0, 0, -10});
    test_item_u* road = add_item({0, 0, -10}, {0, 0, 0});
    start->direction = {1, 0, 0};
    end->direction = {0, 0, -1};
    const float length = connect_nodes(start, road, end);
    EXPECT_EQ(start->flags & 1, 1u);
    EXPECT_EQ(start->forward_item.get(), road);
    EXPECT_EQ(end->backward_item.get(), road);
    // Both directions turned toward the road: (1, 0, 0) + (0, 0, -1), normalised.
    EXPECT_NEAR(start->direction.x, std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(start->direction.z, -std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(end->direction.z, -1.0f, 1e-6f);
    // The straight distance is 10, and the turned start bends the curve, so the length must come
    // out above it.
    EXPECT_GT(length, 10.0f);

    // A prefab already beginning at the start node moves to its backward
    // link, the node turns round and keeps its heading otherwise.
    node_item_u* next = add_node({10, 0, 0});
    test_item_u* prefab = add_item({0, 0, 0}, {1, 1, 1}, KIT_prefab);
    // The backward link has to be free for the prefab to move into it.
    start->backward_item.reset();
    start->forward_item.assign(prefab);
    start->direction = {0, 0, 1};
    test_item_u* second_road = add_item({0, 0, 0}, {10, 0, 0});
    connect_nodes(start, second_road, next);
    EXPECT_EQ(start->backward_item.get(), prefab);
    EXPECT_EQ(start->forward_item.get(), second_road);
    // The heading (0, 0, 1) is reversed to (0, 0, -1). It is not blended with the road's direction
    // along x as in the first case, hence x stays 0.
    EXPECT_EQ(start->direction.z, -1.0f);
    EXPECT_EQ(start->direction.x, 0.0f);
    EXPECT_EQ(next->backward_item.get(), second_road);
}

TEST_F(kdop_item, links_answer_the_kind_of_a_live_item)
{
    owner_ptr_t<kdop_link_u> link(create_default_unit<kdop_link_u>());
    EXPECT_EQ(link->linked_item_type(), 0u);
    test_item_u* item = add_item({0, 0, 0}, {1, 1, 1}, KIT_mission_point);
    link->item.assign(item);
    EXPECT_EQ(link->linked_item_type(), uint32_t(KIT_mission_point));
    // The link does not keep its item alive. Once the controller lets go of it the link answers 0
    // again, even though run_deferred_unit_destruction has not been called.
    controller->items.clear();
    EXPECT_EQ(link->linked_item_type(), 0u);
    EXPECT_EQ(kdop_link_u::link_name("depot"), "kdop_link.depot");
}

using kdop_item_death = map_fixture;

TEST_F(kdop_item_death, cloning_the_base_and_missing_traffic_hooks_end_the_program)
{
    test_item_u* item = add_item({0, 0, 0}, {1, 1, 1});
    // The qualified call goes past virtual dispatch to the base body. A death test runs its
    // statement in a child process, so the item can still be used in the lines after it.
    EXPECT_DEATH(item->kdop_item_u::clone(), "Can not clone instance of abstract class kdop_item_u\\.");
    EXPECT_DEATH(item->ai_advance_vehicle(nullptr, 0.1f), "kdop_item.*ai_advance_vehicle.*Pure virtual method!");
    EXPECT_DEATH(item->ai_update_next_curves(nullptr), "Pure virtual method!");
    // The lane hooks have empty bodies.
    item->ai_change_lane(nullptr, 1);
    item->ai_release_vehicle(nullptr);
}

}  // namespace
}  // namespace zarel::test
