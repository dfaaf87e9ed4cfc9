// Resource units: the code that fills a resource item's data. Every item owns
// one unit of a class derived from resource_unit_u, chosen by the registered
// loaders from the item's name; the unit lives exactly as long as its item
// and never loads itself, it is asked to. The memory manager knows only this
// base; the render core and the layers above derive the resource classes.
#pragma once

#include <cstdint>

#include "zlcore/units/unit_class.h"

namespace zarel {

class c_item_t;

// Answers of reload.
enum resource_reload_t : int32_t {
    reload_done = 0,
    reload_anonymous = 1,
    reload_alias = 2,
    reload_unsupported = 3,
    reload_locked = 5,
    reload_failed = 6,
};

class resource_unit_u : public unit_t {
    ZL_UNIT_CLASS_ABSTRACT(resource_unit_u, unit_t)

    // Called once, right after the manager made the unit for a new item.
    virtual void bind_item(c_item_t* bound);
    virtual void unbind_item(c_item_t* bound);
    // Fills the item's data from the file the item names.
    virtual bool load() { return false; }
    // Leaves the LRU and gives the data block back.
    virtual void unload();
    // Around a move of the data block by the pool's compaction.
    virtual void before_move(void*, void*) {}
    virtual void after_move(void*, void*) {}
    virtual void hw_load() {}
    // Clears the hardware-valid flag and the handle.
    virtual void hw_free();
    virtual int32_t reload() { return reload_unsupported; }

    c_item_t* get_item() const { return item; }

    c_item_t* item = nullptr;

protected:
    // Classes with a hardware side ask the current render context.
    void context_hw_load();
    void context_hw_free();
};

// The hardware side of the resource items: the render core installs it with
// its render context. Each call answers false when no context took the item;
// without hooks no item gets a hardware object.
struct resource_hardware_hooks_t {
    bool (*load)(c_item_t* item) = nullptr;
    bool (*free)(c_item_t* item) = nullptr;
};
resource_hardware_hooks_t& resource_hardware_hooks();

}  // namespace zarel
