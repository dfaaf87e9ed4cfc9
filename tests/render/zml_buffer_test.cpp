// Mark-up item buffers: record layout, walking both ways, bounds, moving,
// and copying and appending between buffers.
#include "render/zml_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace zarel {
namespace {

// Three items: a named glyph, an unnamed one and a hidden one.
void fill(zml_buffer_t& buffer)
{
    // Rectangles are given as left, right, top, bottom, with y growing upwards. The name makes
    // this record 121 bytes against 57 for each of the other two, so the second item starts at
    // offset 121 and the whole set takes 235.
    zml_item_t* a = buffer.add_item("font.latin");
    a->set_rect(rect_t{0, 10, 20, 0});
    zml_item_t* b = buffer.add_item(nullptr);
    b->set_rect(rect_t{10, 30, 15, 5});
    // The cell is taller than the rectangle, 20 to 0 against 15 to 5, so a result shows which of
    // the two was read.
    b->set_cell(rect_t{10, 30, 20, 0});
    zml_item_t* c = buffer.add_item(nullptr);
    c->set_rect(rect_t{-40, -20, 50, 30});
    c->set_flags(zml_item_hidden);
}

TEST(zml_buffer_test, items_are_laid_out_back_to_back_with_back_links)
{
    zml_buffer_t buffer(1024);
    const std::string long_name(70, 'x');
    struct case_t {
        const char* name;
        uint32_t size;
        std::string stored;
    };
    // A name adds a fixed 64 bytes to the 57 of an unnamed record, however short it is. At most 63
    // characters are kept, so the 70 and the 64 character names are both cut to the same text.
    const case_t cases[] = {
        {nullptr, 57, ""},
        {"font.latin", 121, "font.latin"},
        {long_name.c_str(), 121, std::string(63, 'x')},
        {long_name.c_str() + 6, 121, std::string(63, 'x')},  // exactly 64 bytes, no terminator
    };
    uint32_t offset = 0;
    for (const case_t& c : cases) {
        zml_item_t* item = buffer.add_item(c.name);
        ASSERT_EQ(reinterpret_cast<uint8_t*>(item), buffer.storage + offset);
        EXPECT_EQ(item->size(), c.size);
        // The last byte of a record holds its size less one: 56 without a name, 120 with one.
        // Walking backwards reads this byte just before the cursor to find where the previous
        // record starts.
        EXPECT_EQ(buffer.storage[offset + c.size - 1], c.size - 1);
        EXPECT_EQ(buffer.cursor, buffer.end);
        if (c.name) {
            EXPECT_EQ(std::string(item->name()), c.stored);
        }
        const tex_rect_t tex = item->tex();
        EXPECT_EQ(tex.s0, 0.0f);
        EXPECT_EQ(tex.s1, 1.0f);
        EXPECT_EQ(tex.t1, 1.0f);
        EXPECT_EQ(item->colour(), 0xFFFFFFFFu);
        EXPECT_EQ(item->material_index(), 0);
        EXPECT_EQ(item->flags(), 0);
        offset += c.size;
    }
    EXPECT_EQ(buffer.used_bytes(), offset);
    EXPECT_EQ(buffer.item_count, 4u);

    // Backwards over the back links, then forwards again.
    for (int i = 3; i >= 0; --i) {
        zml_item_t* item = buffer.previous_item();
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->size(), cases[i].size);
    }
    // Stepping back from the first item gives null and leaves the cursor at the start, so the
    // forward walk below needs no rewind.
    EXPECT_EQ(buffer.previous_item(), nullptr);
    EXPECT_EQ(buffer.cursor, buffer.storage);
    for (const case_t& c : cases)
        EXPECT_EQ(buffer.next_item()->size(), c.size);
    EXPECT_EQ(buffer.next_item(), nullptr);
}

TEST(zml_buffer_test, full_or_storageless_buffers_refuse_items)
{
    zml_buffer_t none;
    EXPECT_EQ(none.add_item(nullptr), nullptr);
    EXPECT_EQ(none.next_item(), nullptr);
    // 120 bytes is one short of a named record but holds two unnamed ones, 114 bytes; a third
    // would need 171. A refused item leaves the buffer usable and is not counted.
    zml_buffer_t small(120);
    EXPECT_EQ(small.add_item("x"), nullptr);
    EXPECT_NE(small.add_item(nullptr), nullptr);
    EXPECT_NE(small.add_item(nullptr), nullptr);
    EXPECT_EQ(small.add_item(nullptr), nullptr);
    EXPECT_EQ(small.item_count, 2u);
}

TEST(zml_buffer_test, name_longer_than_a_back_link_is_a_broken_contract)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    zml_buffer_t buffer(1024);
    // With 200 bytes of name the record would be 257 long and its link 256, one more than a byte
    // can hold. The buffer has room for it, so lack of space is not what stops the call.
    EXPECT_DEATH(buffer.alloc_item(200), "zml item name too long");
}

