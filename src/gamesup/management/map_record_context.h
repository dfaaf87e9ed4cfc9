// What a map record is read or written with. load_map and save_map make one
// for every file and hand it to each item and node record: the controller
// whose map the record belongs to, the file's version, where this file's
// records begin in the controller's arrays and how many it has. A record
// never looks for "the" controller, so two controllers read and write their
// maps side by side.
#pragma once

#include <cstdint>

#include "ufs/binary_stream.h"
#include "ufs/window_file.h"
#include "zlcore/units/unit_ptr.h"

namespace zarel {

class core_ctrl_u;
class file_t;
class kdop_item_u;
class node_item_u;

// The references one map's records may give a unit: no map links a node or
// an item anywhere near this often, so a file that does is refused as
// broken rather than read.
constexpr uint32_t map_record_link_limit = 0xFFFF - 1024;

// The core map versions this code reads (map files and the editor's
// settings file alike).
bool accepted_core_map_version(uint32_t version);

class map_read_context_t {
public:
    // The counts are this file's; the bases are what the controller held
    // before the file. partition_budget is the cut-plane partition work the
    // whole file may cause.
    map_read_context_t(core_ctrl_u& controller, uint32_t version, uint32_t node_index_base, uint32_t node_count,
                       uint32_t item_index_base, uint32_t item_count, uint64_t partition_budget);

    core_ctrl_u& controller() const { return controller_; }
    uint32_t version() const { return version_; }
    uint32_t node_index_base() const { return node_index_base_; }
    uint32_t node_count() const { return node_count_; }
    uint32_t item_index_base() const { return item_index_base_; }
    uint32_t item_count() const { return item_count_; }

    // The node a record's node index names: one of this file's nodes, made
    // at once in a slot still empty. False (logged) for an index outside
    // them, so that a broken map fails its load.
    bool node_from_record(uint32_t index, node_item_u*& node);
    // The item a record's item index names (null for an empty slot). False
    // (logged "wrong item index") for an index outside this file's items.
    bool item_from_record(uint32_t index, kdop_item_u*& item) const;

    // The window the file is read through, when it is one: records then
    // decode their fields in place.
    void set_window(window_file_t* window) { window_ = window; }
    // The next `count` bytes of the file in place, the file moved past them;
    // null (nothing moved) when the file is not the window or they are not
    // all there: the record then reads field by field.
    const uint8_t* take(file_t* file, uint32_t count) { return file == window_ ? window_->take(count) : nullptr; }
    // One u32 of a record, as file_read_u32. Inline: every record reads a
    // few, and the window's bytes are usually there.
    bool read_u32(file_t* file, uint32_t& value)
    {
        if (const uint8_t* bytes = take(file, 4)) {
            value = decode_u32(bytes);
            return true;
        }
        return file_read_u32(file, value);
    }

    // A counted link taken by a record. False (logged), the link unchanged,
    // when the unit holds map_record_link_limit references already.
    template <typename T>
    bool link(link_ptr_t<T>& link, T* unit)
    {
        if (!link_allowed(unit))
            return false;
        link.assign(unit);
        return true;
    }
    bool link_allowed(const unit_base_t* unit) const;

    // Records that stand apart from any map (the editor's undo snapshots):
    // a node index of all ones then names no node instead of failing the
    // read; the caller gives the item its nodes afterwards.
    void set_detached(bool detached) { detached_ = detached; }
    bool detached() const { return detached_; }

    // Cut-plane partition work: what is left of the file's budget, and the
    // work a partition spent. Once a partition is refused for want of it,
    // the planes after it get none.
    uint64_t partition_work_left() const { return partition_budget_ - partition_spent_; }
    void spend_partition_work(uint64_t work);
    void refuse_partition() { ++partitions_refused_; }
    uint32_t partitions_refused() const { return partitions_refused_; }
    uint64_t partition_budget() const { return partition_budget_; }

private:
    core_ctrl_u& controller_;
    uint32_t version_;
    uint32_t node_index_base_;
    uint32_t node_count_;
    uint32_t item_index_base_;
    uint32_t item_count_;
    uint64_t partition_budget_;
    window_file_t* window_ = nullptr;
    uint64_t partition_spent_ = 0;
    uint32_t partitions_refused_ = 0;
    bool detached_ = false;
};

// The indices a write context gives records instead of the controller's:
// the editor's own numbering of what it copies or keeps.
class map_write_indices_t {
public:
    virtual ~map_write_indices_t() = default;
    virtual uint32_t node_index(const node_item_u* node) const = 0;
    virtual uint32_t item_index(const kdop_item_u* item) const = 0;
};

class map_write_context_t {
public:
    explicit map_write_context_t(const core_ctrl_u& controller, const map_write_indices_t* indices = nullptr)
        : controller_(controller), indices_(indices)
    {
    }

    const core_ctrl_u& controller() const { return controller_; }
    // The indices the records store; all ones for none.
    uint32_t node_index(const node_item_u* node) const;
    uint32_t item_index(const kdop_item_u* item) const;

private:
    const core_ctrl_u& controller_;
    const map_write_indices_t* indices_;
};

}  // namespace zarel
