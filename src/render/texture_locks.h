// Locks the back ends hold while they read a texture object or one of its
// images: the record of a texture object item, and an image's record with the
// levels its block really holds.
#pragma once

#include <cstdint>

namespace zarel {

class c_item_t;
struct image_record_t;
struct texobj_data_t;

// The texture object's record, locked while this lives; null (nothing
// locked) for a null item or one without a whole record.
class texture_lock_t {
public:
    explicit texture_lock_t(c_item_t* item);
    ~texture_lock_t();
    texture_lock_t(const texture_lock_t&) = delete;
    texture_lock_t& operator=(const texture_lock_t&) = delete;
    texobj_data_t* get() const { return data_; }

private:
    c_item_t* item_;
    texobj_data_t* data_ = nullptr;
};

// One image of a face, locked, with the levels its block really holds: a
// record whose pixels lie outside its block, or whose first level does not
// fit, has none (record() is then null).
class image_lock_t {
public:
    explicit image_lock_t(c_item_t* image);
    ~image_lock_t();
    image_lock_t(const image_lock_t&) = delete;
    image_lock_t& operator=(const image_lock_t&) = delete;

    const image_record_t* record() const { return available_ ? record_ : nullptr; }
    uint32_t available() const { return available_; }
    // Bytes of the block from the pixels on.
    uint64_t bytes() const { return bytes_; }

private:
    c_item_t* image_;
    bool locked_ = false;
    const image_record_t* record_ = nullptr;
    uint64_t bytes_ = 0;
    uint32_t available_ = 0;
};

}  // namespace zarel
