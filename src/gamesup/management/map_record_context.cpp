/*
 * Turns the node and item indices of map records into the controller's objects on a load, and
 * objects into indices on a save. An index read is checked against this file's count and moved by
 * the base before it picks a slot. A node may be made here ahead of its own record, while an item
 * is only looked up.
 */
#include "gamesup/management/map_record_context.h"

#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/item/kdop_item.h"
#include "gamesup/management/item/node_item.h"
#include "system/log.h"
#include "ufs/binary_stream.h"

namespace zarel {

map_read_context_t::map_read_context_t(core_ctrl_u& controller, uint32_t version, uint32_t node_index_base,
                                       uint32_t node_count, uint32_t item_index_base, uint32_t item_count,
                                       uint64_t partition_budget)
    : controller_(controller), version_(version), node_index_base_(node_index_base), node_count_(node_count),
      item_index_base_(item_index_base), item_count_(item_count), partition_budget_(partition_budget)
{
}

bool map_read_context_t::node_from_record(uint32_t index, node_item_u*& node)
{
    node = nullptr;
    if (detached_ && index == 0xFFFFFFFFu)
        return true;
    // Summed in 64 bits so that it cannot wrap: base 10 with index 0xFFFFFFFF gives 4294967305,
    // where 32 bits would give 9.
    const uint64_t slot = uint64_t(node_index_base_) + index;
    if (index >= node_count_ || slot >= controller_.nodes.count()) {
        log_error("[map] Node index %u outside the map's %u nodes.", index, node_count_);
        return false;
    }
    node = controller_.nodes.at(uint32_t(slot));
    // Items are read before nodes, so a link can reach a slot with no live node yet. The node made
    // here is found live by read_map_records later, which loads the record into it, so links taken
    // earlier stay good.
    if (!node || !node->is_live())
        node = controller_.create_node_at_index(uint32_t(slot));
    if (!node)
        return false;
    node->set_node_index(uint32_t(slot));
    return true;
}

bool map_read_context_t::item_from_record(uint32_t index, kdop_item_u*& item) const
{
    item = nullptr;
    const uint64_t slot = uint64_t(item_index_base_) + index;
    if (index >= item_count_ || slot >= controller_.items.count()) {
        log_error("wrong item index");
        return false;
    }
    item = controller_.items.at(uint32_t(slot));
    return true;
}

bool map_read_context_t::link_allowed(const unit_base_t* unit) const
{
    if (!unit || unit->reference_count() < map_record_link_limit)
        return true;
    log_error("[map] The map links one of its records more than %u times; it is not read.", map_record_link_limit);
    return false;
}

void map_read_context_t::spend_partition_work(uint64_t work)
{
    // Spending stops at the budget, which keeps partition_work_left from wrapping below zero: with
    // a budget of 100 and 90 spent, work of 30 sets the sum to 100.
    partition_spent_ = work < partition_work_left() ? partition_spent_ + work : partition_budget_;
}

uint32_t map_write_context_t::node_index(const node_item_u* node) const
{
    return indices_ ? indices_->node_index(node) : controller_.get_node_index(node);
}

uint32_t map_write_context_t::item_index(const kdop_item_u* item) const
{
    return indices_ ? indices_->item_index(item) : controller_.get_item_index(item);
}

}  // namespace zarel
