/*
 * Checks how map nodes are created, saved and loaded, and how metres become fixed-point positions
 * of 256 units each. The load tests build a record as bytes, open it as a file and pass it to a
 * node's load together with a read context that carries the map version and, where needed, an item
 * base. Links are stored as indices into the controller's items, so a test adds its items before
 * it loads a node that refers to them. The fixture's log is part of the result: a wrong link must
 * leave a message there, and a good or empty one must not. The last two tests need no map and
 * check the conversion and the saturating moves alone.
 */
#include "gamesup/management/item/node_item.h"

#include <gtest/gtest.h>

#include <cmath>

#include "../map_test_support.h"
#include "support/record_bytes.h"

namespace zarel::test {
namespace {

using node_item = map_fixture;

// One node record in the layout of a map version: positions as int32 above
// 600, as float metres at 600 and below, an extra byte below 600.
record_bytes_t node_record(uint32_t version, const vec3_t& metres, const vec3_t& direction, uint32_t backward,
                           uint32_t forward, uint32_t flags)
{
    record_bytes_t record;
    // The cast truncates here, so 1.999 m is written as 511; in the float layouts the metres go in
    // as they are and load has to arrive at the same 511.
    if (version > 600)
        record.i32(int32_t(metres.x * 256)).i32(int32_t(metres.y * 256)).i32(int32_t(metres.z * 256));
    else
        record.f32s({metres.x, metres.y, metres.z});
    record.f32s({direction.x, direction.y, direction.z}).u32(backward).u32(forward).u32(flags);
    // Load has to consume this byte too: the 507 case expects the file to stand at 37 afterwards,
    // against 36 for the other versions.
    if (version < 600)
        record.u8(0xEE);
    return record;
}

// The index of a null node is 0xFFFFFFFF, the same value that stands for an empty link in a
// record.
TEST_F(node_item, a_new_node_heads_down_z_and_counts_its_serial)
{
    node_item_u* a = add_node({0, 0, 0});
    node_item_u* b = add_node({0, 0, 0});
    EXPECT_EQ(a->direction, (vec3_t{0, 0, -1}));
    EXPECT_EQ(b->serial, a->serial + 1);
    EXPECT_EQ(controller->get_node_index(b), 1u);
    EXPECT_EQ(controller->get_node_index(nullptr), 0xFFFFFFFFu);
}

TEST_F(node_item, records_of_each_version_load)
{
    // The order of these two calls matters: the road becomes item 0 and the prefab item 1, which
    // are the backward and forward indices written below.
    test_item_u* road = add_item({0, 0, 0}, {1, 1, 1});
    test_item_u* prefab = add_item({0, 0, 0}, {1, 1, 1}, KIT_prefab);
    const struct {
        uint32_t version;
        vec3_t metres;
        int32_t x;
        size_t size;
    } cases[] = {
        {507, {1.999f, 0, -1.999f}, 511, 37},
        {600, {1.999f, 2, -1.999f}, 511, 36},
        {600, {-1.999f, 2, 1.999f}, -511, 36},
        {609, {1.999f, 2, -1.999f}, 511, 36},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        // The direction is stored longer than a unit and comes back normalised.
        const record_bytes_t record = node_record(c.version, c.metres, {0, 3, 4}, 0, 1, 0x81);
        ASSERT_EQ(record.bytes.size(), c.size);
        auto file = record.file();
        node_item_u* node = add_node({0, 0, 0});
        map_read_context_t context = read_context(c.version);
        ASSERT_TRUE(node->load(file.get(), context));
        EXPECT_EQ(file->get_position(), c.size);
        EXPECT_EQ(node->position[0], c.x);
        // Each case has z as the negative of x, so one expected number checks truncation toward
        // zero on both sides: 511 and -511, never -512.
        EXPECT_EQ(node->position[2], -c.x);
        // The stored {0, 3, 4} has length 5, which gives 0.6 and 0.8.
        EXPECT_NEAR(node->direction.y, 0.6f, 1e-6f);
        EXPECT_NEAR(node->direction.z, 0.8f, 1e-6f);
        EXPECT_EQ(node->backward_item.get(), road);
        EXPECT_EQ(node->forward_item.get(), prefab);
        EXPECT_EQ(node->flags, 0x81u);
    }
    EXPECT_TRUE(log.messages.empty());
}

TEST_F(node_item, empty_links_load_without_a_word)
{
    // With an item in the array, a link that stays null shows that 0xFFFFFFFF is taken as "no
    // item" and not looked up as an index.
    add_item({0, 0, 0}, {1, 1, 1});
    const record_bytes_t record = node_record(609, {1, 2, 3}, {0, 0, -1}, 0xFFFFFFFF, 0xFFFFFFFF, 0);
    auto file = record.file();
    node_item_u* node = add_node({0, 0, 0});
    map_read_context_t context = read_context();
    ASSERT_TRUE(node->load(file.get(), context));
    EXPECT_EQ(node->backward_item.get(), nullptr);
    EXPECT_EQ(node->forward_item.get(), nullptr);
    EXPECT_TRUE(log.messages.empty());
}

// An index must name an item of the array both by itself and after the base;
// a wrong one is logged, leaves the link as it was, and the node loads.
TEST_F(node_item, item_indices_outside_the_array_leave_the_link)
{
    test_item_u* kept = add_item({0, 0, 0}, {1, 1, 1});
    add_item({0, 0, 0}, {1, 1, 1});
    add_item({0, 0, 0}, {1, 1, 1});
    // Three items make 0 to 2 the valid range for index plus base: 1 + 1 reaches the last item,
    // while 1 + 2 is one past it although 1 alone would be valid.
    const struct {
        uint32_t index;
        uint32_t base;
        bool accepted;
    } cases[] = {{2, 0, true}, {3, 0, false}, {0xFFFFFFFE, 0, false}, {1, 1, true}, {1, 2, false},
                 {0, 0xFFFFFFFF, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.index << " + " << c.base);
        log.messages.clear();
        node_item_u* node = add_node({0, 0, 0});
        // The link is set beforehand so that a refused index can be told from one that clears the
        // link. The accepted cases both resolve to item 2, so they also show that the old link is
        // replaced.
        node->backward_item.assign(kept);
        const record_bytes_t record = node_record(609, {0, 0, 0}, {0, 0, -1}, c.index, 0xFFFFFFFF, 0);
        auto file = record.file();
        map_read_context_t context = read_context(609, 0, c.base);
        ASSERT_TRUE(node->load(file.get(), context));
        if (c.accepted) {
            EXPECT_EQ(node->backward_item.get(), controller->items.at(c.index + c.base));
            EXPECT_TRUE(log.messages.empty());
        } else {
            EXPECT_EQ(node->backward_item.get(), kept);
            EXPECT_TRUE(log.has("wrong item index", LOG_ERROR));
        }
    }
}

// Comparing the bytes of two saves catches any loss in between. The extreme positions would not
// survive a detour through float, which would round 2147483647 up to 2147483648, and the direction
// already has unit length, so normalising it on load must not disturb its bits.
TEST_F(node_item, save_and_reload_are_bit_exact)
{
    test_item_u* road = add_item({0, 0, 0}, {1, 1, 1});
    node_item_u* node = add_node({0, 0, 0});
    // The smallest int32 is written as a subtraction because 2147483648 does not fit an int
    // literal.
    node->position[0] = -2147483647 - 1;
    node->position[1] = 12345;
    node->position[2] = 2147483647;
    node->direction = {0.6f, 0.0f, -0.8f};
    node->forward_item.assign(road);
    node->flags = 0xDEADBEEF;
    mem_file_t out;
    const map_write_context_t writing(*controller);
    ASSERT_TRUE(node->save(&out, writing));
    const std::vector<uint8_t> bytes = file_bytes(out);
    ASSERT_EQ(bytes.size(), node_item_u::record_size);

    // The second node starts somewhere else, so matching bytes can only come from the record.
    node_item_u* again = add_node({1, 1, 1});
    mem_file_t in(bytes.data(), uint32_t(bytes.size()));
    map_read_context_t context = read_context();
    ASSERT_TRUE(again->load(&in, context));
    mem_file_t second;
    ASSERT_TRUE(again->save(&second, writing));
    EXPECT_EQ(file_bytes(second), bytes);
    EXPECT_EQ(again->backward_item.get(), nullptr);
    EXPECT_EQ(again->forward_item.get(), road);
}

TEST_F(node_item, a_short_record_fails_and_keeps_the_unread_fields)
{
    const record_bytes_t record = node_record(609, {1, 2, 3}, {0, 0, 1}, 0xFFFFFFFF, 0xFFFFFFFF, 9);
    // The cuts fall inside the position (bytes 0 to 11), inside the direction (12 to 23) and one
    // byte before the end of the flags (32 to 35).
    for (size_t length : {size_t(10), size_t(20), size_t(35)}) {
        SCOPED_TRACE(length);
        node_item_u* node = add_node({0, 0, 0});
        // Differs from the 9 in the record, so a partly read flags field would show.
        node->flags = 4;
        mem_file_t file(record.bytes.data(), uint32_t(length));
        map_read_context_t context = read_context();
        EXPECT_FALSE(node->load(&file, context));
        EXPECT_EQ(node->flags, 4u);
        // Below 24 bytes the direction is incomplete and must keep its initial value, even when
        // some of its components could be read, as at length 20.
        if (length < 24) {
            EXPECT_EQ(node->direction, (vec3_t{0, 0, -1}));
        }
    }
}

// 1.999 m is 511.74 units, so rounding would give 512. The huge values and NaN need handling of
// their own because converting them straight to an integer is undefined in C++.
TEST(metres_to_fixed, truncates_toward_zero_and_saturates)
{
    const struct {
        float metres;
        int32_t fixed;
    } cases[] = {{1.999f, 511},       {-1.999f, -511}, {0.0f, 0},
                 {1e12f, INT32_MAX},  {-1e12f, INT32_MIN}, {NAN, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(metres_to_fixed(c.metres), c.fixed) << c.metres;
}

// The one rule of every fixed-point move: past the int32 range it stops at
// the edge instead of wrapping to the far side of the map.
TEST(fixed_point, moves_saturate_at_the_edges_of_the_map)
{
    // The amount is 64 bits wide because a move may itself exceed int32, as in the last case.
    // INT32_MAX moved by INT32_MIN shows that a large amount alone does not saturate: the sum is
    // -1 and is kept.
    const struct {
        int32_t value;
        int64_t amount;
        int32_t moved;
    } cases[] = {{5, -7, -2},
                 {INT32_MAX - 10, 256, INT32_MAX},
                 {INT32_MIN + 10, -256, INT32_MIN},
                 {INT32_MAX, INT32_MIN, -1},
                 {0, int64_t(INT32_MAX) * 3, INT32_MAX}};
    for (const auto& c : cases)
        EXPECT_EQ(fixed_moved(c.value, c.amount), c.moved) << c.value << " + " << c.amount;
    // Each axis saturates by itself: x and z are held at opposite edges while y still moves to -1.
    int32_t position[3] = {INT32_MAX, 0, INT32_MIN};
    const int32_t offset[3] = {1, -1, -1};
    fixed_move(position, offset);
    EXPECT_EQ(position[0], INT32_MAX);
    EXPECT_EQ(position[1], -1);
    EXPECT_EQ(position[2], INT32_MIN);
}

}  // namespace
}  // namespace zarel::test
