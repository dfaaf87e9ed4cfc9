// Laid-out mark-up: variable-size item records (glyphs and images) stored
// back to back in one block. Each record ends in a byte holding its size
// minus one, so a buffer can be walked in both directions without an index.
#pragma once

#include <cstdint>
#include <cstring>

#include "render/rect.h"

namespace zarel {

enum zml_item_flag_t : uint8_t {
    zml_item_hidden = 0x1,  // never drawn, left out of alignment and measuring
    zml_item_white_space = 0x2,
    // Stands for no character of the source text (an image): skipped where
    // the characters of a laid-out text are counted.
    zml_item_no_character = 0x4,
    zml_item_no_clip_x = 0x8,
};

constexpr uint32_t zml_item_head_size = 56;
constexpr uint32_t zml_item_name_size = 64;

// The fixed head of a record; the name (0 or 64 bytes) and the back link
// follow it. Records start at any byte, so the fields are kept as bytes and
// copied in and out: no field is ever read through a misaligned pointer.
// Head layout: texture rectangle s0 s1 t0 t1 at 0, rectangle at 16, cell at
// 32 (four floats each), colour at 48, material index (16-bit) at 52, flags
// at 54, name length at 55.
class zml_item_t {
public:
    tex_rect_t tex() const { return get<tex_rect_t>(0); }
    void set_tex(const tex_rect_t& value) { put(0, value); }
    rect_t rect() const { return get<rect_t>(16); }
    void set_rect(const rect_t& value) { put(16, value); }
    // A glyph's pen advance by the line height; an image keeps only the
    // right and bottom edges of the area it was laid out in.
    rect_t cell() const { return get<rect_t>(32); }
    void set_cell(const rect_t& value) { put(32, value); }
    uint32_t colour() const { return get<uint32_t>(48); }
    void set_colour(uint32_t value) { put(48, value); }
    // -1 for an image, the font's material index for a glyph.
    int16_t material_index() const { return get<int16_t>(52); }
    void set_material_index(int16_t value) { put(52, value); }
    uint8_t flags() const { return bytes_[54]; }
    void set_flags(uint8_t value) { bytes_[54] = value; }
    uint8_t name_length() const { return bytes_[55]; }

    // Zero-terminated name of the font or material, present only where it
    // differs from the previous item's.
    char* name() { return reinterpret_cast<char*>(this) + zml_item_head_size; }
    const char* name() const { return reinterpret_cast<const char*>(this) + zml_item_head_size; }
    uint32_t size() const { return zml_item_head_size + name_length() + 1; }

private:
    friend class zml_buffer_t;

    template <typename T>
    T get(uint32_t offset) const
    {
        T value;
        std::memcpy(&value, bytes_ + offset, sizeof(T));
        return value;
    }
    template <typename T>
    void put(uint32_t offset, const T& value)
    {
        std::memcpy(bytes_ + offset, &value, sizeof(T));
    }

    uint8_t bytes_[zml_item_head_size];
};

static_assert(sizeof(zml_item_t) == zml_item_head_size && alignof(zml_item_t) == 1);
static_assert(sizeof(rect_t) == 16 && sizeof(tex_rect_t) == 16);

class zml_buffer_t {
public:
    zml_buffer_t() = default;
    // A buffer with storage of that many bytes; none when it could not be had.
    explicit zml_buffer_t(uint32_t capacity);
    ~zml_buffer_t();
    zml_buffer_t(const zml_buffer_t&) = delete;
    zml_buffer_t& operator=(const zml_buffer_t&) = delete;

    // Forgets every item; the storage stays.
    void clear();
    // Puts the cursor on the first item.
    void rewind() { cursor = storage; }

    // A fresh item with room for a name of n bytes at the end, or null when
    // it does not fit. The cursor follows the end.
    zml_item_t* alloc_item(uint32_t name_length);
    // An item with a 64-byte name slot holding the name (cut to 63
    // characters), or without a name when it is null. A named item that
    // does not fit is dropped with an error line.
    zml_item_t* add_item(const char* name);
    // The item at the cursor, which moves past it; null at the end.
    zml_item_t* next_item();
    // Moves the cursor back over one item and answers it; null at the start.
    zml_item_t* previous_item();

    // Union of the item rectangles from the cursor to the end, hidden items
    // included; all zero when there is none. The cursor stays.
    void get_bounds(rect_t& out);
    // Moves the rectangle and cell of every item from the cursor on.
    void translate(float dx, float dy);

    // Replaces this buffer's items by a copy of the source's; false when the
    // storage could not grow (the buffer is then unchanged).
    bool copy_from(const zml_buffer_t& source);
    // Adds a copy of the source's items after this buffer's own; false when
    // the storage could not grow.
    bool append(const zml_buffer_t& source);

    uint32_t used_bytes() const { return storage ? uint32_t(end - storage) : 0; }

    uint32_t capacity = 0;
    uint8_t* cursor = nullptr;
    uint8_t* end = nullptr;
    uint8_t* storage = nullptr;
    uint32_t item_count = 0;
    // Set while text is measured: the saved positions must survive a move
    // of the storage.
    uint8_t measuring = 0;
    uint8_t* saved_cursor = nullptr;
    uint8_t* saved_end = nullptr;

private:
    uint8_t* first_visited() const { return cursor ? cursor : storage; }
    bool grow(uint32_t wanted);
};

// Bytes held by the storage of every item buffer ("zml buffers").
uint64_t zml_buffer_bytes();

}  // namespace zarel
