// Resource item of the memory manager: one file-backed resource, found by its
// name, reference counted, owning the resource unit that knows how to load
// it, with its data in a block of the manager's pool and, where it has one, a
// hardware object made by the render back end.
//
// Users raise the reference count when they take a reference and call
// release() through release_reference() when they drop the last one; an
// unreferenced item with loaded data stays cached until the pool needs room.
#pragma once

#include <cstdint>

#include "zlcore/collections/lists/elist.h"
#include "zlcore/strings/mstring.h"

namespace zarel {

class memory_manager_t;
class resource_unit_u;

enum c_item_flag_t : uint32_t {
    item_in_lru = 0x001,
    item_lru_disallowed = 0x002,
    item_memory_valid = 0x004,
    // Set by the image users when the pixels must reach the hardware copy again.
    item_pixels_changed = 0x008,
    item_immediate_destroy = 0x010,
    item_alias = 0x020,
    item_private = 0x040,
    item_hw_valid = 0x100,
    item_hw_written = 0x200,
    // Bound to a framebuffer: its pixels come from the device, not a file.
    item_render_target = 0x400,
    item_busy = 0x800,
    // Outlived its memory manager: every later call is logged and does nothing.
    item_orphaned = 0x1000,
};

// Hardware kinds written by the units: which object hw_load makes.
enum item_hw_kind_t : int32_t {
    item_hw_none = 0,
    item_hw_image = 1,
    item_hw_texture_object = 2,
    item_hw_vertex_program = 3,
    item_hw_fragment_program = 4,
    item_hw_glsl_shader = 5,
    item_hw_glsl_program = 6,
    item_hw_vertex_shader = 8,
    item_hw_pixel_shader = 9,
};

// Link pair 0 threads the memory LRU, link pair 1 the item's bucket.
constexpr unsigned item_lru_links = 0;
constexpr unsigned item_bucket_links = 1;

class c_item_t {
public:
    c_item_t() = default;
    c_item_t(const c_item_t&) = delete;
    c_item_t& operator=(const c_item_t&) = delete;
    // Drops the alias target's reference and destroys a unit still owned.
    virtual ~c_item_t();

    // Anonymous items share the text "anonymous".
    virtual string name() const;
    virtual bool is_named() const { return false; }
    virtual void lru_insert();
    virtual void lru_remove();
    virtual void lru_touch();
    // Runs when the last reference goes. Private, immediate-destroy and
    // dataless items go; a shared item with its data stays cached.
    virtual void release();
    // Frees the hardware object and the data, unbinds and destroys the unit,
    // and gives the item's block back. The item is gone afterwards.
    virtual void destroy();
    virtual void set_alias(c_item_t* other);
    virtual c_item_t* resolve_alias();
    // Unit reload codes; 1 for anonymous items, 2 for an alias.
    virtual int32_t reload();
    virtual void notify(uint32_t) {}

    uint32_t reference_count() const { return ref_count_; }
    void add_reference();
    // At 0 release() runs.
    void release_reference();
    // The count without the release hook: a request handing out an item it
    // does not keep a reference on.
    void drop_reference_unreleased();

    // Loads the data when it is missing, touches it in the LRU otherwise;
    // answers whether the data is there.
    bool ensure_resident();
    // Pins the data (no eviction, no move) and answers it; null when it could
    // not be loaded.
    void* lock_data();
    // Unpins; an item pinned by nobody re-enters the LRU as its most recent.
    void unlock_data();
    // A data block for a loader, pinned as lock_data pins it.
    void* alloc_data(uint32_t size);

    // Called by a manager that goes while the item is still referenced: the
    // item forgets the manager and keeps its unit and data as they are.
    void orphan();

    bool has_flag(uint32_t flag) const { return (flags & flag) != 0; }
    resource_unit_u* get_unit() const { return unit; }
    // The dump's ten flag letters.
    void flag_letters(char out[11]) const;

    elist_node_t<c_item_t> links[2];
    uint32_t flags = 0;
    memory_manager_t* manager = nullptr;
    // Owned: created by the manager with the item, destroyed with it.
    resource_unit_u* unit = nullptr;
    void* data = nullptr;
    uint32_t data_size = 0;
    int32_t lock_count = 0;
    int32_t fix_count = 0;
    int32_t hw_kind = item_hw_none;
    void* hw_handle = nullptr;
    int32_t content_class = -1;
    c_item_t* alias_target = nullptr;

protected:
    // Destroys the owned unit and forgets it.
    void drop_unit();
    // True, with a logged error, for an orphaned item.
    bool refused_as_orphan() const;

private:
    uint32_t ref_count_ = 0;
};

class c_named_item_t final : public c_item_t {
public:
    string name() const override { return name_text.str(); }
    bool is_named() const override { return true; }
    int32_t reload() override;

    uint32_t name_hash = 0;
    string_dyn_t name_text;
    // The manager's own hash of the name for its index (item_index_hash).
    uint64_t index_hash = 0;
};

// An item held for its bytes: one reference and one data lock, both given
// back by buffer_ref_release.
struct item_data_ref_t {
    c_item_t* item = nullptr;
    void* data = nullptr;
};

// Loads the data at once when it is absent; the data is null when it cannot be had.
item_data_ref_t buffer_ref_init(c_item_t* item);
// One more reference and lock of an item already held.
item_data_ref_t buffer_ref_lock(const item_data_ref_t& held);
// Unlocks and releases; the pair is empty afterwards.
void buffer_ref_release(item_data_ref_t& reference);

// Application callbacks run for every resource unit when an item is bound to
// it and when it is unbound again (the game counts bound resources with them).
struct resource_attach_hooks_t {
    void (*attached)(c_item_t* item) = nullptr;
    void (*detached)(c_item_t* item) = nullptr;
};
resource_attach_hooks_t& resource_attach_hooks();

// The name hash of the buckets: h * 29 + c over signed bytes, folded by its
// upper half at each step.
uint32_t item_name_hash(string name);
// The name index's hash: eight bytes a step, seeded by the manager so that
// names picked to collide cannot be worked out ahead of time.
uint64_t item_index_hash(const char* text, size_t length, uint64_t seed);

// Holds one reference of an item.
class c_item_ptr_t {
public:
    c_item_ptr_t() = default;
    explicit c_item_ptr_t(c_item_t* item) { assign(item); }
    c_item_ptr_t(const c_item_ptr_t& other) { assign(other.item_); }
    c_item_ptr_t& operator=(const c_item_ptr_t& other)
    {
        assign(other.item_);
        return *this;
    }
    ~c_item_ptr_t() { assign(nullptr); }

    c_item_t* get() const { return item_; }
    // The new item is counted before the old one is released, so assigning an
    // item to itself never lets it reach zero.
    void assign(c_item_t* item)
    {
        if (item)
            item->add_reference();
        c_item_t* old = item_;
        item_ = item;
        if (old)
            old->release_reference();
    }

private:
    c_item_t* item_ = nullptr;
};

}  // namespace zarel
