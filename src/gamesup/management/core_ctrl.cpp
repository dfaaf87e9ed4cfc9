#include "gamesup/management/core_ctrl.h"

#include "gamesup/management/item/kdop_item.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/segment/segment_cache.h"
#include "system/log.h"
#include "system/timer.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES_ABSTRACT(core_ctrl_u, "core_ctrl")

namespace {

core_ctrl_u* current_controller = nullptr;
constexpr uint32_t no_index = 0xFFFFFFFF;

// The controller's leaf: the union of the items' own 10-DOPs, no margin, so
// a leaf is exactly as large as what it holds.
kdop_bounds_t* write_item_leaf(const box_tree_entry_t* entries, uint32_t count, void* memory, void* user)
{
    const core_ctrl_u& controller = *static_cast<const core_ctrl_u*>(user);
    auto* leaf = new (memory) kdop_bounds_t;
    for (uint32_t i = 0; i < count; ++i)
        kdop_bounds_t::add_bounds(*leaf, controller.items.at(entries[i].id)->bounds);
    box_tree_write_leaf_ids(leaf, entries, count);
    return leaf;
}

template <typename T>
void adopt_new_unit(owner_ptr_t<T>& owner)
{
    owner_ptr_ret_t<T> made = create_default_unit<T>();
    owner.adopt(made);
}

}  // namespace

core_ctrl_u* core_ctrl_u::current() { return current_controller; }

core_ctrl_u::core_ctrl_u() : prepare_clock(get_time_us)
{
    for (array_dyn_t<kdop_bounds_t>* boxes : {&visibility_boxes, &keep_boxes, &segment_keep_boxes})
        if (!boxes->set_count(view_class_count))
            ZL_FATAL("Failed to make the view-class boxes.");
    adopt_new_unit(segment_cache);
    adopt_new_unit(segment_cache_cube);
    current_controller = this;
}

core_ctrl_u::~core_ctrl_u()
{
    if (current_controller == this)
        current_controller = nullptr;
}

void core_ctrl_u::destroy_attributes()
{
    visible_items.clear();
    cut_planes.clear();
    items.clear();
    nodes.clear();
    free_trees();
    segment_cache.reset();
    segment_cache_cube.reset();
    destroy_unit_table(&descriptor, this);
    unit_t::destroy_attributes();
}

unit_base_t* core_ctrl_u::clone() const { fatal_abstract_clone(&descriptor); }

void core_ctrl_u::pre_update() { prepare_spent_ms = 0.0f; }

uint32_t core_ctrl_u::get_item_index(const kdop_item_u* item) const { return item ? item->item_index() : no_index; }

uint32_t core_ctrl_u::get_node_index(const node_item_u* node) const { return node ? node->node_index() : no_index; }

// Stand-in for the cut planes' side test, which comes with the cut plane
// items: an item without nodes is hidden by any live cut plane, others are
// not hidden yet.
bool core_ctrl_u::cut_planes_hide(const kdop_item_u* item) const
{
    for (auto* entry = cut_planes.first(); entry; entry = cut_planes.next(entry))
        if (entry->element.get() && item->get_node_count() == 0)
            return true;
    return false;
}

node_item_u* core_ctrl_u::create_node_at_index(uint32_t index)
{
    owner_ptr_t<unit_base_t>& slot = nodes[index];
    owner_ptr_ret_t<node_item_u> node = create_default_unit<node_item_u>();
    node_item_u* made = node.get();
    slot.adopt(node);
    return made;
}

void core_ctrl_u::timed_prepare(kdop_item_u* item)
{
    const bool over_budget = prepare_budget_ms < prepare_spent_ms;
    const uint64_t start = prepare_clock();
    item->prepare(over_budget);
    prepare_spent_ms += float(prepare_clock() - start) * 0.001f;
}

void core_ctrl_u::add_visible(kdop_item_u* item)
{
    if (item->runtime_flags & IRF_visible)
        return;
    if (visible_items.push_back(link_ptr_t<kdop_item_u>(item)))
        item->runtime_flags |= IRF_visible;
}

void core_ctrl_u::free_trees()
{
    for (box_tree_t& tree : trees_)
        tree.free();
}

void core_ctrl_u::rebuild_kdop_trees()
{
    box_tree_builder_t builders[tree_count];
    for (box_tree_builder_t& builder : builders) {
        builder.minimum_size = 1.0f;
        builder.minimum_count = 1;
        builder.leaf_writer = write_item_leaf;
        builder.user_data = this;
    }
    for (uint32_t i = 0; i < items.count(); ++i) {
        const kdop_item_u* item = items.at(i);
        if (!item)
            continue;
        const uint32_t tree = item->get_tree_index();
        if (tree >= tree_count)
            ZL_FATAL("Index outside array boundaries.");
        const kdop_bounds_t& b = item->bounds;
        box_tree_entry_t entry;
        entry.id = i;
        entry.centre = kdop_bounds_t::centre(b);
        entry.minimum = {b.minima[0], b.minima[1], b.minima[2]};
        entry.maximum = {b.maxima[0], b.maxima[1], b.maxima[2]};
        builders[tree].add(entry);
    }
    free_trees();
    for (uint32_t t = 0; t < tree_count; ++t)
        if (!builders[t].build(trees_[t]))
            log_error("[map] Not enough memory for spatial tree %u of %u items.", t, items.count());
}

}  // namespace zarel
