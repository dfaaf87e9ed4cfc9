// The map controller: the one object that owns a loaded map (its items,
// nodes and spatial trees) and the map's run-time services. Exactly one is
// current: constructing a controller makes it current for the item and node
// readers and the items themselves, destroying it clears that.
//
// Stand-in: only what the map items, nodes and trees need is here (the item
// and node arrays with their index operations, the trees, the visible and
// cut-plane lists, the per-view-class boxes, the frame's prepare budget, the
// segment caches). The map file, the segment pool, the areas, the water
// levels, the cameras and the physics world join it with the map controller
// and map file work.
#pragma once

#include <cstdint>

#include "gamesup/segment/box_tree_builder.h"
#include "zlcore/collections/lists/list_dyn.h"
#include "zlcore/math/kdop_bounds.h"
#include "zlcore/units/unit_class.h"

namespace zarel {

class kdop_item_u;
class node_item_u;
class segment_cache_u;
class segment_cache_cube_u;

using item_link_list_t = list_dyn_t<link_ptr_t<kdop_item_u>>;
using prepare_clock_t = uint64_t (*)();

class core_ctrl_u : public unit_t {
    ZL_UNIT_CLASS_CUSTOM(core_ctrl_u, unit_t)

    // The map version this code writes, and reads unless a file says other.
    static constexpr uint32_t map_version = 609;
    static constexpr uint32_t tree_count = 4;
    static constexpr uint32_t view_class_count = 3;
    static constexpr float default_prepare_budget_ms = 20.0f;

    static core_ctrl_u* current();

    core_ctrl_u();
    ~core_ctrl_u() override;
    // Lets go of the map: lists, items, nodes, trees, caches.
    void destroy_attributes() override;
    unit_base_t* clone() const override;

    // The game's identity of its map files, supplied by the game's
    // controllers.
    virtual uint64_t get_game_id() const = 0;
    virtual uint32_t get_game_map_version() const = 0;
    virtual bool accept_game_map_version(uint32_t version) const = 0;
    // The start of a frame: nothing spent of the prepare budget yet.
    virtual void pre_update();
    // The 24-bit index of an item or a node; all ones for null.
    virtual uint32_t get_item_index(const kdop_item_u* item) const;
    virtual uint32_t get_node_index(const node_item_u* node) const;
    // Whether a live cut plane of the last view pass hides the item.
    virtual bool cut_planes_hide(const kdop_item_u* item) const;
    // The item factory: a new item of a kind code in the current unit
    // system, or null (logged) for a kind it cannot make.
    virtual owner_ptr_ret_t<kdop_item_u> new_item(uint32_t kind) = 0;
    // A new node in slot `index` of the node array; an index outside the
    // array is a broken contract.
    virtual node_item_u* create_node_at_index(uint32_t index);

    // Rebuilds the four trees from the item array; run after every change
    // of the array before the next walk.
    void rebuild_kdop_trees();
    const box_tree_t& tree(uint32_t index) const { return trees_[index]; }

    // The item's prepare with over_budget telling whether the frame's budget
    // is spent; its duration is added to the spent time.
    void timed_prepare(kdop_item_u* item);
    // Takes a reference to the item into the visible list, once.
    void add_visible(kdop_item_u* item);
    // The node of a road (not terrain only) or prefab item near the point
    // (1/256 m) that is closest within the radius (metres), or null.
    node_item_u* find_nearest_node(const int32_t point[3], float radius);

    owner_array_t<kdop_item_u> items;
    owner_array_t<node_item_u> nodes;
    item_link_list_t visible_items;
    item_link_list_t cut_planes;
    owner_ptr_t<segment_cache_u> segment_cache;
    owner_ptr_t<segment_cache_cube_u> segment_cache_cube;
    // Per view class: the visibility boxes, keep boxes and segment keep
    // boxes of the last view (three records each).
    array_dyn_t<kdop_bounds_t> visibility_boxes;
    array_dyn_t<kdop_bounds_t> keep_boxes;
    array_dyn_t<kdop_bounds_t> segment_keep_boxes;
    float prepare_spent_ms = 0.0f;
    float prepare_budget_ms = default_prepare_budget_ms;
    // The microsecond clock timed_prepare reads; tests put in their own.
    prepare_clock_t prepare_clock;
    uint32_t current_map_version = map_version;
    uint32_t game_map_version = 0;
    // Whether items preload their resources in init_after_load: cleared
    // here, set by the commands that start a drive or the editor.
    uint8_t preload_resources = 0;

private:
    void free_trees();

    box_tree_t trees_[tree_count];
};

}  // namespace zarel