TEST(zml_buffer_test, bounds_cover_the_items_from_the_cursor)
{
    zml_buffer_t buffer(1024);
    // Non-zero values show that an empty buffer overwrites the result with zeros instead of
    // leaving it alone.
    rect_t bounds{1, 2, 3, 4};
    buffer.get_bounds(bounds);
    EXPECT_EQ(bounds.left, 0.0f);
    EXPECT_EQ(bounds.top, 0.0f);
    EXPECT_EQ(bounds.right, 0.0f);

    fill(buffer);
    buffer.get_bounds(bounds);  // cursor at the end: nothing
    EXPECT_EQ(bounds.right, 0.0f);
    EXPECT_EQ(buffer.cursor, buffer.end);

    // A null cursor counts as the start, and the call leaves it pointing at the storage. The left
    // edge of -40 and the top of 50 come from the hidden item.
    buffer.cursor = nullptr;  // from the start, hidden item included
    buffer.get_bounds(bounds);
    EXPECT_EQ(buffer.cursor, buffer.storage);
    EXPECT_EQ(bounds.left, -40.0f);
    EXPECT_EQ(bounds.right, 30.0f);
    EXPECT_EQ(bounds.top, 50.0f);
    EXPECT_EQ(bounds.bottom, 0.0f);

    // Past the first item the lowest bottom is 5, from the second rectangle. Its cell reaches down
    // to 0, so cells do not count towards bounds. The cursor stays at 121 although the items after
    // it were read.
    buffer.next_item();
    buffer.get_bounds(bounds);
    EXPECT_EQ(bounds.left, -40.0f);
    EXPECT_EQ(bounds.bottom, 5.0f);
    EXPECT_EQ(buffer.cursor, buffer.storage + 121);
}

TEST(zml_buffer_test, translate_moves_rectangles_and_cells_from_the_cursor)
{
    zml_buffer_t buffer(1024);
    fill(buffer);
    // Adding items leaves the cursor at the end, where nothing would be moved. Rewinding and
    // stepping once leaves out the first item, whose left edge must still be 0 afterwards.
    buffer.rewind();
    buffer.next_item();
    buffer.translate(2.5f, -5.0f);
    buffer.rewind();
    EXPECT_EQ(buffer.next_item()->rect().left, 0.0f);
    zml_item_t* moved = buffer.next_item();
    EXPECT_EQ(moved->rect().left, 12.5f);
    EXPECT_EQ(moved->rect().bottom, 0.0f);
    EXPECT_EQ(moved->cell().right, 32.5f);
    EXPECT_EQ(moved->cell().top, 15.0f);
    EXPECT_EQ(buffer.next_item()->rect().top, 45.0f);
}

TEST(zml_buffer_test, copy_and_append_take_the_source_items)
{
    zml_buffer_t source(1024);
    fill(source);

    zml_buffer_t copy;
    ASSERT_TRUE(copy.copy_from(source));
    EXPECT_GE(copy.capacity, source.used_bytes());
    EXPECT_EQ(copy.used_bytes(), source.used_bytes());
    EXPECT_EQ(copy.item_count, 3u);
    EXPECT_EQ(copy.cursor, copy.storage);
    // The records can be compared byte for byte because sizes and back links do not depend on
    // where the storage lies.
    EXPECT_EQ(std::memcmp(copy.storage, source.storage, source.used_bytes()), 0);

    // Appending grows the storage; the cursor and the saved positions of a
    // measurement keep their offsets when it moves.
    zml_buffer_t target(200);
    target.add_item(nullptr);
    target.rewind();
    target.next_item();
    // These fields are set by hand to stand for a measurement in progress. The append needs 57 +
    // 235 = 292 bytes, more than the 200 available, so pointers into the old storage have to be
    // carried over to the new.
    target.measuring = 1;
    target.saved_cursor = target.storage;
    target.saved_end = target.storage + 57;
    ASSERT_TRUE(target.append(source));
    EXPECT_EQ(target.used_bytes(), 57 + source.used_bytes());
    EXPECT_EQ(target.item_count, 4u);
    EXPECT_EQ(target.cursor, target.storage + 57);
    EXPECT_EQ(target.saved_cursor, target.storage);
    EXPECT_EQ(target.saved_end, target.storage + 57);
    EXPECT_STREQ(target.next_item()->name(), "font.latin");

    // Onto itself: both halves hold the same items.
    ASSERT_TRUE(copy.append(copy));
    // Here the source is also the buffer being grown, so its items must survive the move. The
    // second half starts at offset 235 and is checked against the untouched source.
    EXPECT_EQ(copy.item_count, 6u);
    EXPECT_EQ(std::memcmp(copy.storage + source.used_bytes(), source.storage, source.used_bytes()), 0);
    // Copying replaces what the buffer held instead of adding to it, so six items become three
    // again.
    ASSERT_TRUE(copy.copy_from(source));
    EXPECT_EQ(copy.item_count, 3u);
    EXPECT_EQ(copy.used_bytes(), source.used_bytes());
}

}  // namespace
}  // namespace zarel
